/*
 * Exercises the main window's toolbar through a whole-application fixture loaded with a three-host
 * config. The tests cover item order, labels, tooltips and icons, pull-down menus, enabled states
 * that follow the sidebar selection, and the search field's filtering. SetUp launches the
 * application, takes the first window controller of the first document and its toolbar handler,
 * shows the window, and observes the document's entry-filter-changed notification. Filtering is
 * judged both by the notifications collected in `posted` and by the sidebar's filter text. Typed
 * text is posted once after a debounce pause, while activation and Return post at once.
 */
#include "App/ActionRouter.h"
#include "AppTestSupport.h"
#include "Components/SearchField.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "MainWindow/PullDownButton.h"
#include "MainWindow/ToolbarItemIdentifier.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/SidebarView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/ModelTestAccess.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace AppTestSupport;
namespace Item = ToolbarItemIdentifier;

namespace {

// Two plain aliases and the pattern alias web*. The selection tests use web* as a host whose alias
// cannot be connected to.
const QByteArray fixture = "Host alpha\n"
                           "    HostName alpha.example.org\n"
                           "Host web*\n"
                           "    HostName web.example.org\n"
                           "Host beta\n"
                           "    HostName beta.example.org\n";

// A main window of the fixture in the application as the program wires it: Return in the search field
// reaches the sidebar through the window's key-event responder.
class Toolbar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Obtains the shared connection commands provider before launch, so it already exists when
        // the window is built.
        ConnectionCommandsProvider::service();
        app.writeConfig(fixture);
        app.delegate->applicationDidFinishLaunching();
        // value(0) yields nullptr on an empty list, so the ASSERT also catches a launch that
        // opened no document.
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        controller = qobject_cast<MainWindowController*>(app.documents->windowControllers(document).value(0));
        ASSERT_NE(controller, nullptr);
        handler = controller->toolbarHandler();
        controller->showWindow();
        // The observer is limited to this document and lives as long as the token in filterPosts.
        // Each post's userInfo map is appended to posted for the tests to count and read.
        filterPosts = NotificationCenter::defaultCenter().addObserver(NotificationName::entryFilterChanged, document,
            [this](const Notification& notification) { posted.append(notification.userInfo); });
    }

    ConfigFile* document() const { return controller->configFile(); }
    SidebarView* sidebar() const { return qobject_cast<SidebarView*>(controller->splitView()->sidebar()); }

    // A linear search over all entries by exact alias, returning nullptr when none matches. The
    // pattern "web*" is matched as literal text.
    ConfigEntry* entry(const QString& alias) const
    {
        for (ConfigEntry* candidate : document()->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            if (candidate->alias() == alias) {
                return candidate;
            }
        }
        return nullptr;
    }

    // Wraps alpha in a normal-mode group and names it "Servers", giving the selection tests a
    // group entry.
    ConfigEntry* makeGroup()
    {
        ConfigEntryGroup* group = ModelTestAccess::createGroupEntry(
            document(), entry(QStringLiteral("alpha")), ConfigEntryGroupMode::normal);
        ModelTestAccess::setAlias(group, QStringLiteral("Servers"));
        return group;
    }

    void select(const ConfigEntry* selected)
    {
        // A null entry selects nothing by passing nullopt instead of an object ID.
        controller->mainContext().selectEntry(selected ? std::optional(selected->objectID()) : std::nullopt);
    }

    bool enabled(const QString& identifier) const
    {
        QWidget* widget = handler->item(identifier);
        // A missing item also reads as disabled, so this check cannot tell the two apart.
        return widget && widget->isEnabled();
    }

    // Asks the router whether the selector is currently valid. Used as the reference for items
    // whose state is not tied to the selection.
    bool validates(const QString& selector) const { return controller->router()->validate(selector); }

    // Declared first, so the application exists before the pointers that SetUp fills from it.
    AppFixture app { AppFixture::WholeApplication() };
    MainWindowController* controller = nullptr;
    MainWindowToolbarHandler* handler = nullptr;
    NotificationCenter::Token filterPosts;
    QList<QVariantMap> posted;
};

