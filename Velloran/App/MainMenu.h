#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class ActionRouter;
class QMenuBar;

// The menu bar of every window: File, Edit, Host, Window and Help, each item one command of the
// window's ActionRouter. Commands that no responder of the window or the application answers stay
// disabled; the parts of the program that answer them only register their responders.
class MainMenu {
public:
    struct Command {
        QString menu; // objectName of the menu ("fileMenu", …)
        QString title;
        QString selector;
        QString identifier;
        QKeySequence shortcut;
        bool separatorBefore = false;
    };

    // The whole table, in menu order.
    static const QList<Command>& commands();
    // Fills the menu bar and makes the router's actions.
    static void build(QMenuBar* menuBar, ActionRouter& router);
};
