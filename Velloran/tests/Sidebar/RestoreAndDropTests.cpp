/*
 * Tests for the sidebar's tree controller and outline view. They cover restoring a remembered row,
 * selection and collapsed groups when a config is reopened, and keeping or dropping the selection
 * while a filter is typed. They also check that rows and collapsed groups are stored only while
 * unfiltered, that drag-and-drop rearranges or refuses entries, and that tag drops toggle. Each
 * test builds a document with the SidebarFixture helpers and wraps it in a
 * ConfigEntryTreeController checked by QAbstractItemModelTester. It calls fetch(), runs spin() so
 * queued events are handled, and compares shape() strings.
 */
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "SidebarTestSupport.h"

#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QMimeData>

namespace {

// Writes one grouped config to disk, then hands each case a fresh document read from that file, so
// no case inherits another's model or view state.
class Restore : public SidebarFixture {
protected:
    // Writes "alpha, web[w1, w2], beta" and returns the group's key in the collapsed-groups setting.
    QString writeGroupedFixture()
    {
        auto document = open("Host alpha\nHost beta\n");
        // Creating the group after alpha places it between alpha and beta at the top level.
        ConfigEntryGroup* web = newGroup(*document, find(*document, QStringLiteral("alpha")));
        edit(EntryEdit::rename(*web, QStringLiteral("web")));
        newEntry(*document, web, QStringLiteral("w2"));
        newEntry(*document, web, QStringLiteral("w1"));
        // Saving puts the group and its members on disk; without it reopen() would read only the
        // two plain hosts.
        document->save();
        // This key is what setCollapsedGroups() stores for the group.
        return web->collapseKey();
    }
    // Unlike open(), this reads the existing file without rewriting it and sets no file URL.
    std::unique_ptr<ConfigFile> reopen()
    {
        auto document = std::make_unique<ConfigFile>();
        document->read(config(), QStringLiteral("SSH Config File"));
        return document;
    }
};

TEST_F(Restore, PutsBackTheStoredRowTheSelectionAndTheCollapsedGroups)
{
    struct Case {
        const char* name;
        // A visual row in the unfiltered tree, with children counted only when their group is
        // expanded.
        qint64 storedRow;
        bool webCollapsed;
        std::optional<QString> filter;
        // The row passed with the filter; nullopt passes none.
        std::optional<qint64> filterRow;
        const char* selectedBefore; // selected before the filter, empty for none
        const char* expectSelected; // empty: nothing selected
        bool expectWebExpanded;
    };
    // Rows with web expanded are 0 Global, 1 alpha, 2 web, 3 w1, 4 w2, 5 beta, so 4 gives w2; with
    // web collapsed they are 0 Global, 1 alpha, 2 web, 3 beta, so 3 gives beta and 5 is past the
    // end. Filter "w2" leaves web and w2, so row 0 picks web and the group opens although stored
    // as collapsed.
    const Case cases[] = {
        { "stored row", 1, false, {}, {}, "", "alpha", true },
        { "row inside a group", 4, false, {}, {}, "", "w2", true },
        { "row counted with the group collapsed", 3, true, {}, {}, "", "beta", false },
        { "stored row past the end", 5, true, {}, {}, "", "", false },
        { "stored row far past the end", 99, false, {}, {}, "", "", true },
        { "filter with a row opens remembered groups", 0, true, QStringLiteral("w2"), 0, "", "web", true },
        { "filter keeps the selected entry", 0, false, QStringLiteral("w"), {}, "w1", "w1", true },
        { "filter drops a selection it hides", 0, false, QStringLiteral("w2"), {}, "alpha", "", true },
        { "filter that matches nothing", 0, false, QStringLiteral("no such host"), 0, "alpha", "", false },
    };
    const QString webKey = writeGroupedFixture();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Settings are written before fetch(), so the controller's first rebuild can apply them.
        Settings::manager().setLastSelectedEntry(test.storedRow);
        Settings::manager().setCollapsedGroups(test.webCollapsed ? QSet<QString> { webKey } : QSet<QString>());
        auto document = reopen();
        ConfigEntryTreeController model(document.get());
        // Fatal mode aborts the test on the first inconsistency in the model's insert, remove or
        // reset signals.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ConfigEntriesOutlineView view;
        // The view is attached before fetch(), so its selection and expansion show the restored
        // state.
        view.setTreeController(&model);
        model.fetch();
        spin();
        // shape() walks the model, not the view, so it lists w1 and w2 even when web is collapsed.
        ASSERT_EQ(shape(model), QStringLiteral("Global Config Options, alpha, web[w1, w2], beta"));
        if (test.filter) {
            // An empty selectedBefore starts with '\0', which skips the reveal.
            if (*test.selectedBefore) {
                ASSERT_TRUE(view.reveal(find(*document, QString::fromLatin1(test.selectedBefore))));
            }
            const ConfigEntry* selected = view.selectedEntry();
            // The current selection's id is passed so the controller can keep it while the filter
            // still shows it.
            model.filterChanged(
                *test.filter, test.filterRow, selected ? std::optional(selected->objectID()) : std::nullopt);
            spin();
        }
        const ConfigEntry* selected = view.selectedEntry();
        EXPECT_EQ(selected ? selected->alias() : QString(), QString::fromLatin1(test.expectSelected));
        // When the filter hides web, the index is invalid and the group counts as not expanded.
        const QModelIndex web = model.indexOf(find(*document, QStringLiteral("web")));
        EXPECT_EQ(web.isValid() && view.isExpanded(web), test.expectWebExpanded);
        // An empty tree keeps the state pending for the next rebuild that shows rows.
        EXPECT_EQ(model.restoreState().has_value(), model.rowCount() == 0);
    }
}

