/*
 * Drives the D-Bus scripting interface inside this test process: a Scriptable built over recording
 * callbacks is wrapped in a ScriptingService, registered on the session bus, and called through
 * the gdbus command-line tool at this process's unique bus name. Each call therefore goes through
 * real D-Bus marshalling and GVariant text parsing, and is answered while the fixture polls for
 * gdbus to end. The config file lives in a temporary home and is opened lazily, hidden, by the
 * first call that needs a document. Helpers pull ids and aliases out of gdbus's printed replies,
 * so most tests begin with a listing. Results are then checked against the saved file, the
 * document's edit and undo state, or what `ssh -G` resolves from the file.
 */
#include "Scripting/Scriptable.h"
#include "Scripting/ScriptingService.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Network/HostConnection.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace {

// One gdbus run: `ok` is true only for exit code 0; `output` is stdout, the reply printed as a
// GVariant tuple such as "('id', '')"; `error` is stderr, where the D-Bus error name, such as
// org.quorvex.osx.velloran.Error.NotFound, appears.
struct Reply {
    bool ok = false;
    QString output;
    QString error;
};

// Each test gets its own temporary home, its own settings manager and its own registration of the
// service, and is skipped when no session bus is reachable.
class Scripting : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus: run through scripts/with-test-session.sh";
        }
        // The global settings manager is pointed at a file in the temporary home before anything
        // reads it, so the toggles and configFilePath below come from this test's settings and
        // never from the user's own.
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        // Scripting starts on; the one test that checks refusals turns it off again after this.
        Settings::manager().setAllowAppleScript(true);
        config = Settings::manager().configFilePath();
        // Guards that every write below lands in the temporary home and never in a real
        // ~/.ssh/config.
        ASSERT_TRUE(config.startsWith(home.path()));
        // Fixture: bravo; "Alpha web2", one section with two patterns and four options; a group
        // line whose alias is g; member, tied to that group by the same identifier; and off, which
        // the hidden opener marks inactive. A listing therefore shows three hosts.
        TestSupport::writeFile(config,
            "Host bravo\n  HostName b.example\nHost Alpha web2\n  HostName a.example\n  User alice\n  Port 2201\n"
            "  ForwardAgent yes\n"
            "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n"
            "Host member\n  HostName m.example\n  #VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n"
            "Host off\n  HostName o.example\n");
        // The bytes as written, for the test that checks nothing changed and as a base that later
        // tests extend.
        original = TestSupport::readFile(config);

        Scriptable::Environment environment;
        // Returns the documents opened so far, which is none until the first call that needs one
        // opens it below.
        environment.configFiles = [this] {
            QList<ConfigFile*> files;
            for (const auto& document : open) {
                files << document.get();
            }
            return files;
        };
        // Runs when a call needs a document and none is open. It reads the file at that moment, so
        // a test that rewrites config before its first call is served the rewritten text.
        environment.openMainDocumentHidden = [this](QString*) {
            auto document = std::make_unique<ConfigFile>();
            document->read(Settings::manager().configFilePath(), QStringLiteral("SSH Config File"));
            // The off host is switched inactive on the model directly; nothing in the fixture text
            // marks it so.
            for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
                // Set as the file would give it: the edit would be one of the call that opens the document.
                if (entry->alias() == QLatin1String("off")) {
                    ModelTestAccess::setInactive(entry, true);
                }
            }
            // The fixture owns each document; the returned pointer stays valid until `open` is
            // cleared, in TearDown or in the Connect test, which clears it on purpose.
            open.push_back(std::move(document));
            return open.back().get();
        };
        // When true, calls fail with Error.Failed, reads included, as the modal part of
        // RefusedValuesChangeNothing shows.
        environment.modalSessionRunning = [this] { return modal; };
        // Records each connection instead of starting a terminal, so tests compare the
        // HostConnection's alias, user and port.
        environment.connect = [this](const HostConnection& connection) { connected << connection; };
        // Title and body are kept in parallel lists: the refusal test checks the first body's
        // exact text, the URL test that no body repeats a password.
        environment.notify = [this](const QString& title, const QString& body) {
            told << title;
            bodies << body;
        };
        // The service is given the Scriptable by reference, so it is built second; as it is also
        // declared later, it is destroyed first.
        scriptable = std::make_unique<Scriptable>(environment);
        service = std::make_unique<ScriptingService>(*scriptable);
        // Registers on the process's shared session connection, the one whose unique name `call`
        // targets.
        ASSERT_TRUE(service->registerOn(QDBusConnection::sessionBus()));
    }
    // Unregisters first so the next test's service can take the same object path; the documents
    // and the settings manager go after.
    void TearDown() override
    {
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(ScriptingService::objectPath));
        open.clear();
        Settings::setManager(nullptr);
    }

    // `gdbus call` of a method of the scripting interface, served by this process meanwhile.
    Reply call(const QString& method, const QStringList& arguments = {})
    {
        // Targets this process's unique bus name, not a well-known one, so no bus name has to be
        // owned; the gdbus timeout is the same hang cap the polling uses.
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
            QStringList { QStringLiteral("call"), QStringLiteral("--session"),
                QStringLiteral("--timeout=%1").arg(TestSupport::hangCapSeconds), QStringLiteral("--dest"),
                QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"),
                QString::fromLatin1(ScriptingService::objectPath), QStringLiteral("--method"),
                QString::fromLatin1(ScriptingService::interfaceName) + u'.' + method }
                + arguments);
        // Polls rather than waiting with QProcess::waitForFinished, which would block this thread
        // while it is the one that must answer gdbus's call; EXPECT rather than ASSERT because
        // this helper returns a value.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
        // gdbus prints the reply on stdout and a D-Bus error on stderr, so ok and error separate a
        // reply from a refusal.
        return { gdbus.exitCode() == 0, QString::fromUtf8(gdbus.readAllStandardOutput()),
            QString::fromUtf8(gdbus.readAllStandardError()) };
    }
    // Makes a GVariant string literal for gdbus, e.g. abc becomes 'abc'; nothing is escaped, so a
    // caller whose text holds a single quote escapes it itself, as "'it\\'s'" does.
    static QString quoted(const QString& text) { return u'\'' + text + u'\''; }
    // Gives the name `text` every way a script can: to the Match section `match`, to the host `host` and
    // to a new host. Each must be refused as an invalid argument (its error naming `named`, where given);
    // how many were refused.
    int refusedEveryWay(const QString& match, const QString& host, const QString& text, const QString& named = {})
    {
        // Counting lets the caller prove all three ways were refused:
        // NoScriptGivesASectionAnExecCriterion expects 11 criteria × 3 = 33.
        int refused = 0;
        // Each way puts `text` inside <'…'>, a variant of a string in GVariant text, so escapes
        // such as \v or \n are turned into characters by gdbus's parser, not by this code.
        for (const auto& [method, arguments] :
            { std::pair(QStringLiteral("SetHostProperty"), QStringList { match, "alias", "<'" + text + "'>" }),
                std::pair(QStringLiteral("SetHostProperty"), QStringList { host, "alias", "<'" + text + "'>" }),
                std::pair(QStringLiteral("MakeHost"), QStringList { "{'alias': <'" + text + "'>}" }) }) {
            SCOPED_TRACE((method + u' ' + arguments.join(u' ')).toStdString());
            const Reply reply = call(method, arguments);
            EXPECT_FALSE(reply.ok);
            EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument")))
                << reply.error.toStdString();
            // With `named` left empty the check holds for any error, since every string contains
            // the empty string.
            EXPECT_TRUE(reply.error.contains(named)) << reply.error.toStdString();
            // Adds one only for a call that failed, whatever error it gave; the error name is
            // checked separately above.
            refused += reply.ok ? 0 : 1;
        }
        return refused;
    }
    // The first string of a reply such as "('id',)".
    static QString firstString(const QString& output)
    {
        // For "('abc', 'note')\n" this gives abc, and for "('',)\n" an empty string, which callers
        // treat as no id.
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("'([^']*)'")).match(output);
        return match.captured(1);
    }
    // Aliases in the order ListHosts gives them, read from its 'alias': <'…'> entries.
    QStringList aliases()
    {
        const Reply reply = call(QStringLiteral("ListHosts"));
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        QStringList result;
        // globalMatch walks every host's alias in the printed array, one match per host.
        QRegularExpressionMatchIterator it
            = QRegularExpression(QStringLiteral("'alias': <'([^']*)'>")).globalMatch(reply.output);
        while (it.hasNext()) {
            result << it.next().captured(1);
        }
        return result;
    }
    // Calls ListHosts each time, so a test's first idOf opens the hidden document. Gives an empty
    // string when no host has that alias.
    QString idOf(const QString& alias)
    {
        const Reply reply = call(QStringLiteral("ListHosts"));
        // The printed array of dictionaries is split on "}, {", leaving one host per piece, e.g.
        // "…'alias': <'bravo'>, 'id': <'…'>".
        for (const QString& host : reply.output.split(QStringLiteral("}, {"))) {
            // The closing quote after the alias makes this an exact match: looking up Alpha does
            // not hit "Alpha web2".
            if (host.contains(QStringLiteral("'alias': <'") + alias + u'\'')) {
                return QRegularExpression(QStringLiteral("'id': <'([^']*)'>")).match(host).captured(1);
            }
        }
        return {};
    }
    // The id of the host's option with that key.
    QString optionIdOf(const QString& hostId, const QString& key)
    {
        const Reply reply = call(QStringLiteral("ListOptions"), { quoted(hostId) });
        for (const QString& option : reply.output.split(QStringLiteral("}, {"))) {
            if (option.contains(QStringLiteral("'key': <'") + key + u'\'')) {
                return QRegularExpression(QStringLiteral("'id': <'([^']*)'>")).match(option).captured(1);
            }
        }
        return {};
    }
    // `ssh -G -F config alias` prints the configuration ssh would use for that name, lowercase
    // keywords one per line, without connecting; only stdout is kept, so output is empty when ssh
    // rejects the file.
    QByteArray sshG(const QString& alias)
    {
        QProcess ssh;
        ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, alias });
        ssh.waitForFinished(TestSupport::hangCapMs);
        return ssh.readAllStandardOutput();
    }

    TestSupport::TempHome home;
    QString config;
    // The fixture's bytes as first written, before any save by the application.
    QByteArray original;
    // Documents opened hidden, in order; tests assert a size of 1 to show the main configuration
    // was opened once and then reused.
    std::vector<std::unique_ptr<ConfigFile>> open;
    bool modal = false;
    QList<HostConnection> connected;
    QStringList told;
    QStringList bodies;
    std::unique_ptr<Scriptable> scriptable;
    std::unique_ptr<ScriptingService> service;
};

