#pragma once

#include <QLoggingCategory>

// The agent's one log category; debug lines are off unless a filter rule turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcAgent)
