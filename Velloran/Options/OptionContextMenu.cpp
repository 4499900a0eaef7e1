/*
 * Builds the context menus of the options outline as routed commands: each item carries a selector
 * string and, in the option menu, the option's lookup value as its argument. The option menu's
 * items depend on the option's keyword and on whether it is in the application-options group,
 * which gets no Edit and no Disable or Enable. The application-options menu fills its Terminal
 * submenu once from the services and refills its connection-command submenu from
 * ConnectionCommandsProvider each time that submenu is about to show.
 */
#include "Options/OptionContextMenu.h"

#include "Components/ImageSymbol.h"
#include "KeysManager/IdentityFilesMenu.h"
#include "Options/OptionLookup.h"

#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"

#include <QCoreApplication>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("OptionContextMenu", text);
}

// "&" in texts from files would become a mnemonic.
QString escaped(QString text)
{
    // E.g. "R&D" becomes "R&&D", which the menu shows with one ampersand and no mnemonic.
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

OptionContextMenu::OptionContextMenu(const KeyValue& option, QWidget* anchor, QWidget* parent)
    : RoutedMenu(anchor, parent)
{
    setObjectName(QStringLiteral("optionContextMenu"));
    const QVariant value = OptionLookup::value(option);
    const Keyword keyword = option.keyword();
    // An option with no group counts as not an application option.
    const bool app = option.group() && option.group()->keywordGroup() == KeywordGroup::appOptions;
    if (!app) {
        addCommand(translated("Edit"), QStringLiteral("editOption:"), {}, value);
    }
    if (keyword == Keyword::IdentityFile) {
        addSeparator();
        addCommand(translated("SSH Copy ID"), QStringLiteral("performSSHCopyId:"),
            QStringLiteral("identity_ssh_copy_id"), value);
        // The entry actions copy the public key of a key path: they get the path ssh would read.
        const std::optional<QString> path = option.value();
        // Copy Public Key takes the resolved path of the stored value rather than the lookup
        // value; an empty or missing value gives a null argument.
        addCommand(translated("Copy Public Key"), QStringLiteral("copyPublicKey:"), {},
            path && !path->isEmpty() ? QVariant(IdentityFilesMenu::resolvedPath(*path)) : QVariant());
        addCommand(translated("Show in File Manager"), QStringLiteral("showKeyInFinder:"), {}, value);
    } else if (keyword == Keyword::LocalForward || keyword == Keyword::RemoteForward) {
        addSeparator();
        addCommand(translated("Copy Command"), QStringLiteral("copyForwardingCommand:"), {}, value);
    }
    if (!app) {
        addSeparator();
        // The label follows the option's current state: a disabled option offers Enable.
        addCommand(option.disabled() ? translated("Enable") : translated("Disable"),
            QStringLiteral("disableOrEnableOption:"), {}, value);
    }
    if (keyword == Keyword::VELLORANPassword) {
        addCommand(translated("Copy"), QStringLiteral("copyPasswordToClipboard:"), {}, value);
        addCommand(translated("Show"), QStringLiteral("showDetails:"), {}, value);
        addSeparator();
    } else if (keyword == Keyword::VELLORANPortKnocking) {
        addCommand(translated("Show"), QStringLiteral("showDetails:"), {}, value);
        addSeparator();
    }
    // Show Documentation and Delete are added for every option, application options included.
    addCommand(translated("Show Documentation"), QStringLiteral("showOptionHelp:"), {}, value);
    addCommand(translated("Delete"), QStringLiteral("removeOption:"), {}, value);
}

AppOptionsContextMenu::AppOptionsContextMenu(QWidget* anchor, const OptionsServices& services, QWidget* parent)
    : RoutedMenu(anchor, parent)
{
    setObjectName(QStringLiteral("appOptionsContextMenu"));
    addCommand(translated("Authentication…"), QStringLiteral("showHostAuthentication:"),
        QStringLiteral("app_options_authentication"))
        ->setIcon(ImageSymbol(ImageSymbol::lockShield).icon());
    addCommand(
        translated("Mark as Template"), QStringLiteral("addTemplateOption:"), QStringLiteral("app_options_template"))
        ->setIcon(ImageSymbol(ImageSymbol::template_).icon());
    addSeparator();
    // The Tags submenu is added only when the services give a factory and it returns a menu,
    // created with this menu as its parent.
    if (QMenu* tags = services.tagsMenu ? services.tagsMenu(this) : nullptr) {
        tags->setTitle(translated("Tags"));
        addMenu(tags);
    }
    m_terminals = addRoutedMenu(translated("Terminal"), QStringLiteral("app_options_terminal"));
    // Each terminal is a pair of shown name and command argument; no provider gives an empty list.
    const QList<std::pair<QString, QString>> terminals
        = services.terminals ? services.terminals() : QList<std::pair<QString, QString>>();
    for (qsizetype i = 0; i < terminals.size(); ++i) {
        m_terminals->addCommand(
            escaped(terminals[i].first), QStringLiteral("editTerminalOption:"), {}, terminals[i].second);
        // A separator follows the first terminal only when others follow it.
        if (i == 0 && terminals.size() > 1) {
            m_terminals->addSeparator();
        }
    }
    // With no terminals the submenu stays in the menu but is disabled.
    m_terminals->menuAction()->setEnabled(!terminals.isEmpty());
    m_commands = addRoutedMenu(translated("Connection command"), QStringLiteral("app_options_connection_command"));
    // Commands edited in the settings show the next time the menu opens.
    connect(m_commands, &QMenu::aboutToShow, this, &AppOptionsContextMenu::fillConnectionCommands);
    // Filled once here too, so the submenu has items before it is first shown.
    fillConnectionCommands();
}

void AppOptionsContextMenu::fillConnectionCommands()
{
    // Cleared first because this runs each time the submenu is about to show.
    m_commands->clear();
    for (const ConnectionCommand& command : ConnectionCommandsProvider::service().commands()) {
        QAction* item = m_commands->addCommand(
            escaped(command.name()), QStringLiteral("editConnectionCommandOption:"), {}, command.id());
        item->setIcon(
            ImageSymbol(command.isURL() ? ImageSymbol::customCommandURL : ImageSymbol::customCommandCMD).icon());
    }
    m_commands->validate();
}