// With scripting off, every method of the interface must refuse before it looks at its arguments.
TEST_F(Scripting, EveryCallIsRefusedWhileScriptingIsOff)
{
    Settings::manager().setAllowAppleScript(false);
    // Placeholder arguments such as "x" name nothing; a NotAllowed answer for ListOptions "x", and
    // not NotFound, shows the permission check comes first.
    const QList<std::pair<QString, QStringList>> calls = {
        { "ListHosts", {} },
        { "ListOptions", { "x" } },
        { "Connect", { "", "bravo" } },
        { "MakeHost", { "{'alias': <'new'>}" } },
        { "MakeOption", { "x", "ForwardAgent", "yes" } },
        { "SetHostProperty", { "x", "alias", "<'y'>" } },
        { "SetOptionProperty", { "x", "y", "value", "<'z'>" } },
        { "DeleteHost", { "x" } },
        { "Save", {} },
    };
    for (const auto& [method, arguments] : calls) {
        const Reply reply = call(method, arguments);
        EXPECT_FALSE(reply.ok) << method.toStdString();
        EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.NotAllowed")))
            << method.toStdString() << reply.error.toStdString();
    }
    EXPECT_TRUE(connected.isEmpty());
    // Each refused call notifies the user once: nine calls, nine titles.
    EXPECT_EQ(told.size(), calls.size());
    EXPECT_EQ(told.value(0), QStringLiteral("Scripting is not allowed"));
    EXPECT_EQ(bodies.value(0),
        QStringLiteral("To allow it, turn on \u201CAllow scripting over D-Bus\u201D in Preferences \u203A Scripting."));
    // No refused call wrote the file.
    EXPECT_EQ(TestSupport::readFile(config), original);
}

TEST_F(Scripting, HostsInAliasOrderWithoutGroupsOrDisabledOnesFromAHiddenDocument)
{
    // Group g and the inactive off are left out; "Alpha web2" is listed as one host under its full
    // two-pattern alias.
    EXPECT_EQ(aliases(), (QStringList { "Alpha web2", "bravo", "member" }));
    // The first listing had no document and opened one through openMainDocumentHidden.
    ASSERT_EQ(open.size(), 1u) << "the main configuration was opened hidden, once";
    // A second listing finds that document through configFiles instead of opening another.
    EXPECT_EQ(aliases().size(), 3);
    EXPECT_EQ(open.size(), 1u);

    const Reply options = call(QStringLiteral("ListOptions"), { idOf(QStringLiteral("Alpha web2")) });
    ASSERT_TRUE(options.ok) << options.error.toStdString();
    // Options are listed as key/value entries of the host.
    EXPECT_TRUE(options.output.contains(QStringLiteral("'key': <'ForwardAgent'>"))) << options.output.toStdString();
    // HostName is given with the host's own properties, not among its options.
    EXPECT_FALSE(options.output.contains(QStringLiteral("HostName")));
}

TEST_F(Scripting, MadeHostsAndOptionsAreSavedForSsh)
{
    // Properties come as a dictionary of variants; the port is an integer variant, <2200>.
    const Reply made = call(QStringLiteral("MakeHost"),
        { "{'alias': <'newhost'>, 'hostname': <'10.0.0.9'>, 'port': <2200>, 'user': <'me'>}" });
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    // The reply's first string is the new host's id.
    const QString id = firstString(made.output);
    ASSERT_FALSE(id.isEmpty());
    // MakeOption takes key and value as plain strings, '30' included.
    const Reply option = call(QStringLiteral("MakeOption"), { quoted(id), "ServerAliveInterval", "'30'" });
    ASSERT_TRUE(option.ok) << option.error.toStdString();
    // Changes bravo's port to 2022, checked through ssh below.
    const Reply renamed
        = call(QStringLiteral("SetHostProperty"), { quoted(idOf(QStringLiteral("bravo"))), "port", "<2022>" });
    ASSERT_TRUE(renamed.ok) << renamed.error.toStdString();
    const QString alpha = idOf(QStringLiteral("Alpha web2"));
    // Changes the value of an option the fixture already had.
    const Reply value = call(QStringLiteral("SetOptionProperty"),
        { quoted(alpha), quoted(optionIdOf(alpha, QStringLiteral("ForwardAgent"))), "value", "<'no'>" });
    ASSERT_TRUE(value.ok) << value.error.toStdString();
    // Changes the made option's key from ServerAliveInterval to ServerAliveCountMax and keeps its
    // value, which is why ssh later reads serveralivecountmax 30.
    const Reply key = call(QStringLiteral("SetOptionProperty"),
        { quoted(id), quoted(firstString(option.output)), "key", "<'ServerAliveCountMax'>" });
    ASSERT_TRUE(key.ok) << key.error.toStdString();
    // Edits live in the document until Save; ssh below reads only the saved file.
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);

    const QByteArray created = sshG(QStringLiteral("newhost"));
    EXPECT_TRUE(created.contains("hostname 10.0.0.9\n")) << created.toStdString();
    EXPECT_TRUE(created.contains("port 2200\n"));
    EXPECT_TRUE(created.contains("user me\n"));
    EXPECT_TRUE(created.contains("serveralivecountmax 30\n"));
    EXPECT_TRUE(sshG(QStringLiteral("bravo")).contains("port 2022\n"));
    // Alpha is one of the section's two patterns, so ssh resolves it through "Alpha web2".
    EXPECT_TRUE(sshG(QStringLiteral("Alpha")).contains("forwardagent no\n"));
}

