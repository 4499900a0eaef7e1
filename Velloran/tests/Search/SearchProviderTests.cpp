/*
 * Tests the desktop search provider end to end over the session D-Bus. The fixture writes an SSH
 * config and a known_hosts file into a temporary home, registers a SearchProvider on the session
 * bus and reads the config into a ConfigFile. Each test then runs `gdbus call` as a child process,
 * which this process answers while it waits. Activation goes through the connectEntry hook to
 * Scriptable, which looks in whatever ConfigFile is open at that moment and opens the connection
 * through HostConnector. Counters and lists on the fixture record connects, configuration openings
 * and launched searches, so tests can check what each call set off.
 */
#include "Connect/HostConnector.h"
#include "Connect/PassphraseProvider.h"
#include "Connect/ScriptService.h"
#include "ConnectTestSupport.h"
#include "Scripting/Scriptable.h"
#include "Search/DesktopSearchResponder.h"
#include "Search/SearchProvider.h"
#include "StandInTerminal.h"
#include "TestPaths.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Keys/KeychainAccessor.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Network/HostConnection.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

// Password account written into the "web" entry. The activation test expects the terminal wrapper
// to receive exactly this account.
const QString account = QStringLiteral("0F3A2B1C-0000-4000-8000-00000000000A");

// Result of one gdbus run: ok needs both a normal exit and exit code 0. output and error hold its
// standard output and standard error.
struct Reply {
    bool ok = false;
    QString output;
    QString error;
};

// Builds an id the way the index does: JSON to HostConnection, encoded, then Base64. This lets a
// test make a well-formed id with any fields. The optional from fromJson is dereferenced
// unchecked, so the JSON must parse.
QString idFor(const QJsonObject& connection)
{
    return QString::fromLatin1(HostConnection::fromJson(connection)->encoded().toBase64());
}

