/*
 * Reads the user and group databases lazily. Each reader that system() builds runs one locked
 * enumeration. accounts() and groups() each call their reader once and keep the result, including
 * a failed listing, so a failure is not retried.
 */
#include "AccountDirectory.h"

#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <utility>

namespace {

// Lists a database through its enumeration functions. The enumeration's position is the process's
// own, shared by every caller, so one listing runs at a time. None when the listing fails midway.
template <typename Entry, typename Value>
std::optional<std::vector<Value>> list(std::mutex& mutex, void (*open)(), void (*close)(),
    int (*next)(Entry*, char*, size_t, Entry**), Value (*convert)(const Entry&))
{
    // The lock is held until close(), so no other listing of the same table moves the shared
    // position between open and close.
    const std::lock_guard lock(mutex);
    std::vector<Value> values;
    std::vector<char> buffer(16384);
    open();
    for (;;) {
        Entry entry {};
        Entry* found = nullptr;
        const int error = next(&entry, buffer.data(), buffer.size(), &found);
        // With a buffer too small, the call is repeated with one twice as large: 16384 bytes, then
        // 32768, and so on.
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // ENOENT, or success with no entry, marks the end of the table.
        if (error == ENOENT || (error == 0 && !found)) {
            break;
        }
        // Any other error drops the partial list, so a caller never takes an incomplete table for
        // the whole.
        if (error != 0) {
            close();
            return std::nullopt;
        }
        values.push_back(convert(entry));
    }
    close();
    return values;
}

AccountDirectory::Account account(const passwd& entry)
{
    return { entry.pw_name, entry.pw_uid, entry.pw_gid };
}

AccountDirectory::GroupEntry groupEntry(const group& entry)
{
    AccountDirectory::GroupEntry result { entry.gr_name, entry.gr_gid, {} };
    // A null member list counts as no members. Otherwise the list ends at its first null pointer.
    for (char** member = entry.gr_mem; member && *member; ++member) {
        result.members.emplace_back(*member);
    }
    return result;
}

} // namespace

AccountDirectory::AccountDirectory(AccountReader readAccounts, GroupReader readGroups)
    : m_readAccounts(std::move(readAccounts))
    , m_readGroups(std::move(readGroups))
{
}

AccountDirectory AccountDirectory::system()
{
    return AccountDirectory(
        [] {
            static std::mutex mutex;
            return list(mutex, ::setpwent, ::endpwent, ::getpwent_r, account);
        },
        [] {
            static std::mutex mutex;
            return list(mutex, ::setgrent, ::endgrent, ::getgrent_r, groupEntry);
        });
}

const std::optional<std::vector<AccountDirectory::Account>>& AccountDirectory::accounts()
{
    // Only the outer optional records that the table was read, so a listing that gave none is kept
    // too.
    if (!m_accounts) {
        m_accounts = m_readAccounts();
    }
    return *m_accounts;
}

const std::optional<std::vector<AccountDirectory::GroupEntry>>& AccountDirectory::groups()
{
    if (!m_groups) {
        m_groups = m_readGroups();
    }
    return *m_groups;
}
