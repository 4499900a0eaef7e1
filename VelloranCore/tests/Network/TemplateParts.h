#pragma once

#include "VelloranCore/Network/ConnectionCommand.h"

#include <QString>

#include <vector>

// A template written as text, "{alias}", "{user}", "{hostname}", "{port}" and "{passwordID}" standing
// for placeholders without prefix or suffix.
std::vector<ConnectionCommand::Part> templateOf(const QString& text);
