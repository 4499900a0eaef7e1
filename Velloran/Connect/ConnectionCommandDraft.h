#pragma once

#include "ConnectionCommandToken.h"

#include "VelloranCore/Network/ConnectionCommand.h"

#include <QList>
#include <QString>

#include <optional>

// A connection command while the user edits it: its id (which decides whether Save adds a command or
// replaces one), name, tokens and URL flag. It decides when Save is offered and whether what was
// made may be stored.
class ConnectionCommandDraft {
public:
    // The tokens of the command's parts, none a template.
    explicit ConnectionCommandDraft(const ConnectionCommand& command);
    // A command to start from: a fresh id, no name, no parts, a URL command exactly in the sandboxed
    // variant.
    static ConnectionCommand newCommand();

    // Save is offered once the name and the row of tokens both show some text.
    bool canSave() const;
    // Why the command may not be stored, for the user; none when it may. Refused: a line break or NUL
    // in the name or in any part (it would split a command line into several shell commands), and a
    // URL command that does not render a URL for a sample host with every value and for one with an
    // alias alone.
    std::optional<QString> problem() const;
    // The user command made of the draft.
    ConnectionCommand command() const;

    QString id;
    QString name;
    QList<ConnectionCommandToken> tokens;
    bool isURL = false;
};
