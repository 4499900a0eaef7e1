#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginItem.h"
#include "VelloranCore/Keys/AccountDirectory.h"
#include "VelloranCore/Keys/AgentSocket.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A Unix socket bound at `path` that listens (or, after close(), leaves only its file behind) and
// never answers.
int boundSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void setOwner(const QString& path, uid_t owner, gid_t group)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0) << path.toStdString();
}

// Another user who may write to a folder on the way to the socket could put a socket of their own in
// its place after any check of the socket itself: the folders from the socket's up to the home folder
// must be the user's own (or root's), and writable by nobody else, named as they are and with links
// resolved. Folders above the home folder are the system's business.
TEST(AgentSocket, OnlyASocketInFoldersOfTheUsersOwnIsTrusted)
{
    const bool root = ::getuid() == 0;
    QTemporaryDir base;
    const QString home = base.filePath(QStringLiteral("home"));
    const QString local = home + QStringLiteral("/.local");
    const QString share = local + QStringLiteral("/share");
    const QString folder = share + QStringLiteral("/org.quorvex.osx.velloran.agent");
    const QString socket = folder + QStringLiteral("/socket.ssh");
    const QString elsewhere = home + QStringLiteral("/data");
    const QString linked = elsewhere + QStringLiteral("/share");
    const auto reset = [&] {
        QDir(base.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(linked + QStringLiteral("/org.quorvex.osx.velloran.agent")));
        for (const QString& path : { base.path(), home, local, share, folder, elsewhere, linked,
                 linked + QStringLiteral("/org.quorvex.osx.velloran.agent") }) {
            setMode(path, 0700);
        }
    };
    const struct {
        const char* name;
        std::function<void()> change;
        // The folder the reason names; empty: trusted.
        QString named;
        bool needsRoot;
        uid_t user = ::getuid();
    } cases[] = {
        { "every folder private", [] {}, {}, false },
        { "only the owner writes, others read",
            [&] {
                setMode(folder, 0755);
                setMode(home, 0751);
            },
            {}, false },
        { "socket folder writable by others", [&] { setMode(folder, 0703); }, folder, false },
        { "home writable by everyone", [&] { setMode(home, 0777); }, home, false },
        { "a folder between writable by others", [&] { setMode(local, 0757); }, local, false },
        { "above the home folder", [&] { setMode(base.path(), 0777); }, {}, false },
        { "a link to a folder others may write",
            [&] {
                QDir(share).removeRecursively();
                QFile::link(linked, share);
                setMode(elsewhere, 0777);
            },
            elsewhere, false },
        { "a link to a private folder",
            [&] {
                QDir(share).removeRecursively();
                QFile::link(linked, share);
            },
            {}, false },
        { "socket folder of another user", [&] { setOwner(folder, 65534, 65534); }, folder, true },
        { "home of another user", [&] { setOwner(home, 65534, 0); }, home, true },
        { "group-writable for another group",
            [&] {
                setOwner(local, 0, 65534);
                setMode(local, 0770);
            },
            local, true },
        // Root's group is root's alone.
        { "group-writable for the user's own group",
            [&] {
                setOwner(local, 0, 0);
                setMode(local, 0770);
            },
            {}, true },
        // nogroup is nobody's primary group, and that of system accounts such as _apt: each of them could
        // write to the folder, though the group names no member.
        { "group-writable for a group that is another account's primary group",
            [&] {
                setOwner(folder, 65534, 65534);
                setMode(folder, 0770);
            },
            folder, true, 65534 },
    };
    QStringList skipped;
    for (const auto& entry : cases) {
        if (entry.needsRoot && !root) {
            skipped << QString::fromLatin1(entry.name);
            continue;
        }
        reset();
        entry.change();
        const std::optional<QString> reason = AgentSocket::untrustedFolder(socket, home, entry.user);
        if (entry.named.isEmpty()) {
            EXPECT_FALSE(reason) << entry.name << ": " << reason.value_or(QString()).toStdString();
        } else {
            ASSERT_TRUE(reason) << entry.name;
            EXPECT_TRUE(reason->contains(entry.named + QLatin1Char(' ')))
                << entry.name << ": " << reason->toStdString();
        }
    }
    // A socket outside the home folder is checked up to "/".
    reset();
    setMode(base.path(), 0777);
    EXPECT_TRUE(AgentSocket::untrustedFolder(base.filePath(QStringLiteral("socket.ssh")), home, ::getuid()));
    // Folders of root are trusted for every user.
    if (root) {
        reset();
        EXPECT_FALSE(AgentSocket::untrustedFolder(socket, home, 4242));
        setOwner(folder, 4242, 4242);
        EXPECT_FALSE(AgentSocket::untrustedFolder(socket, home, 4242));
        EXPECT_TRUE(AgentSocket::untrustedFolder(socket, home, 4343));
    } else {
        skipped << QStringLiteral("folders of root and of another user");
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << skipped.size() << " cases need root to give folders to other accounts: "
                     << skipped.join(QStringLiteral(", ")).toStdString();
    }
}

