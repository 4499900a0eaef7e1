#pragma once

#include <QStyledItemDelegate>

class ConfigEntry;
class ConfigEntryTreeController;

// Paints the rows of the sidebar: for a host or nested group its icon (with the availability badge),
// its alias (a placeholder in the accent colour while it has none, dimmed while it is disabled) and at
// the right its tags, its shortcut and one status image; top-level groups and include groups as
// section headers; the global entry as its title in italics. Nothing is made per row.
class ConfigEntryCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int rowHeight = 24;

    explicit ConfigEntryCellDelegate(ConfigEntryTreeController* model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The trailing indicators' tool tips, by the point inside the row; empty where there is none.
    QString indicatorToolTip(const ConfigEntry& entry, const QRect& rowRect, const QPoint& point) const;

private:
    struct Indicators {
        QRect tags;
        QRect shortcut;
        QRect status;
    };
    Indicators layoutIndicators(const ConfigEntry& entry, const QRect& rect, const QFontMetrics& metrics) const;

    ConfigEntryTreeController* m_model;
};
