#pragma once

#include "Components/GridPreferences.h"
#include "Components/GridStyle.h"

#include <QLayout>
#include <QList>
#include <QVariant>

#include <memory>
#include <optional>

// A layout that places its children in the tracks of a GridStyle. Each child has an id (its position
// when none is given); ids are carried into the layout record, while children are placed by their
// position, so two children with one id never stand on each other.
//
// Layout is one pass: the style's cell size is imposed, each child is measured at it (a child with a
// height for its width is asked for it), and the style places the measured children. A vertical grid
// has a height for its width, the content height; a horizontal grid asks for the content width as its
// minimum width. Hidden children take no place. Input that makes no layout (see Tracks) places no
// child: each is given an empty frame at the origin and the content is empty.
class GridLayout : public QLayout {
    Q_OBJECT

public:
    explicit GridLayout(QWidget* parent = nullptr);
    ~GridLayout() override;

    // The style in force; the default style when none is set.
    std::shared_ptr<const GridStyle> gridStyle() const { return m_style; }
    void setGridStyle(std::shared_ptr<const GridStyle> style);

    using QLayout::addWidget;
    void addWidget(QWidget* widget, const QVariant& id);
    void addItem(QLayoutItem* item) override;
    void addItem(QLayoutItem* item, const QVariant& id);

    // One child per element of the collection, in its order: the widget made by `make`, then its id
    // read by `idOf`.
    template <typename Collection, typename IdOf, typename Make>
    void addItems(const Collection& collection, IdOf idOf, Make make)
    {
        for (const auto& element : collection) {
            QWidget* widget = make(element);
            addWidget(widget, QVariant::fromValue(idOf(element)));
        }
    }

    // One child per integer from `first` up to, not including, `last`, with the integer as id.
    template <typename Make> void addRange(int first, int last, Make make)
    {
        for (int i = first; i < last; ++i) {
            addWidget(make(i), QVariant(i));
        }
    }

    QVariant idAt(int index) const;

    // The layout record for a content size (margins excluded), computed from the children as they
    // are now. The layout of the last setGeometry is `preferences()`.
    GridPreferences layoutFor(QSizeF size) const;
    const GridPreferences& preferences() const { return m_preferences; }

    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct Measured {
        GridPreferences preferences;
        QList<int> indices;
    };
    Measured measure(QSizeF size) const;
    qreal contentHeightFallback() const;
    QSize withMargins(QSizeF content) const;

    QList<QLayoutItem*> m_items;
    QList<QVariant> m_ids;
    std::shared_ptr<const GridStyle> m_style;
    GridPreferences m_preferences;
    QSizeF m_lastContentSize;
    bool m_hasGeometry = false;
    mutable std::optional<std::pair<int, int>> m_heightForWidth;
    mutable std::optional<int> m_reportedMinimumWidth;
    bool m_updatePending = false;
};