TEST_F(Scripting, RefusedValuesChangeNothing)
{
    // Each id is taken once and reused for every case below.
    const QString alpha = quoted(idOf(QStringLiteral("Alpha web2")));
    const QString forwardAgent = quoted(optionIdOf(idOf(QStringLiteral("Alpha web2")), QStringLiteral("ForwardAgent")));
    // Saving before the cases lets `saved` be the file as the application writes it, so the final
    // compare shows no case changed it rather than showing the save reformatting.
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);
    const struct {
        const char* name;
        QString method;
        QStringList arguments;
        const char* error;
    } cases[] = {
        { "unknown option key", "MakeOption", { alpha, "NoSuchOption", "'1'" }, "InvalidArgument" },
        { "Host as a key", "MakeOption", { alpha, "Host", "'evil'" }, "InvalidArgument" },
        { "Match as a key", "MakeOption", { alpha, "Match", "'all'" }, "InvalidArgument" },
        { "comment as a key", "MakeOption", { alpha, "'#x'", "'1'" }, "InvalidArgument" },
        { "line break in a value", "MakeOption", { alpha, "User", "'a\\nHost evil'" }, "InvalidArgument" },
        { "port too large", "MakeHost", { "{'alias': <'p'>, 'port': <70000>}" }, "InvalidArgument" },
        { "port zero", "MakeHost", { "{'alias': <'p'>, 'port': <0>}" }, "InvalidArgument" },
        { "port as text", "MakeHost", { "{'alias': <'p'>, 'port': <'22'>}" }, "InvalidArgument" },
        { "empty alias", "MakeHost", { "{'alias': <''>}" }, "InvalidArgument" },
        { "no alias", "MakeHost", { "{'hostname': <'h'>}" }, "InvalidArgument" },
        { "alias with a line break", "MakeHost", { "{'alias': <'a\\nb'>}" }, "InvalidArgument" },
        // A carriage return is a line break too: refused, not dropped with the blanks at the end.
        { "user ending in a carriage return", "SetHostProperty", { alpha, "user", "<'x\\r'>" }, "InvalidArgument" },
        { "host name ending in a carriage return", "SetHostProperty", { alpha, "hostname", "<'h\\r'>" },
            "InvalidArgument" },
        { "alias ending in a carriage return", "SetHostProperty", { alpha, "alias", "<'web\\r'>" }, "InvalidArgument" },
        { "new user ending in a carriage return", "MakeHost", { "{'alias': <'n'>, 'user': <'u\\r'>}" },
            "InvalidArgument" },
        { "new alias ending in a carriage return", "MakeHost", { "{'alias': <'n\\r'>}" }, "InvalidArgument" },
        { "option value ending in a carriage return", "SetOptionProperty",
            { alpha, forwardAgent, "value", "<'no\\r'>" }, "InvalidArgument" },
        { "marker ending in a carriage return", "MakeOption", { alpha, "#VELLORANIcon", "'star\\r'" },
            "InvalidArgument" },
        { "alias of the wrong type", "MakeHost", { "{'alias': <7>}" }, "InvalidArgument" },
        { "unknown property", "MakeHost", { "{'alias': <'p'>, 'ProxyCommand': <'x'>}" }, "InvalidArgument" },
        { "port out of range", "SetHostProperty", { alpha, "port", "<65536>" }, "InvalidArgument" },
        { "option key Host", "SetOptionProperty", { alpha, forwardAgent, "key", "<'Host'>" }, "InvalidArgument" },
        { "option key unknown", "SetOptionProperty", { alpha, forwardAgent, "key", "<'NoSuch'>" }, "InvalidArgument" },
        { "option value with a line break", "SetOptionProperty",
            { alpha, forwardAgent, "value", "<'yes\\nHost evil'>" }, "InvalidArgument" },
        { "option value of the wrong type", "SetOptionProperty", { alpha, forwardAgent, "value", "<1>" },
            "InvalidArgument" },
        { "no such option property", "SetOptionProperty", { alpha, forwardAgent, "id", "<'x'>" }, "InvalidArgument" },
        { "no such option", "SetOptionProperty", { alpha, "'x-velloran://nothing'", "value", "<'x'>" }, "NotFound" },
        { "no such host", "MakeOption", { "'x-velloran://nothing'", "User", "'u'" }, "NotFound" },
        { "no such alias", "Connect", { "''", "nobody" }, "NotFound" },
        { "delete no such host", "DeleteHost", { "'nothing'" }, "NotFound" },
    };
    // Every case must fail with the error kind its row names.
    for (const auto& entry : cases) {
        const Reply reply = call(entry.method, entry.arguments);
        EXPECT_FALSE(reply.ok) << entry.name;
        EXPECT_TRUE(
            reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.") + QLatin1String(entry.error)))
            << entry.name << ": " << reply.error.toStdString();
    }
    // No host was added or renamed by any refused case.
    EXPECT_EQ(aliases(), (QStringList { "Alpha web2", "bravo", "member" }));
    ASSERT_EQ(open.size(), 1u);
    // A refusal leaves no edit in the document, so it is not marked edited.
    EXPECT_FALSE(open.front()->isDocumentEdited());
    EXPECT_TRUE(connected.isEmpty());
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // Saving again writes the same bytes as before the cases.
    EXPECT_EQ(TestSupport::readFile(config), saved);

    // While a modal session runs, a delete fails with Error.Failed, and so does a plain listing.
    modal = true;
    const Reply busy = call(QStringLiteral("DeleteHost"), { alpha });
    EXPECT_TRUE(busy.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.Failed")))
        << busy.error.toStdString();
    EXPECT_TRUE(call(QStringLiteral("ListHosts")).error.contains(QStringLiteral("Error.Failed")));
    // Cleared before the next listing, which would fail as the one above did.
    modal = false;
    EXPECT_EQ(aliases().size(), 3);
}

// Values a script gives pass the check every edit passes: each is refused with the file unchanged, or
// saved so that ssh reads what was given.
TEST_F(Scripting, HostileValuesAreRefusedOrSavedAsMeant)
{
    // Ids are taken once and reused by the refused cases.
    const QString alphaId = idOf(QStringLiteral("Alpha web2"));
    const QString alpha = quoted(alphaId);
    const QString forwardAgent = quoted(optionIdOf(alphaId, QStringLiteral("ForwardAgent")));
    // Saved first so the compare below is against the application's own output.
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);
    const struct {
        const char* name;
        QString method;
        QStringList arguments;
    } refused[] = {
        { "lone quote in a user", "SetHostProperty", { alpha, "user", "<'a\"b'>" } },
        { "lone quote in an option", "MakeOption", { alpha, "HostKeyAlias", "'it\\'s'" } },
        { "time that is no time", "MakeOption", { alpha, "ConnectTimeout", "'abc'" } },
        { "port option out of range", "MakeOption", { alpha, "Port", "'99999'" } },
        { "user read as a comment", "SetHostProperty", { alpha, "user", "<'#root'>" } },
        { "user read as a comment on a new host", "MakeHost", { "{'alias': <'n'>, 'user': <'#root'>}" } },
        { "quote in an alias", "MakeHost", { "{'alias': <'my\"host'>}" } },
        { "quote in a new alias", "SetHostProperty", { alpha, "alias", "<'a\"b'>" } },
        { "list with blanks", "MakeOption", { alpha, "Ciphers", "'aes128-ctr, aes256-ctr'" } },
        { "environment without =", "MakeOption", { alpha, "SetEnv", "'FOO=bar baz'" } },
        { "a key the value does not fit", "SetOptionProperty", { alpha, forwardAgent, "key", "<'Port'>" } },
        { "value the key does not take", "SetOptionProperty", { alpha, forwardAgent, "value", "<'\"open'>" } },
        { "keyword ssh on Linux refuses", "MakeOption", { alpha, "UseKeychain", "'yes'" } },
        { "Include in a host", "MakeOption", { alpha, "Include", "'/etc/passwd'" } },
        // The rules cannot judge these in full: ssh does, off the GUI thread, before the answer.
        { "rekey limit ssh refuses", "MakeOption", { alpha, "RekeyLimit", "'lots'" } },
        { "forwarding ssh refuses", "SetOptionProperty", { alpha, forwardAgent, "key", "<'DynamicForward'>" } },
    };
    // Every case is refused as an invalid argument, including the two the rules leave for ssh to
    // judge.
    for (const auto& entry : refused) {
        const Reply reply = call(entry.method, entry.arguments);
        EXPECT_FALSE(reply.ok) << entry.name;
        EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument")))
            << entry.name << ": " << reply.error.toStdString();
    }
    // None of those refusals touched the document.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_FALSE(open.front()->isDocumentEdited());
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    EXPECT_EQ(TestSupport::readFile(config), saved);

    // Blanks in a one-word value are kept in quotes; quotes typed as config text are kept.
    const Reply made = call(QStringLiteral("MakeHost"), { "{'alias': <'spaced'>, 'hostname': <'my host'>}" });
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const QString spaced = quoted(firstString(made.output));
    // The same holds for a user set on the new host.
    ASSERT_TRUE(call(QStringLiteral("SetHostProperty"), { spaced, "user", "<'john doe'>" }).ok);
    ASSERT_TRUE(call(QStringLiteral("MakeOption"), { spaced, "HostKeyAlias", "'a b'" }).ok);
    // ssh reads 1G 1h as 1073741824 bytes and 3600 seconds, the line checked below.
    const Reply rekey = call(QStringLiteral("MakeOption"), { spaced, "RekeyLimit", "'1G 1h'" });
    ASSERT_TRUE(rekey.ok) << rekey.error.toStdString();
    // MakeOption answers with the new option's id.
    EXPECT_FALSE(firstString(rekey.output).isEmpty());
    // The GVariant string here holds '/tmp/my key' with single quotes: config-file quoting the
    // value keeps, so ssh reads the path /tmp/my key.
    ASSERT_TRUE(call(QStringLiteral("MakeOption"), { spaced, "IdentityFile", "\"'/tmp/my key'\"" }).ok);
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // The saved file, read back by ssh, shows each value as it was given.
    const QByteArray reading = sshG(QStringLiteral("spaced"));
    EXPECT_TRUE(reading.contains("\nhostname my host\n")) << reading.toStdString();
    EXPECT_TRUE(reading.contains("\nuser john doe\n"));
    EXPECT_TRUE(reading.contains("\nhostkeyalias a b\n"));
    EXPECT_TRUE(reading.contains("\nrekeylimit 1073741824 3600\n"));
    EXPECT_TRUE(reading.contains("\nidentityfile /tmp/my key\n"));
    // A script reads back what the file holds.
    EXPECT_TRUE(call(QStringLiteral("ListOptions"), { spaced }).output.contains(QStringLiteral("'\"a b\"'")));
}

