/*
 * Tests the tags menus: toggling a tag through the command router on a group or a host, the row of
 * favourite dots with its "Tags..." line, the entry menus as the installer builds them, the list
 * menu of every tag and the single tags manager window. Each test writes a configuration through
 * TagsFixture, opens it and drives menus by emitting aboutToShow and processing events, because
 * the row and the line are built or refreshed only then. Labels are compared in the "#A#B#" form
 * that tagLabels returns, so "#Red#undefined-label#" means Red first, then the undefined label.
 */
#include "App/ActionRouter.h"
#include "MainWindow/SidebarServices.h"
#include "Options/OptionContextMenu.h"
#include "Sidebar/EntryMenus.h"
#include "Tags/TagIconButton.h"
#include "Tags/TagsListMenu.h"
#include "Tags/TagsManagerWindow.h"
#include "Tags/TagsMenuItem.h"
#include "Tags/TagsMenuItemView.h"
#include "Tags/TagsMenuManager.h"
#include "Tags/TagsResponder.h"
#include "TagsTestSupport.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/ConnectInstaller.h"

#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Host "one" carries Red and an undefined label and "two" has no tags; both sit in Servers. Host
// "deep" carries Red and sits in Inner, whose line names the Servers id as its parent, so a toggle
// on Servers can be checked against a child group's host.
const QByteArray groupConfig = "#VELLORAN_GROUP:11111111-1111-1111-1111-111111111111::-d:Servers\n"
                               "Host one\n"
                               "  HostName one.example\n"
                               "  #VELLORANGroup 11111111-1111-1111-1111-111111111111\n"
                               "  #VELLORANTags Red,undefined-label\n"
                               "Host two\n"
                               "  HostName two.example\n"
                               "  #VELLORANGroup 11111111-1111-1111-1111-111111111111\n"
                               "#VELLORAN_GROUP:22222222-2222-2222-2222-222222222222:"
                               "11111111-1111-1111-1111-111111111111:-d:Inner\n"
                               "Host deep\n"
                               "  HostName deep.example\n"
                               "  #VELLORANGroup 22222222-2222-2222-2222-222222222222\n"
                               "  #VELLORANTags Red\n";

// Searches every group the document fetches and returns the first whose alias matches, or nullptr
// when none does; callers assert on the result before using it.
ConfigEntryGroup* group(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntryGroup* candidate : document.fetch(FetchRequest<ConfigEntryGroup> {})) {
        if (candidate->alias() == alias) {
            return candidate;
        }
    }
    return nullptr;
}

// A window with its command routing and the tags responder over a document's selection.
struct TaggedWindow {
    // Members are built in declaration order, so the window exists before the router and the menu
    // take it as parent; the responder's lambda only reads the window when it is called.
    explicit TaggedWindow(ConfigFile* document)
        : router(&window)
        , responder([this] { return &window; })
        , menu(&window)
    {
        // Registering the responder is what lets router.send with "toggleTag:" reach
        // TagsResponder; without it every send below would go unhandled.
        router.addWindowResponder(&responder);
        // addTo places the dots row item in the menu and returns it, which the row test compares
        // with the menu's first action.
        item = TagsMenuItem::addTo(&menu);
        this->document = document;
    }
    // Only the document and the object id are stored, so the responder finds the entry when a
    // command runs.
    void select(ConfigEntry* entry) { responder.setSelectedEntry(document, entry->objectID()); }
    void open()
    {
        // The menu is never shown; emitting aboutToShow and then processing events runs the work a
        // real opening would, including what the menu queues while opening.
        emit menu.aboutToShow();
        QCoreApplication::processEvents();
    }

    QWidget window;
    ActionRouter router;
    TagsResponder responder;
    QMenu menu;
    TagsMenuItem* item = nullptr;
    ConfigFile* document = nullptr;
};

