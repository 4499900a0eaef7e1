/*
 * Tests of ApplicationActionsResponder driven by RecordedServices, which records knocks,
 * connections, host and port checks and settings opens. knockingHost carries a knocking
 * configuration with one open step and one close step. The tests check that only an item named
 * exactly "open" knocks the opening sequence, that items without a HostConnection do nothing, and
 * that the local ssh settings command opens settings without a port check.
 */
#include "App/InterfaceIdentifier.h"
#include "App/MainMenu.h"
#include "ShellServices/StatusImage.h"
#include "ShellServicesTestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace ShellServicesTestSupport;

namespace {

using Sequence = PortKnockingService::KnockingSequenceType;

// Port 22 with an open step on 7000/tcp and a close step on 9000/udp. Every runPortSequence: in
// the first test targets this host.
const HostConnection knockingHost(QStringLiteral("knock.example.org"), 22,
    PortKnockingConfiguration(QStringLiteral("open(7000:tcp) close(9000:udp)")));

TEST(ApplicationActions, OnlyTheOpenItemKnocksTheOpeningSequence)
{
    RecordedServices recorded;
    ApplicationActionsResponder actions(recorded.services(), nullptr);
    struct Row {
        const char* identifier; // none: sent from code, without an item
        Sequence expected;
    };
    // Five rows: only the exact name "open" maps to Sequence::open. The near miss "opening", an
    // empty name and a null item all map to close.
    const QList<Row> rows = { { "open", Sequence::open }, { "close", Sequence::close }, { "opening", Sequence::close },
        { "", Sequence::close }, { nullptr, Sequence::close } };
    for (const Row& row : rows) {
        QAction item;
        if (row.identifier) {
            item.setObjectName(QString::fromLatin1(row.identifier));
        }
        // The represented object carries knockingHost in every row; the sender item is null for
        // the row without an identifier.
        actions.perform(QStringLiteral("runPortSequence:"),
            { row.identifier ? &item : nullptr, ApplicationActionsResponder::representedObject(knockingHost) });
    }
    // Waits until all five knocks are recorded, since they complete off the test thread.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return recorded.knockCount() == rows.size(); }));
    // Knocks run on workers and may finish in any order: count each sequence.
    QMutexLocker lock(&recorded.mutex);
    const auto opens = std::count_if(recorded.knocks.begin(), recorded.knocks.end(),
        [](const auto& knock) { return knock.second == Sequence::open; });
    EXPECT_EQ(opens, 1);
    for (const auto& knock : std::as_const(recorded.knocks)) {
        EXPECT_EQ(knock.first, knockingHost);
    }
}

TEST(ApplicationActions, ItemsWithoutAConnectionDoNothing)
{
    RecordedServices recorded;
    ApplicationActionsResponder actions(recorded.services(), nullptr);
    // Three data values, none of them a HostConnection: empty, a bare host name string, and an
    // int.
    for (const QVariant& value : { QVariant(), QVariant(QStringLiteral("knock.example.org")), QVariant(42) }) {
        QAction item;
        item.setObjectName(InterfaceIdentifier::open);
        item.setData(value);
        actions.perform(QStringLiteral("openConnection:"), { &item, value });
        actions.perform(QStringLiteral("runPortSequence:"), { &item, value });
        // runPortSequence: must be disabled for an item with no connection.
        EXPECT_FALSE(actions.validate(QStringLiteral("runPortSequence:"), &item));
    }
    // Runs pending events so that work posted to the event loop would be recorded before the
    // emptiness checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorded.connected.isEmpty());
    EXPECT_EQ(recorded.knockCount(), 0);

    // A knocking "Connect" item without its connection shows the grey dot and starts no check.
    QAction connect;
    connect.setObjectName(InterfaceIdentifier::portKnockingConnect);
    // The item still validates as enabled, but without its connection it gets no status image and
    // triggers no host check.
    EXPECT_TRUE(actions.validate(QStringLiteral("openConnection:"), &connect));
    EXPECT_EQ(StatusImage::image(&connect), StatusImage::Name::none);
    EXPECT_TRUE(recorded.hostChecks.isEmpty());
}

TEST(ApplicationActions, LocalSshSettingsFromTheMenuBarStartNoCheck)
{
    RecordedServices recorded;
    ApplicationActionsResponder actions(recorded.services(), nullptr);
    const auto command = std::find_if(MainMenu::commands().begin(), MainMenu::commands().end(),
        [](const MainMenu::Command& c) { return c.selector == QLatin1String("switchRemoteLogin:"); });
    ASSERT_NE(command, MainMenu::commands().end()) << "the menu bar offers the local ssh server's settings";
    // The item takes its title from the menu command and is named after the selector without its
    // colon.
    QAction menuBarItem(command->title);
    menuBarItem.setObjectName(QStringLiteral("switchRemoteLogin"));
    EXPECT_TRUE(actions.validate(QStringLiteral("switchRemoteLogin:"), &menuBarItem));
    // Validation also succeeds with no sender item at all.
    EXPECT_TRUE(actions.validate(QStringLiteral("switchRemoteLogin:"), nullptr));
    EXPECT_TRUE(recorded.portChecks.isEmpty());
    // Performing the command opens the settings exactly once.
    actions.perform(QStringLiteral("switchRemoteLogin:"), { &menuBarItem, {} });
    EXPECT_EQ(recorded.settingsOpened, 1);
}

} // namespace
