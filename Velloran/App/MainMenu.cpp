/*
 * Builds the menu bar from one static table of commands, with each row naming its menu, title,
 * selector, identifier, shortcut and whether a separator precedes it. build() walks the five menus
 * in a fixed order and, for each one, scans the whole table, so items keep their table order
 * inside their menu. The router creates each QAction from the row, and menus only hold these
 * actions, so enabling and running them stays with the router's responders.
 */
#include "App/MainMenu.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

// Free functions have no QObject::tr, so titles use the "MainMenu" translation context.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

// Each row is, in order: menu objectName, title, selector, identifier (empty when none), shortcut
// (empty when none), and separatorBefore (false unless given).
QList<MainMenu::Command> makeCommands()
{
    using K = QKeySequence;
    // These names must equal the ones in build(); a row whose menu matches none of the five is
    // never added to any menu.
    const QString file = QStringLiteral("fileMenu");
    const QString edit = QStringLiteral("editMenu");
    const QString host = QStringLiteral("hostMenu");
    const QString window = QStringLiteral("windowMenu");
    const QString help = QStringLiteral("helpMenu");
    namespace Id = InterfaceIdentifier;
    // Some rows share a selector and differ only by identifier. For example, "Open Connection" and
    // "Open Connection in New Window" both send connectToServer:, with Id::connect and
    // Id::connectAlt passed to the router so the two items stay distinguishable.
    return {
        { file, tr("New Host"), QStringLiteral("createEntry:"), {}, K(Qt::CTRL | Qt::Key_N) },
        { file, tr("New Group"), QStringLiteral("createGroup:"), {}, K(Qt::CTRL | Qt::SHIFT | Qt::Key_N) },
        { file, tr("Import SSH Command…"), QStringLiteral("showImportSSHCommand:"), {}, {} },
        { file, tr("Include Configuration…"), QStringLiteral("showAddIncludePattern:"), {}, {} },
        { file, tr("Open SSH Config"), QStringLiteral("openMainDocument:"), {}, K(Qt::CTRL | Qt::Key_O), true },
        { file, tr("Open known_hosts"), QStringLiteral("openKnownHosts:"), {}, K(Qt::CTRL | Qt::ALT | Qt::Key_K) },
        { file, tr("Local SSH Server Settings…"), QStringLiteral("switchRemoteLogin:"), {}, {} },
        { file, tr("Save"), QStringLiteral("saveDocument:"), {}, K(Qt::CTRL | Qt::Key_S), true },
        { file, tr("Revert to Saved"), QStringLiteral("revertDocumentToSaved:"), {}, {} },
        { file, tr("Close"), QStringLiteral("performClose:"), {}, K(Qt::CTRL | Qt::Key_W), true },
        { file, tr("Quit"), QStringLiteral("terminate:"), {}, K(Qt::CTRL | Qt::Key_Q) },

        { edit, tr("Undo"), QStringLiteral("undo:"), {}, K(Qt::CTRL | Qt::Key_Z) },
        { edit, tr("Redo"), QStringLiteral("redo:"), {}, K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) },
        { edit, tr("Cut"), QStringLiteral("cut:"), {}, K(Qt::CTRL | Qt::Key_X), true },
        { edit, tr("Copy"), QStringLiteral("copy:"), Id::copy, K(Qt::CTRL | Qt::Key_C) },
        { edit, tr("Paste"), QStringLiteral("paste:"), {}, K(Qt::CTRL | Qt::Key_V) },
        { edit, tr("Delete"), QStringLiteral("delete:"), Id::deleteItem, K(Qt::Key_Delete) },
        { edit, tr("Select All"), QStringLiteral("selectAll:"), {}, K(Qt::CTRL | Qt::Key_A) },
        { edit, tr("Find"), QStringLiteral("activateSearchField:"), {}, K(Qt::CTRL | Qt::Key_F), true },
        { edit, tr("Preferences…"), QStringLiteral("showPreferencesWindow:"), {}, K(Qt::CTRL | Qt::Key_Comma), true },

        { host, tr("Open Connection"), QStringLiteral("connectToServer:"), Id::connect, K(Qt::CTRL | Qt::Key_Return) },
        { host, tr("Open Connection in New Window"), QStringLiteral("connectToServer:"), Id::connectAlt,
            K(Qt::CTRL | Qt::ALT | Qt::Key_Return) },
        { host, tr("Check Availability"), QStringLiteral("checkAvailability:"), Id::checkAvailability,
            K(Qt::CTRL | Qt::SHIFT | Qt::Key_A) },
        { host, tr("Check Availability of All Hosts"), QStringLiteral("checkAvailability:"),
            Id::checkAvailabilityAllHosts, K(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_A) },
        { host, tr("Find in Known Hosts"), QStringLiteral("openInKnownHosts:"), Id::openInKnownHosts,
            K(Qt::CTRL | Qt::SHIFT | Qt::Key_K) },
        { host, tr("Duplicate"), QStringLiteral("duplicateEntry:"), Id::duplicate, K(Qt::CTRL | Qt::Key_D), true },
        { host, tr("Disable"), QStringLiteral("disableOrEnableConfiguration:"), Id::disableConfiguration, {} },
        { host, tr("Delete Host"), QStringLiteral("deleteConfigEntry:"), Id::entryDelete,
            K(Qt::CTRL | Qt::Key_Backspace) },
        { host, tr("Add Forwarding…"), QStringLiteral("addForwardingOption:"), Id::forwarding,
            K(Qt::CTRL | Qt::SHIFT | Qt::Key_F), true },
        { host, tr("Add Config Option…"), QStringLiteral("addCustomKeyword:"), Id::configOption,
            K(Qt::CTRL | Qt::SHIFT | Qt::Key_O) },
        { host, tr("Add Identity File…"), QStringLiteral("findIdentityFile:"), {},
            K(Qt::CTRL | Qt::SHIFT | Qt::Key_I) },
        { host, tr("Authentication…"), QStringLiteral("showHostAuthentication:"), Id::appOptionsAuthentication, {} },

        { window, tr("Minimize"), QStringLiteral("performMiniaturize:"), {}, K(Qt::CTRL | Qt::Key_M) },
        { window, tr("Toggle Sidebar"), QStringLiteral("toggleSidebar:"), {}, K(Qt::CTRL | Qt::ALT | Qt::Key_S) },
        { window, tr("Keys Manager"), QStringLiteral("openKeysManager:"), {}, K(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
            true },
        { window, tr("Tags Manager"), QStringLiteral("showTagsManager:"), {}, K(Qt::CTRL | Qt::SHIFT | Qt::Key_T) },

        { help, tr("Option Help"), QStringLiteral("showOptionHelp:"), {}, K(Qt::Key_F1) },
        { help, tr("Velloran Home Page"), QStringLiteral("openHomePage:"), {}, {} },
        { help, tr("Scripting Help"), QStringLiteral("showScriptingHelp:"), {}, {} },
        { help, tr("Version History"), QStringLiteral("openVersionHistory:"), {}, {} },
        { help, tr("Privacy Policy"), QStringLiteral("showPrivacyPolicy:"), {}, {} },
        { help, tr("Send Feedback…"), QStringLiteral("openSendFeedbackMailto:"), {}, {} },
        { help, tr("About Velloran"), QStringLiteral("showAboutWindow:"), {}, {}, true },
    };
}

} // namespace