TEST_F(Toolbar, ShowsItsItemsIconsOnlyInOrderWithLabelsAndToolTips)
{
    QToolBar* toolbar = handler->toolbar(*controller->router());
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("toolbar.main"));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_EQ(controller->mainWindow()->findChild<QToolBar*>(QStringLiteral("toolbar.main")), toolbar);
    // The full identifier list includes spacers and the sidebar tracking separator, which have no
    // widgets and are absent from the item table below.
    EXPECT_EQ(MainWindowToolbarHandler::itemIdentifiers(),
        QStringList({ Item::toggleSidebar, Item::flexibleSpace, Item::addHost, Item::sidebarTrackingSeparator,
            Item::flexibleSpace, Item::addOption, Item::space, Item::authentication, Item::keysManager, Item::space,
            Item::moreActions, Item::openConnection, Item::space, Item::search }));

    struct Expected {
        QString identifier;
        const char* label;
        const char* toolTip;
    };
    const QList<Expected> items = {
        { Item::toggleSidebar, "Toggle Sidebar", "Hide or show the config entries sidebar view." },
        { Item::addHost, "Create", "Create a new item" },
        { Item::addOption, "Add Option", "Add config option" },
        { Item::authentication, "Authentication", "Show host authentication options" },
        { Item::keysManager, "Keys Manager", "Show keys manager" },
        { Item::moreActions, "More Actions", "Show more host actions" },
        { Item::openConnection, "Connect", "Open ssh connection" },
    };
    // Widgets appear in the toolbar in the order of the identifiers.
    int lastX = -1;
    // lastX starts at -1, so the first button only needs a non-negative x. Each later button must
    // lie strictly to the right of the one before.
    for (const Expected& expected : items) {
        SCOPED_TRACE(expected.identifier.toStdString());
        auto* button = qobject_cast<QToolButton*>(handler->item(expected.identifier));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), expected.identifier);
        EXPECT_EQ(button->accessibleName(), QLatin1String(expected.label));
        EXPECT_EQ(button->toolTip(), QLatin1String(expected.toolTip));
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_GT(button->x(), lastX);
        lastX = button->x();
    }
    EXPECT_EQ(handler->filterField(), handler->item(Item::search));
    EXPECT_EQ(handler->filterField()->placeholderText(), QStringLiteral("Search (use # for tags)"));
    // The search field must come after the last button, matching its place at the end of the
    // identifier list.
    EXPECT_GT(handler->filterField()->x(), lastX);
    EXPECT_EQ(handler->item(QStringLiteral("noSuchItem")), nullptr);
}

TEST_F(Toolbar, PullDownsMakeANewMenuOfTheirCommandsEachTime)
{
    struct Case {
        QString identifier;
        QString selector; // a command the menu holds
    };
    // One command per pull-down, which its menu must contain.
    for (const Case& test : { Case { Item::addHost, QStringLiteral("createGroup:") },
             Case { Item::addOption, QStringLiteral("addForwardingOption:") },
             Case { Item::moreActions, QStringLiteral("checkAvailability:") } }) {
        SCOPED_TRACE(test.identifier.toStdString());
        auto* button = qobject_cast<PullDownButton*>(handler->item(test.identifier));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);
        // Two calls must give two distinct menus. QPointer lets the deletes below be followed
        // safely.
        QPointer<QMenu> first = button->makeMenu();
        QPointer<QMenu> second = button->makeMenu();
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.data(), second.data());
        bool found = false;
        for (QAction* action : first->actions()) {
            // Each action carries its command in the router's selector property, which is what is
            // compared here.
            found = found || action->property(ActionRouter::selectorProperty).toString() == test.selector;
        }
        EXPECT_TRUE(found);
        delete first;
        delete second;

        // Pressing the button pulls down a menu of its own, gone again once closed.
        select(entry(QStringLiteral("alpha")));
        QPointer<QMenu> shown;
        // The zero-delay timer runs once the event loop turns during the click. It records the
        // menu the press opened and closes it, so mouseClick can return.
        QTimer::singleShot(0, button, [&] {
            shown = button->openMenu();
            if (shown) {
                shown->close();
            }
        });
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(shown);
        // After closing, the button no longer holds an open menu.
        EXPECT_EQ(button->openMenu(), nullptr);
        // Flushes pending deferred deletions; the QPointer going null then shows the closed menu
        // was scheduled for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(shown.isNull());
    }
}

