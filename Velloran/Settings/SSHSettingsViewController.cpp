/*
 * Builds the SSH pane's form and keeps its controls in step with the settings and the
 * ConnectionCommandsProvider. Each user choice goes to a public handler. The handler writes the
 * setting or the provider, then calls updateOpenInTabCheckbox and warnUnsupportedCombination;
 * these two take the terminal and command from their arguments or, when those are absent, from the
 * stored state. The two reload methods rebuild the pop-ups and the commands menu from scratch, and
 * they run again after a command is removed or the editor closes. Only the tab setting is
 * observed; the other controls are set at construction and by the reloads.
 */
#include "Settings/SSHSettingsViewController.h"

#include "App/Alert.h"
#include "Components/ImageSymbol.h"
#include "Components/PlainText.h"
#include "Settings/SettingsLayout.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// URL commands and shell commands get different symbols, in both the pop-up and the commands menu.
QIcon commandIcon(const ConnectionCommand& command)
{
    return ImageSymbol(command.isURL() ? ImageSymbol::customCommandURL : ImageSymbol::customCommandCMD).icon();
}

} // namespace

const QSet<QString>& SSHSettingsViewController::tabCapableTerminals()
{
    // Built once, on the first call, and shared by every pane; it holds the desktop ids of the two
    // terminals.
    static const QSet<QString> terminals { gnomeTerminalDesktopId, konsoleDesktopId };
    return terminals;
}

SSHSettingsViewController::SSHSettingsViewController(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("sshSettingsPane"));
    // A caller that passes no discovery function gets a fresh TerminalInfo discovery on every
    // reload.
    if (!m_services.installedTerminals) {
        m_services.installedTerminals = [] { return TerminalInfo::installedTerminals(true); };
    }
    QVBoxLayout* outer = SettingsLayout::paneLayout(this);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setVerticalSpacing(10);
    outer->addLayout(form);

    m_sshTerminalsPopUp = new QComboBox(this);
    m_sshTerminalsPopUp->setObjectName(QStringLiteral("sshTerminalsPopUp"));
    m_sshTerminalsPopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // `activated` fires only on a user's choice, not on the clear() and setCurrentIndex() of a
    // reload, so rebuilding the list never writes the setting.
    connect(m_sshTerminalsPopUp, &QComboBox::activated, this,
        [this](int index) { setSSHHandler(m_sshTerminalsPopUp->itemData(index).toString()); });
    form->addRow(tr("Terminal:"), m_sshTerminalsPopUp);

    auto* commandRow = new QHBoxLayout;
    commandRow->setSpacing(4);
    m_connectionCommandsPopUp = new QComboBox(this);
    m_connectionCommandsPopUp->setObjectName(QStringLiteral("connectionCommandsPopUp"));
    m_connectionCommandsPopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Same as the terminals pop-up: only a user's choice changes the default command, and the item
    // data is the command id.
    connect(m_connectionCommandsPopUp, &QComboBox::activated, this,
        [this](int index) { changeDefaultConnectionCommand(m_connectionCommandsPopUp->itemData(index).toString()); });
    commandRow->addWidget(m_connectionCommandsPopUp);
    m_commandsMenu = new QMenu(this);
    m_commandsMenu->setObjectName(QStringLiteral("connectionCommandsMenu"));
    m_commandsButton = new QToolButton(this);
    m_commandsButton->setObjectName(QStringLiteral("connectionCommandsMenuButton"));
    m_commandsButton->setIcon(ImageSymbol(ImageSymbol::ellipsisCircle).icon());
    m_commandsButton->setToolTip(tr("Connection Commands"));
    m_commandsButton->setAccessibleName(tr("Connection Commands"));
    m_commandsButton->setPopupMode(QToolButton::InstantPopup);
    // With InstantPopup the button opens the menu on a single press; it has no action of its own.
    m_commandsButton->setMenu(m_commandsMenu);
    commandRow->addWidget(m_commandsButton);
    commandRow->addStretch(1);
    form->addRow(tr("Connection command:"), commandRow);

    auto* tabColumn = new QVBoxLayout;
    tabColumn->setSpacing(2);
    m_openConnectionInTabCheckbox = new QCheckBox(tr("Open new connections in a tab"), this);
    m_openConnectionInTabCheckbox->setObjectName(QStringLiteral("openConnectionInTabCheckbox"));
    // Only the first state comes from here; later changes arrive through the observer at the end
    // of the constructor.
    m_openConnectionInTabCheckbox->setChecked(Settings::manager().useTabForNewConnection());
    connect(m_openConnectionInTabCheckbox, &QCheckBox::clicked, this,
        [](bool on) { Settings::manager().setUseTabForNewConnection(on); });
    tabColumn->addWidget(m_openConnectionInTabCheckbox);
    m_openConnectionInTabHelpLabel = SettingsLayout::secondaryLabel(QString(), this);
    m_openConnectionInTabHelpLabel->setObjectName(QStringLiteral("openConnectionInTabHelpLabel"));
    m_openConnectionInTabHelpLabel->setWordWrap(false);
    // Indents the help line by the indicator width plus label spacing, so it starts under the
    // box's text.
    m_openConnectionInTabHelpLabel->setContentsMargins(
        SettingsLayout::checkBoxTextIndent(m_openConnectionInTabCheckbox), 0, 0, 0);
    tabColumn->addWidget(m_openConnectionInTabHelpLabel);
    form->addRow(QString(), tabColumn);

    auto* manColumn = new QVBoxLayout;
    manColumn->setSpacing(2);
    m_manViewWithTerminal = new QRadioButton(tr("In the terminal"), this);
    m_manViewWithTerminal->setObjectName(QStringLiteral("manViewWithTerminal"));
    m_manViewWithDash = new QRadioButton(tr("In a documentation browser (dash:// links, such as Zeal)"), this);
    m_manViewWithDash->setObjectName(QStringLiteral("manViewWithDash"));
    m_manViewers = new QButtonGroup(this);
    // The button ids are the raw ManViewer values, and changeManViewer converts them back the same
    // way.
    m_manViewers->addButton(m_manViewWithTerminal, static_cast<int>(Settings::ManViewer::terminal));
    m_manViewers->addButton(m_manViewWithDash, static_cast<int>(Settings::ManViewer::dash));
    connect(m_manViewers, &QButtonGroup::idClicked, this, &SSHSettingsViewController::changeManViewer);
    manColumn->addWidget(m_manViewWithTerminal);
    manColumn->addWidget(m_manViewWithDash);
    form->addRow(tr("Manual pages:"), manColumn);
    outer->addStretch(1);

    // Both reloads must run before updateOpenInTabCheckbox, which reads the terminal and the
    // default command from the settings and the provider.
    reloadTerminalsMenu();
    reloadConnectionCommandsMenu();
    updateOpenInTabCheckbox();
    updateOpenInTabHelp(Settings::manager().useTabForNewConnection());
    (Settings::manager().manViewer() == Settings::ManViewer::terminal ? m_manViewWithTerminal : m_manViewWithDash)
        ->setChecked(true);
    // Follows the tab setting wherever it changes, the box's own click included, and keeps the box
    // and its help text equal to it.
    m_observers << connect(&Settings::manager(), &Settings::useTabForNewConnectionChanged, this, [this](bool useTab) {
        m_openConnectionInTabCheckbox->setChecked(useTab);
        updateOpenInTabHelp(useTab);
    });
}