// A keyword ssh takes once changes the host's line: a second line would be one ssh ignores.
TEST_F(Scripting, MadeOptionsOfKeywordsSshTakesOnceChangeTheLineTheHostHas)
{
    const QString alpha = quoted(idOf(QStringLiteral("Alpha web2")));
    const struct {
        const char* key;
        const char* value;
        const char* line;
        const char* read;
    } cases[] = {
        { "HostName", "x.example", "HostName x.example", "hostname x.example" },
        { "User", "bob", "User bob", "user bob" },
        { "Port", "2222", "Port 2222", "port 2222" },
        { "ForwardAgent", "no", "ForwardAgent no", "forwardagent no" },
    };
    // All four are accepted; the effect is checked in the saved file below.
    for (const auto& c : cases) {
        const Reply reply = call(QStringLiteral("MakeOption"), { alpha, c.key, quoted(QString::fromLatin1(c.value)) });
        EXPECT_TRUE(reply.ok) << c.key << ": " << reply.error.toStdString();
    }
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QString saved = QString::fromUtf8(TestSupport::readFile(config));
    // The text after "Host Alpha web2" up to the next Host line, so only this section's lines are
    // counted.
    const QString block
        = saved.section(QStringLiteral("Host Alpha web2\n"), 1).section(QStringLiteral("\nHost "), 0, 0);
    const QByteArray reading = sshG(QStringLiteral("Alpha"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Counts lines starting with the keyword, in any case and indentation; exactly one means
        // the line was replaced, not added.
        EXPECT_EQ(block.count(QRegularExpression(QStringLiteral("^\\s*%1\\s").arg(QLatin1String(c.key)),
                      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption)),
            1)
            << block.toStdString();
        EXPECT_TRUE(block.contains(QLatin1String(c.line))) << block.toStdString();
        // ssh's reading shows the new value.
        EXPECT_TRUE(reading.contains(QByteArray("\n") + c.read + '\n')) << reading.toStdString();
    }
    // The other hosts keep theirs.
    EXPECT_TRUE(sshG(QStringLiteral("bravo")).contains("\nhostname b.example\n"));
}

// A port ssh would refuse, or read otherwise, is refused at every way a script sets one.
TEST_F(Scripting, QuotedOrOutOfRangePortsAreRefusedEverywhere)
{
    // The same three ways as refusedEveryWay, each given ports that are out of range, of the wrong
    // type, or quoted.
    const QString alpha = quoted(idOf(QStringLiteral("Alpha web2")));
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // Saved first so the final compare shows no case changed the file.
    const QByteArray saved = TestSupport::readFile(config);
    const struct {
        QString method;
        QStringList arguments;
    } cases[] = {
        { "SetHostProperty", { alpha, "port", "<'\"22\"'>" } },
        { "SetHostProperty", { alpha, "port", "<'22'>" } },
        { "SetHostProperty", { alpha, "port", "<0>" } },
        { "SetHostProperty", { alpha, "port", "<65536>" } },
        { "SetHostProperty", { alpha, "port", "<-22>" } },
        { "MakeOption", { alpha, "Port", "'0'" } },
        { "MakeOption", { alpha, "Port", "'65536'" } },
        { "MakeOption", { alpha, "Port", "'22x'" } },
        { "MakeHost", { "{'alias': <'p'>, 'port': <0>}" } },
        { "MakeHost", { "{'alias': <'p'>, 'port': <65536>}" } },
    };
    // Each case must name the port in its error, so a script is told what was wrong.
    for (const auto& c : cases) {
        const Reply reply = call(c.method, c.arguments);
        SCOPED_TRACE((c.method + u' ' + c.arguments.join(u' ')).toStdString());
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument")))
            << reply.error.toStdString();
        EXPECT_TRUE(reply.error.contains(QStringLiteral("port"), Qt::CaseInsensitive)) << reply.error.toStdString();
    }
    // No case left an edit, and the hosts are as listed before.
    ASSERT_EQ(open.size(), 1u);
    EXPECT_FALSE(open.front()->isDocumentEdited());
    EXPECT_EQ(aliases(), (QStringList { "Alpha web2", "bravo", "member" }));
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    EXPECT_EQ(TestSupport::readFile(config), saved);
    // The host keeps the port the fixture gave it.
    EXPECT_TRUE(sshG(QStringLiteral("Alpha")).contains("\nport 2201\n"));

    // A quoted port is one ssh reads as the number: the host's port becomes that number.
    ASSERT_TRUE(call(QStringLiteral("MakeOption"), { alpha, "Port", "'\"2202\"'" }).ok);
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    EXPECT_TRUE(sshG(QStringLiteral("Alpha")).contains("\nport 2202\n"));
}

// An IgnoreUnknown line lets another host carry an option ssh does not know; no script may take it
// away from under that host, and the refusal names it.
TEST_F(Scripting, LinesOtherHostsDependOnAreNotTakenAway)
{
    // Host * lets ssh read mac's UseKeychain, a keyword ssh on Linux refuses unless listed in
    // IgnoreUnknown, as HostileValuesAreRefusedOrSavedAsMeant shows.
    TestSupport::writeFile(
        config, "Host *\n  IgnoreUnknown UseKeychain\n  User all\nHost mac\n  HostName m.example\n  UseKeychain yes\n");
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);
    // If ssh could not read the fixture at all, the refusals below would prove nothing.
    ASSERT_FALSE(sshG(QStringLiteral("mac")).isEmpty()) << "ssh reads the fixture";
    // "*" is listed as a host like any other, so its id comes from the listing.
    const QString starId = idOf(QStringLiteral("*"));
    ASSERT_FALSE(starId.isEmpty());
    const QString star = quoted(starId);
    // The IgnoreUnknown option's id, needed to change its value or key.
    const QString ignore = quoted(optionIdOf(starId, QStringLiteral("IgnoreUnknown")));
    const struct {
        const char* name;
        QString method;
        QStringList arguments;
    } cases[] = {
        { "its value", "SetOptionProperty", { star, ignore, "value", "<'SomethingElse'>" } },
        { "its key", "SetOptionProperty", { star, ignore, "key", "<'SendEnv'>" } },
        { "the section's patterns", "SetHostProperty", { star, "alias", "<'web*'>" } },
        { "the section", "DeleteHost", { star } },
    };
    // Changing the value, the key, the section's patterns so they stop covering mac, or deleting
    // the section would each leave mac with a line ssh refuses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = call(c.method, c.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument")))
            << reply.error.toStdString();
        // The refusal names the host that depends on the line.
        EXPECT_TRUE(reply.error.contains(QStringLiteral("mac"))) << reply.error.toStdString();
    }
    ASSERT_EQ(open.size(), 1u);
    EXPECT_FALSE(open.front()->isDocumentEdited());
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    EXPECT_EQ(TestSupport::readFile(config), saved);
    // The section still applies to mac, giving it its user.
    EXPECT_TRUE(sshG(QStringLiteral("mac")).contains("\nuser all\n"));

    // A change that keeps what the host needs goes through.
    const Reply widened
        = call(QStringLiteral("SetOptionProperty"), { star, ignore, "value", "<'UseKeychain,AddKeysToAgent'>" });
    EXPECT_TRUE(widened.ok) << widened.error.toStdString();
}

