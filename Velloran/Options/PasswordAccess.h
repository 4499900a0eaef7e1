#pragma once

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Keys/KeychainItem.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Keychain;

// Reads a host password from the keyring without blocking the window and with every question to the
// owner asked from the GUI thread: the keyring is read on a worker; when the item needs the owner's
// authentication (or it is forced), the authenticator is asked on the GUI thread and the item is read
// again on a worker once the owner said yes. Results arrive on the GUI thread, and only while the
// context object lives.
class PasswordAccess {
public:
    using Done = std::function<void(const std::optional<KeychainItem>& item, const std::optional<AppError>& error)>;

    // keychain: none for the user's keyring. The reason names the alias the password belongs to.
    static void readItem(QObject* context, const std::optional<QString>& account, bool forceAuth, const QString& reason,
        Done done, Keychain* keychain = nullptr);
    // Asks the owner on the GUI thread; `granted` runs on the GUI thread while the context lives.
    static void authenticate(QObject* context, const QString& reason, std::function<void(bool granted)> granted);
    // "access password for “alias”".
    static QString reason(const QString& alias);
};
