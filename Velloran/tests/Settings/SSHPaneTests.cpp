/*
 * Tests the SSH settings pane and the terminal captions of TerminalSwitch. The pane lists
 * terminals from an installedTerminals service, and lists connection commands from the
 * process-wide ConnectionCommandsProvider, with a submenu per command. It enables the open-in-tab
 * box and warns about some pairs of terminal and command, and it binds the tab, man viewer and
 * default-command controls to Settings. Because the provider is shared by the whole process, tests
 * remove the user commands they add and reset the default command.
 */
#include "Settings/SSHSettingsViewController.h"
#include "SettingsTestSupport.h"
#include "Welcome/TerminalSwitch.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include <gtest/gtest.h>

using SettingsTestSupport::terminal;

namespace {

const QString gnome = QStringLiteral("org.gnome.Terminal");
const QString konsole = QStringLiteral("org.kde.konsole");
const QString urlHandler = QStringLiteral("com.example.SshTerm");

// Default terminal list: gnome shown as "Terminal", konsole with no display name, and urlHandler
// as "Ssh Term". The lambda holds its own copy of the list.
SSHSettingsViewController::Services services(
    QList<TerminalInfo> terminals = { terminal(gnome, QStringLiteral("Terminal")), terminal(konsole),
        terminal(urlHandler, QStringLiteral("Ssh Term")) })
{
    SSHSettingsViewController::Services result;
    result.installedTerminals = [terminals] { return terminals; };
    return result;
}

// The submenu of a command in the menu as it is now (menus of earlier fillings are deleted first).
QMenu* commandMenu(const SSHSettingsViewController& pane, const QString& id)
{
    // Looked up by the object name "commandMenu:<id>". Returns null when the current menu has no
    // such command.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return pane.connectionCommandsMenu()->findChild<QMenu*>(QStringLiteral("commandMenu:") + id);
}

QStringList itemNames(const QMenu* menu)
{
    QStringList names;
    for (const QAction* action : menu->actions()) {
        // Separators read as "-" and other actions by object name, so whole menus can be compared
        // as lists.
        names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    }
    return names;
}

int indexOfData(const QComboBox* box, const QString& data)
{
    return box->findData(data);
}

// A user command that is removed again when the test ends (the provider is shared by the process).
class UserCommand {
public:
    UserCommand(const QString& id, const QString& name, bool isURL)
        : m_id(id)
    {
        ConnectionCommandsProvider::service().addCommand(ConnectionCommand(id, name,
            { ConnectionCommand::Part::string(isURL ? QStringLiteral("ssh://") : QStringLiteral("ssh ")),
                ConnectionCommand::Part(ConnectionCommand::Part::Option::alias, QString(), QString()) },
            isURL));
    }
    // Runs even when an ASSERT ends the test early, so the shared provider never keeps the
    // command.
    ~UserCommand() { ConnectionCommandsProvider::service().deleteCommand(m_id); }

private:
    QString m_id;
};

TEST(SSHPane, TerminalListComesFromDiscoveryAndAMissingTerminalIsNotShownAsChosen)
{
    SettingsTestSupport::Fixture fixture;
    Settings& settings = Settings::manager();
    {
        SSHSettingsViewController pane(services());
        QComboBox* terminals = pane.terminalsPopUp();
        // Items keep the service's order, and the default setting selects gnome.
        ASSERT_EQ(terminals->count(), 3);
        EXPECT_EQ(terminals->currentData().toString(), gnome) << "the default setting";
        EXPECT_EQ(terminals->itemText(2), QStringLiteral("Ssh Term"));
        terminals->setCurrentIndex(1);
        // setCurrentIndex does not emit activated in Qt, so the signal is emitted by hand to make
        // the pane store the choice.
        emit terminals->activated(1);
        EXPECT_EQ(settings.sshTerminal(), konsole);
    }
    // The stored terminal is gone: nothing of the list is selected, and the placeholder names it.
    settings.setSshTerminal(QStringLiteral("com.example.Gone"));
    {
        SSHSettingsViewController pane(services());
        // The stored id matches no item, so the index is -1.
        EXPECT_EQ(pane.terminalsPopUp()->currentIndex(), -1);
        EXPECT_TRUE(pane.terminalsPopUp()->placeholderText().contains(QStringLiteral("com.example.Gone")));
        EXPECT_EQ(settings.sshTerminal(), QStringLiteral("com.example.Gone")) << "showing it changes nothing";
        // With no known terminal, the tab box is disabled.
        EXPECT_FALSE(pane.openConnectionInTabCheckbox()->isEnabled());
    }
    // Nothing installed at all.
    SSHSettingsViewController pane(services({}));
    EXPECT_EQ(pane.terminalsPopUp()->count(), 0);
    EXPECT_EQ(pane.terminalsPopUp()->currentIndex(), -1);
    EXPECT_FALSE(pane.terminalsPopUp()->placeholderText().isEmpty());
}

TEST(SSHPane, OpenInTabFollowsTerminalAndCommandAndUnsupportedPairsWarn)
{
    SettingsTestSupport::Fixture fixture;
    ConnectionCommandsProvider& provider = ConnectionCommandsProvider::service();
    struct Case {
        QString terminal;
        QString command;
        bool tabEnabled;
        bool warns;
    };
    // The scripted terminals take --tab for URL commands too: they run them as `ssh <url>`.
    const Case cases[] = {
        { gnome, ConnectionCommandsProvider::cmdSshAliasId, true, false },
        { konsole, ConnectionCommandsProvider::urlSshAliasId, true, false },
        { urlHandler, ConnectionCommandsProvider::cmdSshHostnameId, false, true },
        { urlHandler, ConnectionCommandsProvider::urlSshHostnameId, false, false },
    };
    for (const Case& c : cases) {
        // Every case starts from gnome with urlSshAliasId as the default command, and uses a new
        // pane.
        Settings::manager().setSshTerminal(gnome);
        provider.setDefaultCommandId(ConnectionCommandsProvider::urlSshAliasId);
        SSHSettingsViewController pane(services());
        // Terminal first, then the command.
        pane.setSSHHandler(c.terminal);
        // Alerts from the terminal change are closed, so only the command change can raise the
        // alert checked below.
        SettingsTestSupport::closeAlerts();
        pane.changeDefaultConnectionCommand(c.command);
        const std::string name = (c.terminal + QStringLiteral(" + ") + c.command).toStdString();
        // Traced from the table: urlHandler with cmdSshHostnameId disables the tab box and warns,
        // while urlHandler with urlSshHostnameId only disables it.
        EXPECT_EQ(pane.openConnectionInTabCheckbox()->isEnabled(), c.tabEnabled) << name;
        EXPECT_EQ(SettingsTestSupport::alert(QStringLiteral("unsupportedCombination")) != nullptr, c.warns) << name;
        EXPECT_EQ(Settings::manager().sshTerminal(), c.terminal) << name << ": the choice stays";
        EXPECT_EQ(provider.defaultCommandId(), c.command) << name;
        SettingsTestSupport::closeAlerts();

        // The command first, then the terminal.
        provider.setDefaultCommandId(c.command);
        // Switching to gnome first makes the next call a real change to c.terminal.
        pane.setSSHHandler(gnome);
        pane.setSSHHandler(c.terminal);
        EXPECT_EQ(pane.openConnectionInTabCheckbox()->isEnabled(), c.tabEnabled) << name;
        EXPECT_EQ(SettingsTestSupport::alert(QStringLiteral("unsupportedCombination")) != nullptr, c.warns) << name;
        SettingsTestSupport::closeAlerts();
    }
    // Puts back the shared provider's default for later tests.
    provider.setDefaultCommandId(ConnectionCommandsProvider::cmdSshAliasId);
}

TEST(SSHPane, CommandMenusOfferWhatEachCommandAllows)
{
    SettingsTestSupport::Fixture fixture;
    UserCommand mine(QStringLiteral("TEST-MINE"), QStringLiteral("Jump & run"), false);
    QList<ConnectionCommand> opened;
    std::function<void()> closeEditor;
    SSHSettingsViewController::Services withEditor = services();
    // Records each command the editor is opened on and keeps its close callback, so the test can
    // play the editor saving.
    withEditor.editCommand = [&](QWidget*, const ConnectionCommand& command, std::function<void()> closed) {
        opened.append(command);
        closeEditor = std::move(closed);
    };
    SSHSettingsViewController pane(withEditor);
    QComboBox* commands = pane.connectionCommandsPopUp();
    EXPECT_EQ(commands->currentData().toString(), ConnectionCommandsProvider::cmdSshAliasId);
    EXPECT_EQ(commands->itemText(indexOfData(commands, QStringLiteral("TEST-MINE"))), QStringLiteral("Jump & run"));

    QMenu* predefined = commandMenu(pane, ConnectionCommandsProvider::urlSshAliasId);
    ASSERT_TRUE(predefined);
    // A predefined command offers only duplication.
    EXPECT_EQ(itemNames(predefined), QStringList { QStringLiteral("duplicateConnectionCommand") });
    QMenu* user = commandMenu(pane, QStringLiteral("TEST-MINE"));
    ASSERT_TRUE(user);
    // The user's "&" is doubled, so it shows literally instead of marking a shortcut.
    EXPECT_EQ(user->title(), QStringLiteral("Jump && run")) << "no mnemonic from the user's text";
    EXPECT_EQ(itemNames(user),
        (QStringList { QStringLiteral("editConnectionCommand"), QStringLiteral("duplicateConnectionCommand"),
            QStringLiteral("-"), QStringLiteral("deleteConnectionCommand") }));
    EXPECT_EQ(
        pane.connectionCommandsMenu()->actions().constLast()->objectName(), QStringLiteral("createConnectionCommand"));

    // Duplicating opens the editor on a copy that is not in the list until the editor saves it.
    user->actions().at(1)->trigger();
    ASSERT_EQ(opened.size(), 1);
    const ConnectionCommand copy = opened.takeFirst();
    EXPECT_NE(copy.id(), QStringLiteral("TEST-MINE"));
    EXPECT_EQ(copy.name(), QStringLiteral("Jump & run"));
    EXPECT_FALSE(copy.isPreddefined());
    EXPECT_EQ(indexOfData(commands, copy.id()), -1);
    // Adding the copy and then calling the close callback stands for the editor saving it.
    ConnectionCommandsProvider::service().addCommand(copy);
    closeEditor();
    EXPECT_NE(indexOfData(commands, copy.id()), -1) << "the list is rebuilt when the editor closes";
    ConnectionCommandsProvider::service().deleteCommand(copy.id());

    // Edit, the first action, opens the editor on the command itself.
    commandMenu(pane, QStringLiteral("TEST-MINE"))->actions().at(0)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.takeFirst().id(), QStringLiteral("TEST-MINE"));

