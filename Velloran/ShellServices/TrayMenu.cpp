/*
 * Builds the tray menu from saves of configuration stores. A Store::didSaveNotification on the
 * main thread reaches storeDidSave, which keeps only ConfigFile stores that the source filter
 * takes, and then either notes the store (not live) or calls build. build copies the root entries
 * into Node trees of IDs and titles, lays out the top level in the room the icon's screen allows
 * minus the fixed items, and compares the resulting Looks with the previous ones: it either hands
 * new nodes to the existing LazyMenus or rebuilds. LazyMenus lay out their nodes as they open and
 * look entries up again by ID in m_store. Items reach responders through applicationTarget, are
 * validated when their menu opens and are performed when triggered.
 */
#include "ShellServices/TrayMenu.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "App/Responder.h"
#include "Components/PlainText.h"
#include "Icons/EntryPresentation.h"
#include "ShellServices/ApplicationActionsResponder.h"
#include "ShellServices/StatusImage.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QAction>
#include <QCollator>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QThread>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    // Uses the same context as the QT_TRANSLATE_NOOP marks in sequenceTitle, so the marked texts
    // are found under it.
    return QCoreApplication::translate("TrayMenu", text);
}

// The knocking sequences are named by key (the sequence's name and "_port_sequence"); this is their
// English text.
QString sequenceTitle(const QString& name)
{
    static const QHash<QString, const char*> titles = {
        { QStringLiteral("open_port_sequence"), QT_TRANSLATE_NOOP("TrayMenu", "Knock Opening Sequence") },
        { QStringLiteral("close_port_sequence"), QT_TRANSLATE_NOOP("TrayMenu", "Knock Closing Sequence") },
    };
    // Example: name "open" gives the key "open_port_sequence", shown as the translation of "Knock
    // Opening Sequence"; an unknown name shows the bare key, untranslated.
    const QString key = name + QStringLiteral("_port_sequence");
    const auto found = titles.constFind(key);
    return found == titles.constEnd() ? key : tr(*found);
}

// The items after the hosts: a separator, three commands, a separator and Quit.
constexpr int fixedItemCount = 6;

} // namespace

// A submenu that makes its items only when it opens, from the entries of the newest save.
class TrayMenu::LazyMenu : public QMenu {
public:
    LazyMenu(const QString& title, TrayMenu* owner, QWidget* parent)
        : QMenu(title, parent)
        , m_owner(owner)
    {
        setToolTipsVisible(true);
        // Submenus get the owner's event filter too, so they are also kept on their screen.
        owner->keepOnScreen(this);
    }

    void setContents(QList<Node> nodes, bool inBucket)
    {
        m_nodes = std::move(nodes);
        m_inBucket = inBucket;
        // Clearing m_filled makes the next fillIfNeeded replace the items of an earlier save; the
        // items already made stay until then.
        m_filled = false;
    }

    void fillIfNeeded()
    {
        // m_owner is a QPointer, so once the TrayMenu is destroyed the submenu stays as it is.
        if (m_filled || !m_owner) {
            return;
        }
        m_filled = true;
        removeItems(this);
        // A submenu holds no fixed items, so it gets the full room; inBucket keeps a letter or
        // range from being split by letter again, only into ranges.
        m_owner->fillLevel(this, m_owner->layout(m_nodes, m_inBucket, m_owner->itemsPerMenu()));
    }

private:
    QPointer<TrayMenu> m_owner;
    QList<Node> m_nodes;
    bool m_inBucket = false;
    bool m_filled = false;
};

