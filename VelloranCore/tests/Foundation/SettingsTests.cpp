/*
 * Tests Settings over its UserDefaults storage, with each test in its own temporary home holding
 * the settings file under .config. A table of Row entries names each property, its storage key,
 * its default, a write with the JSON form the storage then holds, and a value of the wrong type.
 * Walking that table checks defaults, stored forms, survival across a restart and silent fallback
 * on wrong types. restarted() clears both shared objects before asking Settings::manager() again,
 * which is how the tests see what the file kept. Other tests cover hand-written files, record
 * lists that fail to decode, the man viewer mapping, removal of optional keys, sets, the
 * welcome-screen rule and change signals.
 */
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A record as the owning modules provide them for the record-list settings.
struct FakeLocation {
    QString url;
    QString publicKeyExtension;
    QString privateKeyExtension;

    static std::optional<FakeLocation> fromJson(const QJsonObject& object)
    {
        for (const char* key : { "url", "publicKeyExtension", "privateKeyExtension" }) {
            if (!object.value(QLatin1String(key)).isString()) {
                return std::nullopt;
            }
        }
        return FakeLocation { object.value("url").toString(), object.value("publicKeyExtension").toString(),
            object.value("privateKeyExtension").toString() };
    }
    QJsonObject toJson() const
    {
        return { { "url", url }, { "publicKeyExtension", publicKeyExtension },
            { "privateKeyExtension", privateKeyExtension } };
    }
    // Field-by-field equality, so round-tripped lists compare with ==.
    bool operator==(const FakeLocation&) const = default;
};

// Each test gets its own home folder, settings file and shared settings object.
class SettingsTest : public ::testing::Test {
protected:
    // Constructor and destructor clear the shared UserDefaults and Settings, so no test starts
    // with or leaves behind another test's instance.
    SettingsTest()
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
    }
    ~SettingsTest() override
    {
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    // The settings as a freshly started program sees them.
    Settings& restarted()
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        return Settings::manager();
    }

    QString settingsFile() const
    {
        // The file the storage is expected to use inside the temporary home; tests compare the
        // storage's file name with it and write hand-made files there.
        return home.filePath(".config/org.quorvex.osx.velloran/org.quorvex.osx.velloran.conf");
    }

    // Lives for the whole test, so settingsFile() and home-relative defaults resolve inside it.
    TestSupport::TempHome home;
};

// One setting of the table. read turns the value into a QJsonValue, so settings of any C++ type
// compare against plain JSON.
struct Row {
    const char* property;
    const char* key;
    // The setting read through its property, as JSON.
    std::function<QJsonValue(const Settings&)> read;
    // What read gives before any write, and also after otherType was stored under the key.
    QJsonValue expectedDefault;
    // Stores another value through the property; expectedStored is what the database then holds.
    std::function<void(Settings&)> write;
    QJsonValue expectedStored;
    // A value of another type put straight into the database.
    QJsonValue otherType;
};

