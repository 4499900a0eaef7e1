/*
 * Builds a small modal password prompt and offers a static ask() that can be called from any
 * thread. On the GUI thread the dialog runs directly. From another thread the same code is queued
 * to the GUI thread, and the caller blocks until the user answers. Cancelling yields no value, and
 * the field is emptied when the dialog is destroyed.
 */
#include "App/PasswordDialog.h"

#include "VelloranCore/Foundation/Bundle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const QString& reason, QWidget* parent)
    : QDialog(parent)
    , m_password(new QLineEdit(this))
{
    // Object names let the dialog and its parts be found by name.
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(Bundle::appName());
    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(reason, this);
    message->setObjectName(QStringLiteral("reason"));
    // Plain text, so the caller's reason is never interpreted as rich-text markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    auto* hint = new QLabel(tr("Enter your login password to allow this."), this);
    hint->setObjectName(QStringLiteral("hint"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(tr("Password"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // Return accepts the dialog.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(message);
    layout->addWidget(hint);
    layout->addWidget(m_password);
    layout->addWidget(buttons);
}

PasswordDialog::~PasswordDialog()
{
    // The field is still alive here, because children are deleted only after this body runs.
    m_password->clear();
}

QString PasswordDialog::password() const
{
    return m_password->text();
}

std::optional<QString> PasswordDialog::ask(const QString& reason)
{
    auto run = [&reason]() -> std::optional<QString> {
        // A modal question: the core's authentication asks synchronously.
        PasswordDialog dialog(reason, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted) {
            return std::nullopt;
        }
        return dialog.password();
    };
    // A blocking queued call from the GUI thread to itself would deadlock, so that case runs
    // directly.
    if (QThread::currentThread() == qApp->thread()) {
        return run();
    }
    std::optional<QString> answer;
    // Blocks the worker until the GUI thread has run the dialog, which keeps the captured
    // references to reason and answer valid.
    QMetaObject::invokeMethod(
        qApp, [&answer, &run] { answer = run(); }, Qt::BlockingQueuedConnection);
    return answer;
}