TrayMenu::TrayMenu(QWidget* parent)
    : QMenu(parent)
    , m_logger(Logger::app(QStringLiteral("StatusBarMenu")))
{
    setObjectName(QStringLiteral("trayMenu"));
    setToolTipsVisible(true);
    keepOnScreen(this);
    connect(this, &QMenu::aboutToShow, this, [this] {
        // The icon may show on another screen than the one the menu was laid out for.
        if (m_store && itemsPerMenu() != m_builtForItems) {
            // Clearing the remembered looks makes build rebuild the top level instead of only
            // refreshing its submenus, since the room differs on this screen.
            m_rootLooks.clear();
            build(*m_store);
        }
        // Runs on every open, so enabled states follow the responders each time.
        validateItems(this);
    });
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

TrayMenu::~TrayMenu()
{
    m_saveObserver.reset();
}

Responder* TrayMenu::applicationTarget(const QString& selector)
{
    // The first responder in ActionRouter's order that answers wins.
    for (Responder* responder : ActionRouter::applicationResponders()) {
        if (responder->respondsTo(selector)) {
            return responder;
        }
    }
    return nullptr;
}

void TrayMenu::storeDidSave(const Store& store)
{
    // Only configuration documents fill the menu; the document names its kind in its store.
    static const QString configFileClass = QString::fromLatin1(ConfigFile::staticMetaObject.className());
    const QVariant kind = store.userInfo().value(InMemoryDocument::userInfoClassName);
    // A store without the key gives an invalid QVariant, whose type is not QString, so such a
    // store is skipped just like one of another kind.
    if (kind.metaType() != QMetaType::fromType<QString>() || kind.toString() != configFileClass
        || (m_sourceFilter && !m_sourceFilter(store))) {
        return;
    }
    if (!m_live) {
        // m_store is a QPointer: if the store is destroyed before setLive(true), it reads null and
        // nothing is built.
        m_store = &store;
        m_stale = true;
        return;
    }
    build(store);
}

void TrayMenu::setLive(bool live)
{
    m_live = live;
    if (m_live && m_stale && m_store) {
        build(*m_store);
    }
}

QScreen* TrayMenu::iconScreen() const
{
    // With no geometry callback the rect is empty and invalid, so the primary screen is used; so
    // too when the icon's centre lies on no screen.
    const QRect icon = m_iconGeometry ? m_iconGeometry() : QRect();
    QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

int TrayMenu::itemsPerMenu() const
{
    const QScreen* screen = iconScreen();
    // A fallback height when not even a primary screen exists.
    const int height = screen ? screen->availableGeometry().height() : 768;
    QStyleOptionMenuItem option;
    option.initFrom(this);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = QStringLiteral("Xg");
    option.maxIconWidth = 16;
    const QSize content(fontMetrics().horizontalAdvance(option.text), std::max(fontMetrics().height(), 16));
    // One normal item row in this menu's style, measured with a sample text and a 16-pixel icon;
    // at least 1 so the division below is safe.
    const int row = std::max(1, style()->sizeFromContents(QStyle::CT_MenuItem, &option, content, this).height());
    const int frame = 2
        * (style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, this)
            + style()->pixelMetric(QStyle::PM_MenuVMargin, nullptr, this));
    // Example: 1000 pixels available, frame 10, row 22: 990 / 22 = 45, clamped to 30. A low screen
    // giving 9 is raised to 10, so the top level keeps 4 rows for entries beside the 6 fixed
    // items.
    return std::clamp((height - frame) / row, fixedItemCount + 4, maxItemsPerMenu);
}

void TrayMenu::fill(QMenu* submenu)
{
    // Only lazily filled submenus need this; dynamic_cast yields null for any other menu and for
    // null.
    if (auto* lazy = dynamic_cast<LazyMenu*>(submenu)) {
        lazy->fillIfNeeded();
    }
}

QList<TrayMenu::Node> TrayMenu::snapshot(const QList<ConfigEntry*>& entries)
{
    QList<Node> nodes;
    nodes.reserve(entries.size());
    for (ConfigEntry* entry : entries) {
        // Null entries are skipped; hosts that cannot be connected are left out here, while groups
        // stay even when empty.
        if (!entry) {
            continue;
        }
        if (entry->isGroup()) {
            nodes.append({ entry->objectID(), entry->alias(), true, snapshot(entry->childEntries()) });
        } else if (entry->canBeUsedForConnection()) {
            nodes.append({ entry->objectID(), entry->alias(), false, {} });
        }
    }
    return nodes;
}

QList<TrayMenu::Slot> TrayMenu::layout(const QList<Node>& nodes, bool inBucket, int room) const
{
    // At least 2, so the range split below never divides by zero.
    room = std::max(room, 2);
    QList<Slot> parts;
    // A level that fits keeps the entries' own order; sorting starts only once buckets are needed.
    if (nodes.size() <= room) {
        for (const Node& node : nodes) {
            parts.append({ node, {}, {} });
        }
        return parts;
    }
    // Natural order: "h2" before "h10", whatever the case. The C locale collates by code point, which
    // knows no numbers.
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English);
    }
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byTitle = [&collator](const Node& a, const Node& b) { return collator.compare(a.title, b.title) < 0; };
    // Letters in order, "#" (anything but a letter) first; each letter's entries by name.
    const auto byLetter = [&](const QList<Node>& entries) {
        QMap<QString, QList<Node>> letters;
        for (const Node& node : entries) {
            // An empty title gives a null QChar, which is no letter, so it goes under "#". QMap
            // orders keys by code point, so "#" comes before "A".
            const QChar first = node.title.isEmpty() ? QChar() : node.title.at(0);
            letters[first.isLetter() ? QString(first.toUpper()) : QStringLiteral("#")].append(node);
        }
        QList<Slot> result;
        for (auto letter = letters.begin(); letter != letters.end(); ++letter) {
            // Stable, so entries whose titles collate equal keep their order.
            std::stable_sort(letter->begin(), letter->end(), byTitle);
            result.append({ std::nullopt, letter.key(), *letter });
        }
        return result;
    };
    // At the top level, groups first stay as items while hosts go by letter; if that is still too
    // long, groups go by letter too; only then come ranges. Example: room 24, 5 groups and hosts
    // under 20 letters: 25 > 24, so the groups join the letters.
    if (!inBucket) {
        QList<Node> hosts;
        for (const Node& node : nodes) {
            if (node.group) {
                parts.append({ node, {}, {} });
            } else {
                hosts.append(node);
            }
        }
        const QList<Slot> letters = byLetter(hosts);
        if (parts.size() + letters.size() <= room) {
            return parts + letters;
        }
        parts = byLetter(nodes);
        if (parts.size() <= room) {
            return parts;
        }
        parts.clear();
    }
    // Alphabetical ranges of at most `room` items, each split again when it opens if it is too long.
    QList<Node> sorted = nodes;
    std::stable_sort(sorted.begin(), sorted.end(), byTitle);
    // Range size is the ceiling of count / room. Example: 95 nodes, room 20: part 5, giving 19
    // ranges such as "a1 – a5". Each range is laid out again with inBucket set when it opens.
    const qsizetype part = (sorted.size() + room - 1) / room;
    for (qsizetype first = 0; first < sorted.size(); first += part) {
        const QList<Node> range = sorted.mid(first, part);
        parts.append({ std::nullopt, range.first().title + QStringLiteral(" – ") + range.last().title, range });
    }
    return parts;
}

