/*
 * A dialog that turns an ssh command line into a new host. Each edit of the line is parsed again
 * with SSHCommandLineParser for the preview. The import button runs importCommand, which submits
 * SSHCommandImport::createHost as one of the application's edits. The result comes back to
 * imported, which closes the dialog and reports, shows a refusal, or has ssh judge an option line.
 * After ssh accepts that line, imported adds it to m_judgedLines and retries the import. m_judging
 * blocks a second import while an edit or a judgement is pending.
 */
#include "Sidebar/SSHCommandImportDialog.h"

#include "App/UserEdit.h"

#include "VelloranCore/Edit/SSHCommandImport.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Foundation/AppError.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

SSHCommandImportDialog::SSHCommandImportDialog(ConfigFile* document, QWidget* parent)
    : QDialog(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("CommandImport"));
    // The dialog frees itself once closed, so a raw pointer to it must not be used after that.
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

    // The preview keeps the options' lines whole; a refusal is a sentence, wrapped to the dialog's width.
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    m_import = buttons->addButton(tr("Import Configuration"), QDialogButtonBox::AcceptRole);
    m_import->setObjectName(QStringLiteral("importButton"));
    m_import->setDefault(true);
    // The import stays off until the typed command parses as valid.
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
    // A changed command discards the lines ssh accepted for the old one and hides any refusal
    // shown.
    m_judgedLines.clear();
    m_message->clear();
    m_message->hide();
    try {
        const SSHCommandLineParser parser(text);
        m_preview->setPlainText(parser.description());
        m_import->setEnabled(parser.isValid());
    } catch (const AppError& error) {
        m_import->setEnabled(false);
        // Empty input clears the preview instead of showing an error. A parse error shows the
        // parser's own text; any other app error shows its localized description.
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
    if (m_judging) {
        return;
    }
    std::optional<SSHCommandLineParser> parser;
    try {
        // The command is parsed again at import rather than reusing the preview. A parse failure,
        // an invalid command or a vanished document closes the dialog as cancelled.
        parser.emplace(m_command->text());
    } catch (const std::exception&) {
        reject();
        return;
    }
    if (!parser->isValid() || !m_document) {
        reject();
        return;
    }
    // The host is made in its turn among the application's edits; meanwhile the dialog shows the command
    // as it was asked for, the import button off.
    m_judging = true;
    m_import->setEnabled(false);
    m_command->setReadOnly(true);
    UserEdit::submit(
        this,
        [this, parsed = *parser, judgedLines = m_judgedLines] {
            return m_document
                ? SSHCommandImport::createHost(*m_document, placeAfter ? placeAfter() : nullptr, parsed, judgedLines)
                : EntryEdit::Result();
        },
        [this](const EntryEdit::Result& result) {
            // The field and the button are restored before imported decides. imported turns the
            // button off again when ssh must judge a line or a value is refused.
            m_judging = false;
            m_command->setReadOnly(false);
            m_import->setEnabled(true);
            imported(result);
        });
}

void SSHCommandImportDialog::imported(const EntryEdit::Result& result)
{
    // When the rules cannot judge an option line, ssh decides it. On acceptance the line joins
    // m_judgedLines and importCommand runs again, so the next createHost receives it among the
    // judged lines.
    if (result.sshLine) {
        m_judging = true;
        m_import->setEnabled(false);
        const QString command = m_command->text();
        const QString line = *result.sshLine;
        UserEdit::judge(this, line, [this, command, line](const std::optional<QString>& refusal) {
            m_judging = false;
            // If the user changed the command while ssh was judging, the answer belongs to the old
            // text and is dropped. The preview is then rebuilt for the current text.
            if (command != m_command->text()) {
                commandChanged(m_command->text());
                return;
            }
            if (refusal) {
                showRefusal(tr("ssh refuses an option of this command: %1").arg(*refusal));
                return;
            }
            m_judgedLines.append(line);
            m_import->setEnabled(true);
            importCommand();
        });
        return;
    }
    // A refused value leaves the dialog open with the command and the reason.
    if (result.refused()) {
        UserEdit::report(this, result, [this](const QString& reason) { showRefusal(reason); });
        return;
    }
    // What the user should know of the host made (where it was put) is told over the window once the
    // dialog has closed: shown over the dialog, it would go with it.
    QWidget* window = parentWidget() ? parentWidget()->window() : UserEdit::windowOf(m_document);
    accept();
    UserEdit::report(window, result);
}

void SSHCommandImportDialog::showRefusal(const QString& reason)
{
    // The button stays off until a new text runs commandChanged, which also hides this message.
    m_message->setText(reason);
    m_message->show();
    m_import->setEnabled(false);
}
