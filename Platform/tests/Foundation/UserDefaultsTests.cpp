/*
 * Tests UserDefaults against a settings file in a temporary home folder. It checks that each value
 * keeps its JSON type across a reopen, that a value of another type or unreadable text reads as
 * absent, and that registered defaults are never written. It covers damaged, unreadable and
 * unwritable files, including the .damaged copy and one-time reports. It also checks concurrent
 * writers, keys written later, and where the standard database lives and how it is replaced.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    QString file() const { return home.filePath(QStringLiteral("settings/test.conf")); }
    // StandardDatabaseLivesInTheConfigFolderAndCanBeReplaced expects paths under this folder's
    // .config, so the fixture makes this folder the home for each test.
    TestSupport::TempHome home;
};

TEST_F(UserDefaultsTest, ValuesKeepTheirTypeAcrossAReopen)
{
    // The explicit length keeps the embedded NUL and the byte 0xff, which a C string would cut off
    // or could not express.
    const QByteArray bytes("\x00\x01\xff bookmark", 12);
    {
        UserDefaults defaults(file());
        defaults.setString("string", "yes, no");
        defaults.setString("numberText", "42");
        defaults.setBool("bool", false);
        defaults.setInteger("int", 9007199254740993LL);
        // The comma inside "a,b" would split a comma-joined list, so the element must survive as
        // one string.
        defaults.setStringArray("array", { "a,b", "c" });
        defaults.setData("data", bytes);
        defaults.setObject("object", QJsonObject { { "k", 1 } });
    }
    UserDefaults reopened(file());
    EXPECT_EQ(reopened.string("string"), QStringLiteral("yes, no"));
    EXPECT_EQ(reopened.string("numberText"), QStringLiteral("42"));
    // "42" was stored as a string, so reading it as an integer gives nothing rather than
    // converting it.
    EXPECT_EQ(reopened.integer("numberText"), std::nullopt);
    EXPECT_EQ(reopened.boolean("bool"), false);
    EXPECT_EQ(reopened.integer("int"), 9007199254740993LL);
    EXPECT_EQ(reopened.stringArray("array"), (QStringList { "a,b", "c" }));
    EXPECT_EQ(reopened.data("data"), bytes);
    EXPECT_EQ(reopened.object("object").toObject().value("k").toInt(), 1);
}

TEST_F(UserDefaultsTest, AValueOfAnotherTypeReadsAsAbsent)
{
    UserDefaults defaults(file());
    defaults.setString("text", "true");
    defaults.setBool("flag", true);
    defaults.setInteger("count", 1);
    defaults.setObject("real", 3.5);
    defaults.setObject("whole", 3.0);
    defaults.setObject("mixed", QJsonArray { "a", 1 });

    EXPECT_EQ(defaults.boolean("text"), std::nullopt);
    EXPECT_EQ(defaults.integer("flag"), std::nullopt);
    EXPECT_EQ(defaults.string("flag"), std::nullopt);
    EXPECT_EQ(defaults.boolean("count"), std::nullopt);
    EXPECT_EQ(defaults.integer("real"), std::nullopt);
    EXPECT_EQ(defaults.integer("whole"), 3);
    EXPECT_EQ(defaults.stringArray("mixed"), std::nullopt);
    EXPECT_EQ(defaults.data("text"), std::nullopt);
    EXPECT_EQ(defaults.string("missing"), std::nullopt);
    EXPECT_TRUE(defaults.object("missing").isUndefined());
}

TEST_F(UserDefaultsTest, HandWrittenTextThatIsNotJsonReadsAsAbsentAndIsReportedOnce)
{
    // What an INI reader would happily turn into true or 1; here it is not a typed value.
    TestSupport::writeFile(file(), "[General]\nflag=yes\ncount=1\ntruncated=\"[\\\"a\\\", \\\"b\"\n");
    LogCapture log;
    UserDefaults defaults(file());
    EXPECT_EQ(defaults.boolean("flag"), std::nullopt);
    // The second read of the same unreadable key is not logged again; the count below stays 1.
    EXPECT_EQ(defaults.boolean("flag"), std::nullopt);
    // Bare 1 is valid JSON, so count reads as an integer while yes is not JSON and reads as
    // absent.
    EXPECT_EQ(defaults.integer("count"), 1);
    EXPECT_EQ(defaults.stringArray("truncated"), std::nullopt);
    EXPECT_EQ(log.count("unreadable value of 'flag'"), 1);
    EXPECT_EQ(log.count("unreadable value of 'truncated'"), 1);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsApplyUntilAValueIsStored)
{
    UserDefaults defaults(file());
    defaults.registerDefaults(QJsonObject { { "flag", true }, { "blob", UserDefaults::dataValue("xy") } });
    EXPECT_EQ(defaults.boolean("flag"), true);
    EXPECT_EQ(defaults.data("blob"), QByteArray("xy"));
    defaults.setBool("flag", false);
    EXPECT_EQ(defaults.boolean("flag"), false);
    defaults.removeObject("flag");
    // Removing the stored value falls back to the registered default.
    EXPECT_EQ(defaults.boolean("flag"), true);

    UserDefaults reopened(file());
    EXPECT_EQ(reopened.boolean("flag"), std::nullopt) << "registered values are never written";
}

TEST_F(UserDefaultsTest, DamagedFileKeepsWhatCanBeReadAndSavesACopy)
{
    const QByteArray damaged = "[General]\nkept=\"\\\"value\\\"\"\n\x01\x02 stray line without a value\nnumber=5\n";
    TestSupport::writeFile(file(), damaged);
    LogCapture log;
    UserDefaults defaults(file());
    EXPECT_EQ(defaults.string("kept"), QStringLiteral("value"));
    EXPECT_EQ(defaults.integer("number"), 5);
    EXPECT_EQ(log.count("is damaged"), 1);
    // The copy holds the original bytes exactly, before anything is rewritten.
    EXPECT_EQ(TestSupport::readFile(file() + ".damaged"), damaged);

    defaults.setBool("added", true);
    // The file rewritten after the change can be read in full, including the values kept from the
    // damaged one.
    UserDefaults reopened(file());
    EXPECT_EQ(reopened.string("kept"), QStringLiteral("value"));
    EXPECT_EQ(reopened.integer("number"), 5);
    EXPECT_EQ(reopened.boolean("added"), true);
}

TEST_F(UserDefaultsTest, UnwritableFileKeepsChangesInMemoryAndReportsOnce)
{
    // A file where the folder should be: nothing can be created below it, whoever runs the test.
    TestSupport::writeFile(home.filePath("blocked"), "not a folder");
    LogCapture log;
    UserDefaults defaults(home.filePath("blocked/test.conf"));
    defaults.setString("first", "1");
    defaults.setString("second", "2");
    EXPECT_EQ(defaults.string("first"), QStringLiteral("1"));
    EXPECT_EQ(defaults.string("second"), QStringLiteral("2"));
    EXPECT_FALSE(defaults.synchronize());
    // Two failed writes plus the explicit synchronize produce a single report.
    EXPECT_EQ(log.count("Cannot write the settings file"), 1);
}

TEST_F(UserDefaultsTest, UnreadableFileUsesTheDefaults)
{
    // A folder where the file should be cannot be read as settings.
    QDir().mkpath(file());
    LogCapture log;
    UserDefaults defaults(file());
    EXPECT_EQ(defaults.string("any"), std::nullopt);
    EXPECT_EQ(log.count("Cannot read the settings file"), 1);
}

TEST_F(UserDefaultsTest, ThreadsWritingAtOnceLoseNothing)
{
    UserDefaults defaults(file());
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t) {
        writers.emplace_back([&defaults, t] {
            for (int i = 0; i < 50; ++i) {
                defaults.setInteger(QStringLiteral("t%1-%2").arg(t).arg(i), i);
                // Each thread also reads its neighbour's keys while they are being written.
                defaults.integer(QStringLiteral("t%1-%2").arg((t + 1) % 6).arg(i));
            }
        });
    }
    // The main loop runs meanwhile, as it does in the application.
    QCoreApplication::processEvents();
    for (std::thread& writer : writers) {
        writer.join();
    }
    QCoreApplication::processEvents();
    UserDefaults reopened(file());
    for (int t = 0; t < 6; ++t) {
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(reopened.integer(QStringLiteral("t%1-%2").arg(t).arg(i)), i);
        }
    }
}

TEST_F(UserDefaultsTest, AKeyWrittenLaterReadsItsLastChangeAtOnceAndAfterAReopen)
{
    // Changes of a key written later, nothing for a removal, and what the key then reads; "row" has a
    // registered default of 3, which a database reopened does not register.
    struct Case {
        const char* name;
        std::vector<std::optional<int>> changes;
        std::optional<qint64> readAtOnce;
        std::optional<qint64> readReopened;
    };
    // Trace for removed: 7 is stored, then removed. Reading at once falls back to the registered
    // 3. The reopened database registers nothing, so it reads absent.
    const std::vector<Case> cases {
        { "set", { 7 }, 7, 7 },
        { "set again", { 7, 8 }, 8, 8 },
        { "removed", { 7, std::nullopt }, 3, std::nullopt },
        { "set after a removal", { std::nullopt, 9 }, 9, 9 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QFile::remove(file());
        {
            UserDefaults defaults(file());
            defaults.registerDefaults(QJsonObject { { "row", 3 } });
            // Marked before the changes, so every change to row waits to be written rather than
            // being written at once.
            defaults.writeLater("row");
            for (const std::optional<int>& change : test.changes) {
                if (change) {
                    defaults.setInteger("row", *change);
                } else {
                    defaults.removeObject("row");
                }
            }
            EXPECT_EQ(defaults.integer("row"), test.readAtOnce);
        }
        UserDefaults reopened(file());
        EXPECT_EQ(reopened.integer("row"), test.readReopened) << "the database's end writes what waits";
    }
}

TEST_F(UserDefaultsTest, AKeyWrittenLaterReachesTheFileWithoutASynchronize)
{
    UserDefaults defaults(file());
    defaults.writeLater("row");
    defaults.setInteger("row", 41);
    defaults.setInteger("row", 42);
    // Only the last value must reach the file; no synchronize is called.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(file()).contains("row=42"); }))
        << TestSupport::readFile(file()).toStdString();
    EXPECT_EQ(defaults.integer("row"), 42);
}

TEST_F(UserDefaultsTest, ChangesWrittenLaterAmongChangesWrittenAtOnceKeepTheLastOfEach)
{
    {
        UserDefaults defaults(file());
        defaults.writeLater("row");
        // Writes at once on another thread write what waits too, while the database's thread writes.
        std::thread other([&defaults] {
            for (int i = 0; i < 100; ++i) {
                defaults.setInteger(QStringLiteral("other"), i);
            }
        });
        for (int i = 0; i < 100; ++i) {
            defaults.setInteger("row", 2 * i);
            // The next change comes while the one before is being written.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            defaults.setInteger("row", 2 * i + 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // A change made while the previous one is being written must win, not be overwritten
            // by it.
            ASSERT_EQ(defaults.integer("row"), 2 * i + 1) << "a change made during a write is dropped";
        }
        other.join();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(file()).contains("row=199"); }))
            << TestSupport::readFile(file()).toStdString();
    }
    UserDefaults reopened(file());
    EXPECT_EQ(reopened.integer("row"), 199);
    EXPECT_EQ(reopened.integer("other"), 99);
}

TEST_F(UserDefaultsTest, StandardDatabaseLivesInTheConfigFolderAndCanBeReplaced)
{
    EXPECT_EQ(UserDefaults::filePath("org.quorvex.osx.velloran"),
        home.filePath(".config/org.quorvex.osx.velloran/org.quorvex.osx.velloran.conf"));
    // A relative XDG_CONFIG_HOME is ignored in favour of .config under the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserDefaults::filePath("id"), home.filePath(".config/id/id.conf"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("elsewhere")));
    EXPECT_EQ(UserDefaults::filePath("id"), home.filePath("elsewhere/id/id.conf"));

    // Clears the standard database, so the next standard() builds one from the current
    // XDG_CONFIG_HOME.
    UserDefaults::setStandard(nullptr);
    UserDefaults::standard()->setString("k", "v");
    EXPECT_EQ(UserDefaults::standard()->fileName(),
        home.filePath("elsewhere/org.quorvex.osx.velloran/org.quorvex.osx.velloran.conf"));
    UserDefaults::setStandard(nullptr);
    // This new database has no cached state, so "v" can come only from the file the previous one
    // wrote.
    EXPECT_EQ(UserDefaults::standard()->string("k"), QStringLiteral("v"));
    // Drops the database tied to this temporary home before the next test.
    UserDefaults::setStandard(nullptr);
}

} // namespace