ConfigEntry* TrayMenu::entryOf(const Node& node) const
{
    // Null when the store is gone; callers skip a node whose entry is not found.
    return m_store ? m_store->objectWithID<ConfigEntry>(node.id) : nullptr;
}

std::optional<TrayMenu::Look> TrayMenu::lookOf(const Slot& slot) const
{
    if (!slot.entry) {
        // A bucket is compared by its title only.
        return Look { otherTag, slot.bucketTitle, {}, {}, {} };
    }
    ConfigEntry* entry = entryOf(*slot.entry);
    if (!entry) {
        return std::nullopt;
    }
    // The alias, first comment line, icon and, for hosts, the connection all take part in the
    // comparison, so a change in any of them rebuilds the top level.
    return Look { slot.entry->group ? groupTag : hostTag, entry->alias(),
        EntryPresentation::commentFirstLine(*entry).value_or(QString()), entry->icon(),
        slot.entry->group ? std::nullopt : std::optional<HostConnection>(HostConnection(*entry)) };
}

void TrayMenu::build(const Store& store)
{
    m_store = &store;
    m_stale = false;
    const QList<ConfigEntry*> rootEntries = fetch(store, FetchConfiguration<>::rootEntries());
    m_logger.debug(QStringLiteral("Create complete status bar menu. Entries count=%1").arg(rootEntries.size()));
    const int room = itemsPerMenu();
    // The fixed items take their share of the room first.
    const QList<Slot> parts = layout(snapshot(rootEntries), false, room - fixedItemCount);
    QList<Look> looks;
    for (const Slot& slot : parts) {
        if (const std::optional<Look> look = lookOf(slot)) {
            looks.append(*look);
        }
    }
    // The same looks on a non-empty menu keep every top-level item; the submenus receive the new
    // nodes in order. index counts only submenu slots, matching the order fillLevel returned them
    // in.
    if (!actions().isEmpty() && looks == m_rootLooks) {
        // The top level shows the same: only its submenus take the entries of this save, for when
        // they open next.
        qsizetype index = 0;
        for (const Slot& slot : parts) {
            const bool submenu = !slot.entry || slot.entry->group;
            // A QPointer reads null if that submenu was deleted; that slot is then skipped.
            if (submenu && index < m_rootSubmenus.size() && m_rootSubmenus.at(index)) {
                m_rootSubmenus.at(index)->setContents(
                    slot.entry ? slot.entry->children : slot.contents, !slot.entry.has_value());
            }
            index += submenu ? 1 : 0;
        }
        return;
    }
    // Anything else rebuilds the whole menu, fixed items included.
    removeItems(this);
    m_builtForItems = room;
    m_rootLooks = looks;
    m_rootSubmenus = fillLevel(this, parts);
    addSeparator();
    addCommand(this, tr("Open Editor"), QStringLiteral("openMainDocument:"));
    addCommand(this, tr("Open Known Hosts"), QStringLiteral("openKnownHosts:"));
    QAction* sshd
        = addCommand(this, tr("Local SSH (checking)"), QStringLiteral("switchRemoteLogin:"), InterfaceIdentifier::sshd);
    // Starts in the mixed state, which shows the grey dot.
    StatusImage::setState(sshd, StatusImage::State::mixed);
    addSeparator();
    addCommand(this, tr("Quit %1").arg(Bundle::appName()), QStringLiteral("terminate:"));
}

