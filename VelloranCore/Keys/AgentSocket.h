#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The socket of the application's own agent, as the programs the application starts (ssh and the
// tools that run it) should be given it in SSH_AUTH_SOCK.
class AgentSocket {
public:
    // How long the agent is given to answer.
    static constexpr std::chrono::milliseconds answerTimeout { 1000 };

    // The agent's socket when the agent is installed (its login item is in place) and the socket
    // answers an agent request; none otherwise, so that a dead socket never reaches a child's
    // environment. Blocks up to answerTimeout: never call it on the GUI thread.
    static std::optional<QString> installedAndAnswering();
};
