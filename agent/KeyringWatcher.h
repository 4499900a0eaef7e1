#pragma once

#include <QByteArray>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Listens to the keyring's change announcements on the session bus: an item deleted, created or
// changed, a collection locked, deleted or changed, the keyring service gone or replaced. Any of them
// emits changed(); the agent then forgets the private keys it has loaded.
//
// Announcements can arrive several milliseconds after the change, later than a request that follows
// it, so the watcher also answers the one question a loaded key needs before each use, straight from
// the keyring: is its item still there, unlocked.
class KeyringWatcher final : public QObject {
    Q_OBJECT
public:
    explicit KeyringWatcher(QObject* parent = nullptr);
    ~KeyringWatcher() override;

    // The object path of the key store's private item of this key id when the keyring holds exactly
    // one such item, unlocked; else empty.
    QString privateKeyItemPath(const QByteArray& keyId) const;
    // Whether the item at this path still exists and is unlocked. Asked of the keyring itself, so it
    // reflects every change made before the call, even one whose announcement is still on its way.
    bool isItemUnlocked(const QString& itemPath) const;
    // Both questions may be asked from any thread. They throw KeyStoreService::Error (notAvailable)
    // when the keyring does not answer within SecretsCache::keyringTimeLimit.

    // What the keyring says of an item: there and unlocked, locked or deleted, or nothing in time.
    enum class ItemState { unlocked, lockedOrGone, noAnswer };
    // The same question as isItemUnlocked, asked over a bus connection of the watcher's own that its
    // thread writes and reads itself: no other thread takes part. The keyring usually answers within a
    // fraction of a millisecond, so the watcher waits up to `atOnce` and returns that answer. Otherwise
    // nothing is returned, and `later` runs on the watcher's thread with the answer, or with noAnswer
    // when none came within the time limit. While waiting, no other question's `later` runs.
    // `meanwhile` runs once the question is sent, before the wait.
    std::optional<ItemState> askWhetherItemUnlocked(const QString& itemPath, std::chrono::microseconds atOnce,
        std::function<void(ItemState)> later, const std::function<void()>& meanwhile = {});

signals:
    void changed();

private slots:
    void keyringAnnounced(const QDBusMessage& message);

private:
    class QuestionLine;
    std::unique_ptr<QuestionLine> m_questions;
};