QList<QPointer<TrayMenu::LazyMenu>> TrayMenu::fillLevel(QMenu* menu, const QList<Slot>& parts)
{
    QList<QPointer<LazyMenu>> submenus;
    for (const Slot& slot : parts) {
        if (!slot.entry) {
            LazyMenu* submenu = makeLazySubmenu(slot.bucketTitle, menu, slot.contents, true);
            // Letter and range submenus are tagged as other items.
            menu->addMenu(submenu)->setProperty(tagProperty, int(otherTag));
            submenus.append(submenu);
            continue;
        }
        ConfigEntry* entry = entryOf(*slot.entry);
        if (!entry) {
            // An entry gone from the store gets no item and no submenu in the returned list.
            continue;
        }
        if (slot.entry->group) {
            LazyMenu* submenu = makeLazySubmenu(entry->alias(), menu, slot.entry->children, false);
            QAction* item = menu->addMenu(submenu);
            item->setProperty(tagProperty, int(groupTag));
            decorate(item, *entry);
            submenus.append(submenu);
        } else {
            makeItem(*entry, menu);
        }
    }
    return submenus;
}

TrayMenu::LazyMenu* TrayMenu::makeLazySubmenu(
    const QString& title, QMenu* parent, const QList<Node>& nodes, bool inBucket)
{
    auto* submenu = new LazyMenu(PlainText::actionText(title), this, parent);
    submenu->setContents(nodes, inBucket);
    // Filled first, then validated: both as it opens.
    connect(submenu, &QMenu::aboutToShow, this, [this, submenu] {
        submenu->fillIfNeeded();
        validateItems(submenu);
    });
    return submenu;
}

void TrayMenu::decorate(QAction* item, const ConfigEntry& entry)
{
    item->setToolTip(PlainText::toolTip(EntryPresentation::commentFirstLine(entry).value_or(QString())));
    const QIcon icon = EntryPresentation::menuIconImage(entry, palette());
    // A null icon leaves the item as it is.
    if (!icon.isNull()) {
        item->setIcon(icon);
    }
}

QAction* TrayMenu::makeItem(ConfigEntry& entry, QMenu* menu)
{
    if (entry.isGroup() || !entry.canBeUsedForConnection()) {
        return nullptr;
    }
    QAction* item = nullptr;
    const HostConnection connection(entry);
    // A knocking host gets a submenu of Connect and the two sequences instead of a single item;
    // the hostTag goes on that submenu's item.
    if (connection.portKnocking()) {
        QMenu* submenu = makeSubmenu(entry.alias(), menu);
        addKnockingItems(entry, submenu);
        item = menu->addMenu(submenu);
    } else {
        item = addCommand(menu, PlainText::actionText(entry.alias()), QStringLiteral("openConnection:"));
        // send passes this data as the value, so the responder receives the connection.
        item->setData(ApplicationActionsResponder::representedObject(connection));
    }
    item->setProperty(tagProperty, int(hostTag));
    decorate(item, entry);
    return item;
}

