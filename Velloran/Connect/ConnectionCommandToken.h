#pragma once

#include "VelloranCore/Network/ConnectionCommand.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

class QMimeData;

// One part of a connection command as the command editor shows it: a literal text, or a host value
// (alias, user, host name, port, password id) with a prefix and a suffix. Tokens are values: a copy
// taken out of the palette or the command row is independent of the token it came from.
//
// Between token fields, and to and from the clipboard, tokens travel as a JSON array of
// {"isTemplate", "part": {"option", "prefix", "suffix"}} under mimeType, with their texts as plain
// text beside it.
class ConnectionCommandToken {
public:
    static constexpr const char* mimeType = "org.quorvex.osx.velloran.ConnectionCommandToken";

    ConnectionCommandToken() = default;
    explicit ConnectionCommandToken(ConnectionCommand::Part part, bool isTemplate = false);
    // Typed text: a literal token of the whole text, never parsed into placeholders.
    static ConnectionCommandToken fromEditingString(const QString& text);

    // A literal shows its text; a value shows its kind alone without prefix and suffix, else
    // prefix + "{" + kind + "}" + suffix.
    QString displayString() const;
    // The text of a literal, which the user edits as text; none for a value.
    std::optional<QString> editingString() const;
    bool isLiteral() const { return part.option == ConnectionCommand::Part::Option::string; }
    // Values of a command (not templates) offer a menu to edit prefix and suffix.
    bool hasMenu() const { return !isLiteral() && !isTemplate; }
    // True when the prefix or suffix holds CR, LF or NUL: in a command line each line break would
    // start another shell command.
    bool holdsLineBreak() const;

    QJsonObject toJson() const;
    // Both keys are required; none for anything else.
    static std::optional<ConnectionCommandToken> fromJson(const QJsonValue& value);

    // Puts the tokens (in order) and their texts into the data.
    static void write(const QList<ConnectionCommandToken>& tokens, QMimeData* data);
    // The tokens of the data: each decodable token of a JSON array under mimeType, made a
    // non-template (undecodable items are skipped); otherwise one literal of the whole plain text;
    // otherwise none.
    static std::optional<QList<ConnectionCommandToken>> read(const QMimeData* data);

    bool operator==(const ConnectionCommandToken&) const = default;

    bool isTemplate = false;
    ConnectionCommand::Part part { ConnectionCommand::Part::Option::string, QString(), QString() };
};

Q_DECLARE_METATYPE(ConnectionCommandToken)