    // A new command starts as a URL command only in the sandboxed variant.
    for (const AppType variant : { AppType::directDownload, AppType::appStore }) {
        // Traced: directDownload creates a non-URL command and appStore a URL one, since isURL
        // follows isSandboxed.
        AppType::setCurrent(variant);
        pane.createConnectionCommand();
        ASSERT_EQ(opened.size(), 1);
        const ConnectionCommand created = opened.takeFirst();
        EXPECT_EQ(created.isURL(), variant.isSandboxed());
        EXPECT_TRUE(created.name().isEmpty());
        EXPECT_TRUE(created.parts().empty());
        EXPECT_FALSE(created.isPreddefined());
    }
    AppType::setCurrent(AppType::directDownload);

    // Removing the default command selects the fallback default.
    emit commands->activated(indexOfData(commands, QStringLiteral("TEST-MINE")));
    EXPECT_EQ(ConnectionCommandsProvider::service().defaultCommandId(), QStringLiteral("TEST-MINE"));
    commandMenu(pane, QStringLiteral("TEST-MINE"))->actions().constLast()->trigger();
    EXPECT_EQ(indexOfData(commands, QStringLiteral("TEST-MINE")), -1);
    EXPECT_FALSE(commandMenu(pane, QStringLiteral("TEST-MINE")));
    EXPECT_EQ(commands->currentData().toString(), ConnectionCommandsProvider::cmdSshAliasId);
}

