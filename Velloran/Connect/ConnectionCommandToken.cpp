/*
 * Converts command-editor tokens between their shown text, JSON and clipboard data. toJson and
 * fromJson handle one token each. write() puts the tokens' JSON array under the token MIME type
 * and their joined display texts as plain text. read() prefers that array and falls back to the
 * plain text as one literal, so text copied from another program still pastes.
 */
#include "ConnectionCommandToken.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>

ConnectionCommandToken::ConnectionCommandToken(ConnectionCommand::Part part, bool isTemplate)
    : isTemplate(isTemplate)
    , part(std::move(part))
{
}

ConnectionCommandToken ConnectionCommandToken::fromEditingString(const QString& text)
{
    return ConnectionCommandToken(ConnectionCommand::Part::string(text), false);
}

QString ConnectionCommandToken::displayString() const
{
    if (isLiteral()) {
        return part.prefix;
    }
    const QString kind = ConnectionCommand::Part::rawValue(part.option);
    // Example: a value whose raw kind is K, with prefix "-p " and empty suffix, shows "-p {K}";
    // with both empty it shows just K.
    if (part.prefix.isEmpty() && part.suffix.isEmpty()) {
        return kind;
    }
    return part.prefix + u'{' + kind + u'}' + part.suffix;
}

std::optional<QString> ConnectionCommandToken::editingString() const
{
    if (!isLiteral()) {
        return std::nullopt;
    }
    return part.prefix;
}

bool ConnectionCommandToken::holdsLineBreak() const
{
    return part.holdsLineBreak();
}

QJsonObject ConnectionCommandToken::toJson() const
{
    return QJsonObject { { QStringLiteral("isTemplate"), isTemplate }, { QStringLiteral("part"), part.toJson() } };
}

std::optional<ConnectionCommandToken> ConnectionCommandToken::fromJson(const QJsonValue& value)
{
    // For a non-object value toObject yields an empty object, so flag is undefined and the test
    // below refuses it either way.
    const QJsonValue flag = value.toObject().value(QLatin1String("isTemplate"));
    if (!value.isObject() || !flag.isBool()) {
        return std::nullopt;
    }
    auto decoded = ConnectionCommand::Part::fromJson(value.toObject().value(QLatin1String("part")));
    if (!decoded) {
        return std::nullopt;
    }
    return ConnectionCommandToken(*decoded, flag.toBool());
}

void ConnectionCommandToken::write(const QList<ConnectionCommandToken>& tokens, QMimeData* data)
{
    QJsonArray items;
    QString text;
    for (const ConnectionCommandToken& token : tokens) {
        items.append(token.toJson());
        // The plain text is every display string run together with no separator.
        text += token.displayString();
    }
    data->setData(QString::fromLatin1(mimeType), QJsonDocument(items).toJson(QJsonDocument::Compact));
    data->setText(text);
}

std::optional<QList<ConnectionCommandToken>> ConnectionCommandToken::read(const QMimeData* data)
{
    if (!data) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(data->data(QString::fromLatin1(mimeType)));
    if (document.isArray()) {
        QList<ConnectionCommandToken> tokens;
        for (const QJsonValue& item : document.array()) {
            if (auto token = fromJson(item)) {
                // Pasted or dropped tokens always become command tokens, even when copied from the
                // palette, so values among them get the prefix and suffix menu.
                token->isTemplate = false;
                tokens.append(*token);
            }
        }
        // An array whose items all fail to decode still returns an empty list, not none, and the
        // plain text is then not tried.
        return tokens;
    }
    // Text from any other source becomes one literal token of the whole text.
    if (data->hasText()) {
        return QList<ConnectionCommandToken> { fromEditingString(data->text()) };
    }
    return std::nullopt;
}
