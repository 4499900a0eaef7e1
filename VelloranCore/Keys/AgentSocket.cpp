#include "AgentSocket.h"

#include "AccountDirectory.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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

enum class GroupKind { privateGroup, shared, unknown };

// Whether `group` is the user's private group: the user's primary group, which no other account
// reaches, neither as a member named by any entry of the group database with that number (several
// entries may share one) nor as its own primary group (a member too, though no entry names it). Where
// each user has one, as some systems set up, folders are group-writable by default, and Debian's sshd
// takes that as the user's own for its checks of the same kind. Unknown when the accounts or the group
// entries cannot be listed.
GroupKind groupKind(gid_t group, uid_t user, AccountDirectory& directory)
{
    const auto& accounts = directory.accounts();
    if (!accounts) {
        return GroupKind::unknown;
    }
    // The user's names: an account of another name with the same uid is the same user to the system.
    std::vector<std::string> names;
    std::optional<gid_t> primaryGroup;
    for (const AccountDirectory::Account& account : *accounts) {
        if (account.uid == user) {
            names.push_back(account.name);
            // The first entry is the one the system looks the user up by.
            primaryGroup = primaryGroup.value_or(account.primaryGroup);
        } else if (account.primaryGroup == group) {
            return GroupKind::shared;
        }
    }
    if (primaryGroup != group) {
        return GroupKind::shared;
    }
    const auto& groups = directory.groups();
    if (!groups) {
        return GroupKind::unknown;
    }
    const auto others = [&](const AccountDirectory::GroupEntry& entry) {
        return entry.gid == group
            && std::any_of(entry.members.begin(), entry.members.end(), [&](const std::string& member) {
                   return std::find(names.begin(), names.end(), member) == names.end();
               });
    };
    return std::any_of(groups->begin(), groups->end(), others) ? GroupKind::shared : GroupKind::privateGroup;
}

// Walks from `folder` up to `top` (or "/" when the folder is not below `top`).
std::optional<QString> untrustedChain(QString folder, const QString& top, uid_t user, AccountDirectory& directory)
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
                .arg(folder, QString::number(status.st_uid));
        }
        const bool othersWrite = (status.st_mode & S_IWOTH) != 0;
        const GroupKind group = !othersWrite && (status.st_mode & S_IWGRP) != 0
            ? groupKind(status.st_gid, user, directory)
            : GroupKind::privateGroup;
        if (othersWrite || group == GroupKind::shared) {
            return tr("Other users may write to the folder %1 (mode %2), and could put a socket of their own in "
                      "the agent's place.")
                .arg(folder, QString::number(status.st_mode & 07777, 8).rightJustified(4, u'0'));
        }
        if (group == GroupKind::unknown) {
            return tr("The accounts or groups of this system cannot be listed, so whether others are in the group that "
                      "may write to the folder %1 is not known.")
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
    AccountDirectory directory = AccountDirectory::system();
    return untrustedFolder(socketPath, home, user, directory);
}

std::optional<QString> AgentSocket::untrustedFolder(
    const QString& socketPath, const QString& home, uid_t user, AccountDirectory& directory)
{
    const QString folder = QDir::cleanPath(QFileInfo(socketPath).absolutePath());
    const QString top = QDir::cleanPath(home);
    if (const std::optional<QString> problem = untrustedChain(folder, top, user, directory)) {
        return problem;
    }
    // Where the links lead: the folders the socket really lies in.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    const QString resolvedTop = QFileInfo(top).canonicalFilePath();
    if (resolved.isEmpty() || (resolved == folder && (resolvedTop.isEmpty() || resolvedTop == top))) {
        return std::nullopt;
    }
    return untrustedChain(resolved, resolvedTop.isEmpty() ? top : resolvedTop, user, directory);
}

std::optional<QString> AgentSocket::untrustedFolder()
{
    return untrustedFolder(AppPaths::agentSocketPath(), AppPaths::homeFolder(), ::getuid());
}
