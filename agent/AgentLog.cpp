/*
 * Defines the agent's one log category, which the agent's other files log through.
 */
#include "agent/AgentLog.h"

// By default this category shows info, warning and critical messages.
Q_LOGGING_CATEGORY(lcAgent, "org.quorvex.osx.velloran.agent", QtInfoMsg)
