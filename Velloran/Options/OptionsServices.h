#pragma once

#include "Platform/Store/ObjectID.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class ConfigFile;
class QMenu;
class QWidget;
class RoutedMenu;

// What the options editor asks of the other parts of the program: the keys manager's identity keys
// and key-pair sheet, the installed terminals and the tags menu of the application options, the
// viewer of manual pages and the terminal that runs ssh-copy-id. Handed to the views, menus and
// responders of the editor when they are made; what is missing is offered differently or not at all.
struct OptionsServices {
    // Fills the "Add Identity Key" submenu of the add-option menu; without one the item opens the
    // identity-file chooser.
    using IdentityMenuFiller = std::function<void(RoutedMenu* menu)>;
    // Shows the key-pair sheet for an entry; without one the command is disabled.
    using KeyPairSheet = std::function<void(QWidget* window, ConfigFile* document, const ObjectID& entry)>;
    // The installed terminals (name, desktop-file id), in the order to offer; without one the
    // "Terminal" item is disabled.
    using TerminalsProvider = std::function<QList<std::pair<QString, QString>>()>;
    // Makes the "Tags" submenu of the application options, a child of `parent`.
    using TagsMenuMaker = std::function<QMenu*(QWidget* parent)>;
    // Shows a manual page, given a section and page that OptionHelp::manPage() accepted; returns
    // whether it could. Without one, or when it cannot, the user is told how to read the page.
    using ManPageRunner = std::function<bool(const QString& section, const QString& page)>;
    // Runs a command line, whose words were quoted for sh, for the host `alias` in the user's terminal.
    using TerminalRunner = std::function<void(const QString& commandLine, const QString& alias)>;

    IdentityMenuFiller identityMenuFiller;
    KeyPairSheet keyPairSheet;
    TerminalsProvider terminals;
    TagsMenuMaker tagsMenu;
    ManPageRunner manPageRunner;
    TerminalRunner terminalRunner;
};
