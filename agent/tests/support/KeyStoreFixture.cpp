#include "KeyStoreFixture.h"

#include "Vaultine/KeyStoreService.h"

#include <QUrl>

void KeyStoreFixture::SetUp()
{
    if (!Keychain::defaultKeychain().isServiceAvailable()) {
        GTEST_SKIP() << "No Secret Service on the session bus; run through scripts/with-test-session.sh";
    }
    // The answers checked here list every key of the store: they need it to hold only this test's keys.
    if (const qsizetype count = KeyStoreService::shared().getSecrets().size(); count > 0) {
        GTEST_SKIP() << "the key store already holds " << count << " keys that another test left behind";
    }
    m_home = std::make_unique<TestSupport::TempHome>();
}

void KeyStoreFixture::TearDown()
{
    // Only the keys made here: never anything else of a keyring the tests happen to reach.
    for (const QByteArray& keyId : m_createdKeyIds) {
        try {
            KeyStoreService::shared().deleteKey(keyId);
        } catch (const KeyStoreService::Error&) {
            // Already deleted by the test.
        }
    }
    m_home.reset();
}

KeyStoreFixture::Key KeyStoreFixture::createKey(const QString& title, bool authentication)
{
    const KeyStoreService& service = KeyStoreService::shared();
    const QString path = m_home->filePath(QStringLiteral(".ssh/velloran/") + title + QStringLiteral(".pub"));
    service.create(title, authentication, QUrl::fromLocalFile(path));
    const OpenSSHPublicKey publicKey { QUrl::fromLocalFile(path) };
    QByteArray keyId;
    for (const KeyStoreService::Secret& secret : service.getSecrets()) {
        if (secret.label == title) {
            keyId = secret.applicationLabel;
        }
    }
    m_createdKeyIds.append(keyId);
    return Key { title, path, publicKey, keyId };
}

void KeyStoreFixture::deleteKey(const Key& key)
{
    KeyStoreService::shared().deleteKey(key.keyId);
}
