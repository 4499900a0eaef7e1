/*
 * Tests how the window's responder enables and carries out the checkAvailability: command for each
 * kind of sender: the selected host, the selected group, a group-wide item, the all-hosts item,
 * and code with no menu item. The four actions differ only in their object names, so those names
 * are what tells them apart. Each test performs the command and then calls `checked`, which waits
 * for the expected hosts to get an availability, collects every host among a, b and m that has
 * one, and resets them to unknown. A later check therefore sees only the hosts its own call
 * touched. The last test reads the alert that lists the pattern hosts which were skipped, and
 * their reasons.
 */
#include "AppTestSupport.h"
#include "Wiring/CheckAvailabilityWindowResponder.h"

#include "Velloran/tests/Connect/CheckAvailabilityFixture.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The one command all tests validate and perform; which hosts it checks depends only on the sender
// and the selection.
const QString selector = QStringLiteral("checkAvailability:");

class CheckAvailabilityWindow : public CheckAvailabilityFixture {
protected:
    void SetUp() override
    {
        CheckAvailabilityFixture::SetUp();
        // These object names are the only thing that tells the four items apart, so the responder
        // has nothing else to go by.
        selectionItem.setObjectName(QStringLiteral("check_availability"));
        groupItem.setObjectName(QStringLiteral("check_availability_all"));
        otherItem.setObjectName(QStringLiteral("connect"));
        allHostsItem.setObjectName(QStringLiteral("check_availability_all_hosts"));
    }
    void TearDown() override
    {
        // Every command over the whole config names its patterns in a box: none outlives its test.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget)) {
                widget->close();
            }
        }
        CheckAvailabilityFixture::TearDown();
    }
    // The hosts checked since the last call: once the expected ones are done, and a moment more for
    // any others that were wrongly sent along.
    QStringList checked(const QStringList& expected)
    {
        // The first wait ends once every expected alias has left unknown availability.
        TestSupport::waitUntil([&] {
            return std::all_of(expected.begin(), expected.end(),
                [&](const QString& alias) { return named(alias)->availability() != HostAvailability::unknown; });
        });
        // The predicate is never true, so this just waits the full 200 ms, leaving time for a host
        // that should not have been checked to show up.
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        QStringList result;
        // Only a, b and m are collected; the pattern hosts and "files" are checked separately, in
        // the alert test.
        for (const char* alias : { "a", "b", "m" }) {
            ConfigEntry* entry = named(QString::fromLatin1(alias));
            if (entry->availability() != HostAvailability::unknown) {
                result << entry->alias();
                // Resetting to unknown means the next call reports only the hosts checked after
                // this one.
                entry->setAvailability(HostAvailability::unknown);
            }
        }
        return result;
    }
    void select(const QString& alias, CheckAvailabilityWindowResponder& responder)
    {
        // The selection is given as the document plus the entry's object ID, not as the entry
        // itself.
        responder.setSelectedEntry(&document, named(alias)->objectID());
    }

    QAction selectionItem;
    QAction groupItem;
    QAction otherItem;
    QAction allHostsItem;
};

TEST_F(CheckAvailabilityWindow, ItemsCheckTheSelectedHostOrGroupAndCodeWithoutAnEntryChecksAll)
{
    CheckAvailabilityWindowResponder responder(&document);
    // With no selection, both the host item and the group item are disabled.
    EXPECT_FALSE(responder.validate(selector, &selectionItem)) << "nothing selected";
    EXPECT_FALSE(responder.validate(selector, &groupItem));
    // A null sender stands for the command sent from code, which needs no selection.
    EXPECT_TRUE(responder.validate(selector, nullptr)) << "sent from code";

    select(QStringLiteral("a"), responder);
    EXPECT_TRUE(responder.validate(selector, &selectionItem));
    // An item with another command's name is refused even when a host is selected.
    EXPECT_FALSE(responder.validate(selector, &otherItem));
    // An empty second part means no entry is passed, so the selected host is used.
    responder.perform(selector, { &selectionItem, {} });
    EXPECT_EQ(checked(QStringList { "a" }), QStringList { "a" });
    // Selecting with the setting on sends the entry itself.
    responder.perform(selector, { nullptr, named(QStringLiteral("a"))->objectID().uriRepresentation() });
    EXPECT_EQ(checked(QStringList { "a" }), QStringList { "a" });

    select(QStringLiteral("g"), responder);
    EXPECT_TRUE(responder.validate(selector, &groupItem));
    responder.perform(selector, { &groupItem, {} });
    EXPECT_EQ(checked(QStringList { "m" }), QStringList { "m" }) << "the group's hosts, not every host";

    // No item and no entry: the command from code checks every active host in the config.
    responder.perform(selector, {});
    EXPECT_EQ(checked(QStringList({ "a", "b", "m" })), QStringList({ "a", "b", "m" }));
}

TEST_F(CheckAvailabilityWindow, TheAllHostsItemChecksEveryActiveHostWhateverIsSelected)
{
    CheckAvailabilityWindowResponder responder(&document);
    // The all-hosts item is enabled with nothing selected, and it ignores any selection made
    // later.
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

TEST_F(CheckAvailabilityWindow, HostsThatCannotBeCheckedAreNamedWithTheReason)
{
    CheckAvailabilityWindowResponder responder(&document);
    responder.perform(selector, { &allHostsItem, {} });
    // The alert is found by its object name; the fixture's TearDown closes any box that a test
    // leaves open.
    QMessageBox* box = AppTestSupport::waitForAlert(QStringLiteral("availabilityNotChecked"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QStringLiteral("Not every host was checked"));
    EXPECT_EQ(box->informativeText(),
        QStringLiteral("These hosts were not checked:\n\n"
                       "*.corp: Host '*.corp' is a pattern for many hosts, not one host that can be checked.\n"
                       "vpn-*: Host 'vpn-*' is a pattern for many hosts, not one host that can be checked.\n"
                       "files: Host 'my host' cannot be converted to ssh url availability check."));
    box->close();
    // The rest are checked all the same; the patterns are left as they were.
    EXPECT_EQ(checked(QStringList({ "a", "b", "m" })), QStringList({ "a", "b", "m" }));
    // Pattern hosts and the host whose name cannot become an ssh URL keep unknown availability.
    for (const char* alias : { "*.corp", "vpn-*", "files" }) {
        EXPECT_EQ(named(QString::fromLatin1(alias))->availability(), HostAvailability::unknown) << alias;
    }

    // A selection that can all be checked says nothing.
    select(QStringLiteral("g"), responder);
    responder.perform(selector, { &groupItem, {} });
    EXPECT_EQ(checked(QStringList { "m" }), QStringList { "m" });
    // Waits up to 5 seconds and expects no alert, because every host in group g can be checked.
    EXPECT_FALSE(AppTestSupport::waitForAlert(QStringLiteral("availabilityNotChecked"), std::chrono::seconds(5)));
}

} // namespace
