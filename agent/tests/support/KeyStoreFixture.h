#pragma once

#include "Vaultine/OpenSSHPublicKey.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

// A temporary home with the key store reachable: tests using it skip when no Secret Service answers
// (run them through scripts/with-test-session.sh). Keys made here are removed again at the end.
class KeyStoreFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Key {
        QString title;
        QString publicKeyPath;
        OpenSSHPublicKey publicKey;
        QByteArray keyId;
    };
    // Creates a key in the store and reads back its public-key file and key id.
    Key createKey(const QString& title, bool authentication = false);
    void deleteKey(const Key& key);

    std::unique_ptr<TestSupport::TempHome> m_home;
    QList<QByteArray> m_createdKeyIds;
};
