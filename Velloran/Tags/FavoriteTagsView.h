#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class TagsManager;

// The eight favourite slots of the tags manager as a row of colour marks (a free slot is an empty
// ring). A tag dragged over the row marks the slot under the pointer as an enlarged empty ring and,
// dropped, takes that slot and is stored at once. A double click empties a slot.
class FavoriteTagsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int slotSize = 16;
    static constexpr int slotSpacing = 8;
    static constexpr int padding = 8; // 4 inside and 4 outside the drop area

    explicit FavoriteTagsView(TagsManager* manager, QWidget* parent = nullptr);

    // The slot under an x position of this widget: the nearest slot, never outside 0 to 7.
    static int slotAt(qreal x);
    static QRectF slotRect(int slot, int height);
    std::optional<int> dropTargetIndex() const { return m_dropTargetIndex; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::optional<int> slotUnder(const QPointF& position) const;
    void setDropTargetIndex(std::optional<int> index);

    QPointer<TagsManager> m_manager;
    std::optional<int> m_dropTargetIndex;
};
