#pragma once

#include <QDBusMessage>
#include <QObject>

// Listens to the keyring's change announcements on the session bus: an item deleted, created or
// changed, a collection locked, deleted or changed, the keyring service gone or replaced. Any of them
// emits changed(); the agent then forgets the private keys it has loaded.
class KeyringWatcher final : public QObject {
    Q_OBJECT
public:
    explicit KeyringWatcher(QObject* parent = nullptr);

signals:
    void changed();

private slots:
    void keyringAnnounced(const QDBusMessage& message);
};
