#pragma once

#include "Platform/Foundation/CurrentValueSubject.h"
#include "VelloranCore/Keys/KeyInfo.h"

#include <QList>
#include <QString>

class ConfigFile;

// A source of keys that the keys manager lists: key files in folders, or the key store. Its list is
// observable: keysPublisher() gives the current list to a new subscriber and every replacement after.
class KeysProvider {
public:
    virtual ~KeysProvider() = default;

    // Whether this kind of storage can be used here.
    virtual bool isAvailable() const = 0;
    // The provider's display name.
    virtual QString title() const = 0;

    // The current list, replaced as a whole by each loading.
    QList<KeyInfo> keys() const { return m_keys.value(); }
    Publisher<QList<KeyInfo>> keysPublisher() const { return m_keys; }

    // Removes the key from its storage and deals with references to it in the open documents as the
    // provider defines. Never throws; failures are logged.
    virtual void deleteKey(const KeyInfo& key, const QList<ConfigFile*>& documents) = 0;

protected:
    void setKeys(const QList<KeyInfo>& keys) { m_keys.send(keys); }

private:
    CurrentValueSubject<QList<KeyInfo>> m_keys { QList<KeyInfo>() };
};