// Red is on "one" and missing from "two", so one toggle on Servers removes it from the first and
// adds it to the second, while "deep" in Inner keeps its Red.
TEST(TagsMenu, ToggleOnAGroupFlipsEachDirectHostAndLeavesOtherLabels)
{
    TagsFixture fixture;
    fixture.writeConfig(groupConfig);
    auto document = fixture.open();
    TaggedWindow tagged(document.get());
    ConfigEntryGroup* servers = group(*document, QStringLiteral("Servers"));
    ASSERT_TRUE(servers);
    tagged.select(servers);
    const ConfigEntryTag red = *TagsRepository::defaultRepository().tag(QStringLiteral("Red"));
    // send returns true only when a responder handled the command; the tag travels as a QVariant
    // holding a ConfigEntryTag.
    ASSERT_TRUE(tagged.router.send(QStringLiteral("toggleTag:"), QVariant::fromValue(red)));
    // settleEdits lets the document's pending edits land before the labels are read.
    TagsFixture::settleEdits();
    EXPECT_EQ(TagsFixture::entry(*document, QStringLiteral("one"))->tagLabels(), QStringLiteral("#undefined-label#"));
    EXPECT_EQ(TagsFixture::entry(*document, QStringLiteral("two"))->tagLabels(), QStringLiteral("#Red#"));
    EXPECT_EQ(TagsFixture::entry(*document, QStringLiteral("deep"))->tagLabels(), QStringLiteral("#Red#"))
        << "hosts of a child group are not touched";

    // A host: the tag goes in front of its other labels.
    tagged.select(TagsFixture::entry(*document, QStringLiteral("one")));
    // "one" now lacks Red, so the toggle puts it in front: "#undefined-label#" becomes
    // "#Red#undefined-label#".
    tagged.router.send(QStringLiteral("toggleTag:"), QVariant::fromValue(red));
    EXPECT_EQ(
        TagsFixture::entry(*document, QStringLiteral("one"))->tagLabels(), QStringLiteral("#Red#undefined-label#"));
    // A sender without a tag, or no selection, does nothing.
    tagged.router.send(QStringLiteral("toggleTag:"), QStringLiteral("Red"));
    // With the selection cleared, the next send carries a valid tag but has no entry to act on, so
    // the labels must stay as they were.
    tagged.responder.setSelectedEntry(document.get(), std::nullopt);
    tagged.router.send(QStringLiteral("toggleTag:"), QVariant::fromValue(red));
    EXPECT_EQ(
        TagsFixture::entry(*document, QStringLiteral("one"))->tagLabels(), QStringLiteral("#Red#undefined-label#"));
}

// The menu is opened twice on purpose: a second opening must refresh the row without adding
// another "Tags..." line.
TEST(TagsMenu, RowShowsFavouritesAndTheLabelLineOnce)
{
    TagsFixture fixture;
    fixture.writeConfig(groupConfig);
    auto document = fixture.open();
    TaggedWindow tagged(document.get());
    tagged.select(TagsFixture::entry(*document, QStringLiteral("one")));
    tagged.open();
    tagged.open();
    const QList<QAction*> actions = tagged.menu.actions();
    ASSERT_EQ(actions.size(), 2) << "the label line is inserted once";
    EXPECT_EQ(actions.at(0), tagged.item);
    EXPECT_EQ(actions.at(1)->objectName(), QStringLiteral("tags_label"));
    EXPECT_EQ(actions.at(1)->text(), QStringLiteral("Tags..."));
    EXPECT_EQ(actions.at(1)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));

    TagsMenuManager* manager = tagged.item->menuManager();
    const QList<TagIconButton*> dots = tagged.item->rowView()->buttons();
    // One dot for each of the seven named default favourites, in their order, so dot 0 is Red and
    // dot 1 is Pink.
    ASSERT_EQ(dots.size(), 7);
    EXPECT_TRUE(dots.at(0)->isSelected()) << "Red is on the selected host";
    EXPECT_FALSE(dots.at(1)->isSelected());
    // The glyph shows state: "checkmark" for a tag on the host and none otherwise; hovering turns
    // it into "multiply" (remove) or "plus" (add).
    EXPECT_EQ(dots.at(0)->glyph(), QStringLiteral("checkmark"));
    EXPECT_EQ(dots.at(1)->glyph(), QString());

    // Hovering retitles the line once the event is handled; leaving restores it.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(dots.at(0), &enter);
    EXPECT_EQ(tagged.item->rowView()->hoverIndex(), 0);
    EXPECT_EQ(dots.at(0)->glyph(), QStringLiteral("multiply"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->labelItem()->text(), QStringLiteral("Remove \"Red\""));
    // While the line names a dot's action it drops its shortcut; the shortcut comes back when the
    // line returns to "Tags...".
    EXPECT_TRUE(manager->labelItem()->shortcut().isEmpty());
    QApplication::sendEvent(dots.at(1), &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dots.at(0), &leave);
    // Dot 1 is entered before dot 0 is left, so the late Leave from dot 0 must be ignored rather
    // than reset the hover.
    EXPECT_EQ(tagged.item->rowView()->hoverIndex(), 1) << "leaving a dot that is no longer hovered changes nothing";
    EXPECT_EQ(dots.at(1)->glyph(), QStringLiteral("plus"));
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->labelItem()->text(), QStringLiteral("Add \"Pink\""));
    QApplication::sendEvent(dots.at(1), &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager->labelItem()->text(), QStringLiteral("Tags..."));
    EXPECT_FALSE(manager->labelItem()->shortcut().isEmpty());

    // A click toggles the tag on the selected host.
    dots.at(1)->click();
    EXPECT_EQ(TagsFixture::entry(*document, QStringLiteral("one"))->tagLabels(),
        QStringLiteral("#Pink#Red#undefined-label#"));

    // No favourites: no dots, the line is still there.
    Settings::manager().setFavoriteTags({});
    // With no favourites stored, reopening rebuilds the row with no buttons, yet the menu still
    // holds the item and its line.
    tagged.open();
    EXPECT_TRUE(tagged.item->rowView()->buttons().isEmpty());
    EXPECT_EQ(tagged.menu.actions().size(), 2);
}

