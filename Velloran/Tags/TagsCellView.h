#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QList>
#include <QScrollArea>

class TagView;

// A row of tag chips that scrolls sideways without scroll bars. Each chip's context menu offers
// "Remove <label>", which sends "toggleTag:" with the tag to the window's responders.
class TagsCellView : public QScrollArea {
    Q_OBJECT

public:
    explicit TagsCellView(const QList<ConfigEntryTag>& tags = {}, QWidget* parent = nullptr);

    const QList<ConfigEntryTag>& tags() const { return m_tags; }
    void setTags(const QList<ConfigEntryTag>& tags);
    QList<TagView*> chips() const;

    // The context menu of a chip (the caller owns it).
    QMenu* makeContextMenu(const ConfigEntryTag& tag, QWidget* parent);

private:
    QList<ConfigEntryTag> m_tags;
};
