#include "Sidebar/SSHCommandImportDialog.h"

#include "Sidebar/UserEdit.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigValueCheck.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

SSHCommandImportDialog::SSHCommandImportDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CommandImport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("Import SSH Command"));
    resize(560, 360);

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("Paste or type an ssh command line:"), this);
    label->setObjectName(QStringLiteral("commandLabel"));
    layout->addWidget(label);
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("commandInputTextField"));
    m_command->setPlaceholderText(QStringLiteral("ssh -p 2222 user@example.org"));
    label->setBuddy(m_command);
    layout->addWidget(m_command);

    m_preview = new QPlainTextEdit(this);
    m_preview->setObjectName(QStringLiteral("previewTextView"));
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_preview->setAccessibleName(tr("Preview"));
    layout->addWidget(m_preview, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    m_import = buttons->addButton(tr("Import Configuration"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setDefault(true);
    m_import->setEnabled(false);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &SSHCommandImportDialog::importCommand);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_command, &QLineEdit::textChanged, this, &SSHCommandImportDialog::commandChanged);
    setTabOrder(m_command, m_preview);
    setTabOrder(m_preview, m_import);
    setTabOrder(m_import, cancel);
}

void SSHCommandImportDialog::commandChanged(const QString& text)
{
    try {
        const SSHCommandLineParser parser(text);
        m_preview->setPlainText(parser.description());
        m_import->setEnabled(parser.isValid());
    } catch (const AppError& error) {
        m_import->setEnabled(false);
        if (error.kind() == AppError::Case::noInputCommandForParse) {
            m_preview->clear();
        } else if (error.kind() == AppError::Case::commandLineParseError) {
            m_preview->setPlainText(error.text());
        } else {
            m_preview->setPlainText(error.localizedDescription());
        }
    } catch (const std::exception& error) {
        m_import->setEnabled(false);
        m_preview->setPlainText(UserEdit::messageOf(error));
    }
}

void SSHCommandImportDialog::importCommand()
{
    std::optional<SSHCommandLineParser> parser;
    try {
        parser.emplace(m_command->text());
    } catch (const std::exception&) {
        reject();
        return;
    }
    if (!parser->isValid() || !createConfigEntry) {
        reject();
        return;
    }
    const QString command = m_command->text();
    if (const QStringList lines = parser->sshJudgedLines(); !lines.isEmpty() && m_judgedCommand != command) {
        if (m_judging) {
            return;
        }
        m_judging = true;
        m_import->setEnabled(false);
        auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
        connect(watcher, &QFutureWatcher<std::optional<QString>>::finished, this, [this, watcher, command] {
            watcher->deleteLater();
            m_judging = false;
            if (command != m_command->text()) {
                commandChanged(m_command->text());
                return;
            }
            if (const std::optional<QString> refusal = watcher->result()) {
                m_preview->setPlainText(tr("ssh refuses an option of this command: %1").arg(*refusal));
                return;
            }
            m_judgedCommand = command;
            importCommand();
        });
        watcher->setFuture(QtConcurrent::run([lines]() -> std::optional<QString> {
            for (const QString& line : lines) {
                if (const std::optional<QString> refusal = ConfigValueCheck::sshVerdict(line)) {
                    return line + QStringLiteral(": ") + *refusal;
                }
            }
            return std::nullopt;
        }));
        return;
    }
    ConfigEntry* entry = nullptr;
    const bool done = UserEdit::apply(parentWidget(), [&] {
        entry = createConfigEntry();
        if (entry) {
            parser->updateConfigEntry(*entry);
        }
    });
    if (!done && entry && entry->store()) {
        // Nothing half-filled stays behind.
        entry->store()->deleteObject(entry);
    }
    accept();
}