// Calls that change the configuration wait their turn, each made on the file as the ones before it left
// it, while the GUI thread answers other callers: the verdicts are worked out on the thread pool, held
// here until the calls that read were answered. Each edit below is judged differently against the file
// before the edits ahead of it: the second needs the first's IgnoreUnknown, the third would take away
// what the second needs.
TEST_F(Scripting, EditsWaitTheirTurnWhileReadsAreAnswered)
{
    // Written before the first call, so the hidden document is opened with this text.
    TestSupport::writeFile(config, "Host *\n  User all\nHost mac\n  HostName m.example\n  ForwardAgent no\n");
    const QString star = idOf(QStringLiteral("*"));
    const QString mac = idOf(QStringLiteral("mac"));
    ASSERT_FALSE(star.isEmpty());
    ASSERT_FALSE(mac.isEmpty());
    ASSERT_EQ(open.size(), 1u);
    ConfigFile& document = *open.front();
    // The document starts with no undo step, so later undo counts trace to these edits alone.
    ASSERT_FALSE(document.undoManager()->canUndo());

    // The pool's one thread is held: no verdict is worked out until it is let go.
    QThreadPool* pool = QThreadPool::globalInstance();
    // Restored once the edits are done.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::promise<void> letGo;
    std::atomic<bool> holding = false;
    // The task holds a shared future of the test's promise and returns only when set_value is
    // called.
    pool->start([&holding, released = letGo.get_future().share()] {
        holding = true;
        released.wait();
    });
    // Waits until the task truly runs, so later work cannot take the thread before it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return holding.load(); }));

    // One client sends its edits in a row, on a connection of its own: the bus hands them over in order.
    QDBusConnection script = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("script"));
    ASSERT_TRUE(script.isConnected());
    // Sends to this process's own unique name, where the service is registered.
    const auto send = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage request = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
            QString::fromLatin1(ScriptingService::objectPath), QString::fromLatin1(ScriptingService::interfaceName),
            method);
        request.setArguments(arguments);
        return script.asyncCall(request, TestSupport::hangCapMs);
    };
    // Adds IgnoreUnknown UseKeychain to Host *.
    const QDBusPendingCall ignoring = send(QStringLiteral("MakeOption"), { star, "IgnoreUnknown", "UseKeychain" });
    // Accepted only on the file the edit above leaves: without IgnoreUnknown, ssh on Linux refuses
    // UseKeychain.
    const QDBusPendingCall keychain = send(QStringLiteral("MakeOption"), { mac, "UseKeychain", "yes" });
    // Would take away the section mac now depends on, so it must be refused.
    const QDBusPendingCall deleted = send(QStringLiteral("DeleteHost"), { star });

    // Another client reads meanwhile, and is answered while every edit waits.
    QString listed;
    // Retried until the read is answered, which must happen while the pool is still held.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const Reply reply = call(QStringLiteral("ListOptions"), { quoted(mac) });
        listed = reply.output;
        return reply.ok;
    }));
    EXPECT_TRUE(listed.contains(QStringLiteral("ForwardAgent"))) << listed.toStdString();
    // No edit has been applied yet: mac has no UseKeychain line.
    EXPECT_FALSE(listed.contains(QStringLiteral("UseKeychain"))) << listed.toStdString();
    EXPECT_FALSE(ignoring.isFinished());
    EXPECT_FALSE(keychain.isFinished());
    EXPECT_FALSE(deleted.isFinished());
    // No undo step means none of the three edits reached the document.
    EXPECT_FALSE(document.undoManager()->canUndo());

    // Releases the pool; the verdicts now run one after another in the order the calls came.
    letGo.set_value();
    // The last call finishing implies the two before it finished too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return deleted.isFinished(); }));
    pool->setMaxThreadCount(threads);
    EXPECT_FALSE(ignoring.isError()) << ignoring.error().message().toStdString();
    EXPECT_FALSE(keychain.isError()) << keychain.error().message().toStdString();
    ASSERT_TRUE(deleted.isError());
    // The delete is refused for what mac would lose, as in LinesOtherHostsDependOnAreNotTakenAway.
    EXPECT_EQ(deleted.error().name(), QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument"));
    EXPECT_TRUE(deleted.error().message().contains(QStringLiteral("mac"))) << deleted.error().message().toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("script"));

    // The refused edit left no undo step: the first undo takes back the second edit, the next the first.
    const QString made = document.mainFileText();
    EXPECT_TRUE(made.contains(QStringLiteral("IgnoreUnknown UseKeychain"))) << made.toStdString();
    EXPECT_TRUE(made.contains(QStringLiteral("UseKeychain yes"))) << made.toStdString();
    // One undo takes back the UseKeychain line only.
    document.undoManager()->undo();
    EXPECT_FALSE(document.mainFileText().contains(QStringLiteral("UseKeychain yes")));
    EXPECT_TRUE(document.mainFileText().contains(QStringLiteral("IgnoreUnknown UseKeychain")));
    document.undoManager()->undo();
    EXPECT_FALSE(document.mainFileText().contains(QStringLiteral("IgnoreUnknown")));
    // Two undo steps in all: the refused delete left none.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

