#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QList>
#include <QMenu>

class ConfigEntry;
class Responder;
class Store;

// The tray icon's menu: the hosts and groups of the configuration as a tree of items, a click on a
// host connects it, followed by a few fixed commands (open the editor, open known_hosts, the local ssh
// server, quit). It rebuilds itself, completely, each time the store of a configuration document is
// saved (reading a document saves its store too); saves of known_hosts documents leave it alone.
//
// Items carry no target: a triggered item is sent to the application's responders with the item as
// sender and its data() (a HostConnection for host items) as the value, and each time a menu opens the
// responders validate its items. Titles from the configuration are shown as plain text. Main thread
// only.
class StatusBarMenu : public QMenu {
    Q_OBJECT

public:
    // Item tags (property "tag"): groups 1, hosts 2, every other item 0.
    static constexpr const char* tagProperty = "tag";
    enum Tag { otherTag = 0, groupTag = 1, hostTag = 2 };

    explicit StatusBarMenu(QWidget* parent = nullptr);
    ~StatusBarMenu() override;

    // Replaces every item by those of the root entries (in order) and the fixed items.
    void build(const QList<ConfigEntry*>& rootEntries);

    // The application responder that answers the selector; none when none does.
    static Responder* applicationTarget(const QString& selector);

private:
    void storeDidSave(const Store& store);
    // Makes the item of an entry in `menu`; none for a host that cannot be connected.
    QAction* makeItem(ConfigEntry& entry, QMenu* menu);
    void addKnockingItems(ConfigEntry& entry, QMenu* menu);
    QAction* addCommand(QMenu* menu, const QString& title, const QString& selector, const QString& identifier = {});
    QMenu* makeSubmenu(const QString& title, QMenu* parent);
    void validateItems(QMenu* menu);
    void send(QAction* item);
    // Takes every item and submenu out of the menu; they are deleted once control is back in the
    // event loop, since the item that asked for the save may still be delivering its signal.
    void removeItems();

    Logger m_logger;
    NotificationCenter::Token m_saveObserver;
};