// The reason names the folder as it is written, place markers and all, with its mode after it.
TEST(AgentSocket, AReasonNamesAFolderHoldingPlaceMarkersAsWritten)
{
    QTemporaryDir base;
    const QString home = base.filePath(QStringLiteral("home %1 %2"));
    const QString folder = home + QStringLiteral("/agent");
    ASSERT_TRUE(QDir().mkpath(folder));
    setMode(home, 0700);
    setMode(folder, 0777);
    const std::optional<QString> reason
        = AgentSocket::untrustedFolder(folder + QStringLiteral("/socket.ssh"), home, ::getuid());
    ASSERT_TRUE(reason);
    EXPECT_TRUE(reason->contains(QStringLiteral("the folder %1 (mode 0777)").arg(folder))) << reason->toStdString();
}

// A folder writable by the user's own group is the user's own only while no other account reaches
// that group: not as a member named by any group entry with its number (the group database may hold
// several: groupadd -o), not with it as primary group. What cannot be listed is not trusted. The
// folder keeps the group it was made with; the tables around it say who is in it.
TEST(AgentSocket, AGroupWritableFolderIsTrustedOnlyWhenNoOtherAccountReachesTheGroup)
{
    using Account = AccountDirectory::Account;
    using GroupEntry = AccountDirectory::GroupEntry;
    QTemporaryDir base;
    const QString home = base.filePath(QStringLiteral("home"));
    const QString folder = home + QStringLiteral("/.local/share/org.quorvex.osx.velloran.agent");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (QString at = folder; at.startsWith(home); at = QFileInfo(at).path()) {
        setMode(at, 0700);
    }
    setMode(folder, 0770);
    const uid_t me = ::getuid();
    const gid_t group = QFileInfo(folder).groupId();
    const Account self { "me", me, group };
    const Account other { "other", me + 1, group + 1 };
    const std::vector<GroupEntry> ownOnly { { "me", group, {} }, { "others", group + 1, { "other" } } };
    const struct {
        const char* name;
        std::optional<std::vector<Account>> accounts;
        std::optional<std::vector<GroupEntry>> groups;
        bool trusted;
    } cases[] = {
        { "the user's private group", std::vector { self, other }, ownOnly, true },
        { "its entry names the user", std::vector { self, other },
            std::vector<GroupEntry> { { "me", group, { "me" } } }, true },
        { "no entry with its number", std::vector { self, other }, std::vector<GroupEntry> {}, true },
        // An account of another name with the user's uid is the user.
        { "a second entry names the user under another name",
            std::vector { self, Account { "alias", me, group + 1 }, other },
            std::vector<GroupEntry> { { "me", group, {} }, { "again", group, { "alias" } } }, true },
        { "a second entry with the same number and no member", std::vector { self, other },
            std::vector<GroupEntry> { { "me", group, {} }, { "again", group, {} } }, true },
        { "its entry names another account", std::vector { self, other },
            std::vector<GroupEntry> { { "me", group, { "me", "other" } } }, false },
        { "a second entry with the same number names another account", std::vector { self, other },
            std::vector<GroupEntry> { { "me", group, { "me" } }, { "again", group, { "other" } } }, false },
        { "a name that no account has", std::vector { self, other },
            std::vector<GroupEntry> { { "me", group, {} }, { "again", group, { "later" } } }, false },
        { "another account's primary group", std::vector { self, other, Account { "guest", me + 2, group } }, ownOnly,
            false },
        { "not the user's primary group", std::vector { Account { "me", me, group + 1 }, other }, ownOnly, false },
        { "the user has no account", std::vector { other }, ownOnly, false },
        { "the accounts cannot be listed", std::nullopt, ownOnly, false },
        { "the groups cannot be listed", std::vector { self, other }, std::nullopt, false },
    };
    for (const auto& entry : cases) {
        int accountReads = 0;
        int groupReads = 0;
        AccountDirectory directory(
            [&] {
                ++accountReads;
                return entry.accounts;
            },
            [&] {
                ++groupReads;
                return entry.groups;
            });
        const std::optional<QString> reason
            = AgentSocket::untrustedFolder(folder + QStringLiteral("/socket.ssh"), home, me, directory);
        EXPECT_EQ(!reason, entry.trusted) << entry.name << ": " << reason.value_or(QString()).toStdString();
        if (reason) {
            EXPECT_TRUE(reason->contains(folder + QLatin1Char(' '))) << entry.name << ": " << reason->toStdString();
        }
        // The folder is checked as named and with links resolved; the tables are read once for both.
        EXPECT_LE(accountReads, 1) << entry.name;
        EXPECT_LE(groupReads, 1) << entry.name;
        EXPECT_GE(accountReads, 1) << entry.name;
    }

    // Folders nobody else may write never ask for the tables.
    setMode(folder, 0700);
    int reads = 0;
    AccountDirectory counted(
        [&] {
            ++reads;
            return std::optional<std::vector<Account>>();
        },
        [&] {
            ++reads;
            return std::optional<std::vector<GroupEntry>>();
        });
    EXPECT_FALSE(AgentSocket::untrustedFolder(folder + QStringLiteral("/socket.ssh"), home, me, counted));
    EXPECT_EQ(reads, 0);
}

