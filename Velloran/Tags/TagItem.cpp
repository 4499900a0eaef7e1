/*
 * Carries one tag through drag and drop as JSON bytes. data writes the label and colour; mimeData
 * puts the same bytes under every type. offers only checks whether a drag has one of the formats.
 * fromMimeData picks a format and parses it with object, which rejects anything that is not an
 * object holding a tag.
 */
#include "Tags/TagItem.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace {

// A JSON string literal of the text, escaped as JSON requires.
QByteArray jsonString(const QString& text)
{
    // A one-element array lets the JSON writer do the escaping: the text a"b becomes ["a\"b"], and
    // dropping the first and last bytes leaves "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

const QString& TagItem::tagType()
{
    static const QString type = QStringLiteral("org.quorvex.osx.velloran.Tag");
    return type;
}

const QStringList& TagItem::typeIdentifiers()
{
    static const QStringList types = { QStringLiteral("public.item"), tagType() };
    return types;
}

QByteArray TagItem::data() const
{
    // Members in their declared order, as the tag's encoder writes them.
    return "{\"label\":" + jsonString(m_tag.label) + ",\"color\":" + jsonString(m_tag.color) + '}';
}

std::optional<TagItem> TagItem::object(const QByteArray& data, QString* error)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    // Invalid JSON, or valid JSON that is not an object, such as an array or a bare string, is
    // refused here.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error) {
            *error = QCoreApplication::translate("TagItem", "The dragged item is not a tag.");
        }
        return std::nullopt;
    }
    // An object is refused only when the tag model cannot read a tag from it.
    std::optional<ConfigEntryTag> tag = ConfigEntryTag::fromJson(document.object());
    if (!tag) {
        if (error) {
            *error = QCoreApplication::translate("TagItem", "The dragged tag has no label or colour.");
        }
        return std::nullopt;
    }
    return TagItem(std::move(*tag));
}

QMimeData* TagItem::mimeData() const
{
    // The caller owns the new object, or hands it to the drag that takes it.
    auto* mime = new QMimeData;
    const QByteArray bytes = data();
    for (const QString& type : typeIdentifiers()) {
        mime->setData(type, bytes);
    }
    return mime;
}

bool TagItem::offers(const QMimeData* mime)
{
    if (!mime) {
        return false;
    }
    for (const QString& type : typeIdentifiers()) {
        if (mime->hasFormat(type)) {
            return true;
        }
    }
    return false;
}

std::optional<TagItem> TagItem::fromMimeData(const QMimeData* mime)
{
    if (!mime) {
        return std::nullopt;
    }
    // Walking the list backwards checks the application's own type before "public.item".
    for (auto type = typeIdentifiers().crbegin(); type != typeIdentifiers().crend(); ++type) {
        if (mime->hasFormat(*type)) {
            // The first format found decides. If its bytes are no tag, the result is none and the
            // other format is not tried.
            return object(mime->data(*type));
        }
    }
    return std::nullopt;
}
