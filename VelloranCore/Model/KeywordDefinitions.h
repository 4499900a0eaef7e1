#pragma once

#include "KeywordGroup.h"
#include "KeywordType.h"

#include <QJsonObject>

#include <optional>

// The keyword definitions resource: a JSON object keyed by keyword name whose values hold "group",
// "type", "values", "min", "max", "default" and "help". Loaded once per process; a missing or
// malformed resource is a packaging fault and stops the process.
class KeywordDefinitions {
public:
    static const QJsonObject& all();
    // The definition under `name`; empty when there is none or it is not an object.
    static QJsonObject definition(const QString& name);

    // Field readers with the fallbacks the vocabulary uses for absent or mistyped fields.
    static KeywordGroup groupOf(const QJsonObject& definition);
    static KeywordType typeOf(const QJsonObject& definition);
    static std::optional<QString> textField(const QJsonObject& definition, const QString& field);
};
