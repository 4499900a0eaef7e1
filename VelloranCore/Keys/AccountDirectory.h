#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The system's accounts and group entries, as far as a check of who may reach a folder needs them.
// Each table is read at most once and only when asked for: where accounts come from a directory
// service, listing them all can be slow. The system's own reads the user and group databases; tests
// hand in tables of their own.
class AccountDirectory {
public:
    struct Account {
        std::string name;
        uid_t uid = 0;
        gid_t primaryGroup = 0;
    };
    // One line of the group database. Several may carry the same number, each with members of its own.
    struct GroupEntry {
        std::string name;
        gid_t gid = 0;
        std::vector<std::string> members;
    };
    // None when the table cannot be listed.
    using AccountReader = std::function<std::optional<std::vector<Account>>()>;
    using GroupReader = std::function<std::optional<std::vector<GroupEntry>>()>;

    AccountDirectory(AccountReader readAccounts, GroupReader readGroups);
    // The user and group databases of this system (passwd and group through the name service).
    static AccountDirectory system();

    const std::optional<std::vector<Account>>& accounts();
    const std::optional<std::vector<GroupEntry>>& groups();

private:
    AccountReader m_readAccounts;
    GroupReader m_readGroups;
    std::optional<std::optional<std::vector<Account>>> m_accounts;
    std::optional<std::optional<std::vector<GroupEntry>>> m_groups;
};