// The same on the system's own databases: a second group entry with the number of an account's
// private group, made with groupadd -o, lets its member into a folder writable by that group. Making
// accounts and groups needs root; every name made here is removed again, also when the test fails.
TEST(AgentSocket, ASecondGroupEntryOfTheSystemWithTheSameNumberIsSeen)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "making accounts and groups needs root";
    }
    const QString sbin = QStringLiteral("/usr/sbin:/sbin:/usr/bin:/bin");
    QHash<QString, QString> tools;
    for (const char* name : { "useradd", "userdel", "groupadd", "groupdel", "gpasswd" }) {
        const QString tool = QString::fromLatin1(name);
        tools.insert(tool, QStandardPaths::findExecutable(tool, sbin.split(QLatin1Char(':'))));
        if (tools.value(tool).isEmpty()) {
            GTEST_SKIP() << name << " is not installed";
        }
    }
    const auto run = [&](const char* tool, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(tools.value(QString::fromLatin1(tool)), arguments);
        return process.waitForFinished(TestSupport::hangCapMs) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    };
    const QString suffix = QString::number(::getpid());
    const QString owner = QStringLiteral("velloran-owner-") + suffix;
    const QString again = QStringLiteral("velloran-again-") + suffix;
    // The account goes first: a group that is an account's primary group cannot be removed.
    struct Remove {
        std::function<void()> removal;
        ~Remove() { removal(); }
    } remove { [&] {
        run("userdel", { owner });
        run("groupdel", { again });
        // Left behind only where userdel keeps an account's own group.
        if (::getgrnam(owner.toLocal8Bit().constData())) {
            run("groupdel", { owner });
        }
    } };
    ASSERT_TRUE(run("useradd", { QStringLiteral("--no-create-home"), QStringLiteral("--user-group"), owner }));
    const passwd* account = ::getpwnam(owner.toLocal8Bit().constData());
    ASSERT_TRUE(account);
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;

    QTemporaryDir base;
    const QString home = base.filePath(QStringLiteral("home"));
    const QString folder = home + QStringLiteral("/.local/share/org.quorvex.osx.velloran.agent");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (QString at = folder; at.startsWith(home); at = QFileInfo(at).path()) {
        setOwner(at, uid, gid);
        setMode(at, 0700);
    }
    setMode(folder, 0770);
    const QString socket = folder + QStringLiteral("/socket.ssh");
    EXPECT_FALSE(AgentSocket::untrustedFolder(socket, home, uid)) << "the account's private group";

    ASSERT_TRUE(
        run("groupadd", { QStringLiteral("--non-unique"), QStringLiteral("--gid"), QString::number(gid), again }));
    EXPECT_FALSE(AgentSocket::untrustedFolder(socket, home, uid)) << "a second entry with no member";

    ASSERT_TRUE(run("gpasswd", { QStringLiteral("--members"), QStringLiteral("nobody"), again }));
    const std::optional<QString> reason = AgentSocket::untrustedFolder(socket, home, uid);
    ASSERT_TRUE(reason) << "a second entry naming nobody";
    EXPECT_TRUE(reason->contains(folder + QLatin1Char(' '))) << reason->toStdString();
}