QJsonValue json(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

// A missing text becomes JSON null, matching the null default of the optional rows.
QJsonValue json(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue json(const std::optional<QByteArray>& value)
{
    // Bytes go through UserDefaults::dataValue, the same form the storage holds, so read and
    // stored values compare alike.
    return value ? UserDefaults::dataValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue json(const QSet<QString>& set)
{
    // A QSet has no fixed order, so it is sorted first; {"b", "a"} becomes ["a", "b"].
    QStringList list(set.begin(), set.end());
    list.sort();
    return QJsonArray::fromStringList(list);
}

Row boolRow(const char* property, const char* key, bool (Settings::*get)() const, void (Settings::*set)(bool),
    bool defaultValue)
{
    // Writes the negation of the default, so the stored value always differs from it; for
    // showMenuBarIcon, default true, the write stores false. The wrong type is the text "yes".
    return { property, key, [get](const Settings& s) { return QJsonValue((s.*get)()); }, defaultValue,
        [set, defaultValue](Settings& s) { (s.*set)(!defaultValue); }, !defaultValue, QStringLiteral("yes") };
}

Row intRow(const char* property, const char* key, qint64 (Settings::*get)() const, void (Settings::*set)(const qint64&),
    qint64 defaultValue)
{
    // Every integer row writes 4096 and uses the text "4096" as its wrong type, so a number held
    // as text must not read as the number.
    return { property, key, [get](const Settings& s) { return QJsonValue((s.*get)()); }, defaultValue,
        [set](Settings& s) { (s.*set)(4096); }, 4096, QStringLiteral("4096") };
}

std::vector<Row> rows(const QString& home)
{
    // The path defaults hang off the given home: known_hosts and config under its .ssh folder.
    const QString ssh = home + "/.ssh";
    return {
        { "sshTerminal", "DefaultsSSHTerminal", [](const Settings& s) { return QJsonValue(s.sshTerminal()); },
            "org.gnome.Terminal", [](Settings& s) { s.setSshTerminal("org.kde.konsole"); }, "org.kde.konsole", true },
        { "knownHostsFilePath", "knownHostsFilePath",
            [](const Settings& s) { return QJsonValue(s.knownHostsFilePath()); }, ssh + "/known_hosts",
            [](Settings& s) { s.setKnownHostsFilePath("/k"); }, "/k", 1 },
        { "configFilePath", "DefaultsConfigFilePath", [](const Settings& s) { return QJsonValue(s.configFilePath()); },
            ssh + "/config", [](Settings& s) { s.setConfigFilePath("/c"); }, "/c", false },
        { "defaultConnectionCommand", "defaultConnectionCommand",
            [](const Settings& s) { return json(s.defaultConnectionCommand()); }, QJsonValue::Null,
            [](Settings& s) { s.setDefaultConnectionCommand(QStringLiteral("ssh")); }, "ssh", 5 },
        { "favoriteTags", "favoriteTags", [](const Settings& s) { return json(s.favoriteTags()); },
            json(QStringList { "Red", "Pink", "Yellow", "Green", "Blue", "Purple", "Gray" }),
            [](Settings& s) {
                // The wrong type for favoriteTags is an array that mixes a text with a number.
                s.setFavoriteTags({ "Work", "Home" });
            },
            json(QStringList { "Work", "Home" }), QJsonArray { "Red", 1 } },
        boolRow("checkAvailabilityOnLoad", "checkAvailabilityOnLoad", &Settings::checkAvailabilityOnLoad,
            &Settings::setCheckAvailabilityOnLoad, false),
        boolRow("showMenuBarIcon", "showMenuBarIcon", &Settings::showMenuBarIcon, &Settings::setShowMenuBarIcon, true),
        boolRow("launchOnStart", "launchOnStart", &Settings::launchOnStart, &Settings::setLaunchOnStart, false),
        boolRow("showDockIcon", "showDockIcon", &Settings::showDockIcon, &Settings::setShowDockIcon, true),
        { "autoSaveForConnections", "autoSaveForConnections",
            [](const Settings& s) { return QJsonValue(s.autoSaveForConnections()); }, false,
            [](Settings& s) { s.setAutoSaveForConnections(true); }, true, "true" },
        { "doNotShowAliasWarning", "dontShowAliasWarning",
            [](const Settings& s) { return QJsonValue(s.doNotShowAliasWarning()); }, false,
            [](Settings& s) { s.setDoNotShowAliasWarning(true); }, true, 1 },
        { "doNotShowKhownHostDeleteWarning", "dontShowKhownHostDeleteWarning",
            [](const Settings& s) { return QJsonValue(s.doNotShowKhownHostDeleteWarning()); }, false,
            [](Settings& s) { s.setDoNotShowKhownHostDeleteWarning(true); }, true, "YES" },
        { "doNotShowEntryDeleteWarning", "doNotShowEntryDeleteWarning",
            [](const Settings& s) { return QJsonValue(s.doNotShowEntryDeleteWarning()); }, false,
            [](Settings& s) { s.setDoNotShowEntryDeleteWarning(true); }, true, 1 },
        { "doNotShowPubExtWarning", "dontShowPubExtWarning",
            [](const Settings& s) { return QJsonValue(s.doNotShowPubExtWarning()); }, false,
            [](Settings& s) { s.setDoNotShowPubExtWarning(true); }, true, "1" },
        { "doNotShowIncludePatternWarning", "dontShowIncludePatternWarning",
            [](const Settings& s) { return QJsonValue(s.doNotShowIncludePatternWarning()); }, false,
            [](Settings& s) { s.setDoNotShowIncludePatternWarning(true); }, true, QJsonArray { true } },
        { "copyToHostFromKeyPairGeneration", "generateKeyPairCopyToHostCheck",
            [](const Settings& s) { return QJsonValue(s.copyToHostFromKeyPairGeneration()); }, false,
            [](Settings& s) { s.setCopyToHostFromKeyPairGeneration(true); }, true, "on" },
        { "addToHostFromKeyPairGeneration", "generateKeyPairAddToHost",
            [](const Settings& s) { return QJsonValue(s.addToHostFromKeyPairGeneration()); }, true,
            [](Settings& s) { s.setAddToHostFromKeyPairGeneration(false); }, false, 0 },
        { "allowAppleScript", "allowAppleScript", [](const Settings& s) { return QJsonValue(s.allowAppleScript()); },
            false, [](Settings& s) { s.setAllowAppleScript(true); }, true, "yes" },
        { "allowURLHandling", "allowURLHandling", [](const Settings& s) { return QJsonValue(s.allowURLHandling()); },
            false, [](Settings& s) { s.setAllowURLHandling(true); }, true, 1 },
        boolRow("useTabForNewConnection", "useTabForNewConnection", &Settings::useTabForNewConnection,
            &Settings::setUseTabForNewConnection, true),
        intRow(
            "lastSelectedEntry", "lastSelectedEntry", &Settings::lastSelectedEntry, &Settings::setLastSelectedEntry, 0),
        intRow("aliasWarningShowCount", "aliasWarningShowCount", &Settings::aliasWarningShowCount,
            &Settings::setAliasWarningShowCount, 0),
        intRow("keySizeRSA", "keySizeRSA", &Settings::keySizeRSA, &Settings::setKeySizeRSA, 3072),
        intRow("keySizeECDSA", "keySizeECDSA", &Settings::keySizeECDSA, &Settings::setKeySizeECDSA, 0),
        intRow("keyTypeLastUsed", "keyTypeLast", &Settings::keyTypeLastUsed, &Settings::setKeyTypeLastUsed, 0),
        intRow("lastNewFeaturesVersion", "lastNewFeaturesVersion", &Settings::lastNewFeaturesVersion,
            &Settings::setLastNewFeaturesVersion, 0),
        { "bookmarkData", "DefaultsBookmarkData", [](const Settings& s) { return json(s.bookmarkData()); },
            QJsonValue::Null, [](Settings& s) { s.setBookmarkData(QByteArray("\x01\x02", 2)); },
            UserDefaults::dataValue(QByteArray("\x01\x02", 2)), "AQI=" },
        { "knownHostsBookmarkData", "knownHostsBookmarkData",
            [](const Settings& s) { return json(s.knownHostsBookmarkData()); }, QJsonValue::Null,
            [](Settings& s) { s.setKnownHostsBookmarkData(QByteArray("kh")); }, UserDefaults::dataValue("kh"),
            QJsonArray {} },
        { "manViewer", "manViewer", [](const Settings& s) { return QJsonValue(static_cast<int>(s.manViewer())); }, 0,
            [](Settings& s) { s.setManViewer(Settings::ManViewer::dash); }, 1, "1" },
        { "collapsedGroups", "collapsedGroups", [](const Settings& s) { return json(s.collapsedGroups()); },
            QJsonArray {}, [](Settings& s) { s.setCollapsedGroups({ "g1" }); }, json(QStringList { "g1" }), "g1" },
        { "collapsedKeyValueGroups", "collapsedOptions",
            [](const Settings& s) { return json(s.collapsedKeyValueGroups()); }, QJsonArray {},
            [](Settings& s) { s.setCollapsedKeyValueGroups({ "Proxy" }); }, json(QStringList { "Proxy" }), true },
    };
}

TEST_F(SettingsTest, EveryKeyHasItsDefaultItsStoredFormAndSurvivesARestart)
{
    const std::vector<Row> table = rows(Utils::homeDir());
    for (const Row& row : table) {
        SCOPED_TRACE(row.property);
        // Several keys differ from their property names, such as dontShowAliasWarning for
        // doNotShowAliasWarning, so the storage is read under the key itself.
        EXPECT_EQ(row.read(Settings::manager()), row.expectedDefault);
        row.write(Settings::manager());
        EXPECT_EQ(Settings::manager().storage()->object(QLatin1String(row.key)), row.expectedStored)
            << "the value must be stored under the key " << row.key;
    }
    // The second loop reads through the instance obtained after restarted(), so each written value
    // must come back from the settings file.
    Settings& settings = restarted();
    EXPECT_EQ(settings.storage()->fileName(), settingsFile());
    for (const Row& row : table) {
        SCOPED_TRACE(row.property);
        EXPECT_EQ(row.read(settings), row.expectedStored);
    }
}

TEST_F(SettingsTest, AValueOfAnotherTypeReadsAsTheDefaultSilently)
{
    const std::vector<Row> table = rows(Utils::homeDir());
    LogCapture log;
    for (const Row& row : table) {
        SCOPED_TRACE(row.property);
        // Each wrong-type value must read as the default; the count after the loop shows no
        // "Cannot convert" line was logged for these.
        Settings::manager().storage()->setObject(QLatin1String(row.key), row.otherType);
        EXPECT_EQ(row.read(Settings::manager()), row.expectedDefault);
    }
    EXPECT_EQ(log.count("Cannot convert"), 0);
}

TEST_F(SettingsTest, TextThatAnIniReaderWouldTakeForABooleanIsNotOne)
{
    // The hand-written values are JSON text: only the bare false is a boolean. The quoted "false"
    // is a string, and yes and 1 are not booleans either, so those three read as their defaults:
    // true, false and false.
    TestSupport::writeFile(settingsFile(),
        "[General]\nshowDockIcon=false\nshowMenuBarIcon=\"\\\"false\\\"\"\nlaunchOnStart=yes\nallowAppleScript=1\n");
    Settings& settings = restarted();
    EXPECT_FALSE(settings.showDockIcon()) << "JSON false is a boolean";
    EXPECT_TRUE(settings.showMenuBarIcon()) << "the text \"false\" is not";
    EXPECT_FALSE(settings.launchOnStart());
    EXPECT_FALSE(settings.allowAppleScript());
}

TEST_F(SettingsTest, StoredFormThatDoesNotConvertReadsAsTheDefaultAndIsLoggedOnce)
{
    Settings& settings = Settings::manager();
    LogCapture log;
    // Stored data that does not convert. Both reads give the empty default, and the counts show
    // the message was logged once for the two reads.
    settings.storage()->setData("connectionCommands", QByteArray("bplist00\x00\xffgarbage", 17));
    EXPECT_TRUE(settings.connectionCommands<FakeLocation>().isEmpty());
    EXPECT_TRUE(settings.connectionCommands<FakeLocation>().isEmpty());
    EXPECT_EQ(log.count("UserDefaultsBacked: Cannot convert value='"), 1);
    EXPECT_EQ(log.count("' from user defaults for settings key='connectionCommands'"), 1);
    // Reading never rewrites or removes what is stored.
    EXPECT_TRUE(settings.storage()->data("connectionCommands").has_value()) << "the stored value stays untouched";

    // A list with one record that does not decode reads as the default as a whole.
    settings.storage()->setData("identityKeysLocations", R"([{"url": "file:///k"}])");
    const QList<FakeLocation> locations = settings.identityKeysLocations<FakeLocation>();
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(QUrl(locations.first().url).toLocalFile(), home.filePath(".ssh"));
    EXPECT_EQ(log.count("settings key='identityKeysLocations'"), 1);
}

TEST_F(SettingsTest, RecordListsRoundTripAndKeyLocationsDefaultToTheSshFolder)
{
    Settings& settings = Settings::manager();
    // With nothing stored, the list holds one location: the .ssh folder with public extension
    // "pub" and an empty private one.
    const QList<FakeLocation> defaults = settings.identityKeysLocations<FakeLocation>();
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ(QUrl(defaults.first().url).toLocalFile(), home.filePath(".ssh"));
    EXPECT_EQ(defaults.first().publicKeyExtension, QStringLiteral("pub"));
    EXPECT_EQ(defaults.first().privateKeyExtension, QString());

    const QList<FakeLocation> locations { { "file:///a", "pub", "" }, { "file:///b", "public", "key" } };
    settings.setIdentityKeysLocations(locations);
    settings.setConnectionCommands(QList<FakeLocation> { { "x", "y", "z" } });
    EXPECT_TRUE(settings.storage()->data("identityKeysLocations").has_value());
    // Both record lists must come back equal after the restart, in the order written.
    Settings& reopened = restarted();
    EXPECT_EQ(reopened.identityKeysLocations<FakeLocation>(), locations);
    EXPECT_EQ(reopened.connectionCommands<FakeLocation>(), (QList<FakeLocation> { { "x", "y", "z" } }));
}

TEST_F(SettingsTest, ManViewerReadsOneAsDashAndAnyOtherIntegerAsTerminal)
{
    Settings& settings = Settings::manager();
    // Only 1 maps to dash; 0, 7 and -1 all read as terminal. manViewerFromRawValue, unlike the
    // property, gives nullopt for a value with no case, such as 2.
    const std::pair<qint64, Settings::ManViewer> cases[] = {
        { 0, Settings::ManViewer::terminal },
        { 1, Settings::ManViewer::dash },
        { 7, Settings::ManViewer::terminal },
        { -1, Settings::ManViewer::terminal },
    };
    for (const auto& [stored, expected] : cases) {
        settings.storage()->setInteger("manViewer", stored);
        EXPECT_EQ(settings.manViewer(), expected) << stored;
    }
    EXPECT_EQ(Settings::manViewerFromRawValue(1), Settings::ManViewer::dash);
    EXPECT_EQ(Settings::manViewerFromRawValue(2), std::nullopt);
}

TEST_F(SettingsTest, WritingNothingToAnOptionalRemovesTheKey)
{
    Settings& settings = Settings::manager();
    settings.setDefaultConnectionCommand(QStringLiteral("id"));
    settings.setBookmarkData(QByteArray("b"));
    settings.setKnownHostsBookmarkData(QByteArray("k"));
    settings.setDefaultConnectionCommand(std::nullopt);
    settings.setBookmarkData(std::nullopt);
    settings.setKnownHostsBookmarkData(std::nullopt);
    // Setting nullopt removes the key: its object reads undefined, not null, and the getters give
    // nullopt again.
    for (const char* key : { "defaultConnectionCommand", "DefaultsBookmarkData", "knownHostsBookmarkData" }) {
        EXPECT_TRUE(settings.storage()->object(QLatin1String(key)).isUndefined()) << key;
    }
    EXPECT_EQ(settings.defaultConnectionCommand(), std::nullopt);
    EXPECT_EQ(settings.bookmarkData(), std::nullopt);
}

TEST_F(SettingsTest, SetsAreStoredAsArraysAndModifiedInPlace)
{
    Settings& settings = Settings::manager();
    settings.setCollapsedGroups({ "a", "b", "c" });
    // The set is stored as a string array, here of three entries.
    const std::optional<QStringList> stored = settings.storage()->stringArray("collapsedGroups");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 3);
    settings.modifyCollapsedKeyValueGroups([](QSet<QString>& groups) { groups.insert("Proxy"); });
    // Inserting Proxy twice keeps one entry since it is a set; the two increments of
    // aliasWarningShowCount, which starts at 0, give 2 after the restart.
    settings.modifyCollapsedKeyValueGroups([](QSet<QString>& groups) { groups.insert("Proxy"); });
    settings.modifyAliasWarningShowCount([](qint64& count) { ++count; });
    settings.modifyAliasWarningShowCount([](qint64& count) { ++count; });
    Settings& reopened = restarted();
    EXPECT_EQ(reopened.collapsedGroups(), (QSet<QString> { "a", "b", "c" }));
    EXPECT_EQ(reopened.collapsedKeyValueGroups(), (QSet<QString> { "Proxy" }));
    EXPECT_EQ(reopened.aliasWarningShowCount(), 2);
}

TEST_F(SettingsTest, WelcomeCountsAsShownAfterAnEarlierRunStoredAChoice)
{
    // Without its own key, the welcome screen counts as shown once launchOnStart or
    // DefaultsSSHTerminal is stored. Removing both makes it false again until it is set explicitly
    // under welcomeScreeenShowed.
    EXPECT_FALSE(Settings::manager().welcomeScreenWasShowed());
    Settings::manager().setLaunchOnStart(false);
    EXPECT_TRUE(Settings::manager().welcomeScreenWasShowed());

    UserDefaults::standard()->removeObject("launchOnStart");
    Settings::manager().setSshTerminal(gnomeTerminalDesktopId);
    EXPECT_TRUE(Settings::manager().welcomeScreenWasShowed());

    UserDefaults::standard()->removeObject("DefaultsSSHTerminal");
    EXPECT_FALSE(Settings::manager().welcomeScreenWasShowed());
    Settings::manager().setWelcomeScreenWasShowed(true);
    EXPECT_EQ(UserDefaults::standard()->boolean("welcomeScreeenShowed"), true);
    EXPECT_TRUE(restarted().welcomeScreenWasShowed());
}

TEST_F(SettingsTest, BindableSwitchesAnnounceTheirChanges)
{
    Settings& settings = Settings::manager();
    std::vector<bool> announced;
    // The signal fires both for the setter and for a write through the Qt property system, in that
    // order: false, then true.
    QObject::connect(&settings, &Settings::showMenuBarIconChanged, [&](bool value) { announced.push_back(value); });
    settings.setShowMenuBarIcon(false);
    settings.setProperty("showMenuBarIcon", true);
    EXPECT_EQ(announced, (std::vector<bool> { false, true }));
    EXPECT_TRUE(settings.property("showMenuBarIcon").toBool());
}

TEST_F(SettingsTest, FileWrittenByAnotherProcessIsReadAfterARestart)
{
    // The array is stored as JSON text in a quoted INI value. After one setter call the file is
    // rewritten with the new value while keySizeRSA, read from the file, stays in it.
    TestSupport::writeFile(settingsFile(), "[General]\nkeySizeRSA=4096\nfavoriteTags=\"[\\\"Work\\\"]\"\n");
    Settings& settings = restarted();
    EXPECT_EQ(settings.keySizeRSA(), 4096);
    EXPECT_EQ(settings.favoriteTags(), QStringList { "Work" });
    settings.setShowDockIcon(false);
    const QByteArray written = TestSupport::readFile(settingsFile());
    EXPECT_TRUE(written.contains("showDockIcon=false")) << written.constData();
    EXPECT_TRUE(written.contains("keySizeRSA=4096")) << written.constData();
}

} // namespace
