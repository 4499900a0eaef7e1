#pragma once

#include "VelloranCore/Model/Keyword.h"

#include <QString>

#include <optional>

// The one check of an option value before it is written: a value that would make ssh refuse the
// whole file (an unbalanced quote, a line break) or that ssh would read differently from what the
// user typed (a word starting with "#" is a comment to ssh) is refused with a message. The value is
// checked as it will stand in the file, after the writer's own quoting.
class OptionValueCheck {
public:
    static std::optional<QString> check(const QString& key, const QString& value, Keyword keyword);
};