// An id reaches only what the listing gave: the global section, a group and a disabled host are not
// found by any method, however their ids were come by. No method adds or changes an Include line, in
// any spelling, in any host.
TEST_F(Scripting, ScriptsReachOnlyWhatTheyListAndNoIncludeLine)
{
    // A global option comes before the fixture, and a host carrying an Include line after it.
    TestSupport::writeFile(
        config, "ServerAliveInterval 5\n" + original + "Host inc\n  HostName i.example\n  Include extra.conf\n");
    // The global section, group g and inactive off stay out of the listing, while inc is listed.
    EXPECT_EQ(aliases(), (QStringList { "Alpha web2", "bravo", "inc", "member" }));
    ASSERT_EQ(open.size(), 1u);
    ConfigFile& document = *open.front();
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);

    // Ids of the global section, group g and off, taken from the model directly, as a script could
    // only come by them otherwise.
    QStringList unlisted { document.globalConfigEntry()->objectID().uriRepresentation() };
    for (const ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->alias() == QLatin1String("g") || entry->alias() == QLatin1String("off")) {
            unlisted << entry->objectID().uriRepresentation();
        }
    }
    // One global section plus g plus off.
    ASSERT_EQ(unlisted.size(), 3);
    QString globalOption;
    // The global option's id lets SetOptionProperty name an option that really exists.
    for (const KeyValueGroup* group : document.globalConfigEntry()->keyValueGroups()) {
        for (const AbstractKeyValue* option : group->childrenArray()) {
            // Options are held as AbstractKeyValue; only a KeyValue has a key to compare.
            if (const auto* keyValue = dynamic_cast<const KeyValue*>(option);
                keyValue && keyValue->key() == QLatin1String("ServerAliveInterval")) {
                globalOption = quoted(keyValue->objectID().uriRepresentation());
            }
        }
    }
    ASSERT_FALSE(globalOption.isEmpty());
    // Each unlisted id is tried with every kind of call, reads and edits alike.
    for (const QString& id : std::as_const(unlisted)) {
        const struct {
            QString method;
            QStringList arguments;
        } calls[] = {
            { "ListOptions", { quoted(id) } },
            { "MakeOption", { quoted(id), "Include", "'/etc/passwd'" } },
            { "MakeOption", { quoted(id), "Compression", "'yes'" } },
            { "SetHostProperty", { quoted(id), "alias", "<'taken'>" } },
            { "SetHostProperty", { quoted(id), "user", "<'root'>" } },
            { "SetOptionProperty", { quoted(id), globalOption, "value", "<'9'>" } },
            { "DeleteHost", { quoted(id) } },
            { "Connect", { quoted(id), "''" } },
        };
        for (const auto& c : calls) {
            SCOPED_TRACE((c.method + u' ' + c.arguments.join(u' ')).toStdString());
            const Reply reply = call(c.method, c.arguments);
            EXPECT_FALSE(reply.ok);
            // Unlisted ids are answered NotFound, exactly as ids that never existed.
            EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.NotFound")))
                << reply.error.toStdString();
        }
    }

    const QString alphaId = idOf(QStringLiteral("Alpha web2"));
    const QString incId = idOf(QStringLiteral("inc"));
    const QString alpha = quoted(alphaId);
    const QString inc = quoted(incId);
    const QString forwardAgent = quoted(optionIdOf(alphaId, QStringLiteral("ForwardAgent")));
    // The Include line inc already has, whose value and key are tried below.
    const QString include = quoted(optionIdOf(incId, QStringLiteral("Include")));
    // quoted of an empty id is '', meaning inc's Include line was not found.
    ASSERT_NE(include, quoted(QString()));
    const struct {
        QString method;
        QStringList arguments;
    } includes[] = {
        { "MakeOption", { alpha, "Include", "'/etc/passwd'" } },
        { "MakeOption", { alpha, "include", "'x.conf'" } },
        { "MakeOption", { inc, "INCLUDE", "'x.conf'" } },
        { "MakeOption", { alpha, "' Include '", "'x.conf'" } },
        { "SetOptionProperty", { alpha, forwardAgent, "key", "<'Include'>" } },
        { "SetOptionProperty", { alpha, forwardAgent, "key", "<'iNcLuDe'>" } },
        { "SetOptionProperty", { inc, include, "value", "<'/etc/passwd'>" } },
        { "SetOptionProperty", { inc, include, "key", "<'User'>" } },
    };
    // Adding Include in any case or with surrounding blanks, turning another key into it, or
    // changing inc's Include line, is refused each time.
    for (const auto& c : includes) {
        SCOPED_TRACE((c.method + u' ' + c.arguments.join(u' ')).toStdString());
        const Reply reply = call(c.method, c.arguments);
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.InvalidArgument")))
            << reply.error.toStdString();
    }

    EXPECT_EQ(aliases(), (QStringList { "Alpha web2", "bravo", "inc", "member" }));
    EXPECT_TRUE(connected.isEmpty());
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // Neither set of calls changed the file or started a connection.
    EXPECT_EQ(TestSupport::readFile(config), saved);
}

