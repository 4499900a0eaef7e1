/*
 * Tests of the responder that picks which hosts an availability check covers and starts those
 * checks, run on the fixture's document, where every checkable host listens on a closed loopback
 * port so each finished check reads as unavailable. The first test follows the selection path:
 * entriesToCheck with and without "all", validate for the two identifiers, perform, and a
 * selection lost once its entry is deleted. The second follows the setting: nothing runs on load
 * while it is off, and turning it on, creating a responder while it is on, or posting a revert
 * each check every host again.
 */
#include "Connect/CheckAvailabilityResponder.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Velloran/tests/Connect/CheckAvailabilityFixture.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

class CheckAvailability : public CheckAvailabilityFixture {
protected:
    // Collects the aliases into a set, so the checks below ignore the order in which entries come
    // back.
    static QSet<QString> aliases(const QList<ConfigEntry*>& entries)
    {
        QSet<QString> result;
        for (const ConfigEntry* entry : entries) {
            result << entry->alias();
        }
        return result;
    }
    // Unknown means no check has run yet; on closed ports a finished check always lands on
    // unavailable, so this is true only once a, b and m have all been checked.
    bool allChecked()
    {
        for (const char* alias : { "a", "b", "m" }) {
            if (named(QString::fromLatin1(alias))->availability() != HostAvailability::unavailable) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(CheckAvailability, SelectionGroupOrEveryActiveHost)
{
    CheckAvailabilityResponder responder(&document);
    // Every active entry that is no group; the service skips those it cannot check.
    const QSet<QString> all = aliases(responder.entriesToCheck(true));
    // Contains rather than equals: the list may also hold the patterns and the host with a blank,
    // which the service skips later.
    EXPECT_TRUE(all.contains(QSet<QString> { "a", "b", "m" }));
    EXPECT_FALSE(all.contains(QStringLiteral("g")));
    // With no selected entry, checking the selection covers nothing, and validate refuses the
    // selection identifier while accepting "check all".
    EXPECT_TRUE(responder.entriesToCheck(false).isEmpty());
    EXPECT_FALSE(responder.validate(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier)));
    EXPECT_TRUE(responder.validate(QString::fromLatin1(CheckAvailabilityResponder::checkAllIdentifier)));
    EXPECT_FALSE(responder.validate(QStringLiteral("connect")));

    // Selecting the group yields its members; m is the only host tagged with the group's id, so
    // the set is { "m" }.
    responder.setSelectedEntry(named(QStringLiteral("g")));
    EXPECT_EQ(aliases(responder.entriesToCheck(false)), QSet<QString> { "m" });
    responder.setSelectedEntry(named(QStringLiteral("a")));
    EXPECT_EQ(aliases(responder.entriesToCheck(false)), QSet<QString> { "a" });
    EXPECT_TRUE(responder.validate(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier)));

    responder.perform(QString::fromLatin1(CheckAvailabilityResponder::checkSelectionIdentifier));
    // waitUntil runs events until the check of a finishes; b was not selected, so it must still be
    // unknown.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return named(QStringLiteral("a"))->availability() == HostAvailability::unavailable; }));
    EXPECT_EQ(named(QStringLiteral("b"))->availability(), HostAvailability::unknown);

    // The selection is kept by id: a deleted entry is no selection.
    ModelTestAccess::deleteConfigEntry(&document, named(QStringLiteral("a")));
    // The responder holds the selection by id, so once the entry is gone the lookup finds nothing
    // and the list is empty.
    EXPECT_TRUE(responder.entriesToCheck(false).isEmpty());
}

TEST_F(CheckAvailability, TheSettingChecksEveryHostOnLoadOnRevertAndWhenTurnedOn)
{
    {
        CheckAvailabilityResponder responder(&document);
        // The setting starts off here, so this call starts nothing. waitUntil with a predicate
        // that is never true serves as a plain 300 ms wait that still runs events.
        responder.checkAvailabilityOnLoad();
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(named(QStringLiteral("a"))->availability(), HostAvailability::unknown);

        // Turning the setting on is enough to start a check of every host; no further call is
        // made.
        Settings::manager().setCheckAvailabilityOnLoad(true);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return allChecked(); }));
    }
    // Resetting to unknown after the first responder's scope has ended means that only the new
    // responder can set them back to unavailable.
    for (const char* alias : { "a", "b", "m" }) {
        named(QString::fromLatin1(alias))->setAvailability(HostAvailability::unknown);
    }
    CheckAvailabilityResponder responder(&document);
    // The setting stays on in the shared settings manager, so constructing a responder checks
    // every host at once.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return allChecked(); })) << "checked at creation";
    for (const char* alias : { "a", "b", "m" }) {
        named(QString::fromLatin1(alias))->setAvailability(HostAvailability::unknown);
    }
    // A revert notification on the default center makes the responder check every host again.
    NotificationCenter::defaultCenter().post(NotificationName::configFileDidRevert);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return allChecked(); })) << "checked after a revert";
}

} // namespace
