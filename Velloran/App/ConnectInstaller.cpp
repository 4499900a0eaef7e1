/*
 * Connects the application's terminal, menu and connection code to hooks in the option menus, the
 * sidebar, option help, the known_hosts editor, the ssh-copy-id launcher, the main window and the
 * SSH settings. Each hook is set through a static setter that takes a lambda. install() only
 * registers these callbacks. None of them runs until the component holding it calls it. Launching
 * goes through HostConnector, either its shared instance or its static connect().
 */
#include "App/ConnectInstaller.h"

#include "App/CheckAvailabilityWindowResponder.h"
#include "Connect/HostConnector.h"
#include "Connect/TerminalInfo.h"
#include "ConnectionCommands/ConnectionCommandController.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "KnownHosts/KnownHostsViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Options/OptionContextMenu.h"
#include "Options/OptionHelp.h"
#include "Settings/SSHSettingsViewController.h"
#include "Sidebar/SidebarServices.h"
#include "Tags/TagsListMenu.h"
#include "Tags/TagsMenuItem.h"

#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QCoreApplication>

namespace ConnectInstaller {

void install()
{
    // The terminal list is built again on each call. Each installed terminal becomes a pair of its
    // name and its bundle id.
    AppOptionsContextMenu::setTerminalsProvider([] {
        QList<std::pair<QString, QString>> terminals;
        for (const TerminalInfo& terminal : TerminalInfo::installedTerminals()) {
            terminals.append({ terminal.name, terminal.bundleId });
        }
        return terminals;
    });
    AppOptionsContextMenu::setTagsMenuMaker([](QWidget* parent) -> QMenu* { return new TagsListMenu(parent); });
    SidebarServices::setAppOptionsMenuMaker(
        [](QWidget* anchor, QWidget* parent) -> QMenu* { return new AppOptionsContextMenu(anchor, parent); });
    SidebarServices::setTagsMenuItemFiller([](QMenu* menu) { TagsMenuItem::addTo(menu); });
    // Manual pages of the option help: the desktop's viewer of man: links, else man in the terminal.
    OptionHelp::setManPageRunner([](const QString& section, const QString& page) {
        // This short-circuits: man runs through the connector only when the desktop could not open
        // the page. The message names the page with its section in brackets, for example
        // "ssh_config(5)".
        return OptionHelp::openManPageOnDesktop(section, page)
            || HostConnector::shared().runProgram({ QStringLiteral("man"), section, page },
                QCoreApplication::translate("ConnectInstaller", "Cannot show the manual page %1(%2)")
                    .arg(page, section));
    });
    KnownHostsViewController::setConnector(
        [](const HostConnection& connection, bool optionKey) { HostConnector::connect(connection, optionKey); });
    // Commands run only in a terminal that takes them; without one the user gets the command to copy.
    // The runner waits for the terminal's start (it runs on a worker), so a failed launch reaches the
    // keys manager, which then adds no IdentityFile for that host.
    SshCopyIdLauncher::setRunner([](const HostConnection&, const QString& command) {
        SshCopyIdLauncher::Result result;
        // Only these two terminals count here. With neither installed, the command never runs, and
        // the result is noTerminal with no error text.
        if (!TerminalInfo::installedTerminal(systemTerminalBundleId)
            && !TerminalInfo::installedTerminal(iTermBundleId)) {
            result.kind = SshCopyIdLauncher::Result::Kind::noTerminal;
            return result;
        }
        // Each launch outcome maps onto one result kind. The error text is handed over through
        // result.error for the connector to fill.
        switch (HostConnector::shared().runCommandAndWait(command, &result.error)) {
        case HostConnector::Launch::started:
            result.kind = SshCopyIdLauncher::Result::Kind::launched;
            break;
        case HostConnector::Launch::failed:
            result.kind = SshCopyIdLauncher::Result::Kind::failed;
            break;
        case HostConnector::Launch::noTerminal:
            result.kind = SshCopyIdLauncher::Result::Kind::noTerminal;
            break;
        }
        return result;
    });
    // The responder is registered under a name. The main window builds it from its context's
    // document and parents it to the given object.
    MainWindowController::registerResponderFactory(QStringLiteral("checkAvailabilityResponder"),
        [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new CheckAvailabilityWindowResponder(context.document, parent);
        });
    // The closed callback is moved through to the command editor unchanged, so it is the one
    // passed in by the settings view.
    SSHSettingsViewController::setConnectionCommandEditor(
        [](QWidget* parent, const ConnectionCommand& command, std::function<void()> closed) {
            ConnectionCommandController::present(command, parent, std::move(closed));
        });
}

} // namespace ConnectInstaller
