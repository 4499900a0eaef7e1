#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

class QMimeData;

// One tag carried by drag and drop: from the tags manager's list to its favourites strip or onto an
// entry of the sidebar. The data is compact UTF-8 JSON with the members "label" and "color", the same
// bytes under each type of typeIdentifiers().
class TagItem {
public:
    explicit TagItem(ConfigEntryTag tag)
        : m_tag(std::move(tag))
    {
    }

    const ConfigEntryTag& tag() const { return m_tag; }

    // "public.item" and "org.quorvex.osx.velloran.Tag", the MIME formats of the payload.
    static const QStringList& typeIdentifiers();
    // The application's own tag type.
    static const QString& tagType();

    // {"label":...,"color":...}
    QByteArray data() const;
    // Reads the payload: an object with "label" and "color" texts (other members ignored). Anything
    // else is no tag; error (when given) says why.
    static std::optional<TagItem> object(const QByteArray& data, QString* error = nullptr);

    // A drag's data: the payload under every type.
    QMimeData* mimeData() const;
    // Whether a drag offers one of the types (a drop may still turn out to carry no tag).
    static bool offers(const QMimeData* mime);
    // The tag of a drop: the tag type first, then the generic one; none when neither holds a tag.
    static std::optional<TagItem> fromMimeData(const QMimeData* mime);

private:
    ConfigEntryTag m_tag;
};
