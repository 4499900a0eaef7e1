#include "agent/AppDelegate.h"

#include "Platform/Foundation/AppPaths.h"
#include "agent/AgentLog.h"

#include <QCoreApplication>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
    connect(&m_terminationWatcher, &TerminationWatcher::terminationRequested, this, [] { QCoreApplication::exit(0); });
}

AppDelegate::~AppDelegate() = default;

int AppDelegate::applicationDidFinishLaunching()
{
    const QString path = AppPaths::agentSocketPath();
    qCInfo(lcAgent).noquote() << "Velloran Agent launched for socket at path=" + path;

    QString error;
    if (!AppPaths::ensureDataFolder(QString::fromLatin1(AppPaths::agentId), &error)) {
        qCCritical(lcAgent).noquote() << error;
        return 1;
    }
    // The lock comes first: a second agent must leave the first one's live socket alone.
    switch (m_instance.acquire()) {
    case AgentInstance::LockResult::acquired:
        break;
    case AgentInstance::LockResult::alreadyRunning:
    case AgentInstance::LockResult::failed:
        qCCritical(lcAgent).noquote() << m_instance.errorString();
        return 1;
    }
    // A stopped or hung keyring daemon never answers: no client may wait for it longer than this.
    Keychain::defaultKeychain().setCallTimeLimit(SecretsCache::keyringTimeLimit);
    try {
        m_socketController = std::make_unique<SocketController>(path);
    } catch (const SocketController::Error& failure) {
        qCCritical(lcAgent).noquote() << failure.message;
        return 1;
    }
    return 0;
}