// Keys typed into the search field one after another, as the sidebar hands each text over with the entry
// selected then: the rows each text shows, and the selection kept while its entry is shown.
TEST_F(Restore, TypingAndClearingTheFilterShowsTheMatchingRowsAndKeepsTheSelectionShown)
{
    // visibleRows counts what the view shows, group members included: "w" shows web, w1 and w2 for
    // 3, and "" shows all 6 rows including the global entry.
    struct Step {
        const char* filter;
        const char* shape;
        int visibleRows;
        const char* selected; // empty: nothing selected
    };
    struct Typing {
        const char* name;
        const char* selectedFirst;
        QList<Step> steps;
    };
    const char* all = "Global Config Options, alpha, web[w1, w2], beta";
    // In the third typing, "alq" hides alpha, so the selection goes; "al" shows alpha again but
    // nothing reselects it, because each step passes only the selection current at that moment.
    const Typing typings[] = {
        { "narrowing and widening around the selected member", "w2",
            {
                { "w", "web[w1, w2]", 3, "w2" },
                { "w2", "web[w2]", 2, "w2" },
                { "w", "web[w1, w2]", 3, "w2" },
                { "", all, 6, "w2" },
            } },
        { "a selection the filter hides is dropped for good", "w1",
            {
                { "w2", "web[w2]", 2, "" },
                { "w", "web[w1, w2]", 3, "" },
                { "", all, 6, "" },
            } },
        { "a filter that shows nothing, then its erasure", "alpha",
            {
                { "al", "alpha", 1, "alpha" },
                { "alq", "", 0, "" },
                { "al", "alpha", 1, "" },
                { "", all, 6, "" },
            } },
        { "a letter many show, then more of the selected one's name", "alpha",
            {
                { "a", "alpha, beta", 2, "alpha" },
                { "ha", "alpha", 1, "alpha" },
                { "a", "alpha, beta", 2, "alpha" },
                { "", all, 6, "alpha" },
            } },
    };
    // The returned key is not needed here, because collapsed groups are cleared for every typing.
    writeGroupedFixture();
    for (const Typing& typing : typings) {
        SCOPED_TRACE(typing.name);
        // With no group collapsed, web's members are visible and count toward visibleRows.
        Settings::manager().setCollapsedGroups({});
        auto document = reopen();
        ConfigEntryTreeController model(document.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ConfigEntriesOutlineView view;
        view.setTreeController(&model);
        model.fetch();
        spin();
        ASSERT_EQ(shape(model), QString::fromLatin1(all));
        // reveal() both shows and selects the entry that the first step hands over.
        ASSERT_TRUE(view.reveal(find(*document, QString::fromLatin1(typing.selectedFirst))));
        for (const Step& step : typing.steps) {
            SCOPED_TRACE(step.filter);
            const ConfigEntry* selected = view.selectedEntry();
            // No row is passed, so what gets selected depends only on the entry id handed over.
            model.filterChanged(QString::fromLatin1(step.filter), std::nullopt,
                selected ? std::optional(selected->objectID()) : std::nullopt);
            spin();
            EXPECT_EQ(shape(model), QString::fromLatin1(step.shape));
            EXPECT_EQ(view.visibleRowCount(), step.visibleRows);
            const ConfigEntry* shown = view.selectedEntry();
            EXPECT_EQ(shown ? shown->alias() : QString(), QString::fromLatin1(step.selected));
        }
    }
}

TEST_F(Restore, RemembersRowsAndCollapsedGroupsOnlyWhileUnfiltered)
{
    const QString webKey = writeGroupedFixture();
    auto document = reopen();
    ConfigEntryTreeController model(document.get());
    ConfigEntriesOutlineView view;
    view.setTreeController(&model);
    model.fetch();
    spin();
    // With web expanded, beta is at visual row 5.
    ASSERT_TRUE(view.reveal(find(*document, QStringLiteral("beta"))));
    // The row is written to settings only when flushed, which the asserts below rely on.
    view.flushRememberedRow();
    EXPECT_EQ(Settings::manager().lastSelectedEntry(), 5);
    // Collapsing web records its key and moves beta up to row 3, past the hidden w1 and w2.
    view.collapse(model.indexOf(find(*document, QStringLiteral("web"))));
    EXPECT_EQ(Settings::manager().collapsedGroups(), QSet<QString> { webKey });
    EXPECT_EQ(view.visualRow(model.indexOf(find(*document, QStringLiteral("beta")))), 3);

    // While this filter is set, neither the selected row nor collapsing may change what is stored.
    model.filterChanged(QStringLiteral("w"), 0, std::nullopt);
    spin();
    view.reveal(find(*document, QStringLiteral("w2")));
    view.collapse(model.indexOf(find(*document, QStringLiteral("web"))));
    view.flushRememberedRow();
    // Still 5 from before the filter, although w2 is now selected.
    EXPECT_EQ(Settings::manager().lastSelectedEntry(), 5);
    // Still only the key from the unfiltered collapse, although web was collapsed again under the
    // filter.
    EXPECT_EQ(Settings::manager().collapsedGroups().size(), 1);
}

class Drop : public SidebarFixture {
protected:
    // Packs a single entry's index into a new mime object; callers own the result.
    QMimeData* dragOf(ConfigEntryTreeController& model, const QString& alias, const ConfigFile& document)
    {
        return model.mimeData({ model.indexOf(find(document, alias)) });
    }
};

// Drops given as (dragged alias, target alias or root, row) and what the tree shows afterwards.
TEST_F(Drop, RearrangesByThePositionInTheParentsListAndRefusesWhatCannotBeDropped)
{
    // row follows dropMimeData: a position in the parent's list of children, or -1 for a drop onto
    // the parent itself.
    struct Case {
        const char* name;
        const char* dragged;
        const char* target; // "" for the top level
        int row;
        const char* expect; // empty: refused, tree unchanged
    };
    // The top level holds 7 rows: Global, a, b, c, d, g, s.
    const QString start = QStringLiteral("Global Config Options, a, b, c, d, g[x, y], s[m, z]");
    // Dropping c at row 2 inserts it before b, giving a, c, b. Row 7 is past the last top-level
    // row, so a goes to the end. b sits at row 2, so rows 2 and 3 leave it in place and are
    // refused. Row 0 would go above the global entry. In the sorted s, the position is ignored and
    // d lands in name order.
    const Case cases[] = {
        { "third to between first and second", "c", "", 2, "Global Config Options, a, c, b, d, g[x, y], s[m, z]" },
        { "first to the end", "a", "", 7, "Global Config Options, b, c, d, g[x, y], s[m, z], a" },
        { "right before itself", "b", "", 2, "" },
        { "right after itself", "b", "", 3, "" },
        { "above the global entry", "b", "", 0, "" },
        { "onto the top level as a whole", "b", "", -1, "" },
        { "into a group first", "a", "g", 0, "Global Config Options, b, c, d, g[a, x, y], s[m, z]" },
        { "onto a group", "d", "g", -1, "Global Config Options, a, b, c, g[d, x, y], s[m, z]" },
        { "out of a group", "y", "", 1, "Global Config Options, y, a, b, c, d, g[x], s[m, z]" },
        { "into an automatically sorted group", "d", "s", 0, "Global Config Options, a, b, c, g[x, y], s[d, m, z]" },
        { "from one group into another", "m", "g", 1, "Global Config Options, a, b, c, d, g[x, m, y], s[z]" },
        { "from one group onto a sorted one", "x", "s", -1, "Global Config Options, a, b, c, d, g[y], s[m, x, z]" },
        { "within an automatically sorted group", "z", "s", 0, "" },
        { "onto a host", "a", "b", -1, "" },
        { "a group into itself", "g", "g", 0, "" },
        { "a group into its own subgroup", "g", "x", -1, "" },
        { "the global entry", "Global Config Options", "", 3, "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Order numbers with gaps, as deletions leave them.
        auto document = open("Host a\nHost b\nHost c\nHost d\n");
        // Order numbers 3, 10, 11 and 40 leave gaps, so a drop must be worked out from the list
        // position, not from an order number.
        edit(EntryEdit::move(
            *find(*document, QStringLiteral("a")), find(*document, QStringLiteral("a"))->parentGroup(), 3));
        edit(EntryEdit::move(
            *find(*document, QStringLiteral("b")), find(*document, QStringLiteral("b"))->parentGroup(), 10));
        edit(EntryEdit::move(
            *find(*document, QStringLiteral("c")), find(*document, QStringLiteral("c"))->parentGroup(), 11));
        edit(EntryEdit::move(
            *find(*document, QStringLiteral("d")), find(*document, QStringLiteral("d"))->parentGroup(), 40));
        // A null `after` creates the group at the top level; order 50 then places it after d.
        ConfigEntryGroup* g = newGroup(*document, nullptr);
        edit(EntryEdit::rename(*g, QStringLiteral("g")));
        edit(EntryEdit::move(*g, g->parentGroup(), 50));
        for (const char* alias : { "x", "y" }) {
            ConfigEntry* member = newEntry(*document, g);
            edit(EntryEdit::rename(*member, QString::fromLatin1(alias)));
        }
        // Orders 2 and 7 give gaps inside the group as well.
        edit(EntryEdit::move(
            *find(*document, QStringLiteral("x")), find(*document, QStringLiteral("x"))->parentGroup(), 2));
        edit(EntryEdit::move(
            *find(*document, QStringLiteral("y")), find(*document, QStringLiteral("y"))->parentGroup(), 7));
        ConfigEntryGroup* s = newGroup(*document, nullptr);
        edit(EntryEdit::rename(*s, QStringLiteral("s")));
        edit(EntryEdit::move(*s, s->parentGroup(), 60));
        // Auto-sort makes s list its members by name, so z, created first, is shown after m.
        edit(EntryEdit::setAutoSort(*s, true));
        for (const char* alias : { "z", "m" }) {
            newEntry(*document, s, QString::fromLatin1(alias));
        }
        ConfigEntryTreeController model(document.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.fetch();
        spin();
        ASSERT_EQ(shape(model), start);

        // The global entry is taken from row 0 of the root rather than looked up by alias.
        std::unique_ptr<QMimeData> data(test.dragged == QStringLiteral("Global Config Options")
                ? model.mimeData({ model.index(0, 0) })
                : dragOf(model, QString::fromLatin1(test.dragged), *document));
        // A refused drag may produce no data at all, which is allowed only where the case expects
        // a refusal.
        if (!data) {
            EXPECT_EQ(*test.expect, '\0');
            continue;
        }
        // An empty target means the root index, which is the top level.
        const QModelIndex parent
            = *test.target ? model.indexOf(find(*document, QString::fromLatin1(test.target))) : QModelIndex();
        const bool accepted = model.dropMimeData(data.get(), Qt::MoveAction, test.row, 0, parent);
        // The drop's edits go through the edit queue, so the tree is compared only after the queue
        // is idle.
        settleEdits();
        spin();
        EXPECT_EQ(accepted, *test.expect != '\0');
        EXPECT_EQ(shape(model), *test.expect ? QString::fromLatin1(test.expect) : start);
        // Qt's view removes the source rows after a move: nothing may go.
        EXPECT_FALSE(model.removeRows(0, 1, {}));
        // Processing events after the refused removal must leave the tree as the drop left it.
        spin();
        EXPECT_EQ(shape(model), *test.expect ? QString::fromLatin1(test.expect) : start);
    }
}

TEST_F(Drop, RefusesEntriesOfAnotherDocumentAndForeignDataAndTogglesDroppedTags)
{
    auto document = open("Host a\nHost b\n");
    ConfigEntryTreeController model(document.get());
    model.fetch();
    spin();

    // The other document has the same aliases, so a refusal can only come from where the entry
    // belongs.
    SidebarFixture::write(QStringLiteral("other"), "Host a\nHost b\n");
    ConfigFile other;
    other.read(path(QStringLiteral("other")), QStringLiteral("SSH Config File"));
    ConfigEntryTreeController otherModel(&other);
    otherModel.fetch();
    std::unique_ptr<QMimeData> foreignEntry(
        otherModel.mimeData({ otherModel.indexOf(find(other, QStringLiteral("a"))) }));
    // Asserting non-null data shows that the refusals below come from the controller, not from a
    // failed drag.
    ASSERT_NE(foreignEntry, nullptr);
    EXPECT_FALSE(model.canDropMimeData(foreignEntry.get(), Qt::MoveAction, 3, 0, {}));
    EXPECT_FALSE(model.dropMimeData(foreignEntry.get(), Qt::MoveAction, 3, 0, {}));

    QMimeData text;
    text.setText(QStringLiteral("Host evil\n  ProxyCommand touch /tmp/x\n"));
    // Plain text is refused even when it parses as a host block.
    EXPECT_FALSE(model.dropMimeData(&text, Qt::CopyAction, 1, 0, {}));
    QMimeData garbage;
    // Malformed JSON under the tag mime type is refused.
    garbage.setData(ConfigEntryTreeController::tagMimeType, "{not json");
    EXPECT_FALSE(
        model.dropMimeData(&garbage, Qt::CopyAction, -1, 0, model.indexOf(find(*document, QStringLiteral("a")))));
    // None of the refused drops changed the tree.
    EXPECT_EQ(shape(model), QStringLiteral("Global Config Options, a, b"));

    QMimeData tag;
    tag.setData(ConfigEntryTreeController::tagMimeType,
        QJsonDocument(ConfigEntryTag { QStringLiteral("prod"), QStringLiteral("#ff0000") }.toJson()).toJson());
    const QModelIndex a = model.indexOf(find(*document, QStringLiteral("a")));
    EXPECT_TRUE(model.dropMimeData(&tag, Qt::CopyAction, -1, 0, a));
    EXPECT_EQ(TagsRepository::labels(find(*document, QStringLiteral("a"))), QStringList { QStringLiteral("prod") });
    // Dropping the same tag again removes it, so tag drops toggle.
    EXPECT_TRUE(model.dropMimeData(&tag, Qt::CopyAction, -1, 0, a));
    EXPECT_TRUE(TagsRepository::labels(find(*document, QStringLiteral("a"))).isEmpty());
    // Tags are refused on the global entry and between rows at the top level.
    EXPECT_FALSE(model.dropMimeData(&tag, Qt::CopyAction, -1, 0, model.index(0, 0)));
    EXPECT_FALSE(model.dropMimeData(&tag, Qt::CopyAction, 1, 0, {}));
}

} // namespace
