#pragma once

#include "Options/RoutedMenu.h"

// The "Add Option" menu: identity keys, forwardings, any option, the application options, and the
// options the user writes most often. Built anew each time, so the most-used options are current.
class AddOptionMenu : public RoutedMenu {
    Q_OBJECT

public:
    explicit AddOptionMenu(QWidget* anchor, QWidget* parent = nullptr);

    // Fills the "Add Identity Key" submenu (the keys manager installs it); without one the item
    // opens the identity-file chooser.
    using IdentityMenuFiller = std::function<void(RoutedMenu* menu)>;
    static void setIdentityMenuFiller(IdentityMenuFiller filler);
    static const IdentityMenuFiller& identityMenuFiller();
};