SSHSettingsViewController::~SSHSettingsViewController()
{
    // Drops the observer when destruction starts, so a setting change can no longer reach the
    // lambda while the pane's widgets are torn down.
    for (const QMetaObject::Connection& observer : std::as_const(m_observers)) {
        disconnect(observer);
    }
    m_observers.clear();
}

QWidget* SSHSettingsViewController::initialFirstResponder() const
{
    return m_sshTerminalsPopUp;
}

void SSHSettingsViewController::reloadTerminalsMenu()
{
    // Read before the pop-up is cleared. The stored id is compared with each terminal's desktop
    // id, which is also the item data.
    const QString chosen = Settings::manager().sshTerminal();
    m_sshTerminalsPopUp->clear();
    int selected = -1;
    // Items are added in discovery order. If two terminals share a desktop id, the later one is
    // selected.
    for (const TerminalInfo& terminal : m_services.installedTerminals()) {
        const QIcon icon = terminal.icon();
        // Falls back to a generic terminal symbol when the terminal has no icon, and to the
        // desktop id when it has no name.
        m_sshTerminalsPopUp->addItem(icon.isNull() ? ImageSymbol(ImageSymbol::terminal).icon() : icon,
            terminal.name.isEmpty() ? terminal.desktopId : terminal.name, terminal.desktopId);
        if (terminal.desktopId == chosen) {
            selected = m_sshTerminalsPopUp->count() - 1;
        }
    }
    // A stored terminal that is gone is named as such; taking the first item instead would show a
    // choice that the connector does not make.
    if (m_sshTerminalsPopUp->count() == 0) {
        // With an index of -1 the combo box shows its placeholder text. When no terminal matched,
        // the placeholder says either that none is installed or that the stored one is missing.
        m_sshTerminalsPopUp->setPlaceholderText(tr("No terminal that opens ssh:// links is installed"));
    } else {
        m_sshTerminalsPopUp->setPlaceholderText(tr("%1 (not installed)").arg(chosen));
    }
    // Stays -1 when nothing matched, so no listed terminal appears chosen.
    m_sshTerminalsPopUp->setCurrentIndex(selected);
}

