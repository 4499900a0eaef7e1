#pragma once

#include "Connect/TerminalInfo.h"
#include "Settings/SettingsTabViewController.h"

#include "VelloranCore/Network/ConnectionCommand.h"

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QRadioButton;
class QToolButton;

// The SSH pane: the default terminal, the default connection command with the user's commands (made,
// edited, duplicated and removed here), whether a new connection opens in a tab, and where manual
// pages are shown. Main thread only.
//
// The terminals are those the connector can use (TerminalInfo's discovery). A stored terminal that is
// not installed is shown as such, with no terminal of the list selected in its place.
class SSHSettingsViewController : public QWidget, public SettingsTabViewController {
    Q_OBJECT

public:
    // Opens the connection-command editor over the pane on the command; `closed` runs when the
    // editor has closed, saved or not.
    using CommandEditor
        = std::function<void(QWidget* parent, const ConnectionCommand& command, std::function<void()> closed)>;

    struct Services {
        // The installed terminals; a fresh discovery when none.
        std::function<QList<TerminalInfo>()> installedTerminals;
        // The editor; without one the commands can only be chosen and removed.
        CommandEditor editCommand;
    };

    // The terminals whose scripts open a connection in a new tab or a new window, as chosen.
    static const QSet<QString>& tabCapableTerminals();

    explicit SSHSettingsViewController(Services services = {}, QWidget* parent = nullptr);
    ~SSHSettingsViewController() override;

    QWidget* initialFirstResponder() const override;

    QComboBox* terminalsPopUp() const { return m_sshTerminalsPopUp; }
    QComboBox* connectionCommandsPopUp() const { return m_connectionCommandsPopUp; }
    // The menu of the commands: a submenu per command (Edit, Duplicate, Remove) and "Create new command".
    QMenu* connectionCommandsMenu() const { return m_commandsMenu; }
    QCheckBox* openConnectionInTabCheckbox() const { return m_openConnectionInTabCheckbox; }
    QLabel* openConnectionInTabHelpLabel() const { return m_openConnectionInTabHelpLabel; }
    QRadioButton* manViewWithTerminal() const { return m_manViewWithTerminal; }
    QRadioButton* manViewWithDash() const { return m_manViewWithDash; }

    void reloadTerminalsMenu();
    void reloadConnectionCommandsMenu();

    // What the pane's controls do; public so that a menu item and a test reach the same code.
    void setSSHHandler(const QString& desktopId);
    void changeDefaultConnectionCommand(const QString& commandId);
    void editConnectionCommand(const QString& commandId);
    void duplicateConnectionCommand(const QString& commandId);
    void createConnectionCommand();
    void deleteConnectionCommand(const QString& commandId);
    void changeManViewer(int tag);

private:
    void updateOpenInTabCheckbox(
        const std::optional<QString>& terminal = std::nullopt, const std::optional<QString>& commandId = std::nullopt);
    void updateOpenInTabHelp(bool useTab);
    void warnUnsupportedCombination(
        const std::optional<QString>& terminal = std::nullopt, const std::optional<QString>& commandId = std::nullopt);
    CommandEditor editor() const;
    void openEditor(const ConnectionCommand& command);

    Services m_services;
    QComboBox* m_sshTerminalsPopUp = nullptr;
    QRadioButton* m_manViewWithTerminal = nullptr;
    QRadioButton* m_manViewWithDash = nullptr;
    QButtonGroup* m_manViewers = nullptr;
    QComboBox* m_connectionCommandsPopUp = nullptr;
    QToolButton* m_commandsButton = nullptr;
    QMenu* m_commandsMenu = nullptr;
    QCheckBox* m_openConnectionInTabCheckbox = nullptr;
    QLabel* m_openConnectionInTabHelpLabel = nullptr;
    QList<QMetaObject::Connection> m_observers;
};
