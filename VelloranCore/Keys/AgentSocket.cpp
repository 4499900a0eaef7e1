#include "AgentSocket.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AgentSocket", text);
}

bool isWithin(const QString& path, const QString& folder)
{
    return path == folder || folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/'));
}

// The accounts of the system as (uid, primary group), read at most once per check and only when a
// check needs them: where accounts come from a directory service, reading them all can be slow.
class Accounts {
public:
    // None when the accounts cannot be read.
    const std::optional<std::vector<std::pair<uid_t, gid_t>>>& all()
    {
        if (!m_read) {
            m_accounts = read();
            m_read = true;
        }
        return m_accounts;
    }

private:
    static std::optional<std::vector<std::pair<uid_t, gid_t>>> read()
    {
        // The enumeration's position is the process's own, shared by every caller.
        static std::mutex mutex;
        const std::lock_guard lock(mutex);
        std::vector<std::pair<uid_t, gid_t>> accounts;
        std::vector<char> buffer(16384);
        ::setpwent();
        for (;;) {
            passwd entry {};
            passwd* found = nullptr;
            const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
            if (error == ERANGE) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            if (error == ENOENT || (error == 0 && !found)) {
                break;
            }
            if (error != 0) {
                ::endpwent();
                return std::nullopt;
            }
            accounts.emplace_back(entry.pw_uid, entry.pw_gid);
        }
        ::endpwent();
        return accounts;
    }

    bool m_read = false;
    std::optional<std::vector<std::pair<uid_t, gid_t>>> m_accounts;
};

enum class GroupKind { privateGroup, shared, unknown };

// Whether `group` is the user's private group: the user's primary group, with no other member, and
// the primary group of no other account (a member too, though the group's list does not name it).
// Where each user has one, as some systems set up, folders are group-writable by default, and Debian's
// sshd takes that as the user's own for its checks of the same kind. Unknown when the accounts cannot
// be read.
GroupKind groupKind(gid_t group, uid_t user, Accounts& accounts)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd account {};
    passwd* foundAccount = nullptr;
    while (::getpwuid_r(user, &account, buffer.data(), buffer.size(), &foundAccount) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (!foundAccount || account.pw_gid != group) {
        return GroupKind::shared;
    }
    const std::string name = account.pw_name;
    std::vector<char> groupBuffer(16384);
    struct group entry { };
    struct group* foundGroup = nullptr;
    while (::getgrgid_r(group, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) == ERANGE) {
        groupBuffer.resize(groupBuffer.size() * 2);
    }
    if (!foundGroup) {
        return GroupKind::shared;
    }
    for (char** member = entry.gr_mem; member && *member; ++member) {
        if (name != *member) {
            return GroupKind::shared;
        }
    }
    const auto& all = accounts.all();
    if (!all) {
        return GroupKind::unknown;
    }
    const bool others = std::any_of(all->begin(), all->end(),
        [&](const std::pair<uid_t, gid_t>& other) { return other.first != user && other.second == group; });
    return others ? GroupKind::shared : GroupKind::privateGroup;
}

// Walks from `folder` up to `top` (or "/" when the folder is not below `top`).
std::optional<QString> untrustedChain(QString folder, const QString& top, uid_t user, Accounts& accounts)
{
    const QString last = isWithin(folder, top) ? top : QStringLiteral("/");
    for (;;) {
        struct stat status = {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0) {
            return tr("The folder %1 of the agent's socket cannot be checked: %2.")
                .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (!S_ISDIR(status.st_mode)) {
            return tr("%1, on the way to the agent's socket, is no folder.").arg(folder);
        }
        if (status.st_uid != user && status.st_uid != 0) {
            return tr("The folder %1 belongs to another user (uid %2), who could put a socket of their own in the "
                      "agent's place.")
                .arg(folder)
                .arg(status.st_uid);
        }
        const bool othersWrite = (status.st_mode & S_IWOTH) != 0;
        const GroupKind group = !othersWrite && (status.st_mode & S_IWGRP) != 0
            ? groupKind(status.st_gid, user, accounts)
            : GroupKind::privateGroup;
        if (othersWrite || group == GroupKind::shared) {
            return tr("Other users may write to the folder %1 (mode %2), and could put a socket of their own in "
                      "the agent's place.")
                .arg(folder)
                .arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
        }
        if (group == GroupKind::unknown) {
            return tr("The accounts of this system cannot be read, so whether others are in the group that may write "
                      "to the folder %1 is not known.")
                .arg(folder);
        }
        if (folder == last || folder == QLatin1String("/")) {
            return std::nullopt;
        }
        folder = QFileInfo(folder).path();
    }
}

} // namespace

std::optional<QString> AgentSocket::installedAndAnswering(QString* why)
{
    const auto none = [why](const QString& reason) -> std::optional<QString> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    if (!LoginItem::agent(QString()).isEnabled()) {
        return none(tr("The agent is not installed."));
    }
    if (const std::optional<QString> problem = untrustedFolder()) {
        return none(*problem);
    }
    const QString path = AppPaths::agentSocketPath();
    QString reason;
    if (!AgentProcess::answers(path, int(answerTimeout.count()), &reason)) {
        return none(reason);
    }
    return path;
}

std::optional<QString> AgentSocket::untrustedFolder(const QString& socketPath, const QString& home, uid_t user)
{
    const QString folder = QDir::cleanPath(QFileInfo(socketPath).absolutePath());
    const QString top = QDir::cleanPath(home);
    Accounts accounts;
    if (const std::optional<QString> problem = untrustedChain(folder, top, user, accounts)) {
        return problem;
    }
    // Where the links lead: the folders the socket really lies in.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    const QString resolvedTop = QFileInfo(top).canonicalFilePath();
    if (resolved.isEmpty() || (resolved == folder && (resolvedTop.isEmpty() || resolvedTop == top))) {
        return std::nullopt;
    }
    return untrustedChain(resolved, resolvedTop.isEmpty() ? top : resolvedTop, user, accounts);
}

std::optional<QString> AgentSocket::untrustedFolder()
{
    return untrustedFolder(AppPaths::agentSocketPath(), AppPaths::homeFolder(), ::getuid());
}