void SSHSettingsViewController::reloadConnectionCommandsMenu()
{
    ConnectionCommandsProvider& provider = ConnectionCommandsProvider::service();
    const QString defaultId = provider.defaultCommandId();
    // Without an editor, Edit, Duplicate and Create are shown but disabled. Remove does not depend
    // on the editor.
    const bool canEdit = static_cast<bool>(editor());
    m_connectionCommandsPopUp->clear();
    // clear() leaves the submenus alive; they go once the item that may have triggered this is done.
    for (QMenu* submenu : m_commandsMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        submenu->deleteLater();
    }
    m_commandsMenu->clear();
    int selected = -1;
    // The pop-up and the menu are filled in the same loop, in the provider's order, so the same
    // commands appear in both. If ids repeat, the last matching item is selected.
    for (const ConnectionCommand& command : provider.commands()) {
        const QString id = command.id();
        m_connectionCommandsPopUp->addItem(commandIcon(command), command.name(), id);
        if (id == defaultId) {
            selected = m_connectionCommandsPopUp->count() - 1;
        }
        QMenu* submenu = m_commandsMenu->addMenu(commandIcon(command), PlainText::actionText(command.name()));
        // Each submenu's name carries its command's id, and each action's data holds the id as
        // well.
        submenu->setObjectName(QStringLiteral("commandMenu:") + id);
        // Predefined commands can only be duplicated; Edit and Remove appear only for the user's
        // own commands.
        if (!command.isPreddefined()) {
            // The lambda captures the id, not the command, so the action looks the command up
            // again when triggered and does nothing if it is gone.
            QAction* edit = submenu->addAction(tr("Edit"), this, [this, id] { editConnectionCommand(id); });
            edit->setObjectName(QStringLiteral("editConnectionCommand"));
            edit->setData(id);
            edit->setEnabled(canEdit);
        }
        QAction* duplicate = submenu->addAction(tr("Duplicate"), this, [this, id] { duplicateConnectionCommand(id); });
        duplicate->setObjectName(QStringLiteral("duplicateConnectionCommand"));
        duplicate->setData(id);
        duplicate->setEnabled(canEdit);
        if (!command.isPreddefined()) {
            submenu->addSeparator();
            QAction* remove = submenu->addAction(tr("Remove"), this, [this, id] { deleteConnectionCommand(id); });
            remove->setObjectName(QStringLiteral("deleteConnectionCommand"));
            remove->setData(id);
        }
    }
    m_commandsMenu->addSeparator();
    QAction* create = m_commandsMenu->addAction(tr("Create new command"), this, [this] { createConnectionCommand(); });
    create->setObjectName(QStringLiteral("createConnectionCommand"));
    create->setEnabled(canEdit);
    // Seen only while no command matches the provider's default id, because a match sets the index
    // to that item.
    m_connectionCommandsPopUp->setPlaceholderText(tr("%1 (no such command)").arg(defaultId));
    m_connectionCommandsPopUp->setCurrentIndex(selected);
}

void SSHSettingsViewController::setSSHHandler(const QString& desktopId)
{
    // An empty id leaves the setting untouched and triggers no warning.
    if (desktopId.isEmpty()) {
        return;
    }
    Settings::manager().setSshTerminal(desktopId);
    // Both checks get the new id directly, so they judge the choice just made.
    updateOpenInTabCheckbox(desktopId);
    warnUnsupportedCombination(desktopId);
}

void SSHSettingsViewController::changeDefaultConnectionCommand(const QString& commandId)
{
    // Ignores an empty id. Otherwise the provider's default changes first, and the warning and the
    // tab box then judge the new command with the stored terminal.
    if (commandId.isEmpty()) {
        return;
    }
    ConnectionCommandsProvider::service().setDefaultCommandId(commandId);
    warnUnsupportedCombination(std::nullopt, commandId);
    updateOpenInTabCheckbox(std::nullopt, commandId);
}

