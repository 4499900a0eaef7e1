#include "Icons/IconCollection.h"

#include <QJsonArray>

// Checks the JSON in order, name first, then icons, then each element, and stops at the first
// problem.
std::optional<IconCollection> IconCollection::fromJson(const QJsonObject& object, QString* error)
{
    const auto fail = [error](const char* reason) -> std::optional<IconCollection> {
        if (error) {
            *error = QString::fromLatin1(reason);
        }
        return std::nullopt;
    };
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isString()) {
        // isUndefined tells a missing key from one of the wrong type, so each gets its own reason.
        return fail(name.isUndefined() ? "key \"name\" not found" : "\"name\" is not a string");
    }
    const QJsonValue icons = object.value(QStringLiteral("icons"));
    if (!icons.isArray()) {
        return fail(icons.isUndefined() ? "key \"icons\" not found" : "\"icons\" is not an array");
    }
    IconCollection collection { name.toString(), {} };
    for (const QJsonValue& icon : icons.toArray()) {
        if (!icon.isString()) {
            // One bad element refuses the whole collection; an empty array is accepted.
            return fail("an element of \"icons\" is not a string");
        }
        collection.icons.append(icon.toString());
    }
    return collection;
}
