/*
 * Reads What's New pages from JSON. loadAll opens a file (the bundled resource by default),
 * decodeAll parses a top-level array, and fromJson turns each object into a NewFeatureItem while
 * checking the type of each known key. A parse error, a non-array document or any one malformed
 * page makes the whole result empty. rawValue maps layouts to names, and layoutFromRawValue
 * searches it in reverse.
 */
#include "Welcome/NewFeatureItem.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

const QString NewFeatureItem::resourcePath = QStringLiteral(":/welcome/NewFeatures.json");

static void initWelcomeResources()
{
    // The resources live in a static library: referencing them keeps them linked in.
    static const bool done = [] {
        // Because the value is a function-local static, Q_INIT_RESOURCE runs only on the first
        // call, however many loads follow.
        Q_INIT_RESOURCE(welcome);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// An optional text member: absent is none, present but not a text is an error.
bool optionalText(const QJsonObject& object, const QString& key, std::optional<QString>& value)
{
    const QJsonValue member = object.value(key);
    // A missing key and an explicit null differ: null is neither undefined nor a string, so
    // {"title": null} fails the page.
    if (member.isUndefined()) {
        value.reset();
        return true;
    }
    if (!member.isString()) {
        return false;
    }
    value = member.toString();
    return true;
}

} // namespace

std::optional<NewFeatureItem::LayoutType> NewFeatureItem::layoutFromRawValue(const QString& rawValue)
{
    // Looks through the three layouts for the one whose name matches, so the two mappings cannot
    // disagree.
    for (const LayoutType layout : { LayoutType::side, LayoutType::vertical, LayoutType::tips }) {
        if (NewFeatureItem::rawValue(layout) == rawValue) {
            return layout;
        }
    }
    return std::nullopt;
}

QString NewFeatureItem::rawValue(LayoutType layout)
{
    switch (layout) {
    case LayoutType::side:
        return QStringLiteral("side");
    case LayoutType::vertical:
        return QStringLiteral("vertical");
    case LayoutType::tips:
        return QStringLiteral("tips");
    }
    // Reached only for a value outside the three enumerators.
    return QString();
}

std::optional<NewFeatureItem> NewFeatureItem::fromJson(const QJsonObject& object)
{
    NewFeatureItem item;
    const QJsonValue layout = object.value(QStringLiteral("layout"));
    // A layout that is not a string, such as 3, fails the same way as an unknown name.
    const std::optional<LayoutType> type = layout.isString() ? layoutFromRawValue(layout.toString()) : std::nullopt;
    if (!type) {
        return std::nullopt;
    }
    item.layout = *type;
    if (!optionalText(object, QStringLiteral("title"), item.title)
        || !optionalText(object, QStringLiteral("image"), item.image)) {
        return std::nullopt;
    }
    const QJsonValue description = object.value(QStringLiteral("description"));
    // "description" is required, but an empty array is accepted and gives an empty list.
    if (!description.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& element : description.toArray()) {
        if (!element.isString()) {
            return std::nullopt;
        }
        item.description.append(element.toString());
    }
    return item;
}

QList<NewFeatureItem> NewFeatureItem::decodeAll(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error and a top-level object both give an empty list, the same as an empty array.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    QList<NewFeatureItem> items;
    for (const QJsonValue& element : document.array()) {
        // A non-object element, such as a bare string, fails the whole decode and not just that
        // entry.
        const std::optional<NewFeatureItem> item = element.isObject() ? fromJson(element.toObject()) : std::nullopt;
        if (!item) {
            return {};
        }
        items.append(*item);
    }
    return items;
}

QList<NewFeatureItem> NewFeatureItem::loadAll(const QString& path)
{
    // Must run before QFile opens the ":/" path, so that the resource is registered.
    initWelcomeResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return decodeAll(file.readAll());
}
