#pragma once

#include "Options/OptionsServices.h"
#include "Options/RoutedMenu.h"

class KeyValue;

// The menu of one option row: edit, the commands of identity files and forwardings, disable or
// enable, the commands of a stored password and of port knocking, the documentation, delete. Every
// button a row shows under the pointer is here too, for the keyboard.
class OptionContextMenu : public RoutedMenu {
    Q_OBJECT

public:
    OptionContextMenu(const KeyValue& option, QWidget* anchor, QWidget* parent = nullptr);
};

// The application options of a host: authentication, template, tags, terminal and connection
// command. Used as the "Add App Option" submenu and by the add button of the application-options group.
class AppOptionsContextMenu : public RoutedMenu {
    Q_OBJECT

public:
    // Of the services: the installed terminals and the "Tags" submenu.
    AppOptionsContextMenu(QWidget* anchor, const OptionsServices& services, QWidget* parent = nullptr);

private:
    void fillConnectionCommands();
    RoutedMenu* m_terminals;
    RoutedMenu* m_commands;
};