// The check of the socket looks at the agent behind it once; ssh connects later. In a folder that
// another user may write, that user could swap the socket in between: such a socket is never given,
// however well the agent answers now. In the user's own folder nobody else can swap it. Taking on
// another uid needs root.
TEST(AgentSocket, ASocketThatAnotherUserCouldSwapIsNeverGiven)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "acting as another user needs root";
    }
    const QString sshAgent = QStandardPaths::findExecutable(QStringLiteral("ssh-agent"));
    if (sshAgent.isEmpty()) {
        GTEST_SKIP() << "ssh-agent is not installed";
    }
    const TestSupport::TempHome home;
    const QString path = AppPaths::agentSocketPath();
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The other user may pass through the folders above the socket's, as through a home folder.
    for (QString at = QFileInfo(folder).path(); at.startsWith(home.path()); at = QFileInfo(at).path()) {
        setMode(at, 0711);
    }
    setMode(folder, 0700);
    ASSERT_TRUE(LoginItem::agent(QStringLiteral("/usr/libexec/velloran/VelloranAgent")).setEnabled(true));
    QProcess agent;
    agent.start(sshAgent, { QStringLiteral("-D"), QStringLiteral("-a"), path });
    ASSERT_TRUE(agent.waitForStarted(TestSupport::hangCapMs));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return AgentProcess::answers(path, 1000); }));
    EXPECT_EQ(AgentSocket::installedAndAnswering(), path);

    // Another user tries to put a socket of their own in the agent's place: 0 when it did, 1 when it
    // could not.
    const auto swapAsNobody = [&] {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                ::_exit(2);
            }
            const QByteArray name = QFile::encodeName(path);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::unlink(name.constData()) != 0
                || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // In the user's own folders it cannot.
    EXPECT_EQ(swapAsNobody(), 1);
    EXPECT_EQ(AgentSocket::installedAndAnswering(), path);

    // A folder that user may write: the socket still answers as the user's agent, but is not given,
    // and the reason names the folder; the swap succeeds.
    setMode(folder, 0733);
    QString why;
    EXPECT_TRUE(AgentProcess::answers(path, 1000));
    EXPECT_FALSE(AgentSocket::installedAndAnswering(&why));
    EXPECT_TRUE(why.contains(folder)) << why.toStdString();
    EXPECT_EQ(AgentSocket::untrustedFolder(), why);
    EXPECT_EQ(swapAsNobody(), 0);
    EXPECT_FALSE(AgentSocket::installedAndAnswering());

    // The same with the folder given to that user.
    setMode(folder, 0700);
    setOwner(folder, 65534, 65534);
    EXPECT_FALSE(AgentSocket::installedAndAnswering(&why));
    EXPECT_TRUE(why.contains(QStringLiteral("uid 65534"))) << why.toStdString();
    agent.terminate();
    agent.waitForFinished(TestSupport::hangCapMs);
}

