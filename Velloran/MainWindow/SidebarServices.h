#pragma once

#include "Platform/Store/ObjectID.h"

#include <QString>

#include <functional>

class ActionRouter;
class ConfigEntry;
class ConfigFile;
class QMenu;
class QWidget;

// What the sidebar's commands and menus ask of the parts of the program built beside it (connecting,
// the terminal, the authentication sheet, the keys manager's identity menu, the tags and
// application-options menus). Handed to them when they are made; while one is missing, the command
// says so or its item is disabled, instead of doing nothing.
struct SidebarServices {
    // Opens a connection to the entry in the user's terminal; `newWindow` inverts the tab setting.
    using Connector = std::function<void(const ConfigEntry& entry, bool newWindow)>;
    // Runs a command line, whose words were quoted for sh, for the host `alias` in the user's terminal.
    using TerminalRunner = std::function<void(const QString& commandLine, const QString& alias)>;
    // Opens the authentication sheet (stored password, port knocking) of the entry over the window.
    using AuthenticationPresenter = std::function<void(ConfigFile* document, const ObjectID& entry, QWidget* window)>;
    // Fills the "Add Identity Key" menu of the selected entry each time it opens (the keys manager's
    // identity keys menu); its items send their commands (addIdentityFileWithPath:, …) through the
    // router.
    using IdentityKeysMenuFiller = std::function<void(QMenu* menu, ActionRouter& router)>;
    // Adds the tags item (the favourite tags' dots and the "Tags..." line) at the end of a host's row
    // menu or of the entry actions menu.
    using TagsMenuItemFiller = std::function<void(QMenu* menu)>;
    // Makes the application-options menu of the selected entry (authentication, template, tags,
    // terminal, connection command), whose commands go to the window of `anchor`.
    using AppOptionsMenuMaker = std::function<QMenu*(QWidget* anchor, QWidget* parent)>;
    // Opens the known_hosts window searching for the host name.
    using KnownHostsOpener = std::function<void(const QString& host)>;

    Connector connector;
    TerminalRunner terminalRunner;
    AuthenticationPresenter authenticationPresenter;
    IdentityKeysMenuFiller identityKeysMenuFiller;
    TagsMenuItemFiller tagsMenuItemFiller;
    AppOptionsMenuMaker appOptionsMenuMaker;
    KnownHostsOpener knownHostsOpener;
};
