/*
 * Loads the keyword definitions JSON resource once, and stops the process if it cannot be opened
 * or parsed or holds a non-object entry. It also provides readers that turn a definition's fields
 * into typed values, falling back to the unknown group, the text type or none when a field is
 * absent or mistyped.
 */
#include "KeywordDefinitions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this file-scope function
// before the resource is opened.
static void initKeywordResources()
{
    Q_INIT_RESOURCE(keywords);
}

namespace {

QJsonObject load()
{
    initKeywordResources();
    QFile file(QStringLiteral(":/velloran/keywords.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("Cannot load ssh keyword definitions.");
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qFatal("Cannot load ssh keyword definitions.");
    }
    const QJsonObject object = document.object();
    // Every entry is checked to be an object, so a present name always yields a real definition.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject()) {
            qFatal("Cannot load ssh keyword definitions.");
        }
    }
    return object;
}

std::optional<qint64> integerField(const QJsonObject& definition, const QString& field)
{
    const QJsonValue value = definition.value(field);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // Accepts only whole numbers within 9e15, below 2^53, where a double still holds every integer
    // exactly: 65535 gives 65535, 3.5 gives none, and a string "10" fails isDouble and gives none.
    if (std::trunc(number) != number || std::abs(number) > 9.0e15) {
        return std::nullopt;
    }
    return qint64(number);
}

std::optional<QStringList> textList(const QJsonObject& definition, const QString& field)
{
    const QJsonValue value = definition.value(field);
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        // One non-string element rejects the whole list; an empty array gives an empty list.
        if (!element.isString()) {
            return std::nullopt;
        }
        list.push_back(element.toString());
    }
    return list;
}

} // namespace

const QJsonObject& KeywordDefinitions::all()
{
    // A function-local static is initialised once, also when first uses race.
    static const QJsonObject definitions = load();
    return definitions;
}

QJsonObject KeywordDefinitions::definition(const QString& name)
{
    // A missing name gives an undefined value, and toObject turns that into an empty object.
    return all().value(name).toObject();
}

KeywordGroup KeywordDefinitions::groupOf(const QJsonObject& definition)
{
    const auto text = textField(definition, QStringLiteral("group"));
    if (!text) {
        return KeywordGroup::unknown;
    }
    // A group text that names no KeywordGroup also falls back to unknown.
    return KeywordGroup::fromRawValue(*text).value_or(KeywordGroup::unknown);
}

KeywordType KeywordDefinitions::typeOf(const QJsonObject& definition)
{
    using Kind = KeywordType::Kind;
    const auto type = textField(definition, QStringLiteral("type"));
    if (!type) {
        return Kind::text;
    }
    if (*type == u"enum" || *type == u"multiEnum") {
        const auto values = textList(definition, QStringLiteral("values"));
        // An enumeration without a valid string list for "values" degrades to plain text.
        if (!values) {
            return Kind::text;
        }
        return *type == u"enum" ? KeywordType::enumeration(*values) : KeywordType::multiEnum(*values);
    }
    if (*type == u"integer") {
        // Each bound is optional on its own, so a definition may give only "min" or only "max".
        return KeywordType::integer(
            integerField(definition, QStringLiteral("min")), integerField(definition, QStringLiteral("max")));
    }
    static const QList<std::pair<QString, Kind>> plainKinds = {
        { QStringLiteral("byteString"), Kind::byteString },
        { QStringLiteral("boolean"), Kind::boolean },
        { QStringLiteral("text"), Kind::text },
        { QStringLiteral("path"), Kind::path },
        { QStringLiteral("custom"), Kind::custom },
        { QStringLiteral("character"), Kind::character },
    };
    for (const auto& [name, kind] : plainKinds) {
        if (*type == name) {
            return kind;
        }
    }
    // Any type text not listed above is read as text.
    return Kind::text;
}

std::optional<QString> KeywordDefinitions::textField(const QJsonObject& definition, const QString& field)
{
    const QJsonValue value = definition.value(field);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}
