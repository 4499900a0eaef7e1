/*
 * Builds the entry menus from commands held by the window's ActionRouter, so that every menu
 * showing a selector and identifier shares one QAction, and the responders enable and retitle it
 * in one place. Items that depend on the selection (identity files, templates, application
 * options, identity keys) are rebuilt or validated on aboutToShow. Those handlers use guarded
 * pointers, because the router, the responder or the menu may be destroyed before the signal
 * fires. Optional parts come in as SidebarServices callbacks; when a callback is empty, its menu
 * is disabled or left out. Each function returns a new menu owned by the given parent widget.
 */
#include "Sidebar/EntryMenus.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "MainWindow/SidebarServices.h"
#include "Sidebar/CreateEntryResponder.h"

#include "VelloranCore/Foundation/FeatureFlag.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace {

namespace Id = InterfaceIdentifier;

// A free tr for the helpers and the namespace functions, translated in the "EntryMenus" context.
QString tr(const char* text)
{
    return QCoreApplication::translate("EntryMenus", text);
}

QAction* command(ActionRouter& router, const QString& selector, const QString& identifier, const QString& title,
    const QKeySequence& shortcut = {})
{
    // Reuses the router's action when there is one. With an empty identifier any match is taken;
    // otherwise its object name must equal the identifier. So "connectToServer:" with Id::connect
    // and with Id::connectAlt gives two distinct actions.
    if (QAction* existing = router.action(selector, identifier)) {
        if (identifier.isEmpty() || existing->objectName() == identifier) {
            return existing;
        }
    }
    return router.addCommand(selector, identifier, title, shortcut);
}

QMenu* makeMenu(ActionRouter& router, const QString& name, const QString& title, QWidget* parent)
{
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(name);
    // Menus made here are watched by the router. The identity-key and identity-file submenus are
    // built without this and get their own aboutToShow handling instead.
    router.watchMenu(menu);
    return menu;
}

// A submenu whose items are made here: validated item by item when it opens.
void validateOnShow(ActionRouter& router, QMenu* menu)
{
    // If the router is destroyed before the menu, a later aboutToShow does nothing.
    QPointer<ActionRouter> guarded(&router);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [guarded, menu] {
        if (!guarded) {
            return;
        }
        for (QAction* action : menu->actions()) {
            // Only items that carry a selector property are validated; separators and plain items
            // keep their state.
            const QString selector = action->property(ActionRouter::selectorProperty).toString();
            if (!selector.isEmpty()) {
                action->setEnabled(guarded->validate(selector, action));
            }
        }
    });
}

QMenu* identityKeysMenu(ActionRouter& router, const SidebarServices::IdentityKeysMenuFiller& filler, QWidget* parent)
{
    auto* menu = new QMenu(tr("Add Identity Key"), parent);
    menu->setObjectName(QStringLiteral("identityKeysMenu"));
    // The keys manager fills this menu; until it is installed the item stays disabled.
    menu->setEnabled(static_cast<bool>(filler));
    QPointer<ActionRouter> guarded(&router);
    // The menu is cleared on every show and refilled by the keys manager with the router, so keys
    // added since the last opening appear.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [guarded, menu, filler] {
        menu->clear();
        if (filler && guarded) {
            filler(menu, *guarded);
        }
    });
    return menu;
}

// "Add App Option": the options part's menu of application options, made again each time the row menu
// opens so that its tags and terminals are current. Disabled until that part is installed.
void addAppOptionsMenu(QMenu* into, QWidget* anchor, const SidebarServices::AppOptionsMenuMaker& maker)
{
    const QString title = tr("Add App Option");
    const auto make = [into, anchor, title, maker]() -> QMenu* {
        // Falls back to an empty, disabled submenu when there is no maker or it returns none. The
        // item is therefore always present under the same title.
        QMenu* made = maker ? maker(anchor, into) : nullptr;
        if (!made) {
            made = new QMenu(into);
            made->setObjectName(QStringLiteral("appOptionsContextMenu"));
            made->setEnabled(false);
        }
        made->setTitle(title);
        return made;
    };
    QPointer<QMenu> current = make();
    into->addMenu(current);
    // The fresh submenu is inserted before the old one; then the old one is removed and deleted
    // later, since it may still be handling events. This keeps the item's place among its
    // neighbours. If the old submenu was destroyed elsewhere, current is null and the fresh one is
    // appended.
    QObject::connect(into, &QMenu::aboutToShow, into, [into, make, current]() mutable {
        QMenu* fresh = make();
        into->insertMenu(current ? current->menuAction() : nullptr, fresh);
        if (current) {
            into->removeAction(current->menuAction());
            current->deleteLater();
        }
        current = fresh;
    });
}

// A separator, the tags part's row of tag dots with its "Tags..." line, and another separator.
void addTagsItem(QMenu* menu, const SidebarServices::TagsMenuItemFiller& filler)
{
    menu->addSeparator();
    // Without a filler only the leading separator is added, so two separators never end up next to
    // each other.
    if (filler) {
        filler(menu);
        menu->addSeparator();
    }
}

