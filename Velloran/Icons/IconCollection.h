#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// A titled group of entry icon names, in display order.
struct IconCollection {
    QString name;
    QStringList icons;

    // Reads {"name": text, "icons": [texts]}; anything else is refused with the reason in `error`.
    static std::optional<IconCollection> fromJson(const QJsonObject& object, QString* error = nullptr);

    bool operator==(const IconCollection&) const = default;
};