void SSHSettingsViewController::editConnectionCommand(const QString& commandId)
{
    // An id the provider no longer knows opens no editor.
    if (const std::optional<ConnectionCommand> command = ConnectionCommandsProvider::service().command(commandId)) {
        openEditor(*command);
    }
}

void SSHSettingsViewController::duplicateConnectionCommand(const QString& commandId)
{
    if (const std::optional<ConnectionCommand> copy
        = ConnectionCommandsProvider::service().duplicateCommand(commandId)) {
        openEditor(*copy);
    }
}

void SSHSettingsViewController::createConnectionCommand()
{
    const std::optional<AppType> variant = AppType::current();
    // The new command's id is a fresh UUID, upper-case with hyphens and no braces; its name is
    // empty. It is sandboxed only when AppType::current() gives a variant and that variant is
    // sandboxed.
    openEditor(ConnectionCommand(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString(), {},
        variant && variant->isSandboxed()));
}

void SSHSettingsViewController::deleteConnectionCommand(const QString& commandId)
{
    ConnectionCommandsProvider::service().deleteCommand(commandId);
    // Rebuilding is needed because the removed command's items and submenu are still in the pop-up
    // and the menu. If it was the default, the placeholder now names it as missing and the tab box
    // becomes disabled.
    reloadConnectionCommandsMenu();
    updateOpenInTabCheckbox();
}

void SSHSettingsViewController::changeManViewer(int tag)
{
    // Ids that are not a ManViewer raw value are ignored.
    if (const std::optional<Settings::ManViewer> viewer = Settings::manViewerFromRawValue(tag)) {
        Settings::manager().setManViewer(*viewer);
    }
}

void SSHSettingsViewController::updateOpenInTabCheckbox(
    const std::optional<QString>& terminal, const std::optional<QString>& commandId)
{
    // The terminals with scripts open every connection, a URL command too (as `ssh <url>`), in a tab
    // or a window as the setting says; a terminal reached through a URL decides that itself.
    const QString chosenTerminal = terminal.value_or(Settings::manager().sshTerminal());
    const QString chosenCommand = commandId.value_or(ConnectionCommandsProvider::service().defaultCommandId());
    // Enabled only when both checks pass. For example, Konsole with a default command that exists
    // gives an enabled box. Any other terminal, or a deleted default command, gives a disabled box
    // whatever the setting says.
    m_openConnectionInTabCheckbox->setEnabled(tabCapableTerminals().contains(chosenTerminal)
        && ConnectionCommandsProvider::service().command(chosenCommand).has_value());
}

void SSHSettingsViewController::updateOpenInTabHelp(bool useTab)
{
    m_openConnectionInTabHelpLabel->setText(
        useTab ? tr("Use Alt to open connection in new window") : tr("Use Alt to open connection in new tab"));
}

void SSHSettingsViewController::warnUnsupportedCombination(
    const std::optional<QString>& terminal, const std::optional<QString>& commandId)
{
    // A tab-capable terminal works with every command, so it never warns.
    if (tabCapableTerminals().contains(terminal.value_or(Settings::manager().sshTerminal()))) {
        return;
    }
    const std::optional<ConnectionCommand> command = ConnectionCommandsProvider::service().command(
        commandId.value_or(ConnectionCommandsProvider::service().defaultCommandId()));
    // No warning when the command is unknown, or when it is a URL, which any terminal can take.
    // The alert shows only for a terminal outside the set combined with a shell command.
    if (!command || command->isURL()) {
        return;
    }
    Alert::inform(this, QStringLiteral("unsupportedCombination"),
        tr("Unsupported combination of connection command and SSH terminal"),
        tr("Selected terminal can be invoked only with URL based command. Select some URL connection command (for "
           "example: \"ssh://alias\") or use supported terminal as \"GNOME Terminal\" or \"Konsole\"."));
}

SSHSettingsViewController::CommandEditor SSHSettingsViewController::editor() const
{
    // May be empty; callers test it before use.
    return m_services.editCommand;
}

void SSHSettingsViewController::openEditor(const ConnectionCommand& command)
{
    const CommandEditor open = editor();
    // With no editor this returns at once, so the closing callback never runs.
    if (!open) {
        return;
    }
    // The editor may outlive the pane. The QPointer turns null when the pane is destroyed, and the
    // callback then does nothing.
    QPointer<SSHSettingsViewController> self(this);
    open(this, command, [self] {
        if (self) {
            // Runs whether or not the editor saved, so the pop-up, the menu and the tab box
            // reflect the provider's state after any edit.
            self->reloadConnectionCommandsMenu();
            self->updateOpenInTabCheckbox();
        }
    });
}