QMenu* identityFilesMenu(
    ActionRouter& router, const QString& identifier, const QString& title, QWidget* parent, QMenu* into)
{
    // The submenu's own action is the holder, validated with "dummyForValidation".
    // EntryActionsMenuResponder answers that by filling the submenu. The check runs when the
    // parent menu opens, so the holder is enabled or disabled before the user hovers it.
    auto* menu = new QMenu(title, parent);
    menu->setObjectName(identifier + QStringLiteral("Menu"));
    QAction* holder = menu->menuAction();
    // The holder carries the identifier itself. The responder's validate compares it with
    // Id::sshCopyId to choose which selector the submenu's items send.
    holder->setObjectName(identifier);
    holder->setProperty(ActionRouter::selectorProperty, QStringLiteral("dummyForValidation"));
    // Validating the holder fills the menu with the identity files of the selected entry.
    QPointer<ActionRouter> guarded(&router);
    QObject::connect(into, &QMenu::aboutToShow, holder, [guarded, holder] {
        if (guarded) {
            holder->setEnabled(guarded->validate(QStringLiteral("dummyForValidation"), holder));
        }
    });
    into->addMenu(menu);
    return menu;
}

} // namespace

QMenu* EntryMenus::shortcutMenu(ActionRouter& router, QWidget* parent)
{
    QMenu* menu = makeMenu(router, QStringLiteral("shortcutMenu"), tr("Shortcut"), parent);
    QPointer<ActionRouter> guarded(&router);
    // Every item shares the "setShortcut:" selector and differs only by its data, so send carries
    // the number along with the sending action.
    auto add = [&](const QString& title, int number) {
        QAction* action = menu->addAction(title);
        action->setObjectName(Id::shortcutMenuItem);
        action->setProperty(ActionRouter::selectorProperty, QStringLiteral("setShortcut:"));
        action->setData(number);
        QObject::connect(action, &QAction::triggered, menu, [guarded, action] {
            if (guarded) {
                guarded->send(QStringLiteral("setShortcut:"), action->data(), action);
            }
        });
    };
    // -1 means no shortcut. Then come 1 to 9 and 0 in keyboard order; the last item sends 0 for
    // Ctrl+0.
    add(tr("None"), -1);
    for (int number : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 0 }) {
        add(QStringLiteral("Ctrl+%1").arg(number), number);
    }
    // These items are not router commands, so they are validated when the menu shows, to match the
    // selected entry.
    validateOnShow(router, menu);
    return menu;
}

QMenu* EntryMenus::shareMenu(ActionRouter& router, QWidget* parent)
{
    QMenu* menu = makeMenu(router, QStringLiteral("shareMenu"), tr("Share"), parent);
    // With an empty identifier, any existing action for this selector is reused.
    menu->addAction(command(router, QStringLiteral("shareConfiguration:"), {}, tr("Copy to Clipboard")));
    return menu;
}

QMenu* EntryMenus::entryContextMenu(ActionRouter& router, const SidebarServices& services, QWidget* parent)
{
    QMenu* menu = makeMenu(router, QStringLiteral("entryContextMenu"), {}, parent);
    // New Host and New Group share Id::entryContextNew but have different selectors, so command
    // makes a separate action for each.
    menu->addAction(command(router, QStringLiteral("createEntry:"), Id::entryContextNew, tr("New Host")));
    menu->addAction(command(router, QStringLiteral("createGroup:"), Id::entryContextNew, tr("New Group")));
    menu->addSeparator();
    menu->addMenu(identityKeysMenu(router, services.identityKeysMenuFiller, menu));
    menu->addAction(command(router, QStringLiteral("addForwardingOption:"), Id::forwarding, tr("Add Forwarding…")));
    menu->addAction(command(router, QStringLiteral("addCustomKeyword:"), Id::configOption, tr("Add Config Option…")));
    addAppOptionsMenu(menu, parent, services.appOptionsMenuMaker);
    menu->addSeparator();
    menu->addAction(command(router, QStringLiteral("duplicateEntry:"), Id::duplicate, tr("Duplicate")));
    menu->addAction(
        command(router, QStringLiteral("disableOrEnableConfiguration:"), Id::disableConfiguration, tr("Disable")));
    menu->addAction(command(router, QStringLiteral("deleteConfigEntry:"), Id::entryDelete, tr("Delete")));
    menu->addSeparator();
    menu->addAction(command(router, QStringLiteral("connectToServer:"), Id::connect, tr("Open Connection")));
    // This item has the same selector as the one above but another identifier, so it is a distinct
    // action.
    menu->addAction(
        command(router, QStringLiteral("connectToServer:"), Id::connectAlt, tr("Open Connection in New Window")));
    menu->addAction(
        command(router, QStringLiteral("checkAvailability:"), Id::checkAvailability, tr("Check Availability")));
    menu->addAction(
        command(router, QStringLiteral("openInKnownHosts:"), Id::openInKnownHosts, tr("Find in Known Hosts")));
    addTagsItem(menu, services.tagsMenuItemFiller);
    menu->addMenu(shortcutMenu(router, menu));
    menu->addMenu(shareMenu(router, menu));
    return menu;
}

