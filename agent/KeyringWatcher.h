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

    // Makes sure that every announcement the keyring sent before this call has been handled: one round
    // trip to the keyring (which answers after the announcements it sent earlier), then the
    // announcements waiting for this object are handled. False when the keyring does not answer.
    bool synchronize();

signals:
    void changed();

private slots:
    void keyringAnnounced(const QDBusMessage& message);

private:
    QObject* m_serviceWatcher = nullptr;
};