TEST(SSHPane, WithoutAnEditorCommandsCanOnlyBeChosenAndRemoved)
{
    SettingsTestSupport::Fixture fixture;
    UserCommand mine(QStringLiteral("TEST-NOEDITOR"), QStringLiteral("mine"), true);
    SSHSettingsViewController pane(services());
    // With no editCommand service, only delete is enabled in a command's submenu.
    for (const QAction* action : commandMenu(pane, QStringLiteral("TEST-NOEDITOR"))->actions()) {
        if (!action->isSeparator()) {
            EXPECT_EQ(action->isEnabled(), action->objectName() == QStringLiteral("deleteConnectionCommand"))
                << action->objectName().toStdString();
        }
    }
    // The create action, last in the menu, is disabled too.
    EXPECT_FALSE(pane.connectionCommandsMenu()->actions().constLast()->isEnabled());
}

TEST(SSHPane, TabHelpAndManViewerFollowTheSettingsAndWrongTypesReadAsDefaults)
{
    SettingsTestSupport::Fixture fixture;
    Settings& settings = Settings::manager();
    // Values of the wrong type are stored directly. The pane reads them as defaults: the terminal
    // man viewer, tabs on, gnome and cmdSshAliasId.
    settings.storage()->setString(QStringLiteral("manViewer"), QStringLiteral("dash"));
    settings.storage()->setString(QStringLiteral("useTabForNewConnection"), QStringLiteral("false"));
    settings.storage()->setInteger(QStringLiteral("DefaultsSSHTerminal"), 7);
    settings.storage()->setInteger(QStringLiteral("defaultConnectionCommand"), 3);
    SSHSettingsViewController pane(services());
    EXPECT_TRUE(pane.manViewWithTerminal()->isChecked());
    EXPECT_TRUE(pane.openConnectionInTabCheckbox()->isChecked());
    EXPECT_EQ(pane.terminalsPopUp()->currentData().toString(), gnome);
    EXPECT_EQ(pane.connectionCommandsPopUp()->currentData().toString(), ConnectionCommandsProvider::cmdSshAliasId);
    // With tabs on, the help says Alt opens a window. After the toggle it says Alt opens a tab.
    EXPECT_EQ(pane.openConnectionInTabHelpLabel()->text(), QStringLiteral("Use Alt to open connection in new window"));

    pane.openConnectionInTabCheckbox()->click();
    EXPECT_FALSE(settings.useTabForNewConnection());
    EXPECT_EQ(pane.openConnectionInTabHelpLabel()->text(), QStringLiteral("Use Alt to open connection in new tab"));
    settings.setUseTabForNewConnection(true);
    EXPECT_TRUE(pane.openConnectionInTabCheckbox()->isChecked());
    EXPECT_EQ(pane.openConnectionInTabHelpLabel()->text(), QStringLiteral("Use Alt to open connection in new window"));

    pane.manViewWithDash()->click();
    EXPECT_EQ(settings.manViewer(), Settings::ManViewer::dash);
    pane.changeManViewer(5);
    // A tag that names no viewer leaves the stored viewer as it was.
    EXPECT_EQ(settings.manViewer(), Settings::ManViewer::dash) << "an unknown tag changes nothing";
    pane.manViewWithTerminal()->click();
    EXPECT_EQ(settings.manViewer(), Settings::ManViewer::terminal);
    EXPECT_EQ(pane.initialFirstResponder(), pane.terminalsPopUp());
}

TEST(TerminalSwitch, CaptionsSayWhatEachTerminalSupports)
{
    SettingsTestSupport::Fixture fixture;
    // gnome and konsole share the scripted caption. urlHandler has none.
    const QString scripted = QStringLiteral("Supports stored passwords.\nNew connections are opened in new tabs.");
    const std::pair<QString, QString> cases[]
        = { { gnome, scripted }, { konsole, scripted }, { urlHandler, QString() } };
    for (const auto& [id, caption] : cases) {
        EXPECT_EQ(TerminalSwitch::capabilityText(id), caption) << id.toStdString();
        TerminalSwitch row(terminal(id), false);
        // A row with no "capability" label compares as an empty caption.
        const QLabel* label = row.findChild<QLabel*>(QStringLiteral("capability"));
        EXPECT_EQ(label ? label->text() : QString(), caption) << id.toStdString();
    }
}

} // namespace
