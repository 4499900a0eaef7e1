#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

// Asks for the user's login password before a secret is shown. The password is never logged and the
// field is cleared when the dialog goes.
class PasswordDialog : public QDialog {
    Q_OBJECT

public:
    explicit PasswordDialog(const QString& reason, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    QString password() const;

    // Shows the dialog and waits for the answer; none when cancelled. From a worker thread the
    // question is put to the GUI thread, and the worker waits for it.
    static std::optional<QString> ask(const QString& reason);

private:
    QLineEdit* m_password;
};
