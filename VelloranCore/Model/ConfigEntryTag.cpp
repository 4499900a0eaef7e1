/*
 * Converts tags to and from JSON objects keyed "label" and "color", and defines the shared
 * default-constructed empty tag.
 */
#include "ConfigEntryTag.h"

const ConfigEntryTag ConfigEntryTag::empty {};

QJsonObject ConfigEntryTag::toJson() const
{
    return { { QStringLiteral("label"), label }, { QStringLiteral("color"), color } };
}

std::optional<ConfigEntryTag> ConfigEntryTag::fromJson(const QJsonObject& object)
{
    const QJsonValue label = object.value(QStringLiteral("label"));
    const QJsonValue color = object.value(QStringLiteral("color"));
    // A missing key reads as an undefined value, not a string, so it also gives none.
    if (!label.isString() || !color.isString()) {
        return std::nullopt;
    }
    return ConfigEntryTag { label.toString(), color.toString() };
}