// A Match section's criteria are its alias to a script: renaming it to `Match exec …` would run the
// command on every start of ssh. No spelling of exec reaches a section, by rename or by a new host;
// other criteria may change, and a host's command keywords stay what a script may set.
TEST_F(Scripting, NoScriptGivesASectionAnExecCriterion)
{
    // The Match section's alias, as listings show it, is its criteria: host db*.
    TestSupport::writeFile(config, original + "Match host db*\n  User dbadmin\n");
    // The marker file appears only if some exec criterion ran.
    const QString marker = home.filePath(QStringLiteral("ran"));
    const QString match = quoted(idOf(QStringLiteral("host db*")));
    ASSERT_NE(match, quoted(QString())) << aliases().join(u',').toStdString();
    const QString alpha = quoted(idOf(QStringLiteral("Alpha web2")));
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);

    const QString touch = QStringLiteral("touch ") + marker;
    // Spellings of an exec criterion in other cases, with =, negated, quoted, escaped, joined to
    // other text, and bare.
    const QString criteria[] = {
        "exec \"" + touch + "\"",
        "host db* exec \"" + touch + "\"",
        "EXEC \"" + touch + "\"",
        "Exec=" + touch,
        "host=db* exec=" + touch,
        "!exec \"" + touch + "\"",
        "host db* \"exec\" \"" + touch + "\"",
        "ex\\\\ec \"" + touch + "\"",
        "\"exec\"\"" + touch + "\"",
        "host \"db*\"exec \"" + touch + "\"",
        "exec",
    };
    int refused = 0;
    // Each spelling is tried three ways, on the Match section, on a host and on a new host.
    for (const QString& text : criteria) {
        refused += refusedEveryWay(match, alpha, text);
    }
    // 11 spellings × 3 ways = 33 refusals.
    EXPECT_EQ(refused, std::size(criteria) * 3);
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    EXPECT_EQ(TestSupport::readFile(config), saved);

    // Other criteria, and command keywords of a host.
    const Reply renamed = call(QStringLiteral("SetHostProperty"), { match, "alias", "<'host db* user admin'>" });
    EXPECT_TRUE(renamed.ok) << renamed.error.toStdString();
    // ProxyCommand runs a command too, yet stays an option a script may set on a host.
    const Reply proxy = call(QStringLiteral("MakeOption"), { alpha, "ProxyCommand", "'nc %h %p'" });
    EXPECT_TRUE(proxy.ok) << proxy.error.toStdString();
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray written = TestSupport::readFile(config);
    // The renamed Match line is written with the new criteria.
    EXPECT_TRUE(written.contains("\nMatch host db* user admin\n")) << written.toStdString();
    EXPECT_TRUE(sshG(QStringLiteral("Alpha")).contains("\nproxycommand nc %h %p\n"));
    // Resolves a name the Match section's host criterion covers, so an exec written into it would
    // have been reached.
    sshG(QStringLiteral("db1"));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// A name is judged as the file will have it: the blanks ssh drops at either end (a vertical tab, a form
// feed) are trimmed before the checks, so none of them hides an exec criterion, and the name written is
// the one checked.
TEST_F(Scripting, ANameIsJudgedAsItWillBeWritten)
{
    TestSupport::writeFile(config, original + "Match host db*\n  User dbadmin\n");
    const QString marker = home.filePath(QStringLiteral("ran"));
    const QString match = quoted(idOf(QStringLiteral("host db*")));
    const QString alpha = quoted(idOf(QStringLiteral("Alpha web2")));
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);
    // The same exec criterion, wrapped below in blanks that are trimmed before the checks.
    const QString exec = QStringLiteral("exec \"touch ") + marker + u'"';
    // In gdbus's GVariant text these become a vertical tab and a form feed.
    for (const QString& blank : { QStringLiteral("\\v"), QStringLiteral("\\f") }) {
        // A blank before, after, and on both sides of the criterion.
        for (const QString& text : { blank + exec, exec + blank, blank + blank + exec + blank }) {
            // The error must name exec, showing the refusal is for the criterion after trimming,
            // not for the blanks.
            refusedEveryWay(match, alpha, text, QStringLiteral("exec"));
        }
    }
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    EXPECT_EQ(TestSupport::readFile(config), saved);
    sshG(QStringLiteral("db1"));
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Other names lose those blanks, and are what the file and the list show.
    const Reply made = call(QStringLiteral("MakeHost"), { "{'alias': <'\\vweb3\\f'>}" });
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    ASSERT_TRUE(call(QStringLiteral("SetHostProperty"), { match, "alias", "<'\\fhost db* user admin\\v'>" }).ok);
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray written = TestSupport::readFile(config);
    EXPECT_TRUE(written.contains("\nHost web3\n")) << written.toStdString();
    EXPECT_TRUE(written.contains("\nMatch host db* user admin\n")) << written.toStdString();
    EXPECT_TRUE(aliases().contains(QStringLiteral("web3")));
}

// MakeHost answers with the new host's id and what the caller should know of it: where it was put so that
// ssh reads the values it was given.
TEST_F(Scripting, MakeHostTellsWhereItPutTheHost)
{
    // Host * comes after a and sets a user; a host added at the end would have its user overridden
    // by User star, since ssh takes the first value it reads.
    TestSupport::writeFile(config, "Host a\n  HostName a.example\nHost *\n  User star\n");
    // A hostname alone meets no conflict with Host *, so the host is appended and the note is
    // empty.
    const Reply plain = call(QStringLiteral("MakeHost"), { "{'alias': <'n0'>, 'hostname': <'n0.example'>}" });
    ASSERT_TRUE(plain.ok) << plain.error.toStdString();
    // The reply's second string is the note, here empty.
    EXPECT_TRUE(plain.output.endsWith(QStringLiteral(", '')\n"))) << plain.output.toStdString();
    // A user on a new host would lose to Host *'s User line, so the host is put before that
    // section.
    const Reply moved = call(QStringLiteral("MakeHost"), { "{'alias': <'n1'>, 'user': <'bob'>}" });
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    // The reply's first string is still the new host's id.
    EXPECT_EQ(firstString(moved.output), idOf(QStringLiteral("n1")));
    EXPECT_TRUE(moved.output.contains(QStringLiteral("n1 was put before the section of line")))
        << moved.output.toStdString();
    // The note quotes the line that would have overridden the value.
    EXPECT_TRUE(moved.output.contains(QStringLiteral("User star"))) << moved.output.toStdString();
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // ssh reads the moved host's own user, while a still gets User star.
    EXPECT_TRUE(sshG(QStringLiteral("n1")).contains("\nuser bob\n"));
    EXPECT_TRUE(sshG(QStringLiteral("a")).contains("\nuser star\n"));
}

// Every property set answers with a note, as MakeHost does: where a copy named for the first time was
// put so that ssh reads its values, empty when nothing moved.
TEST_F(Scripting, SetHostPropertyTellsWhereItPutTheHost)
{
    // Host * comes first, so a host appended after it would lose its user to User star.
    TestSupport::writeFile(config, "Host *\n  User star\nHost web\n  HostName web.example\n  User webuser\n");
    const QString web = idOf(QStringLiteral("web"));
    ASSERT_EQ(open.size(), 1u);
    // The entry for web, found in the one open document by its listed id.
    ConfigEntry* original = Scriptable::findEntry(*open.front(), web, std::nullopt);
    ASSERT_TRUE(original);
    ConfigEntry* copy = nullptr;
    // A copy of web is made directly on the model; its first alias setting through the script may
    // move it.
    ASSERT_TRUE(EntryEdit::createEntry(*open.front(), original, original, &copy).done());
    const QString copied = quoted(copy->objectID().uriRepresentation());
    const struct {
        QString host;
        const char* property;
        const char* value;
        // A part of the note; empty: the note is empty.
        const char* note;
    } cases[] = {
        { copied, "alias", "<'dup2'>", "dup2 was put before the section of line 2" },
        { copied, "alias", "<'dup3'>", "" },
        { copied, "user", "<'webadmin'>", "" },
        { copied, "hostname", "<'web2.example'>", "" },
        { copied, "port", "<2222>", "" },
    };
    // The first alias setting moves the copy and gives a note; later settings, the second alias
    // included, move nothing and answer with an empty note.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        const Reply reply = call(QStringLiteral("SetHostProperty"), { c.host, c.property, c.value });
        ASSERT_TRUE(reply.ok) << reply.error.toStdString();
        // An empty note string in a case means the reply must be exactly an empty note.
        if (*c.note) {
            EXPECT_TRUE(reply.output.startsWith(QStringLiteral("('") + QString::fromUtf8(c.note)))
                << reply.output.toStdString();
            EXPECT_TRUE(reply.output.contains(QStringLiteral("User star"))) << reply.output.toStdString();
        } else {
            // A one-string tuple holding an empty string.
            EXPECT_EQ(reply.output, QStringLiteral("('',)\n"));
        }
    }
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // ssh reads every value set on the copy under its final alias.
    const QByteArray named = sshG(QStringLiteral("dup3"));
    EXPECT_TRUE(named.contains("\nuser webadmin\n")) << named.toStdString();
    EXPECT_TRUE(named.contains("\nhostname web2.example\n")) << named.toStdString();
    EXPECT_TRUE(named.contains("\nport 2222\n")) << named.toStdString();
    // A name only Host * covers still gets User star: the copy was put before that section, not in
    // place of it.
    EXPECT_TRUE(sshG(QStringLiteral("other")).contains("\nuser star\n"));
}

