/*
 * Tests that ConfigEntryTreeController, a Qt item model over a config document's store, mirrors
 * the store's entry tree through edits, undo, redo, filtering and revert. Each test opens a
 * fixture document, builds the controller, attaches a QAbstractItemModelTester in fatal mode so
 * every signal the model sends is checked, and calls fetch. Edits go through the store, and spin()
 * runs the event loop so queued updates reach the model before shape(model) is compared with
 * storeShape. Signal spies check that edits arrive as row insertions, layout changes and
 * dataChanged rather than resets. Persistent indexes and the view's selection must follow their
 * entry when rows move.
 */
#include "Icons/EntryPresentation.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "SidebarTestSupport.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/ModelTestAccess.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// The tree the store holds, written like SidebarFixture::shape: top-level entries by order, members
// of a group in the group's order.
QString storeShape(const QList<ConfigEntry*>& entries)
{
    // Each entry's title, and for a group its members bracketed after it, so a group of two hosts
    // prints as "servers[alpha, beta]". Members follow whatever order childEntries returns.
    QStringList parts;
    for (const ConfigEntry* entry : entries) {
        QString part = EntryPresentation::title(*entry);
        if (entry->isGroup()) {
            part += u'[' + storeShape(entry->childEntries()) + u']';
        }
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

QString storeShape(const ConfigFile& document)
{
    // Only root entries are fetched, and they are sorted by ascending order so the top level lines
    // up with the model's row order.
    FetchRequest<ConfigEntry> request = FetchConfiguration<>::rootEntries().fetchRequest;
    request.sortDescriptors = { ConfigEntrySortDescriptors::byOrderAscending() };
    return storeShape(document.fetch(request));
}

// Three hosts; the opened model also shows a leading "Global Config Options" row, as the first
// expectation below confirms.
const QByteArray fixture = "Host alpha\n"
                           "    HostName alpha.example\n"
                           "Host beta\n"
                           "    User admin\n"
                           "Host gamma\n"
                           "    Port 2222\n";

class TreeModel : public SidebarFixture { };

TEST_F(TreeModel, FollowsTheStoreThroughEveryKindOfEditUndoRedoFilterAndRevert)
{
    auto document = open(fixture);
    ConfigEntryTreeController model(document.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.fetch();
    Store& store = *document->managedObjectContext();
    UndoStack& undo = store.undoStack();
    // Clearing the undo stack after the fetch means the first undoable action is the "add" step,
    // so the undo loop below ends exactly at the opened state.
    undo.removeAllActions();

    QStringList shapes;
    // Spins first so deferred updates land, then compares the model with the store and records the
    // shape; shapes[i] holds the state after the i-th step.
    auto step = [&](const char* name) {
        spin();
        SCOPED_TRACE(name);
        EXPECT_EQ(shape(model), storeShape(*document));
        shapes.append(shape(model));
    };
    step("opened");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, alpha, beta, gamma"));

    // The spies are created after the fetch, so only signals from the edits below are counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);

    // Add: a row insertion, no reset.
    ConfigEntry* delta = newEntry(*document, find(*document, QStringLiteral("alpha")));
    edit(EntryEdit::rename(*delta, QStringLiteral("delta")));
    // Closing the implicit group makes each step a single undo action, which the undo and redo
    // loops rely on, one call per step.
    undo.endImplicitGroup();
    step("add");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, alpha, delta, beta, gamma"));

    // Group: a new group with two hosts moved into it.
    ConfigEntryGroup* group = newGroup(*document, find(*document, QStringLiteral("gamma")));
    edit(EntryEdit::rename(*group, QStringLiteral("servers")));
    // beta and then alpha are moved into the group at their current order; the two moves after
    // that give alpha order 5 and beta order 9, so alpha sorts first.
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("beta")), group, find(*document, QStringLiteral("beta"))->order()));
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("alpha")), group, find(*document, QStringLiteral("alpha"))->order()));
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("alpha")), find(*document, QStringLiteral("alpha"))->parentGroup(), 5));
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("beta")), find(*document, QStringLiteral("beta"))->parentGroup(), 9));
    undo.endImplicitGroup();
    step("group");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, delta, gamma, servers[alpha, beta]"));

    // Reorder: a layout change that keeps the selected row.
    const QPersistentModelIndex betaRow = model.indexOf(find(*document, QStringLiteral("beta")));
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("beta")), find(*document, QStringLiteral("beta"))->parentGroup(), 1));
    undo.endImplicitGroup();
    step("reorder");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, delta, gamma, servers[beta, alpha]"));
    EXPECT_EQ(model.entry(betaRow), find(*document, QStringLiteral("beta")));
    EXPECT_EQ(betaRow.row(), 0);

    // Automatic sort, then a rename that moves the host within the group.
    edit(EntryEdit::setAutoSort(*group, true));
    undo.endImplicitGroup();
    step("auto-sort");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, delta, gamma, servers[alpha, beta]"));
    edit(EntryEdit::rename(*find(*document, QStringLiteral("alpha")), QStringLiteral("zulu")));
    undo.endImplicitGroup();
    step("rename");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, delta, gamma, servers[beta, zulu]"));
    EXPECT_EQ(betaRow.row(), 0);

    // Delete.
    edit(EntryEdit::remove(*find(*document, QStringLiteral("gamma"))));
    undo.endImplicitGroup();
    step("delete");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, delta, servers[beta, zulu]"));
    // Every edit so far arrived as an incremental update with no reset, and at least one of them
    // was a layout change.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(layouts.count(), 0);

    // Undo every step back to the start, then redo them all: each state shows as it was.
    const QStringList forward = shapes;
    // forward holds seven shapes (opened, add, group, reorder, auto-sort, rename, delete), so i
    // runs from 5 down to 0, six undos each restoring the previous state; the redo loop then walks
    // i from 1 to 6.
    for (qsizetype i = forward.size() - 2; i >= 0; --i) {
        ASSERT_TRUE(undo.canUndo());
        undo.undo();
        step("undo");
        EXPECT_EQ(shapes.last(), forward[i]);
    }
    for (qsizetype i = 1; i < forward.size(); ++i) {
        ASSERT_TRUE(undo.canRedo());
        undo.redo();
        step("redo");
        EXPECT_EQ(shapes.last(), forward[i]);
    }
    EXPECT_EQ(resets.count(), 0);

    // Filter: a rebuild of this window's tree only.
    model.filterChanged(QStringLiteral("zu"), std::nullopt, std::nullopt);
    spin();
    EXPECT_EQ(shape(model), QStringLiteral("servers[zulu]"));
    EXPECT_TRUE(model.isFiltered());
    // Renaming beta to zuma while the filter is on brings it into the filtered tree without
    // resetting the filter.
    edit(EntryEdit::rename(*find(*document, QStringLiteral("beta")), QStringLiteral("zuma")));
    spin();
    EXPECT_EQ(shape(model), QStringLiteral("servers[zulu, zuma]"));
    model.filterChanged(QStringLiteral("nothing matches this"), std::nullopt, std::nullopt);
    spin();
    // With no match even the Global Config Options row is gone, leaving an empty shape.
    EXPECT_EQ(shape(model), QString());
    model.filterChanged(QString(), std::nullopt, std::nullopt);
    step("unfiltered");

    // Revert: the rows of the old store go before it is freed, the file's tree comes back.
    document->revert(config(), QStringLiteral("SSH Config File"));
    step("revert");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, alpha, beta, gamma"));
    edit(EntryEdit::rename(*find(*document, QStringLiteral("beta")), QStringLiteral("after-revert")));
    step("edit after revert");
    EXPECT_EQ(shapes.last(), QStringLiteral("Global Config Options, alpha, after-revert, gamma"));
}

