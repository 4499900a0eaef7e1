/*
 * Builds the tray menu from a saved configuration store and routes its items to the application
 * responders. When the store of a ConfigFile document is saved on the main thread, the menu is
 * torn down and rebuilt. The rebuilt menu has one item or submenu per usable root entry, with
 * groups nesting their members and knocking hosts getting a submenu of Connect and the two
 * sequences; fixed commands follow. Every item carries its selector as a property. Opening a menu
 * or submenu validates its items against the first application responder that answers the
 * selector, and triggering an item performs that selector with the item and its data.
 */
#include "ShellServices/StatusBarMenu.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "App/Responder.h"
#include "ShellServices/ApplicationActionsResponder.h"
#include "ShellServices/StatusImage.h"
#include "Sidebar/EntryPresentation.h"
#include "Tags/PlainText.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>

namespace {

// A file-local tr, so that free functions translate in the "StatusBarMenu" context, matching the
// QT_TRANSLATE_NOOP marks below.
QString tr(const char* text)
{
    return QCoreApplication::translate("StatusBarMenu", text);
}

// The knocking sequences are named by key (the sequence's name and "_port_sequence"); this is their
// English text.
QString sequenceTitle(const QString& name)
{
    static const QHash<QString, const char*> titles = {
        { QStringLiteral("open_port_sequence"), QT_TRANSLATE_NOOP("StatusBarMenu", "Knock Opening Sequence") },
        { QStringLiteral("close_port_sequence"), QT_TRANSLATE_NOOP("StatusBarMenu", "Knock Closing Sequence") },
    };
    // "open" becomes "open_port_sequence" and then the translated "Knock Opening Sequence"; an
    // unknown name shows its bare key, such as "foo_port_sequence".
    const QString key = name + QStringLiteral("_port_sequence");
    const auto found = titles.constFind(key);
    return found == titles.constEnd() ? key : tr(*found);
}

} // namespace

StatusBarMenu::StatusBarMenu(QWidget* parent)
    : QMenu(parent)
    , m_logger(Logger::app(QStringLiteral("StatusBarMenu")))
{
    setObjectName(QStringLiteral("statusBarMenu"));
    setToolTipsVisible(true);
    // Validation runs each time the top menu opens, which restarts the live port checks of its
    // items.
    connect(this, &QMenu::aboutToShow, this, [this] { validateItems(this); });
    // The handle is kept so that the destructor can drop the observer.
    m_saveObserver = NotificationCenter::defaultCenter().addObserver(
        Store::didSaveNotification, nullptr, [this](const Notification& notification) {
            m_logger.debug(QStringLiteral("Context saved, regenerate menu"));
            // Stores and menus live on the main thread; a store saved elsewhere is not ours to read.
            if (QThread::currentThread() != thread()) {
                m_logger.error(QStringLiteral("A store was saved outside the main thread; the menu is kept"));
                return;
            }
            if (const Store* store = notification.objectAs<Store>()) {
                storeDidSave(*store);
            }
        });
}

StatusBarMenu::~StatusBarMenu()
{
    // Removes the observer first, so a save during teardown no longer reaches this menu.
    m_saveObserver.reset();
}

Responder* StatusBarMenu::applicationTarget(const QString& selector)
{
    // The first responder, in applicationResponders() order, that answers the selector wins; later
    // ones are never asked.
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (responder->respondsTo(selector)) {
            return responder;
        }
    }
    return nullptr;
}

void StatusBarMenu::storeDidSave(const Store& store)
{
    // Only configuration documents fill the menu; the document names its kind in its store.
    static const QString configFileClass = QString::fromLatin1(ConfigFile::staticMetaObject.className());
    const QVariant kind = store.userInfo().value(InMemoryDocument::userInfoClassName);
    // A store with no class-name entry, or with a non-string one, is ignored as well.
    if (kind.metaType() != QMetaType::fromType<QString>() || kind.toString() != configFileClass) {
        return;
    }
    build(fetch(store, FetchConfiguration<>::rootEntries()));
}

void StatusBarMenu::build(const QList<ConfigEntry*>& rootEntries)
{
    m_logger.debug(QStringLiteral("Create complete status bar menu. Entries count=%1").arg(rootEntries.size()));
    // The menu is rebuilt from scratch on every save, so items never pile up.
    removeItems();
    for (ConfigEntry* entry : rootEntries) {
        if (entry) {
            // Null entries are skipped. makeItem returns null for an unusable host, which adds
            // nothing.
            makeItem(*entry, this);
        }
    }
    addSeparator();
    addCommand(this, tr("Open Editor"), QStringLiteral("openMainDocument:"));
    addCommand(this, tr("Open Known Hosts"), QStringLiteral("openKnownHosts:"));
    QAction* sshd
        = addCommand(this, tr("Local SSH (checking)"), QStringLiteral("switchRemoteLogin:"), InterfaceIdentifier::sshd);
    // Starts in the unknown state; validateRemoteLogin updates it when the menu opens.
    StatusImage::setState(sshd, StatusImage::State::mixed);
    addSeparator();
    addCommand(this, tr("Quit %1").arg(Bundle::appName()), QStringLiteral("terminate:"));
}

