#pragma once

#include <QString>

class AccountDirectory;

#include <chrono>
#include <optional>
#include <sys/types.h>

// The socket of the application's own agent, as the programs the application starts (ssh and the
// tools that run it) should be given it in SSH_AUTH_SOCK.
class AgentSocket {
public:
    // How long the agent is given to answer.
    static constexpr std::chrono::milliseconds answerTimeout { 1000 };

    // The agent's socket when the agent is installed (its login item is in place), the folders that
    // hold the socket are the user's own (untrustedFolder()) and the socket answers an agent request
    // from a program of the user; none otherwise, so that a dead socket, or one that another user
    // could put in its place after this check, never reaches a child's environment. `why` receives
    // the reason when there is none. Blocks up to answerTimeout: never call it on the GUI thread.
    static std::optional<QString> installedAndAnswering(QString* why = nullptr);

    // Why another user could put a socket of their own at `socketPath`, in words for the user; none
    // when the socket's folder and every folder above it up to `home` (up to "/" for a folder outside
    // it) belong to `user` or root and no one else may write to them. A group of which the user is the
    // only member counts as the user's own: the user's primary group, which no other account reaches,
    // neither through any group entry with that number nor as its primary group; when the accounts or
    // the group entries cannot be listed, it does not count. The folders are checked as the path names
    // them and as they are with links resolved, as sshd checks the folders of a user's authorized keys.
    // Reads the system's accounts and groups at most once.
    static std::optional<QString> untrustedFolder(const QString& socketPath, const QString& home, uid_t user);
    // The same with the accounts and group entries of `directory`.
    static std::optional<QString> untrustedFolder(
        const QString& socketPath, const QString& home, uid_t user, AccountDirectory& directory);
    // The same for the agent's own socket path, the home folder and the user running this program.
    static std::optional<QString> untrustedFolder();
};
