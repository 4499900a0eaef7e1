#pragma once

#include "Platform/Store/ObjectID.h"

#include <QString>

#include <functional>
#include <optional>

class ActionRouter;
class ConfigEntry;
class ConfigFile;
class QMenu;
class QWidget;

// What the sidebar asks of the parts of the program built beside it (connecting, the terminal, the
// authentication sheet, the keys manager's identity menu, the tags and application-options menus, the
// icon picker). Each part installs its function at start-up; while one is missing, the command says so
// instead of doing nothing.
namespace SidebarServices {

// Opens a connection to the entry in the user's terminal; `newWindow` inverts the tab setting.
using Connector = std::function<void(const ConfigEntry& entry, bool newWindow)>;
void setConnector(Connector connector);
const Connector& connector();

// Runs a command line, whose words were quoted for sh, for the host `alias` in the user's terminal.
using TerminalRunner = std::function<void(const QString& commandLine, const QString& alias)>;
void setTerminalRunner(TerminalRunner runner);
const TerminalRunner& terminalRunner();

// Opens the authentication sheet (stored password, port knocking) of the entry over the window.
using AuthenticationPresenter = std::function<void(ConfigFile* document, const ObjectID& entry, QWidget* window)>;
void setAuthenticationPresenter(AuthenticationPresenter presenter);
const AuthenticationPresenter& authenticationPresenter();

// Fills the "Add Identity Key" menu of the selected entry each time it opens (the keys manager's
// identity keys menu); its items send their commands (addIdentityFileWithPath:, …) through the router.
using IdentityKeysMenuFiller = std::function<void(QMenu* menu, ActionRouter& router)>;
void setIdentityKeysMenuFiller(IdentityKeysMenuFiller filler);
const IdentityKeysMenuFiller& identityKeysMenuFiller();

// Adds the tags item (the favourite tags' dots and the "Tags..." line) at the end of a host's row menu
// or of the entry actions menu; the tags part of the application installs it.
using TagsMenuItemFiller = std::function<void(QMenu* menu)>;
void setTagsMenuItemFiller(TagsMenuItemFiller filler);
const TagsMenuItemFiller& tagsMenuItemFiller();

// Makes the application-options menu of the selected entry (authentication, template, tags, terminal,
// connection command), whose commands go to the window of `anchor`; installed with the options menus.
using AppOptionsMenuMaker = std::function<QMenu*(QWidget* anchor, QWidget* parent)>;
void setAppOptionsMenuMaker(AppOptionsMenuMaker maker);
const AppOptionsMenuMaker& appOptionsMenuMaker();

// Shows the icon picker at the anchor; `chosen` gets the icon name (none: no icon), or is not called
// when the picker is closed without a choice.
using IconPicker
    = std::function<void(QWidget* anchor, bool forGroup, std::function<void(const std::optional<QString>&)> chosen)>;
void setIconPicker(IconPicker picker);
const IconPicker& iconPicker();

} // namespace SidebarServices