QAction* StatusBarMenu::makeItem(ConfigEntry& entry, QMenu* menu)
{
    // A host that cannot be used for a connection gets no item; a group always gets one, even when
    // it is empty.
    if (!entry.isGroup() && !entry.canBeUsedForConnection()) {
        return nullptr;
    }
    QAction* item = nullptr;
    if (entry.isGroup()) {
        QMenu* submenu = makeSubmenu(entry.alias(), menu);
        for (ConfigEntry* child : entry.childEntries()) {
            if (child) {
                makeItem(*child, submenu);
            }
        }
        item = menu->addMenu(submenu);
        item->setProperty(tagProperty, int(groupTag));
    } else {
        // Built here only to test for port knocking; the knocking items build their own
        // connections.
        const HostConnection connection(entry);
        if (connection.portKnocking()) {
            QMenu* submenu = makeSubmenu(entry.alias(), menu);
            addKnockingItems(entry, submenu);
            item = menu->addMenu(submenu);
        } else {
            item = addCommand(menu, PlainText::actionText(entry.alias()), QStringLiteral("openConnection:"));
            item->setData(ApplicationActionsResponder::representedObject(connection));
        }
        item->setProperty(tagProperty, int(hostTag));
    }
    // The tooltip is the first line of the entry's comment, or empty when there is none.
    item->setToolTip(PlainText::toolTip(EntryPresentation::commentFirstLine(entry).value_or(QString())));
    const QIcon icon = EntryPresentation::menuIconImage(entry, palette());
    if (!icon.isNull()) {
        item->setIcon(icon);
    }
    return item;
}

void StatusBarMenu::addKnockingItems(ConfigEntry& entry, QMenu* menu)
{
    QAction* connect
        = addCommand(menu, tr("Connect"), QStringLiteral("openConnection:"), InterfaceIdentifier::portKnockingConnect);
    connect->setData(ApplicationActionsResponder::representedObject(HostConnection(entry)));
    menu->addSeparator();
    // These names also become the object names that validateSequence and runPortSequence compare
    // with InterfaceIdentifier::open.
    for (const QString& name : { InterfaceIdentifier::open, InterfaceIdentifier::close }) {
        // Every item gets a connection of its own.
        const HostConnection connection(entry);
        QAction* item = addCommand(menu, sequenceTitle(name), QStringLiteral("runPortSequence:"), name);
        item->setData(ApplicationActionsResponder::representedObject(connection));
        const PortKnockingConfiguration& knocking = *connection.portKnocking();
        // The same rule as validateSequence, applied when the item is built; validation repeats it
        // when the submenu opens.
        item->setEnabled(
            name == InterfaceIdentifier::open ? !knocking.openSequence().empty() : !knocking.closeSequence().empty());
    }
}

QAction* StatusBarMenu::addCommand(
    QMenu* menu, const QString& title, const QString& selector, const QString& identifier)
{
    auto* item = new QAction(title, menu);
    item->setProperty(ActionRouter::selectorProperty, selector);
    item->setProperty(tagProperty, int(otherTag));
    // The selector "openKnownHosts:" with no identifier gives the object name "openKnownHosts"; an
    // identifier, when given, is used as it is.
    QString name = identifier.isEmpty() ? selector : identifier;
    if (identifier.isEmpty() && name.endsWith(u':')) {
        name.chop(1);
    }
    item->setObjectName(name);
    // The item is parented to its menu, so deleting a submenu deletes its items.
    connect(item, &QAction::triggered, this, [this, item] { send(item); });
    menu->addAction(item);
    return item;
}

QMenu* StatusBarMenu::makeSubmenu(const QString& title, QMenu* parent)
{
    auto* submenu = new QMenu(PlainText::actionText(title), parent);
    submenu->setToolTipsVisible(true);
    // A submenu validates when it opens itself, since the top menu's aboutToShow covers only the
    // top menu's own items.
    connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validateItems(submenu); });
    return submenu;
}

void StatusBarMenu::validateItems(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        const QString selector = item->property(ActionRouter::selectorProperty).toString();
        if (selector.isEmpty()) {
            continue;
        }
        Responder* target = applicationTarget(selector);
        // With no responder for the selector, the item is disabled.
        item->setEnabled(target && target->validate(selector, item));
    }
}

void StatusBarMenu::send(QAction* item)
{
    // The item was validated when its menu opened (validating again would start its checks again).
    const QString selector = item->property(ActionRouter::selectorProperty).toString();
    if (Responder* target = applicationTarget(selector)) {
        // The sender carries the item and its data, from which the responder reads the
        // HostConnection.
        target->perform(selector, ActionSender { item, item->data() });
    }
}

void StatusBarMenu::removeItems()
{
    const QList<QAction*> items = actions();
    for (QAction* item : items) {
        removeAction(item);
        // A submenu owned by this menu is hidden and deleted later, together with its items.
        if (QMenu* submenu = item->menu(); submenu && submenu->parent() == this) {
            submenu->hide();
            submenu->deleteLater();
        } else if (item->parent() == this) {
            // Top-level commands owned by this menu are deleted; items parented elsewhere are only
            // removed.
            item->deleteLater();
        }
    }
}