TEST_F(Toolbar, EnabledStatesAndConnectImageFollowTheSelection)
{
    ConfigEntry* group = makeGroup();
    struct Case {
        const char* name;
        ConfigEntry* selected;
        bool addOption;
        bool moreActions;
        bool connect;
        bool authentication;
        ImageSymbol image;
    };
    // Rows run none, group, connectable host, pattern host, then none again. The last row checks
    // that going back to no selection disables the items once more. A group enables only Add
    // Option. web* enables everything except Connect, and shows the slashed terminal image.
    const QList<Case> cases = {
        { "none", nullptr, false, false, false, false, ImageSymbol::terminal },
        { "group", group, true, false, false, false, ImageSymbol::terminalSlash },
        { "host", entry(QStringLiteral("alpha")), true, true, true, true, ImageSymbol::terminal },
        { "host that cannot connect", entry(QStringLiteral("web*")), true, true, false, true,
            ImageSymbol::terminalSlash },
        { "none again", nullptr, false, false, false, false, ImageSymbol::terminal },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        select(test.selected);
        EXPECT_EQ(enabled(Item::addOption), test.addOption);
        EXPECT_EQ(enabled(Item::moreActions), test.moreActions);
        EXPECT_EQ(enabled(Item::openConnection), test.connect);
        EXPECT_EQ(enabled(Item::authentication), test.authentication);
        EXPECT_EQ(handler->openConnectionImage(), test.image);
        // Items that are not about the selection.
        EXPECT_TRUE(enabled(Item::toggleSidebar));
        EXPECT_TRUE(enabled(Item::addHost));
        // The keys manager item is compared with the router's own validation rather than a fixed
        // value.
        EXPECT_EQ(enabled(Item::keysManager), validates(QStringLiteral("openKeysManager:")));
    }
}

TEST_F(Toolbar, EditingTheSelectedHostsNameUpdatesTheItemsWithoutASelectionChange)
{
    // The host connects by its host name; its alias is a pattern, which cannot.
    ConfigEntry* web = entry(QStringLiteral("web*"));
    ASSERT_NE(web, nullptr);
    // Gives web* a connection command that connects by host name, so it can connect while its
    // HostName is set.
    ModelTestAccess::addKeyword(web, Keyword::VELLORANConnectionCommand, ConnectionCommandsProvider::cmdSshHostnameId);
    select(web);
    ASSERT_TRUE(enabled(Item::openConnection));
    ASSERT_EQ(handler->openConnectionImage(), ImageSymbol::terminal);

    // The host name changes without any change of selection. The wait is needed because the
    // toolbar may update after this call returns.
    ModelTestAccess::setHostName(web, std::nullopt);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !enabled(Item::openConnection); }));
    EXPECT_EQ(handler->openConnectionImage(), ImageSymbol::terminalSlash);
    EXPECT_TRUE(enabled(Item::moreActions));

    ModelTestAccess::setHostName(web, QStringLiteral("web.example.org"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return enabled(Item::openConnection); }));
    EXPECT_EQ(handler->openConnectionImage(), ImageSymbol::terminal);
    // The selection stayed on web* throughout, so the toolbar followed the entry's own change.
    EXPECT_EQ(controller->mainContext().selectedEntry(), web);
}

TEST_F(Toolbar, TypingPostsTheFilterOnceAfterTheLastKeystroke)
{
    SearchField* field = handler->filterField();
    QTest::keyClicks(field, QStringLiteral("al"));
    // Nothing is posted while typing, only after the debounce pause.
    EXPECT_TRUE(posted.isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !posted.isEmpty(); }));
    // Waiting longer than the debounce shows that the two keystrokes of "al" produced exactly one
    // post.
    QTest::qWait(MainWindowToolbarHandler::filterDebounceMs + 100);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].value(QStringLiteral("text")).toString(), QStringLiteral("al"));
    // Typed filters carry no "selection" key, unlike activation and Return.
    EXPECT_FALSE(posted[0].contains(QStringLiteral("selection")));
    EXPECT_EQ(sidebar()->filterText(), QStringLiteral("al"));

    // Clearing by typing posts the empty filter, after the same pause.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted[1].value(QStringLiteral("text")).toString(), QString());
    EXPECT_EQ(sidebar()->filterText(), QString());
}

