#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One page of the What's New window, read from the application's "NewFeatures" resource, a JSON array
// of objects: "layout" ("side", "vertical" or "tips"), optional "title" and "image" texts, and
// "description", an array of texts. Other keys are ignored.
struct NewFeatureItem {
    enum class LayoutType { side, vertical, tips };

    LayoutType layout = LayoutType::side;
    std::optional<QString> title;
    std::optional<QString> image;
    QStringList description;

    static const QString resourcePath; // ":/welcome/NewFeatures.json"

    // Exact, case-sensitive raw values.
    static std::optional<LayoutType> layoutFromRawValue(const QString& rawValue);
    static QString rawValue(LayoutType layout);

    // Every page of the resource in its order; an empty list when the resource is missing or any page
    // of it does not read. Reads the file anew on each call.
    static QList<NewFeatureItem> loadAll(const QString& path = resourcePath);
    // The pages of a JSON text, all or nothing.
    static QList<NewFeatureItem> decodeAll(const QByteArray& json);
    static std::optional<NewFeatureItem> fromJson(const QJsonObject& object);

    bool operator==(const NewFeatureItem&) const = default;
};
