/*
 * Shows an editable ssh-copy-id command in a dialog; Copy Command puts the field's current text on
 * the clipboard. The terminal checkbox appears only when a terminal starter was given, and then it
 * starts checked. If checked, the starter is called with the terminal from the settings, and a
 * failure shows its error text in an alert. Otherwise a notification tells the user to paste the
 * command into a terminal.
 */
#include "KeysManager/SSHCopyIdController.h"

#include "App/Alert.h"

#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SSHCopyIdController::SSHCopyIdController(
    const QString& command, SshCopyIdLauncher::TerminalStarter startTerminal, QWidget* parent)
    : QDialog(parent)
    , m_startTerminal(std::move(startTerminal))
    , m_command(new QLineEdit(command, this))
    , m_openTerminal(new QCheckBox(tr("Open the terminal application"), this))
{
    setObjectName(QStringLiteral("sshCopyIdSheet"));
    setWindowTitle(tr("SSH Copy ID"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* title = new QLabel(tr("Run this command in a terminal to copy the public key to the host:"), this);
    title->setWordWrap(true);
    layout->addWidget(title);
    m_command->setObjectName(QStringLiteral("commandTextField"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_command->setFont(mono);
    m_command->setMinimumWidth(480);
    // Puts the cursor at the start so a command longer than the field shows its beginning.
    m_command->setCursorPosition(0);
    layout->addWidget(m_command);
    m_openTerminal->setObjectName(QStringLiteral("openTerminalCheckBox"));
    // An empty starter leaves the box unchecked and hidden, so copyCommandToPasteboard never calls
    // it.
    m_openTerminal->setChecked(bool(m_startTerminal));
    m_openTerminal->setVisible(bool(m_startTerminal));
    layout->addWidget(m_openTerminal);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* copy = new QPushButton(tr("Copy Command"), this);
    copy->setObjectName(QStringLiteral("copyCommandButton"));
    copy->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(copy);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(copy, &QPushButton::clicked, this, &SSHCopyIdController::copyCommandToPasteboard);
}

SSHCopyIdController* SSHCopyIdController::present(
    QWidget* window, const QString& command, SshCopyIdLauncher::TerminalStarter startTerminal)
{
    auto* sheet = new SSHCopyIdController(command, std::move(startTerminal), window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // With WA_DeleteOnClose the sheet is deleted once it is accepted or rejected; the returned
    // pointer is valid only until then.
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
    return sheet;
}

void SSHCopyIdController::copyCommandToPasteboard()
{
    Utils::copyToClipboard(m_command->text(), false);
    if (m_openTerminal->isChecked()) {
        QString error;
        // The alert is parented to the sheet's parent window, because the sheet closes right
        // after.
        if (!m_startTerminal(Settings::manager().sshTerminal(), &error)) {
            Alert::inform(parentWidget(), QStringLiteral("terminalFailedAlert"), tr("The terminal cannot be started"),
                error + QLatin1Char(' ') + tr("The command is on the clipboard."));
        }
    } else {
        Notifier::notify(tr("Copied ssh-copy-id command"), std::nullopt,
            tr("The ssh-copy-id command has been copied to clipboard. Paste it to a terminal and run."));
    }
    // Accepts in every branch, including a failed terminal start, because the command is already
    // on the clipboard.
    accept();
}
