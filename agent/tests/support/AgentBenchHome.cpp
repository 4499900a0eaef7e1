/*
 * Sets up the shared environment for the agent benchmarks. HOME and the XDG config and data
 * folders are pointed into a temporary directory, and a key is created in the Secret Service with
 * its public key written there. deleteAgentBenchKeys later removes every key with that label.
 * waitForAgentSocket polls by opening fresh client connections until one connects or the deadline
 * passes. prepareAgentBenchHome has to run before any process is started, so that the started
 * process inherits the redirected variables.
 */
#include "AgentBenchHome.h"

#include "AgentClient.h"

#include "Vaultine/KeyStoreService.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cstdio>

QString prepareAgentBenchHome(const QTemporaryDir& home, const char* program, const QString& keyName)
{
    const QByteArray homePath = QFile::encodeName(home.path());
    // The variables are changed before any keychain call, so the key store and every process
    // started afterwards see the temporary folders.
    qputenv("HOME", homePath);
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    qputenv("XDG_DATA_HOME", homePath + "/.local/share");

    // A missing Secret Service is reported and answered with an empty path, which callers take as
    // failure.
    if (!Keychain::defaultKeychain().isServiceAvailable()) {
        std::fprintf(stderr, "%s: no Secret Service; run it through scripts/with-test-session.sh\n", program);
        return {};
    }
    const QString publicKeyPath = home.filePath(keyName + QStringLiteral(".pub"));
    try {
        // create throws on failure; catching it here means callers only ever see the empty-string
        // result.
        KeyStoreService::shared().create(keyName, false, QUrl::fromLocalFile(publicKeyPath));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: cannot create a key: %s\n", program, error.what());
        return {};
    }
    return publicKeyPath;
}

void deleteAgentBenchKeys(const QString& keyName)
{
    const KeyStoreService& service = KeyStoreService::shared();
    // Every stored secret whose label equals keyName is deleted, so several keys made under one
    // name all go; deletion goes by applicationLabel, the store's id for the key.
    for (const KeyStoreService::Secret& secret : service.getSecrets()) {
        if (secret.label == keyName) {
            service.deleteKey(secret.applicationLabel);
        }
    }
}

bool waitForAgentSocket(const QString& socketPath, int timeoutMs)
{
    // Each attempt builds a new AgentClient that connects in its constructor and closes in its
    // destructor, with 20 ms between tries; a 10000 ms limit means roughly 500 attempts at most.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (AgentClient(socketPath).isConnected()) {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}
