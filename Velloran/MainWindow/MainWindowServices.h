#pragma once

#include "MainWindow/MainWindowContext.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

class ActionRouter;
class ConfigFile;
class QMenu;
class QObject;
class QWidget;
class Responder;

// What a main window holds that other parts of the program make: its responders, the sidebar's tree
// controller, the two panes of its split view and the menus of its toolbar's pull-downs. Handed to
// each main window when it is made; whatever is missing stays empty (no responder, an empty pane, a
// pull-down without a menu).
struct MainWindowServices {
    // Makes one window responder; the parent owns it. A responder that is also SelectedEntryAware is
    // told every selection.
    using ResponderFactory = std::function<Responder*(const MainWindowContext& context, QObject* parent)>;
    // Makes the tree controller of the sidebar for a window's document.
    using TreeControllerFactory
        = std::function<QObject*(ConfigFile& document, const MainWindowContext& context, QObject* parent)>;
    using PaneFactory = std::function<QWidget*(QWidget* parent)>;
    // Makes a new menu each time a pull-down item opens.
    using MenuFactory = std::function<QMenu*(ActionRouter& router, QWidget* parent)>;

    struct NamedResponderFactory {
        QString name;
        ResponderFactory make;
    };

    // Made for each new window in this order.
    QList<NamedResponderFactory> responders;
    TreeControllerFactory treeController;
    PaneFactory sidebar;
    PaneFactory detail;
    // By item identifier ("addHost", "addOption", "moreActions").
    QHash<QString, MenuFactory> toolbarMenus;

    // Adds a responder after the others; one of the same name is replaced where it stands.
    void addResponder(const QString& name, ResponderFactory make)
    {
        for (NamedResponderFactory& entry : responders) {
            if (entry.name == name) {
                entry.make = std::move(make);
                return;
            }
        }
        responders.append({ name, std::move(make) });
    }
};