TEST_F(TreeModel, ChangesOfOneTurnComeAsOneUpdateAndAttributesAsDataChanged)
{
    auto document = open(fixture);
    ConfigEntryTreeController model(document.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.fetch();
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    ConfigEntry* beta = find(*document, QStringLiteral("beta"));
    // Twenty comment edits and one availability change all happen in one turn; dataChanged stays
    // at zero until spin(), then comes once for beta's row.
    for (int i = 0; i < 20; ++i) {
        edit(EntryEdit::setComment(*beta, QStringLiteral("note %1").arg(i)));
    }
    beta->setAvailability(HostAvailability::available);
    EXPECT_EQ(data.count(), 0);
    spin();
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(model.entry(data.first().at(0).toModelIndex()), beta);
    EXPECT_EQ(layouts.count(), 0);

    // Ten new hosts in one turn: one insertion of ten rows.
    for (int i = 0; i < 10; ++i) {
        // A null parent puts each host at the top level. The rowsInserted arguments are parent,
        // first and last, so last minus first equal to 9 means ten rows arrived in one signal.
        newEntry(*document, nullptr, QStringLiteral("new%1").arg(i));
    }
    spin();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(2).toInt() - inserted.first().at(1).toInt(), 9);
    EXPECT_EQ(shape(model), storeShape(*document));
}

TEST_F(TreeModel, KeepsTheSelectionWhenAnAutomaticallySortedGroupResorts)
{
    auto document = open("Host bravo\nHost charlie\nHost delta\n");
    ConfigEntryGroup* web = newGroup(*document, nullptr);
    edit(EntryEdit::rename(*web, QStringLiteral("web")));
    // Each host is moved into web at its own order, and auto-sort is switched on before the view
    // exists, so web starts as bravo, charlie, delta.
    for (const char* alias : { "bravo", "charlie", "delta" }) {
        edit(EntryEdit::move(
            *find(*document, QString::fromLatin1(alias)), web, find(*document, QString::fromLatin1(alias))->order()));
    }
    edit(EntryEdit::setAutoSort(*web, true));
    ConfigEntriesOutlineView view;
    ConfigEntryTreeController model(document.get());
    view.setTreeController(&model);
    model.fetch();
    spin();
    ConfigEntry* charlie = find(*document, QStringLiteral("charlie"));
    // reveal selects charlie. Renaming it to alpha and then to zulu moves it to the first and then
    // the last row of web, while both the selection and the current index stay on the same entry.
    ASSERT_TRUE(view.reveal(charlie));
    edit(EntryEdit::rename(*charlie, QStringLiteral("alpha")));
    spin();
    EXPECT_EQ(view.selectedEntry(), charlie);
    EXPECT_EQ(shape(model), QStringLiteral("Global Config Options, web[alpha, bravo, delta]"));
    EXPECT_EQ(view.currentIndex(), model.indexOf(charlie));
    edit(EntryEdit::rename(*charlie, QStringLiteral("zulu")));
    spin();
    EXPECT_EQ(view.selectedEntry(), charlie);
    EXPECT_EQ(view.currentIndex(), model.indexOf(charlie));
}

} // namespace