TEST_F(Toolbar, ActivatingTheSearchFieldPostsOnceAndAtOnce)
{
    SearchField* field = handler->filterField();
    // No text: only the focus.
    handler->activateSearchField(controller->mainWindow(), std::nullopt);
    EXPECT_TRUE(posted.isEmpty());

    // A text is shown and posted now with the first row to select, and never again by the debounce.
    controller->router()->send(QStringLiteral("activateSearchField:"), QStringLiteral("beta"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("beta"));
    EXPECT_EQ(posted[0].value(QStringLiteral("text")).toString(), QStringLiteral("beta"));
    // Selection 0 asks for the first row of the filtered tree.
    EXPECT_EQ(posted[0].value(QStringLiteral("selection")).toInt(), 0);
    EXPECT_EQ(sidebar()->filterText(), QStringLiteral("beta"));
    // Waits past the debounce to show that setting the text here did not also start a delayed
    // second post.
    QTest::qWait(MainWindowToolbarHandler::filterDebounceMs + 200);
    EXPECT_EQ(posted.size(), 1);

    // An empty text clears the filter at once.
    controller->router()->send(QStringLiteral("activateSearchField:"), QString());
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(sidebar()->filterText(), QString());
    QTest::qWait(MainWindowToolbarHandler::filterDebounceMs + 200);
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(Toolbar, AnyFilterTextPassesAsTyped)
{
    // Covers the tag prefix alone and with a name, an ampersand, leading and trailing spaces, glob
    // characters with a backslash, and a 5000-character string.
    const QList<QString> texts = { QStringLiteral("#"), QStringLiteral("#prod"), QStringLiteral("a&b"),
        QStringLiteral(" spaced "), QStringLiteral("*?[]\\"), QString(5000, u'#') };
    for (const QString& text : texts) {
        // Only the first 20 characters go into the trace, keeping the 5000-character case
        // readable.
        SCOPED_TRACE(text.left(20).toStdString());
        posted.clear();
        controller->router()->send(QStringLiteral("activateSearchField:"), text);
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].value(QStringLiteral("text")).toString(), text);
        EXPECT_EQ(sidebar()->filterText(), text);
    }
    // Typed, "#" alone reaches the sidebar as it stands.
    controller->router()->send(QStringLiteral("activateSearchField:"), QString());
    posted.clear();
    QTest::keyClicks(handler->filterField(), QStringLiteral("#"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted[0].value(QStringLiteral("text")).toString(), QStringLiteral("#"));
}

TEST_F(Toolbar, ReturnFiltersAtOnceAndMovesIntoTheTree)
{
    select(nullptr);
    QTest::keyClicks(handler->filterField(), QStringLiteral("beta"));
    // Return posts at once, so the count is checked without waiting.
    QTest::keyClick(handler->filterField(), Qt::Key_Return);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(sidebar()->filterText(), QStringLiteral("beta"));
    // The first row of the filtered tree is selected.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return sidebar()->selectedEntry() == entry(QStringLiteral("beta")); }));
    // The keystrokes before Return must not lead to a second, debounced post.
    QTest::qWait(MainWindowToolbarHandler::filterDebounceMs + 100);
    EXPECT_EQ(posted.size(), 1);
}

TEST_F(Toolbar, ASearchFiltersOnlyItsOwnWindow)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("other"));
    TestSupport::writeFile(path, "Host gamma\nHost delta\n");
    ConfigFile other;
    other.read(path, QStringLiteral("SSH Config File"));
    // A second window on another document, sharing the same document controller and services.
    MainWindowController otherWindow(other, app.documents.get(), app.services.mainWindow);
    auto* otherSidebar = qobject_cast<SidebarView*>(otherWindow.splitView()->sidebar());
    ASSERT_NE(otherSidebar, nullptr);

    QTest::keyClicks(handler->filterField(), QStringLiteral("alpha"));
    // Waits for the debounced filter to reach this window's sidebar before the other window is
    // searched.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return sidebar()->filterText() == QStringLiteral("alpha"); }));
    otherWindow.router()->send(QStringLiteral("activateSearchField:"), QStringLiteral("gamma"));
    EXPECT_EQ(otherSidebar->filterText(), QStringLiteral("gamma"));
    EXPECT_EQ(sidebar()->filterText(), QStringLiteral("alpha"));
    EXPECT_EQ(handler->filterField()->text(), QStringLiteral("alpha"));
}

TEST_F(Toolbar, AfterUnbindingNothingIsFollowedOrPosted)
{
    // After unbinding, selecting alpha leaves Add Option disabled and the image unchanged, even
    // though alpha would otherwise enable items.
    handler->unbindToolbarItems();
    select(entry(QStringLiteral("alpha")));
    EXPECT_FALSE(enabled(Item::addOption));
    EXPECT_EQ(handler->openConnectionImage(), ImageSymbol::terminal);
    QTest::keyClicks(handler->filterField(), QStringLiteral("al"));
    QTest::qWait(MainWindowToolbarHandler::filterDebounceMs + 100);
    // Typing after unbinding posts nothing, even after the debounce time.
    EXPECT_TRUE(posted.isEmpty());
}

} // namespace