void TrayMenu::addKnockingItems(ConfigEntry& entry, QMenu* menu)
{
    QAction* connect
        = addCommand(menu, tr("Connect"), QStringLiteral("openConnection:"), InterfaceIdentifier::portKnockingConnect);
    connect->setData(ApplicationActionsResponder::representedObject(HostConnection(entry)));
    menu->addSeparator();
    for (const QString& name : { InterfaceIdentifier::open, InterfaceIdentifier::close }) {
        // Every item gets a connection of its own.
        const HostConnection connection(entry);
        QAction* item = addCommand(menu, sequenceTitle(name), QStringLiteral("runPortSequence:"), name);
        item->setData(ApplicationActionsResponder::representedObject(connection));
        // makeItem calls this only after portKnocking() was found set.
        const PortKnockingConfiguration& knocking = *connection.portKnocking();
        // When the submenu opens, validateItems sets enabled again from the responder's answer.
        item->setEnabled(
            name == InterfaceIdentifier::open ? !knocking.openSequence().empty() : !knocking.closeSequence().empty());
    }
}

QAction* TrayMenu::addCommand(QMenu* menu, const QString& title, const QString& selector, const QString& identifier)
{
    auto* item = new QAction(title, menu);
    item->setProperty(ActionRouter::selectorProperty, selector);
    item->setProperty(tagProperty, int(otherTag));
    QString name = identifier.isEmpty() ? selector : identifier;
    // Example: "openMainDocument:" with no identifier gives the object name "openMainDocument"; an
    // identifier is used as given.
    if (identifier.isEmpty() && name.endsWith(u':')) {
        name.chop(1);
    }
    item->setObjectName(name);
    // The connection ends with the item, so send never gets a deleted item.
    connect(item, &QAction::triggered, this, [this, item] { send(item); });
    menu->addAction(item);
    return item;
}

QMenu* TrayMenu::makeSubmenu(const QString& title, QMenu* parent)
{
    auto* submenu = new QMenu(PlainText::actionText(title), parent);
    submenu->setToolTipsVisible(true);
    keepOnScreen(submenu);
    connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validateItems(submenu); });
    return submenu;
}

void TrayMenu::validateItems(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        const QString selector = item->property(ActionRouter::selectorProperty).toString();
        if (selector.isEmpty()) {
            continue;
        }
        Responder* target = applicationTarget(selector);
        // An item whose selector no responder answers is disabled.
        item->setEnabled(target && target->validate(selector, item));
    }
}

void TrayMenu::send(QAction* item)
{
    // The item was validated when its menu opened (validating again would start its checks again).
    const QString selector = item->property(ActionRouter::selectorProperty).toString();
    if (Responder* target = applicationTarget(selector)) {
        // The responder gets the item as sender and its data, such as a HostConnection, as the
        // value.
        target->perform(selector, ActionSender { item, item->data() });
    }
}

void TrayMenu::removeItems(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        menu->removeAction(item);
        // Only submenus and items owned by this menu are deleted; shared ones are just taken out.
        // A submenu is hidden first so it does not stay open until its deletion.
        if (QMenu* submenu = item->menu(); submenu && submenu->parent() == menu) {
            submenu->hide();
            submenu->deleteLater();
        } else if (item->parent() == menu) {
            item->deleteLater();
        }
    }
}

void TrayMenu::keepOnScreen(QMenu* menu)
{
    // Every menu of the tree goes through this TrayMenu's eventFilter.
    menu->installEventFilter(this);
}

bool TrayMenu::eventFilter(QObject* watched, QEvent* event)
{
    auto* menu = qobject_cast<QMenu*>(watched);
    // Only a shown menu that was resized or moved is checked.
    if (menu && menu->isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (const QScreen* screen = menu->screen()) {
            const QRect available = screen->availableGeometry();
            const QRect frame = menu->geometry();
            QPoint inside = frame.topLeft();
            // Example: screen 0–1919 wide, menu 300 wide at left 1700: min(1700, 1620) = 1620. For
            // a menu wider than the screen, max applies last, so its left edge goes to the
            // screen's left.
            inside.setX(std::max(available.left(), std::min(frame.left(), available.right() - frame.width() + 1)));
            inside.setY(std::max(available.top(), std::min(frame.top(), available.bottom() - frame.height() + 1)));
            if (inside != frame.topLeft()) {
                menu->move(inside);
            }
        }
    }
    // The event always goes on; nothing is consumed here.
    return QMenu::eventFilter(watched, event);
}