// A click on a dot closes the menu without the pointer ever leaving the dot: the line must not name
// that dot's action when the menu opens again.
TEST(TagsMenu, TheLineForgetsTheClickedDot)
{
    TagsFixture fixture;
    fixture.writeConfig(groupConfig);
    auto document = fixture.open();
    TaggedWindow tagged(document.get());
    tagged.select(TagsFixture::entry(*document, QStringLiteral("two")));
    tagged.open();
    TagsMenuManager* manager = tagged.item->menuManager();
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(tagged.item->rowView()->buttons().at(0), &enter);
    QCoreApplication::processEvents();
    ASSERT_EQ(manager->labelItem()->text(), QStringLiteral("Add \"Red\""));
    // The click closes the menu with no Leave event, so the line would still say "Add \"Red\""
    // unless reopening resets it.
    tagged.item->rowView()->buttons().at(0)->click();
    QCoreApplication::processEvents();
    ASSERT_EQ(TagsFixture::entry(*document, QStringLiteral("two"))->tagLabels(), QStringLiteral("#Red#"));

    // Reopening must bring back "Tags..." with its shortcut and refresh dot 0, which now shows Red
    // as on.
    tagged.open();
    EXPECT_EQ(manager->labelItem()->text(), QStringLiteral("Tags..."));
    EXPECT_EQ(manager->labelItem()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+T")));
    EXPECT_TRUE(tagged.item->rowView()->buttons().at(0)->isSelected()) << "the dot shows the tag now on";
}

// The items of a menu as they read: "-" for a separator, "[dots]" for the tags row.
QStringList titles(const QMenu& menu)
{
    QStringList result;
    for (const QAction* action : menu.actions()) {
        // A separator becomes "-", the dots row item becomes "[dots]" and any other action gives
        // its text, so whole menus compare as plain string lists.
        result.append(action->isSeparator()                 ? QStringLiteral("-")
                : qobject_cast<const TagsMenuItem*>(action) ? QStringLiteral("[dots]")
                                                            : action->text());
    }
    return result;
}

// Returns the first TagsMenuItem among the menu's actions, or nullptr when the menu has none.
TagsMenuItem* tagsItem(const QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (auto* item = qobject_cast<TagsMenuItem*>(action)) {
            return item;
        }
    }
    return nullptr;
}

