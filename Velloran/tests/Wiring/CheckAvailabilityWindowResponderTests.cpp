#include "Wiring/CheckAvailabilityWindowResponder.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/TestSupport.h"

#include <QAction>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString selector = QStringLiteral("checkAvailability:");

class CheckAvailabilityWindow : public ::testing::Test {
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
        selectionItem.setObjectName(QStringLiteral("check_availability"));
        groupItem.setObjectName(QStringLiteral("check_availability_all"));
        otherItem.setObjectName(QStringLiteral("connect"));
        allHostsItem.setObjectName(QStringLiteral("check_availability_all_hosts"));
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
    // The hosts checked since the last call: once the expected ones are done, and a moment more for
    // any others that were wrongly sent along.
    QStringList checked(const QStringList& expected)
    {
        TestSupport::waitUntil([&] {
            return std::all_of(expected.begin(), expected.end(),
                [&](const QString& alias) { return named(alias)->availability() != HostAvailability::unknown; });
        });
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        QStringList result;
        for (const char* alias : { "a", "b", "m" }) {
            ConfigEntry* entry = named(QString::fromLatin1(alias));
            if (entry->availability() != HostAvailability::unknown) {
                result << entry->alias();
                entry->setAvailability(HostAvailability::unknown);
            }
        }
        return result;
    }
    void select(const QString& alias, CheckAvailabilityWindowResponder& responder)
    {
        responder.setSelectedEntry(&document, named(alias)->objectID());
    }

    TestSupport::TempHome home;
    ConfigFile document;
    QAction selectionItem;
    QAction groupItem;
    QAction otherItem;
    QAction allHostsItem;
};

TEST_F(CheckAvailabilityWindow, ItemsCheckTheSelectedHostOrGroupAndCodeWithoutAnEntryChecksAll)
{
    CheckAvailabilityWindowResponder responder(&document);
    EXPECT_FALSE(responder.validate(selector, &selectionItem)) << "nothing selected";
    EXPECT_FALSE(responder.validate(selector, &groupItem));
    EXPECT_TRUE(responder.validate(selector, nullptr)) << "sent from code";

    select(QStringLiteral("a"), responder);
    EXPECT_TRUE(responder.validate(selector, &selectionItem));
    EXPECT_FALSE(responder.validate(selector, &otherItem));
    responder.perform(selector, { &selectionItem, {} });
    EXPECT_EQ(checked(QStringList { "a" }), QStringList { "a" });
    // Selecting with the setting on sends the entry itself.
    responder.perform(selector, { nullptr, named(QStringLiteral("a"))->objectID().uriRepresentation() });
    EXPECT_EQ(checked(QStringList { "a" }), QStringList { "a" });

    select(QStringLiteral("g"), responder);
    EXPECT_TRUE(responder.validate(selector, &groupItem));
    responder.perform(selector, { &groupItem, {} });
    EXPECT_EQ(checked(QStringList { "m" }), QStringList { "m" }) << "the group's hosts, not every host";

    responder.perform(selector, {});
    EXPECT_EQ(checked(QStringList({ "a", "b", "m" })), QStringList({ "a", "b", "m" }));
}

TEST_F(CheckAvailabilityWindow, TheAllHostsItemChecksEveryActiveHostWhateverIsSelected)
{
    CheckAvailabilityWindowResponder responder(&document);
    EXPECT_TRUE(responder.validate(selector, &allHostsItem)) << "needs no selection";
    responder.perform(selector, { &allHostsItem, {} });
    EXPECT_EQ(checked(QStringList({ "a", "b", "m" })), QStringList({ "a", "b", "m" }));

    select(QStringLiteral("g"), responder);
    EXPECT_TRUE(responder.validate(selector, &allHostsItem));
    responder.perform(selector, { &allHostsItem, {} });
    EXPECT_EQ(checked(QStringList({ "a", "b", "m" })), QStringList({ "a", "b", "m" }));
    select(QStringLiteral("a"), responder);
    responder.perform(selector, { &allHostsItem, {} });
    EXPECT_EQ(checked(QStringList({ "a", "b", "m" })), QStringList({ "a", "b", "m" }));
}

} // namespace
