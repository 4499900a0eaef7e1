#pragma once

#include "Options/AuthenticationChild.h"

#include "VelloranCore/Keys/KeychainItem.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QLineEdit;
class QToolButton;

// The password pane of the authentication sheet: the host's password (masked; shown in clear only
// after the owner's authentication, asked each time) and whether reading it needs the owner's
// authentication. The keyring write happens before the sheet closes (see AuthenticationDialog);
// store() then only adds or removes the entry's password line.
class PasswordPane : public QWidget, public AuthenticationChild {
    Q_OBJECT

public:
    // What confirming the sheet does with the password.
    struct Plan {
        enum class Action { none, store, remove };
        Action action = Action::none;
        // The item to write (store) or the account to give up (remove).
        KeychainItem item { std::nullopt };
    };

    explicit PasswordPane(QWidget* parent = nullptr);

    QLineEdit* passwordField() const { return m_password; }
    QCheckBox* requiresAuthCheckBox() const { return m_requiresAuth; }
    QToolButton* revealButton() const { return m_reveal; }
    bool isRevealed() const;
    // Shows the password in clear after the owner's authentication, or masks it again.
    void togglePasswordVisibility();

    Plan plan(const ConfigEntry& entry) const;

    void clear() override;
    void load(const ConfigEntry& entry, const KeychainItem& item) override;
    void attach(const QList<QWidget*>&) override { }
    EntryEdit::Result store(ConfigEntry& entry) override;

private:
    void fill(const std::optional<KeychainItem>& item);

    std::optional<KeychainItem> m_item;
    QLineEdit* m_password;
    QToolButton* m_reveal;
    QCheckBox* m_requiresAuth;
};
