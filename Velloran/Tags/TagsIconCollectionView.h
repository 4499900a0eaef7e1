#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QList>
#include <QWidget>

class QPainter;

// The tags of one entry as a row of small overlapping dots: the first tag rightmost, each further
// one half a dot to the left and above the one before, every dot but the last cut where its
// neighbour lies on it. The tool tip names the tags, leftmost first. Cells that draw many rows use
// the static functions instead of a widget per row.
class TagsIconCollectionView : public QWidget {
    Q_OBJECT

public:
    static constexpr int dotSize = 14;
    static constexpr int dotStep = 7;

    explicit TagsIconCollectionView(const QList<ConfigEntryTag>& tags = {}, QWidget* parent = nullptr);

    const QList<ConfigEntryTag>& tags() const { return m_tags; }
    void setTags(const QList<ConfigEntryTag>& tags);

    // The size of the row for that many dots; empty for none.
    static QSize sizeFor(qsizetype count);
    // Where dot i of count lies in a row whose top left corner is at the origin.
    static QRectF dotRect(qsizetype index, qsizetype count);
    // The labels, last tag first, joined with ", ".
    static QString toolTipText(const QList<ConfigEntryTag>& tags);
    // Draws the row with its top left corner at the point.
    static void paint(
        QPainter* painter, const QPointF& topLeft, const QList<ConfigEntryTag>& tags, const QPalette& palette);

    QSize sizeHint() const override { return sizeFor(m_tags.size()); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ConfigEntryTag> m_tags;
};