// Matches the exact text and returns that action's menu, which is null when the matching action
// has no submenu.
QMenu* submenu(const QMenu& menu, const QString& title)
{
    for (const QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Besides processEvents, flushing DeferredDelete carries out deletions scheduled while the menu
// opened, so later lookups see only the current items.
void open(QMenu& menu)
{
    emit menu.aboutToShow();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The menus as the application installs them.
struct InstalledMenus {
    // install wires the application's menus into the services, whose sidebar and options parts the
    // test hands to the menus it builds.
    InstalledMenus() { ConnectInstaller::install(services); }

    ApplicationServices services;
};

// The host row menu and "More Actions" hold one row of the favourite tags' dots, its "Tags..." line
// right under it, between separators; the row menu's application options have the list of every tag
// instead, made afresh each time the row menu opens.
TEST(TagsMenu, EntryMenusHoldTheDotsRowAndTheAppOptionsTheTagsList)
{
    TagsFixture fixture;
    fixture.writeConfig(groupConfig);
    auto document = fixture.open();
    InstalledMenus installed;
    TaggedWindow tagged(document.get());
    ConfigEntry* two = TagsFixture::entry(*document, QStringLiteral("two"));
    tagged.select(two);
    QMenu* row = EntryMenus::entryContextMenu(tagged.router, installed.services.sidebar, &tagged.window);
    QMenu* more = EntryMenus::entryActionsMenu(tagged.router, installed.services.sidebar, &tagged.window);
    // Each menu is opened twice so the checks below prove reopening does not duplicate the dots
    // row or its line.
    open(*row);
    open(*row);
    open(*more);
    open(*more);

    const QStringList rowTitles = titles(*row);
    // The title uses a single ellipsis character and must match exactly; indexOf gives -1 when
    // missing, which the assertion stops before value reads past it.
    const qsizetype config = rowTitles.indexOf(QStringLiteral("Add Config Option…"));
    ASSERT_GE(config, 0);
    EXPECT_EQ(rowTitles.value(config + 1), QStringLiteral("Add App Option"));
    // Taking the tail from "Find in Known Hosts" pins the dots row and its line between separators
    // without fixing the menu's earlier items.
    EXPECT_EQ(rowTitles.mid(rowTitles.indexOf(QStringLiteral("Find in Known Hosts"))),
        QStringList({ "Find in Known Hosts", "-", "[dots]", "Tags...", "-", "Shortcut", "Share" }));
    EXPECT_EQ(rowTitles.count(QStringLiteral("[dots]")), 1);
    EXPECT_EQ(titles(*more),
        QStringList({ "Check Availability", "Find in Known Hosts", "-", "[dots]", "Tags...", "-", "SSH Copy ID",
            "Copy Public Key", "-", "Shortcut", "Share" }));

    // A click on a dot of the row menu tags the host; the other menu shows it at its next opening,
    // and hovering its dot offers to take it off.
    TagsMenuItem* rowItem = tagsItem(*row);
    ASSERT_TRUE(rowItem);
    ASSERT_EQ(rowItem->rowView()->buttons().size(), 7);
    EXPECT_FALSE(rowItem->rowView()->buttons().at(0)->isSelected());
    // Red is not on "two" yet, so this click adds it and gives "#Red#".
    rowItem->rowView()->buttons().at(0)->click();
    EXPECT_EQ(two->tagLabels(), QStringLiteral("#Red#"));
    // The other menu learns of the new tag only when it is opened again.
    open(*more);
    TagsMenuItem* moreItem = tagsItem(*more);
    ASSERT_TRUE(moreItem);
    TagIconButton* red = moreItem->rowView()->buttons().value(0);
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->isSelected());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(red, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(moreItem->menuManager()->labelItem()->text(), QStringLiteral("Remove \"Red\""));
    // Each menu item has its own TagsMenuManager, so hovering a dot in one menu leaves the other
    // menu's line alone.
    EXPECT_EQ(rowItem->menuManager()->labelItem()->text(), QStringLiteral("Tags...")) << "each menu has its own line";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(red, &leave);
    QCoreApplication::processEvents();
    EXPECT_EQ(moreItem->menuManager()->labelItem()->text(), QStringLiteral("Tags..."));

    // "Add App Option" > "Tags": "Tags...", then every tag by its label, no dots row.
    QMenu* options = submenu(*row, QStringLiteral("Add App Option"));
    ASSERT_TRUE(qobject_cast<AppOptionsContextMenu*>(options));
    auto* list = qobject_cast<TagsListMenu*>(submenu(*options, QStringLiteral("Tags")));
    ASSERT_TRUE(list);
    // The list is "Tags...", a separator, then every tag in the repository's order, with no dots
    // row anywhere under the options menu.
    QStringList expected = { "Tags...", "-" };
    for (const ConfigEntryTag& tag : TagsRepository::defaultRepository().allTags()) {
        expected.append(tag.label);
    }
    EXPECT_EQ(titles(*list), expected);
    EXPECT_TRUE(options->findChildren<TagsMenuItem*>().isEmpty());

    // A tag created later is in the list the next time the row menu opens, and choosing it tags the host.
    TagsRepository::defaultRepository().createTag(QStringLiteral("Staging"), QStringLiteral("#5319E7"));
    open(*row);
    // The options submenu is fetched again after reopening, since the row menu builds its
    // application options afresh each time it opens.
    options = submenu(*row, QStringLiteral("Add App Option"));
    ASSERT_TRUE(options);
    list = qobject_cast<TagsListMenu*>(submenu(*options, QStringLiteral("Tags")));
    ASSERT_TRUE(list);
    EXPECT_TRUE(titles(*list).contains(QStringLiteral("Staging")));
    // Triggering the "Staging" item puts it in front of Red, giving "#Staging#Red#" once the edits
    // settle.
    for (QAction* action : list->actions()) {
        if (action->text() == QStringLiteral("Staging")) {
            action->trigger();
        }
    }
    TagsFixture::settleEdits();
    EXPECT_EQ(two->tagLabels(), QStringLiteral("#Staging#Red#"));
    // Rebuilding on each opening must not leave a second "Add App Option" item.
    EXPECT_EQ(titles(*row).count(QStringLiteral("Add App Option")), 1);

    // The application options of the options pane take the same list.
    AppOptionsContextMenu paneOptions(&tagged.window, installed.services.options);
    EXPECT_TRUE(qobject_cast<TagsListMenu*>(submenu(paneOptions, QStringLiteral("Tags"))));
}

TEST(TagsMenu, ListMenuAndTheManagerWindow)
{
    TagsFixture fixture;
    TagsListMenu before;
    // The tag is created after the menu is built, so the menu's nine items are "Tags...", a
    // separator and the seven default tags, without "R&D".
    TagsRepository::defaultRepository().createTag(QStringLiteral("R&D"), QStringLiteral("#123456"));
    const QList<QAction*> items = before.actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("Tags..."));
    EXPECT_TRUE(items.at(1)->isSeparator());
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("Blue"));
    EXPECT_FALSE(items.at(2)->icon().isNull());
    // The copy is built from the repository as it is now, so it has ten items; in label order
    // Blue, Gray, Green, Pink, Purple, R&D, Red, Yellow fill indices 2 to 9, putting "R&D" at 7.
    std::unique_ptr<TagsListMenu> copy(before.copy());
    ASSERT_EQ(copy->actions().size(), 10) << "a copy is built afresh";
    // The text doubles the ampersand so Qt does not read it as a mnemonic marker, while the
    // action's data keeps the real label.
    EXPECT_EQ(copy->actions().at(7)->text(), QStringLiteral("R&&D"));
    EXPECT_EQ(copy->actions().at(7)->data().value<ConfigEntryTag>().label, QStringLiteral("R&D"));

    QWidget main;
    TagsResponder responder([&main] { return &main; });
    // The window is made a Qt::Tool child of the widget the responder's lambda returns, titled
    // "Tags".
    responder.perform(QStringLiteral("showTagsManager:"), {});
    TagsManagerWindow* first = TagsManagerWindow::find();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->objectName(), QStringLiteral("TagsWindow"));
    EXPECT_EQ(first->parentWidget(), &main);
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Tags"));
    TagsManager* manager = first->manager();
    // Asking again finds the open window and reuses it with its same manager instead of making a
    // second one.
    responder.perform(QStringLiteral("showTagsManager:"), {});
    EXPECT_EQ(TagsManagerWindow::find(), first);
    EXPECT_EQ(first->manager(), manager) << "one window, one manager";
    first->close();
    // After close, find stops returning the window once deferred deletions are flushed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(TagsManagerWindow::find());
    // Closing the window stored its frame in settings under this key.
    EXPECT_TRUE(
        Settings::manager().storage()->data(QStringLiteral("frame.org.quorvex.osx.velloran.frame.tags_manager")));
}

} // namespace
