#include "Connect/CheckAvailabilityResponder.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

class CheckAvailability : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
        const QString path = home.filePath(QStringLiteral("config"));
        // Closed loopback ports: every check ends quickly as unavailable.
        TestSupport::writeFile(path,
            "Host a\n  HostName 127.0.0.1\n  Port 1\nHost b\n  HostName 127.0.0.1\n  Port 1\n"
            "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n"
            "Host m\n  HostName 127.0.0.1\n  Port 1\n  #VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n");
        document.read(path, QStringLiteral("SSH Config File"));
    }
    void TearDown() override { Settings::setManager(nullptr); }

    ConfigEntry* named(const QString& alias)
    {
        for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            if (entry->alias() == alias) {
                return entry;
            }
        }
        ADD_FAILURE() << alias.toStdString();
        return nullptr;
    }
    static QSet<QString> aliases(const QList<ConfigEntry*>& entries)
    {
        QSet<QString> result;
        for (const ConfigEntry* entry : entries) {
            result << entry->alias();
        }
        return result;
    }
    bool allChecked()
    {
        for (const char* alias : { "a", "b", "m" }) {
            if (named(QString::fromLatin1(alias))->availability() != HostAvailability::unavailable) {
                return false;
            }
        }
        return true;
    }

    TestSupport::TempHome home;
    ConfigFile document;
};

TEST_F(CheckAvailability, SelectionGroupOrEveryActiveHost)
{
    CheckAvailabilityResponder responder(&document);
    // Every active entry that is no group; the service skips those it cannot check.
    const QSet<QString> all = aliases(responder.entriesToCheck(true));
    EXPECT_TRUE(all.contains(QSet<QString> { "a", "b", "m" }));
    EXPECT_FALSE(all.contains(QStringLiteral("g")));
    EXPECT_TRUE(responder.entriesToCheck(false).isEmpty());
    EXPECT_FALSE(responder.validate(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier)));
    EXPECT_TRUE(responder.validate(QString::fromLatin1(CheckAvailabilityResponder::checkAllIdentifier)));
    EXPECT_FALSE(responder.validate(QStringLiteral("connect")));

    responder.setSelectedEntry(named(QStringLiteral("g")));
    EXPECT_EQ(aliases(responder.entriesToCheck(false)), QSet<QString> { "m" });
    responder.setSelectedEntry(named(QStringLiteral("a")));
    EXPECT_EQ(aliases(responder.entriesToCheck(false)), QSet<QString> { "a" });
    EXPECT_TRUE(responder.validate(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier)));

    responder.perform(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return named(QStringLiteral("a"))->availability() == HostAvailability::unavailable; }));
    EXPECT_EQ(named(QStringLiteral("b"))->availability(), HostAvailability::unknown);

    // The selection is kept by id: a deleted entry is no selection.
    document.deleteConfigEntry(named(QStringLiteral("a")));
    EXPECT_TRUE(responder.entriesToCheck(false).isEmpty());
}

TEST_F(CheckAvailability, TheSettingChecksEveryHostOnLoadOnRevertAndWhenTurnedOn)
{
    {
        CheckAvailabilityResponder responder(&document);
        responder.checkAvailabilityOnLoad();
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(named(QStringLiteral("a"))->availability(), HostAvailability::unknown);

        Settings::manager().setCheckAvailabilityOnLoad(true);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return allChecked(); }));
    }
    for (const char* alias : { "a", "b", "m" }) {
        named(QString::fromLatin1(alias))->setAvailability(HostAvailability::unknown);
    }
    CheckAvailabilityResponder responder(&document);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return allChecked(); })) << "checked at creation";
    for (const char* alias : { "a", "b", "m" }) {
        named(QString::fromLatin1(alias))->setAvailability(HostAvailability::unknown);
    }
    NotificationCenter::defaultCenter().post(NotificationName::configFileDidRevert);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return allChecked(); })) << "checked after a revert";
}

} // namespace
