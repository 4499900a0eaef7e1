#include "AgentSocket.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/System/AgentProcess.h"
#include "Platform/System/LoginItem.h"

std::optional<QString> AgentSocket::installedAndAnswering()
{
    if (!LoginItem::agent(QString()).isEnabled()) {
        return std::nullopt;
    }
    const QString path = AppPaths::agentSocketPath();
    if (!AgentProcess::answers(path, int(answerTimeout.count()))) {
        return std::nullopt;
    }
    return path;
}
