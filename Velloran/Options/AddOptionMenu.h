#pragma once

#include "Options/OptionsServices.h"
#include "Options/RoutedMenu.h"

// The "Add Option" menu: identity keys, forwardings, any option, the application options, and the
// options the user writes most often. Built anew each time, so the most-used options are current.
class AddOptionMenu : public RoutedMenu {
    Q_OBJECT

public:
    // Of the services: the filler of the "Add Identity Key" submenu (without one the item opens the
    // identity-file chooser), and what the application-options submenu needs.
    AddOptionMenu(QWidget* anchor, const OptionsServices& services, QWidget* parent = nullptr);
};