QMenu* EntryMenus::groupContextMenu(ActionRouter& router, QWidget* parent)
{
    QMenu* menu = makeMenu(router, QStringLiteral("groupContextMenu"), {}, parent);
    menu->addAction(command(router, QStringLiteral("createEntry:"), Id::entryContextNew, tr("New Host")));
    menu->addAction(command(router, QStringLiteral("createGroup:"), Id::entryContextNew, tr("New Group")));
    // Automatic Sort appears in the group menu only, not in the host menu.
    menu->addAction(command(router, QStringLiteral("sortByAlias:"), Id::autoSort, tr("Automatic Sort")));
    menu->addSeparator();
    menu->addAction(command(router, QStringLiteral("deleteConfigEntry:"), Id::entryDelete, tr("Delete")));
    menu->addAction(
        command(router, QStringLiteral("disableOrEnableConfiguration:"), Id::enableAll, tr("Enable All Hosts")));
    menu->addAction(
        command(router, QStringLiteral("disableOrEnableConfiguration:"), Id::disableAll, tr("Disable All Hosts")));
    menu->addAction(
        command(router, QStringLiteral("checkAvailability:"), Id::checkAvailabilityAll, tr("Check Availability")));
    menu->addSeparator();
    menu->addMenu(shareMenu(router, menu));
    return menu;
}

QMenu* EntryMenus::createEntryMenu(ActionRouter& router, const CreateEntryResponder* responder, QWidget* parent)
{
    QMenu* menu = makeMenu(router, QStringLiteral("createEntryMenu"), tr("Create"), parent);
    menu->addAction(command(router, QStringLiteral("createEntry:"), {}, tr("New Host")));
    menu->addAction(command(router, QStringLiteral("createGroup:"), {}, tr("New Group")));
    menu->addAction(command(router, QStringLiteral("showImportSSHCommand:"), {}, tr("Import SSH Command…")));
    // The Include item exists only if the feature flag is on when the menu is built; turning the
    // flag on later does not add it to this menu.
    if (FeatureFlag(FeatureFlag::includeKeyword).isEnabled()) {
        menu->addAction(command(router, QStringLiteral("showAddIncludePattern:"), {}, tr("Include Configuration…")));
    }
    QPointer<const CreateEntryResponder> guarded(responder);
    // The template items are replaced on every show, so templates added since the last opening
    // appear. If the responder is gone, the last items stay as they were.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [guarded, menu] {
        if (guarded) {
            guarded->populateTemplates(menu);
        }
    });
    return menu;
}

QMenu* EntryMenus::entryActionsMenu(ActionRouter& router, const SidebarServices& services, QWidget* parent)
{
    QMenu* menu = makeMenu(router, QStringLiteral("entryActionsMenu"), tr("More Actions"), parent);
    menu->addAction(
        command(router, QStringLiteral("checkAvailability:"), Id::checkAvailability, tr("Check Availability")));
    menu->addAction(
        command(router, QStringLiteral("openInKnownHosts:"), Id::openInKnownHosts, tr("Find in Known Hosts")));
    addTagsItem(menu, services.tagsMenuItemFiller);
    // The menu is both the parent and the container, so both identity submenus are appended here,
    // after the tags item.
    identityFilesMenu(router, Id::sshCopyId, tr("SSH Copy ID"), menu, menu);
    identityFilesMenu(router, Id::copyPublicKey, tr("Copy Public Key"), menu, menu);
    menu->addSeparator();
    menu->addMenu(shortcutMenu(router, menu));
    menu->addMenu(shareMenu(router, menu));
    return menu;
}

void EntryMenus::installMenuBarItems(ActionRouter& router, QMenuBar* menuBar)
{
    if (!menuBar) {
        return;
    }
    auto* host = menuBar->findChild<QMenu*>(QStringLiteral("hostMenu"));
    // Finding a shortcut submenu under Host means the items were installed earlier, which makes a
    // second call add nothing. Without a Host menu nothing is added.
    if (!host || host->findChild<QMenu*>(QStringLiteral("shortcutMenu"))) {
        return;
    }
    host->addSeparator();
    host->addAction(command(router, QStringLiteral("sortByAlias:"), Id::autoSort, tr("Automatic Sort")));
    host->addAction(
        command(router, QStringLiteral("disableOrEnableConfiguration:"), Id::enableAll, tr("Enable All Hosts")));
    host->addAction(
        command(router, QStringLiteral("disableOrEnableConfiguration:"), Id::disableAll, tr("Disable All Hosts")));
    // This item carries Ctrl+Alt+C in the menu bar, where the shortcut lives.
    host->addAction(command(router, QStringLiteral("copyConfiguration:"), Id::copyAlt, tr("Copy Configuration"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)));
    host->addSeparator();
    identityFilesMenu(router, Id::sshCopyId, tr("SSH Copy ID"), host, host);
    identityFilesMenu(router, Id::copyPublicKey, tr("Copy Public Key"), host, host);
    host->addMenu(shortcutMenu(router, host));
    host->addMenu(shareMenu(router, host));
}