class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The provider is reached by a separate gdbus process, so without a session bus none of
        // these tests can run.
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus: run through scripts/with-test-session.sh";
        }
        AppType::setCurrent(AppType::directDownload);
        // Settings live in the temporary home. The config path read a few lines below comes from
        // this manager, so it must be installed first.
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
        provider = std::make_unique<PassphraseProvider>(
            runtime.filePath(QString::fromLatin1(PassphraseProvider::portName)), accessor.get());
        // Notifications are dropped. The connector gets the scripts folder and the passphrase
        // provider for stored passwords.
        HostConnector::Services services;
        services.scripts = &scripts;
        services.passwords = provider.get();
        services.notify = [](const QString&, const QString&) {};
        connector = std::make_unique<HostConnector>(services);

        config = Settings::manager().configFilePath();
        // Two connectable hosts: "web", with a connection command and the password account, and
        // "db-01 db", with two names. Also a group with one member, a wildcard pattern and a
        // template. The search tests expect only web, db-01 db and member to be offered.
        TestSupport::writeFile(config,
            "Host web\n  HostName web.example\n  User alice\n  #VELLORANConnectionCommand cmd_ssh_hostname\n"
            "  #VELLORANPassword "
                + account.toUtf8()
                + "\n"
                  "Host db-01 db\n  HostName db.example\n"
                  "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n"
                  "Host member\n  HostName m.example\n  #VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n"
                  "Host *.internal\n  User x\n"
                  "Host tmpl\n  HostName t.example\n  #VELLORANTemplate yes\n");
        // Only used by the index test, which saves this file to show that non-config saves leave
        // the index alone.
        TestSupport::writeFile(home.filePath(QStringLiteral(".ssh/known_hosts")),
            "example.com ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");

        Scriptable::Environment environment;
        // Reads `document` at call time, not at setup. After document.reset() scripting sees no
        // files, and after openConfig() it sees the new document.
        environment.configFiles = [this] {
            QList<ConfigFile*> files;
            if (document) {
                files << document.get();
            }
            return files;
        };
        // Counts each connection that reaches the connector. Tests compare this count to show that
        // refused ids never connect.
        environment.connect = [this](const HostConnection& connection) {
            ++connects;
            connector->open(connection, false);
        };

        SearchProvider::Hooks hooks;
        hooks.connectEntry
            = [scripting = Scriptable(environment)](const QString& entryURI) { scripting.connectEntry(entryURI); };
        hooks.openConfiguration = [this] { ++configurationOpenings; };
        hooks.launchSearch = [this](const QString& text) { launched << text; };
        service = std::make_unique<SearchProvider>(responder, hooks);
        // A failed registration stops the test here, before any gdbus call could reach a missing
        // object.
        ASSERT_TRUE(service->registerOn(QDBusConnection::sessionBus()));
        openConfig();
    }
    void TearDown() override
    {
        // Unregistering frees the object path for the next test's registerOn. The document goes
        // before the passphrase provider, and the settings manager is cleared last.
        QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(SearchProvider::objectPath));
        document.reset();
        provider.reset();
        Settings::setManager(nullptr);
    }

    void openConfig()
    {
        // Assigning destroys any earlier document, so entries and ids taken from it are no longer
        // live.
        document = std::make_unique<ConfigFile>();
        document->read(config, QStringLiteral("SSH Config File"));
    }
    // Linear scan of all entries by alias; returns null when none matches. Callers dereference the
    // result directly, so the alias must exist.
    ConfigEntry* entry(const QString& alias) const
    {
        for (ConfigEntry* candidate : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            if (candidate->alias() == alias) {
                return candidate;
            }
        }
        return nullptr;
    }
    // The id the index gives the entry as it is now.
    QString idOf(const QString& alias) const
    {
        // Goes through the same searchableItem call the index uses, so the id matches what a
        // search returns for the unsaved state of the entry.
        return DesktopSearchResponder::searchableItem(*entry(alias))->uniqueIdentifier;
    }

    // `gdbus call` of a method of the search provider, served by this process meanwhile.
    Reply call(const QString& method, const QStringList& arguments = {})
    {
        // The destination is this process's own unique bus name, so the call reaches the provider
        // registered in SetUp and nothing else on the bus. A timeout only fails an EXPECT, so the
        // caller still gets a Reply.
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
            QStringList { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"),
                QString::fromLatin1(SearchProvider::objectPath), QStringLiteral("--method"),
                QString::fromLatin1(SearchProvider::interfaceName) + u'.' + method }
                + arguments);
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
        return { gdbus.exitStatus() == QProcess::NormalExit && gdbus.exitCode() == 0,
            QString::fromUtf8(gdbus.readAllStandardOutput()), QString::fromUtf8(gdbus.readAllStandardError()) };
    }
    // A GVariant text array of strings.
    static QString strings(const QStringList& items)
    {
        // Items are quoted without escaping, so they must not contain a single quote. {"a","b"}
        // gives "@as ['a', 'b']"; {} gives "@as []", where the prefix keeps the empty array typed.
        QStringList quoted;
        for (const QString& item : items) {
            quoted << u'\'' + item + u'\'';
        }
        return QStringLiteral("@as [") + quoted.join(QStringLiteral(", ")) + u']';
    }
    // The strings of a reply such as "(['a', 'b'],)".
    static QStringList stringsIn(const QString& output)
    {
        QStringList result;
        // Takes each single-quoted run in order: "(['a', 'b'],)" gives {a, b}, and "([],)" gives
        // an empty list.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("'([^']*)'")).globalMatch(output);
        while (it.hasNext()) {
            result << it.next().captured(1);
        }
        return result;
    }
    QStringList search(const QStringList& terms)
    {
        const Reply reply = call(QStringLiteral("GetInitialResultSet"), { strings(terms) });
        // A failed call is reported here but still returns what could be parsed, usually an empty
        // list.
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        return stringsIn(reply.output);
    }
    Reply activate(const QString& id)
    {
        // ActivateResult takes (s, as, u): the quoted id, no terms and timestamp 0.
        return call(QStringLiteral("ActivateResult"), { u'\'' + id + u'\'', strings({}), QStringLiteral("0") });
    }

    // Waits until the connection started on a worker has reached the stand-in ssh.
    bool waitForSsh()
    {
        // Done as soon as one ssh record exists, since the connection runs on a worker and the
        // D-Bus reply can come first.
        return TestSupport::waitUntil(
            [&] { return !terminal.records(QStringLiteral("ssh")).isEmpty(); }, std::chrono::seconds(20));
    }
    // The ids of a search, in no particular order.
    QStringList found(const QStringList& terms)
    {
        // Sorting lets tests compare against a sorted expectation whatever order the provider
        // used.
        QStringList ids = search(terms);
        ids.sort();
        return ids;
    }

    TestSupport::TempHome home;
    StandInTerminal terminal;
    QTemporaryDir runtime;
    ScriptService scripts { ConnectTest::scriptsFolder() };
    // Every owner-authentication request is denied.
    std::shared_ptr<ConnectTest::FakeAuthenticator> authenticator
        = std::make_shared<ConnectTest::FakeAuthenticator>(OwnerAuthenticator::Outcome::denied);
    // Declared after the authenticator it uses and before the passphrase provider that gets a raw
    // pointer to it. Members are destroyed in reverse order, so the provider goes first.
    std::unique_ptr<KeychainAccessor> accessor = std::make_unique<KeychainAccessor>(nullptr, authenticator);
    std::unique_ptr<PassphraseProvider> provider;
    std::unique_ptr<HostConnector> connector;
    QString config;
    // Declared before the service that holds it, so it outlives the service.
    DesktopSearchResponder responder;
    std::unique_ptr<SearchProvider> service;
    std::unique_ptr<ConfigFile> document;
    int connects = 0;
    int configurationOpenings = 0;
    QStringList launched;
};

