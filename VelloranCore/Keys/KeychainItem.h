#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One stored host password: the keyring account that the host entry names, the host alias shown in
// the item's label and prompts, the password, and whether reading it needs the owner's
// authentication.
class KeychainItem {
public:
    // An item with the account, or with a new random UUID (upper-case, 36 characters) when none is
    // given; alias and password empty, authentication required.
    explicit KeychainItem(const std::optional<QString>& account = std::nullopt);

    const QString& account() const { return m_account; }

    QString alias;
    QString password;
    bool requireAuthentication = true;

    // The item's generic attribute: {"a":true} or {"a":false}, compact.
    static QByteArray extraAttributes(bool requireAuthentication);
    // requireAuthentication from a generic attribute; true when it is missing or is not that object.
    static bool requireAuthenticationFrom(const QByteArray& extraAttributes);

private:
    QString m_account;
};
