#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs one user edit of the model: what the model refuses (it throws on line breaks, NUL characters,
// keys that would break the file) is shown to the user in a message over `parent` instead of
// leaving the Qt slot. Returns whether the edit went through; a refused edit may have changed part
// of the store, so callers keep their dialog open and the user can try again or cancel.
class OptionEdit {
public:
    static bool perform(QWidget* parent, const std::function<void()>& change);
    // The message of the last refusal (for tests and for dialogs that show it inline).
    static QString lastError();
};
