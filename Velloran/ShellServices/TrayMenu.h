#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class ConfigEntry;
class QScreen;
class Responder;
class Store;

// The tray icon's menu: the hosts and groups of the configuration as a tree of items, a click on a
// host connects it, followed by a few fixed commands (open the editor, open known_hosts, the local ssh
// server, quit). It follows the saves of configuration documents that its source filter takes (reading
// a document saves its store too); saves of known_hosts documents leave it alone.
//
// A level holds at most maxItemsPerMenu items, and never more than a screenful of the screen that holds
// the tray icon: when a level holds more, its groups stay and its hosts go into submenus by first
// letter, and a letter with more hosts than fit is split into ranges of names in natural order (h2
// before h10); the fixed items always stay reachable. A menu that grows as it is shown (an item's
// text changes as it is checked) is moved back onto its screen. Only what is shown is built: a save
// reads the tree's names (cheap), rebuilds the top level only when what it shows changed, and each
// submenu fills itself from the newest save when it opens. While no tray icon shows the menu (see
// setLive), a save only notes which store to read.
//
// Items carry no target: a triggered item is sent to the application's responders with the item as
// sender and its data() (a HostConnection for host items) as the value, and each time a menu opens the
// responders validate its items. Titles from the configuration are shown as plain text. Main thread
// only.
class TrayMenu : public QMenu {
    Q_OBJECT

public:
    // Item tags (property "tag"): groups 1, hosts 2, every other item 0.
    static constexpr const char* tagProperty = "tag";
    enum Tag { otherTag = 0, groupTag = 1, hostTag = 2 };

    explicit TrayMenu(QWidget* parent = nullptr);
    ~TrayMenu() override;

    // Shows the root entries of the store (in order) and the fixed items.
    void build(const Store& store);

    // Which saved configuration stores fill the menu (all when none is set).
    void setSourceFilter(std::function<bool(const Store& store)> filter) { m_sourceFilter = std::move(filter); }

    // Whether a tray icon shows the menu (true for a new menu). While not, saves are only noted; the
    // menu is built from the newest saved configuration when it becomes live again.
    void setLive(bool live);
    bool isLive() const { return m_live; }

    // The most items a level ever shows; fewer on a screen too low for them.
    static constexpr int maxItemsPerMenu = 30;
    // The most items one level shows: maxItemsPerMenu, or a screenful of items of this menu's style
    // on the screen that holds the icon, whichever is less.
    int itemsPerMenu() const;
    // Where the tray shows the icon (QSystemTrayIcon::geometry(), known only once the tray shows it);
    // unset or invalid: the primary screen is the icon's.
    void setIconGeometry(std::function<QRect()> geometry) { m_iconGeometry = std::move(geometry); }
    QScreen* iconScreen() const;

    // Fills a submenu of this menu that is filled only as it opens, when it is not filled with the
    // newest save yet (the tray does this as it shows it; pictures and tests call it).
    static void fill(QMenu* submenu);

    // The application responder that answers the selector; none when none does.
    static Responder* applicationTarget(const QString& selector);

private:
    // What a save leaves of an entry for later: enough to lay out a level and to find the entry again.
    struct Node {
        ObjectID id;
        QString title;
        bool group = false;
        QList<Node> children;
    };
    // One item of a level: an entry, or a submenu of entries under a letter or a range of names.
    struct Slot {
        std::optional<Node> entry;
        QString bucketTitle;
        QList<Node> contents; // a bucket's entries, sorted by title
    };
    // What one item of the top level shows, to tell whether a save changed it.
    struct Look {
        Tag tag = otherTag;
        QString title;
        QString toolTip;
        std::optional<QString> icon;
        std::optional<HostConnection> connection;
        bool operator==(const Look&) const = default;
    };
    class LazyMenu;

    void storeDidSave(const Store& store);
    static QList<Node> snapshot(const QList<ConfigEntry*>& entries);
    // Lays out one level; inBucket: the nodes are a letter or range already (they are split further
    // by name only).
    QList<Slot> layout(const QList<Node>& nodes, bool inBucket, int room) const;
    ConfigEntry* entryOf(const Node& node) const;
    std::optional<Look> lookOf(const Slot& slot) const;
    // Adds the items of the parts to the menu; returns the submenus made for groups and buckets, in
    // order.
    QList<QPointer<LazyMenu>> fillLevel(QMenu* menu, const QList<Slot>& parts);
    LazyMenu* makeLazySubmenu(const QString& title, QMenu* parent, const QList<Node>& nodes, bool inBucket);
    // Makes the item of a host in `menu`; none for a group or a host that cannot be connected.
    QAction* makeItem(ConfigEntry& entry, QMenu* menu);
    // The entry's comment as tool tip and its icon.
    void decorate(QAction* item, const ConfigEntry& entry);
    void addKnockingItems(ConfigEntry& entry, QMenu* menu);
    QAction* addCommand(QMenu* menu, const QString& title, const QString& selector, const QString& identifier = {});
    QMenu* makeSubmenu(const QString& title, QMenu* parent);
    void validateItems(QMenu* menu);
    void send(QAction* item);
    // Takes every item and submenu out of the menu; they are deleted once control is back in the
    // event loop, since the item that asked for the save may still be delivering its signal.
    static void removeItems(QMenu* menu);
    // Moves a shown menu of this tree that grew past its screen's edge back within the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keepOnScreen(QMenu* menu);

    Logger m_logger;
    NotificationCenter::Token m_saveObserver;
    bool m_live = true;
    std::function<QRect()> m_iconGeometry;
    std::function<bool(const Store& store)> m_sourceFilter;
    // The room the top level was laid out for; another screen may have less or more.
    int m_builtForItems = 0;
    // The store of the newest configuration save; what the menu shows comes from it.
    QPointer<const Store> m_store;
    bool m_stale = false;
    QList<Look> m_rootLooks;
    // The submenus of the top level, in order, with their entries.
    QList<QPointer<LazyMenu>> m_rootSubmenus;
};