// A script reads a value as the file spells it; giving that text back changes nothing.
TEST_F(Scripting, ValuesReadBackAndGivenAgainLeaveTheFileAsItWas)
{
    // Values spelled with quotes in the file, and a port without.
    TestSupport::writeFile(config,
        "Host spaced\n  HostName \"my host\"\n  User \"john doe\"\n  Port 2222\n  HostKeyAlias \"a b\"\n"
        "  IdentityFile \"/tmp/my key\"\n");
    const QString id = idOf(QStringLiteral("spaced"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    const QByteArray saved = TestSupport::readFile(config);
    const Reply hosts = call(QStringLiteral("ListHosts"));
    // Listings give values as the file spells them, quotes included.
    EXPECT_TRUE(hosts.output.contains(QStringLiteral("'user': <'\"john doe\"'>"))) << hosts.output.toStdString();
    EXPECT_TRUE(hosts.output.contains(QStringLiteral("'hostname': <'\"my host\"'>"))) << hosts.output.toStdString();
    const Reply options = call(QStringLiteral("ListOptions"), { quoted(id) });
    EXPECT_TRUE(options.output.contains(QStringLiteral("'value': <'\"a b\"'>"))) << options.output.toStdString();

    // Each call gives back the text just read; MakeOption of User replaces the host's User line
    // with the same text.
    const struct {
        QString method;
        QStringList arguments;
    } unchanged[] = {
        { "SetHostProperty", { quoted(id), "user", "<'\"john doe\"'>" } },
        { "SetHostProperty", { quoted(id), "hostname", "<'\"my host\"'>" } },
        { "SetHostProperty", { quoted(id), "port", "<2222>" } },
        { "SetOptionProperty",
            { quoted(id), quoted(optionIdOf(id, QStringLiteral("HostKeyAlias"))), "value", "<'\"a b\"'>" } },
        { "SetOptionProperty",
            { quoted(id), quoted(optionIdOf(id, QStringLiteral("IdentityFile"))), "value", "<'\"/tmp/my key\"'>" } },
        { "MakeOption", { quoted(id), "User", "'\"john doe\"'" } },
    };
    for (const auto& c : unchanged) {
        const Reply reply = call(c.method, c.arguments);
        EXPECT_TRUE(reply.ok) << (c.method + u' ' + c.arguments.join(u' ')).toStdString() << reply.error.toStdString();
    }
    ASSERT_EQ(open.size(), 1u);
    // Giving the same text is no edit: the document is not marked edited.
    EXPECT_FALSE(open.front()->isDocumentEdited());
    ASSERT_TRUE(call(QStringLiteral("Save")).ok);
    // And the saved file has the same bytes.
    EXPECT_EQ(TestSupport::readFile(config), saved);
}

TEST_F(Scripting, ConnectAndUrlsUseTheLiveEntry)
{
    // "alpha" matches the pattern Alpha of the "Alpha web2" section, and the connection carries
    // that section's full alias.
    ASSERT_TRUE(call(QStringLiteral("Connect"), { "''", "alpha" }).ok);
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.first().alias(), QStringLiteral("Alpha web2"));

    // A search result's id: only ids of an open document connect, whatever the scripting setting.
    connected.clear();
    Settings::manager().setAllowAppleScript(false);
    // An empty id with scripting off throws and connects nothing.
    EXPECT_THROW(scriptable->connectEntry(QString()), Scriptable::Error);
    EXPECT_TRUE(connected.isEmpty());
    Settings::manager().setAllowAppleScript(true);
    // The id is listed while scripting is on, since listing needs it; connectEntry is then called
    // with scripting off.
    const QString bravo = idOf(QStringLiteral("bravo"));
    Settings::manager().setAllowAppleScript(false);
    // An id of an open document still connects with scripting off.
    scriptable->connectEntry(bravo);
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.first().alias(), QStringLiteral("bravo"));
    // An id that is not exactly one of the document's is refused.
    EXPECT_THROW(scriptable->connectEntry(bravo + QStringLiteral("0")), Scriptable::Error);
    // Closing the document removes it from configFiles, so its id no longer connects.
    open.clear();
    EXPECT_THROW(scriptable->connectEntry(bravo), Scriptable::Error) << "its document is closed";
    Settings::manager().setAllowAppleScript(true);

    connected.clear();
    Settings::manager().setAllowURLHandling(true);
    // Two URLs yield one connection, that of the first URL's entry; its user, password, port, path
    // and query take no part.
    scriptable->openURLs(
        { QUrl(QStringLiteral("ssh://mallory:pw@ALPHA:2222/x?y")), QUrl(QStringLiteral("ssh://bravo")) });
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.first().alias(), QStringLiteral("Alpha web2"));
    // User and port come from the entry, not from the URL.
    EXPECT_EQ(connected.first().user(), QStringLiteral("alice"));
    EXPECT_EQ(connected.first().port(), 2201);
    EXPECT_FALSE(connected.first().account().has_value());

    // A URL without a host, or naming no host of the configuration, is told to the user.
    connected.clear();
    EXPECT_TRUE(told.isEmpty());
    // No host, an empty authority, credentials without a host, the host in the path, and a host
    // the configuration lacks: each notifies "Cannot open the URL".
    for (const char* text : { "ssh:", "ssh://", "ssh://mallory:secret@", "ssh:///bravo", "ssh://nobody" }) {
        told.clear();
        bodies.clear();
        scriptable->openURLs({ QUrl(QString::fromLatin1(text)) });
        EXPECT_EQ(told, QStringList { "Cannot open the URL" }) << text;
        // No notification body repeats the password given in a URL.
        EXPECT_FALSE(bodies.join(u' ').contains(QStringLiteral("secret"))) << text;
    }
    EXPECT_TRUE(connected.isEmpty());

    told.clear();
    Settings::manager().setAllowURLHandling(false);
    // With URL handling off a URL connects nothing and the user is told.
    scriptable->openURLs({ QUrl(QStringLiteral("ssh://bravo")) });
    EXPECT_TRUE(connected.isEmpty());
    EXPECT_EQ(told, QStringList { "URL interaction is not allowed" });
}

} // namespace