const QList<MainMenu::Command>& MainMenu::commands()
{
    // Built once, on the first call, so titles are translated in the language active at that
    // moment.
    static const QList<Command> table = makeCommands();
    return table;
}

void MainMenu::build(QMenuBar* menuBar, ActionRouter& router)
{
    // Menu order on the bar comes from this list, not from the table. Titles carry & mnemonics,
    // for example Alt+F for File and Alt+O for Host.
    const QList<std::pair<QString, QString>> menus = {
        { QStringLiteral("fileMenu"), tr("&File") },
        { QStringLiteral("editMenu"), tr("&Edit") },
        { QStringLiteral("hostMenu"), tr("H&ost") },
        { QStringLiteral("windowMenu"), tr("&Window") },
        { QStringLiteral("helpMenu"), tr("&Help") },
    };
    for (const auto& [name, title] : menus) {
        QMenu* menu = menuBar->addMenu(title);
        menu->setObjectName(name);
        // The router is told about the menu before any actions are added to it.
        router.watchMenu(menu);
        // Every menu scans the full table. With five menus and 46 rows that is 230 comparisons,
        // done once per menu bar.
        for (const Command& command : commands()) {
            if (command.menu != name) {
                continue;
            }
            // The separator is inserted above the item, so a row with separatorBefore set starts a
            // new group, as with Save after Local SSH Server Settings.
            if (command.separatorBefore) {
                menu->addSeparator();
            }
            // The router owns and makes the action from the row; the menu only displays it, so the
            // same router decides whether the item is enabled.
            menu->addAction(router.addCommand(command.selector, command.identifier, command.title, command.shortcut));
        }
    }
}