TEST_F(Search, TheShellFindsConnectableHostsWithTheirTitlesAndDescriptions)
{
    // Ids are taken from the index's view of the entries, before any search, so the searches below
    // can be checked against them.
    const QString web = idOf(QStringLiteral("web"));
    const QString db = idOf(QStringLiteral("db-01 db"));
    const QString member = idOf(QStringLiteral("member"));
    // The id is the host's connection, as the index has always stored it.
    const auto decoded = HostConnection::fromJson(QByteArray::fromBase64(web.toLatin1()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->alias(), QStringLiteral("web"));
    EXPECT_EQ(decoded->hostName(), QStringLiteral("web.example"));

    const struct {
        QStringList terms;
        QStringList ids;
    } searches[] = {
        // Groups, patterns and templates cannot be connected and are never offered.
        { { "ssh" }, { web, db, member } },
        { { "WEB" }, { web } },
        { { "connect", "db" }, { db } },
        { { "  Open ", "mem" }, { member } },
        { { "ssh", "nothing" }, {} },
        { { "internal" }, {} },
        { { "tmpl" }, {} },
        { { "" }, {} },
        { {}, {} },
    };
    // Both sides are sorted, so only membership counts. Terms must all match and are
    // case-insensitive and trimmed: "WEB" finds web, and {"ssh","nothing"} finds nothing. An empty
    // term, or no terms at all, gives nothing.
    for (const auto& entry : searches) {
        QStringList expected = entry.ids;
        expected.sort();
        EXPECT_EQ(found(entry.terms), expected) << entry.terms.join(u'|').toStdString();
    }

    // A narrower search keeps the shell's order, once each, and only current ids.
    const QStringList previous = { db, QStringLiteral("garbage"), web, web, member };
    const struct {
        QString term;
        QStringList ids;
    } narrowings[] = {
        { QStringLiteral("ssh"), { db, web, member } },
        { QStringLiteral("W"), { web } },
        { QStringLiteral("nothing"), {} },
    };
    for (const auto& narrowing : narrowings) {
        const Reply narrowed
            = call(QStringLiteral("GetSubsearchResultSet"), { strings(previous), strings({ narrowing.term }) });
        ASSERT_TRUE(narrowed.ok) << narrowed.error.toStdString();
        EXPECT_EQ(stringsIn(narrowed.output), narrowing.ids) << narrowing.term.toStdString();
    }

    // The unknown id in the middle gives no dict. The reply holds two dicts, for web and db in the
    // order asked.
    const Reply metas = call(QStringLiteral("GetResultMetas"), { strings({ web, QStringLiteral("garbage"), db }) });
    ASSERT_TRUE(metas.ok) << metas.error.toStdString();
    // Splitting between dicts gives one string per result, so each can be checked for its own
    // fields.
    const QStringList items = metas.output.split(QStringLiteral("}, {"));
    ASSERT_EQ(items.size(), 2) << metas.output.toStdString();
    EXPECT_TRUE(items[0].contains(QStringLiteral("'id': <'%1'>").arg(web))) << items[0].toStdString();
    EXPECT_TRUE(items[0].contains(QStringLiteral("'name': <'ssh web'>")));
    EXPECT_TRUE(items[0].contains(QStringLiteral("'description': <'Open ssh connection to web'>")));
    EXPECT_TRUE(items[1].contains(QStringLiteral("'id': <'%1'>").arg(db)));
    EXPECT_TRUE(items[1].contains(QStringLiteral("'name': <'ssh db-01 db'>")));

    // The terms reach the launchSearch hook joined by one space, and nothing is connected or
    // opened.
    ASSERT_TRUE(call(QStringLiteral("LaunchSearch"), { strings({ "web", "x" }), QStringLiteral("0") }).ok);
    EXPECT_EQ(launched, QStringList { "web x" });
    EXPECT_EQ(configurationOpenings, 0);
    EXPECT_EQ(connects, 0);
}

TEST_F(Search, ActivatingAResultConnectsTheLiveEntryInTheTerminal)
{
    const QString web = idOf(QStringLiteral("web"));
    const QString db = idOf(QStringLiteral("db-01 db"));
    // Edited since the save: the connection is made from the entry as it is now.
    ASSERT_TRUE(
        EntryEdit::setField(*entry(QStringLiteral("web")), EntryEdit::Field::hostName, QStringLiteral("live.example"))
            .done());
    const Reply reply = activate(web);
    ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    ASSERT_TRUE(waitForSsh());
    EXPECT_EQ(terminal.records(QStringLiteral("ssh")).first(), QStringList { "alice@live.example" });
    // The wrapper was handed the entry's own password account.
    ASSERT_EQ(terminal.records(QStringLiteral("terminal")).size(), 1);
    EXPECT_TRUE(terminal.records(QStringLiteral("terminal")).first().contains(account));

    // Deleted since the save: nothing to connect, and the caller is told.
    terminal.clear();
    ASSERT_TRUE(EntryEdit::remove(*entry(QStringLiteral("db-01 db"))).done());
    const Reply gone = activate(db);
    // The removed entry gives a NotFound D-Bus error rather than a silent success.
    EXPECT_FALSE(gone.ok);
    EXPECT_TRUE(gone.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.NotFound")))
        << gone.error.toStdString();
    // Only the first activation reached the connector.
    EXPECT_EQ(connects, 1);
}

TEST_F(Search, GarbageOversizedForgedAndStaleIdsOpenNothingArmNoPasswordAndAreLoggedOnce)
{
    const QString web = idOf(QStringLiteral("web"));
    // The live entry's URI, used to build a well-formed id that points at the real web entry but
    // carries a different account and host.
    const QString webURI = entry(QStringLiteral("web"))->objectID().uriRepresentation();
    // Saved with another host name: the id the shell still holds is no longer current.
    const QString stale = idOf(QStringLiteral("db-01 db"));
    ASSERT_TRUE(EntryEdit::setField(
        *entry(QStringLiteral("db-01 db")), EntryEdit::Field::hostName, QStringLiteral("db2.example"))
                    .done());
    document->save();
    ASSERT_FALSE(search({ QStringLiteral("db") }).contains(stale));

    const struct {
        const char* name;
        QString id;
        bool malformed;
    } cases[] = {
        { "empty", QString(), true },
        { "not Base64", QStringLiteral("not an id!"), true },
        { "Base64 with a line break", web.left(20) + u'\n' + web.mid(20), true },
        { "Base64 of no JSON", QString::fromLatin1(QByteArray("not json").toBase64()), true },
        { "oversized", QString(100000, u'A'), true },
        { "a current id and more", web + QStringLiteral("AAAA"), true },
        // Well-formed: the live entry's address with a password account and host of the caller's.
        { "forged",
            idFor({ { "alias", "web" }, { "entryURL", webURI }, { "account", "forged-account" },
                { "hostName", "evil.example" }, { "command", "cmd_ssh_hostname" } }),
            false },
        { "stale", stale, false },
    };
    // Collects log messages for the whole loop, so repeated refusals can be counted.
    LogCapture log;
    for (const auto& refused : cases) {
        // Each id is sent twice, so the log count below shows that a repeated malformed id is
        // logged once.
        for (int round = 0; round < 2; ++round) {
            const Reply reply = activate(refused.id);
            EXPECT_FALSE(reply.ok) << refused.name;
            EXPECT_TRUE(reply.error.contains(QStringLiteral("org.quorvex.osx.velloran.Error.NotFound")))
                << refused.name << ": " << reply.error.toStdString();
        }
        const Reply metas = call(QStringLiteral("GetResultMetas"), { strings({ refused.id }) });
        EXPECT_TRUE(metas.ok) << refused.name;
        // Unknown ids give an empty array of dicts, not an error.
        EXPECT_EQ(metas.output.trimmed(), QStringLiteral("(@aa{sv} [],)")) << refused.name;
    }
    EXPECT_EQ(connects, 0);
    // The account carried inside the well-formed id must never be armed in the passphrase
    // provider.
    EXPECT_FALSE(provider->isArmed(QStringLiteral("forged-account")));
    EXPECT_TRUE(terminal.records(QStringLiteral("terminal")).isEmpty());
    EXPECT_TRUE(terminal.records(QStringLiteral("ssh")).isEmpty());
    // Each malformed id once, however often it came; stale and forged ones are not errors of ours.
    int malformed = 0;
    for (const auto& refused : cases) {
        malformed += refused.malformed ? 1 : 0;
    }
    EXPECT_EQ(log.count(QStringLiteral("Refused malformed search result ids")), malformed);

    // A current id still connects after all that.
    ASSERT_TRUE(activate(web).ok);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(waitForSsh());
}

TEST_F(Search, TheIndexFollowsConfigSavesOnlyAndOutlivesItsDocument)
{
    // web, db-01 db and member.
    const QStringList before = search({ QStringLiteral("ssh") });
    ASSERT_EQ(before.size(), 3);

    // Reading and saving a known_hosts document saves its store too; the index ignores it.
    KnownHostsFile knownHosts;
    // Saving a known_hosts file must not change what the index holds, so the same three ids come
    // back.
    knownHosts.read(home.filePath(QStringLiteral(".ssh/known_hosts")), QStringLiteral("Known Hosts File"));
    knownHosts.save();
    EXPECT_EQ(search({ QStringLiteral("ssh") }), before);

    ConfigEntry* added = nullptr;
    // The entry is created and renamed but not saved. The index follows saves only, so it is still
    // missing from the next search.
    ASSERT_TRUE(EntryEdit::createEntry(*document, entry(QStringLiteral("member")), nullptr, &added).done());
    ASSERT_TRUE(EntryEdit::rename(*added, QStringLiteral("fresh")).done());
    EXPECT_EQ(search({ QStringLiteral("ssh") }), before) << "unsaved hosts are not offered";
    // Two saves in a row. The search that follows must still show the new host once, giving four
    // ids.
    document->save();
    document->save();
    // The index is made on a worker: the search waits for it.
    EXPECT_TRUE(responder.isRebuilding());
    const QStringList after = found({ QStringLiteral("ssh") });
    // The three earlier ids plus the new host's, sorted to match found().
    QStringList expected = before + QStringList { idOf(QStringLiteral("fresh")) };
    expected.sort();
    EXPECT_EQ(after, expected);

    // The document goes: its results are still shown, but choosing one opens nothing, and the next
    // search asks for the configuration to be opened again.
    document.reset();
    const Reply metas = call(QStringLiteral("GetResultMetas"), { strings(after) });
    EXPECT_EQ(metas.output.count(QStringLiteral("'id'")), 4) << metas.output.toStdString();
    EXPECT_FALSE(activate(after.first()).ok);
    EXPECT_EQ(connects, 0);
    // A search without a document still returns four ids and calls openConfiguration once.
    EXPECT_EQ(search({ QStringLiteral("ssh") }).size(), 4);
    EXPECT_EQ(configurationOpenings, 1);
    openConfig();
    // After reopening, searching does not ask for the configuration again, so the count stays at
    // 1.
    EXPECT_EQ(search({ QStringLiteral("ssh") }).size(), 4);
    EXPECT_EQ(configurationOpenings, 1);
    // The id is computed from the reopened document, and it connects.
    ASSERT_TRUE(activate(idOf(QStringLiteral("fresh"))).ok);
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(waitForSsh());
}

TEST_F(Search, TheShellFindsTheProviderWhereItsFileSays)
{
    // VELLORAN_SOURCE_DIR is defined at compile time and points at the source tree, so this reads
    // the provider file that gets installed.
    QSettings file(
        QStringLiteral(VELLORAN_SOURCE_DIR "/Velloran/resources/org.quorvex.osx.velloran.search-provider.ini"),
        QSettings::IniFormat);
    // The bus name, the object path, Version 2 and a DesktopId that names a file next to this one
    // must all match what the code registers.
    file.beginGroup(QStringLiteral("Shell Search Provider"));
    EXPECT_EQ(file.value(QStringLiteral("BusName")).toString(), QStringLiteral("org.quorvex.osx.velloran"));
    EXPECT_EQ(file.value(QStringLiteral("ObjectPath")).toString(), QString::fromLatin1(SearchProvider::objectPath));
    EXPECT_EQ(file.value(QStringLiteral("Version")).toString(), QStringLiteral("2"));
    const QString desktopId = file.value(QStringLiteral("DesktopId")).toString();
    EXPECT_TRUE(QFile::exists(QStringLiteral(VELLORAN_SOURCE_DIR "/Velloran/resources/") + desktopId))
        << desktopId.toStdString();

    // The signatures the shell calls with.
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
        { QStringLiteral("introspect"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"),
            QString::fromLatin1(SearchProvider::objectPath) });
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    // simplified() collapses the introspection output's whitespace, so each signature can be found
    // as one plain substring.
    const QString text = QString::fromUtf8(gdbus.readAllStandardOutput()).simplified();
    // The first three are prefixes that stop before the name of the out argument. The activation
    // and launch ones are matched in full.
    const QStringList methods = {
        "GetInitialResultSet(in as terms, out as",
        "GetSubsearchResultSet(in as previous_results, in as terms, out as",
        "GetResultMetas(in as identifiers, out aa{sv}",
        "ActivateResult(in s identifier, in as terms, in u timestamp)",
        "LaunchSearch(in as terms, in u timestamp)",
    };
    EXPECT_TRUE(text.contains(QStringLiteral("interface org.gnome.Shell.SearchProvider2"))) << text.toStdString();
    for (const QString& method : methods) {
        EXPECT_TRUE(text.contains(method)) << method.toStdString() << "\n" << text.toStdString();
    }
}

} // namespace
