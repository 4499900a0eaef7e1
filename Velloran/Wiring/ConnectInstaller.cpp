#include "Wiring/ConnectInstaller.h"

#include "App/Alert.h"
#include "App/DocumentsController.h"
#include "Connect/HostConnector.h"
#include "Connect/TerminalInfo.h"
#include "ConnectionCommands/ConnectionCommandController.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "Options/OptionContextMenu.h"
#include "Options/OptionHelp.h"
#include "Tags/TagsListMenu.h"
#include "Tags/TagsMenuItem.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/CheckAvailabilityWindowResponder.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QApplication>
#include <QCoreApplication>

namespace ConnectInstaller {

void install(ApplicationServices& services)
{
    // A failure that no notification service shows goes to the active window; a connection from a
    // document runs ssh with that document's file.
    HostConnector::Services connector;
    connector.showInWindow = [](const QString& title, const QString& body) {
        DispatchQueue::main().async([title, body] {
            Alert::inform(QApplication::activeWindow(), QStringLiteral("connectionFailedAlert"), title, body);
        });
    };
    connector.configFileOf = [&services](const QUrl& entryURL) -> std::optional<QString> {
        if (!services.configurations) {
            return std::nullopt;
        }
        const QString uri = entryURL.toString(QUrl::FullyEncoded);
        for (const ConfigFile* document : services.configurations()) {
            if (document->objectID(uri) && !document->fileURL().isEmpty()) {
                return document->fileURL();
            }
        }
        return std::nullopt;
    };
    services.connector = HostConnector(std::move(connector));
    services.options.terminals = [] {
        QList<std::pair<QString, QString>> terminals;
        for (const TerminalInfo& terminal : TerminalInfo::installedTerminals()) {
            terminals.append({ terminal.name, terminal.desktopId });
        }
        return terminals;
    };
    services.options.tagsMenu = [](QWidget* parent) -> QMenu* { return new TagsListMenu(parent); };
    services.sidebar.appOptionsMenuMaker = [&services](QWidget* anchor, QWidget* parent) -> QMenu* {
        return new AppOptionsContextMenu(anchor, services.options, parent);
    };
    services.sidebar.tagsMenuItemFiller = [](QMenu* menu) { TagsMenuItem::addTo(menu); };
    // Manual pages of the option help: the desktop's viewer of man: links, else man in the terminal.
    services.options.manPageRunner = [&services](const QString& section, const QString& page) {
        return OptionHelp::openManPageOnDesktop(section, page)
            || services.connector.runProgram({ QStringLiteral("man"), section, page },
                QCoreApplication::translate("ConnectInstaller", "Cannot show the manual page %1(%2)")
                    .arg(page, section));
    };
    services.knownHostsConnector = [&services](const HostConnection& connection, bool optionKey) {
        services.connector.open(connection, optionKey);
    };
    // Commands run only in a terminal that takes them; without one the user gets the command to copy.
    // The runner waits for the terminal's start (it runs on a worker), so a failed launch reaches the
    // keys manager at once; the command's exit status follows in the status file.
    services.sshCopyId = [&services](const HostConnection&, const QString& command, const QString& statusFile) {
        SshCopyIdLauncher::Result result;
        if (!TerminalInfo::installedTerminal(gnomeTerminalDesktopId)
            && !TerminalInfo::installedTerminal(konsoleDesktopId)) {
            result.kind = SshCopyIdLauncher::Result::Kind::noTerminal;
            return result;
        }
        switch (services.connector.runCommandAndWait(command, &result.error, statusFile)) {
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
    };
    services.startTerminal = TerminalInfo::startApplication;
    services.mainWindow.addResponder(QStringLiteral("checkAvailabilityResponder"),
        [](const MainWindowContext& context, QObject* parent) -> Responder* {
            return new CheckAvailabilityWindowResponder(context.document, parent);
        });
    services.connectionCommandEditor
        = [](QWidget* parent, const ConnectionCommand& command, std::function<void()> closed) {
              ConnectionCommandController::present(command, parent, std::move(closed));
          };
}

} // namespace ConnectInstaller