TEST(AgentSocket, OnlyAnInstalledAgentWhoseSocketAnswersIsGiven)
{
    const TestSupport::TempHome home;
    const QString path = AppPaths::agentSocketPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const LoginItem item = LoginItem::agent(QStringLiteral("/usr/libexec/velloran/VelloranAgent"));

    // Installed, but no agent has ever run.
    ASSERT_TRUE(item.setEnabled(true));
    EXPECT_FALSE(AgentSocket::installedAndAnswering());

    // The file of an agent that has gone: connecting is refused.
    ::close(boundSocket(path));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(AgentProcess::answers(path, 1000));
    EXPECT_FALSE(AgentSocket::installedAndAnswering());

    // Something takes connections but never answers.
    QFile::remove(path);
    const int silent = boundSocket(path);
    EXPECT_FALSE(AgentProcess::answers(path, 200));
    ::close(silent);
    QFile::remove(path);

    // A real agent on the socket.
    const QString sshAgent = QStandardPaths::findExecutable(QStringLiteral("ssh-agent"));
    if (sshAgent.isEmpty()) {
        GTEST_SKIP() << "ssh-agent is not installed";
    }
    QProcess agent;
    agent.start(sshAgent, { QStringLiteral("-D"), QStringLiteral("-a"), path });
    ASSERT_TRUE(agent.waitForStarted(TestSupport::hangCapMs));
    // The socket file comes a moment before the agent listens on it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return AgentProcess::answers(path, 1000); }));
    EXPECT_EQ(AgentSocket::installedAndAnswering(), path);

    // The same agent without the login item: not the application's installed agent.
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(AgentSocket::installedAndAnswering());
    EXPECT_TRUE(AgentProcess::answers(path, 1000));

    agent.terminate();
    agent.waitForFinished(TestSupport::hangCapMs);
}

// An agent-speaking socket of another user (one that user put in place of the agent's) is never
// handed to the programs the application starts. Taking on another uid needs root.
TEST(AgentSocket, AnAgentOfAnotherUserIsNeverGiven)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "listening as another user needs root";
    }
    const TestSupport::TempHome home;
    const QString path = AppPaths::agentSocketPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(LoginItem::agent(QStringLiteral("/usr/libexec/velloran/VelloranAgent")).setEnabled(true));

    // Bound here, listening as "nobody": the connection's peer is whoever called listen().
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 4) != 0) {
            ::_exit(1);
        }
        // Answers every request as an agent does: SSH_AGENT_FAILURE.
        for (;;) {
            const int client = ::accept(fd, nullptr, nullptr);
            char request[64];
            if (client >= 0 && ::read(client, request, sizeof(request)) > 0) {
                const char failure[] = { 0, 0, 0, 1, 5 };
                (void)!::write(client, failure, sizeof(failure));
            }
            ::close(client);
        }
    }
    ::close(fd);
    struct StopChild {
        pid_t pid;
        ~StopChild()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } stopChild { child };

    QString error;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        AgentProcess::answers(path, 1000, &error);
        return error.contains(QStringLiteral("another user"));
    })) << error.toStdString();
    EXPECT_FALSE(AgentSocket::installedAndAnswering());
}

} // namespace
