#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class DotIndicator;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

// A fixed number of pages shown one at a time: the pages stand side by side in a row that slides so
// that the selected page fills the page area, every other page faded out. Each page has a previous and
// a next button beside it; a row of dots under the page area selects a page directly. Page changes are
// animated with an ease-in-out curve; a resize during the slide snaps to the selected page.
//
// The selected index always stays within the pages: the previous button is hidden on the first page and
// the next one on the last (both keep their place), and every request is clamped.
class PageSlideView : public QWidget {
    Q_OBJECT

public:
    PageSlideView(int dataCount, const std::function<QWidget*(int index)>& content, QWidget* parent = nullptr);
    ~PageSlideView() override;

    int dataCount() const { return static_cast<int>(m_cells.size()); }
    int selectedIndex() const { return m_selectedIndex; }
    // Selects a page, clamped to the pages; animated unless `animated` is false.
    void setSelectedIndex(int index, bool animated = true);
    bool isSliding() const;

    // The page widget of an index (as the content function made it), the buttons of its cell, and a dot.
    QWidget* page(int index) const;
    QAbstractButton* previousButton(int index) const;
    QAbstractButton* nextButton(int index) const;
    DotIndicator* dot(int index) const;

    // Where the row stands, in pages: the selected index when no slide runs.
    qreal position() const { return m_position; }

signals:
    void selectedIndexChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cell {
        QWidget* cell = nullptr;
        QWidget* page = nullptr;
        QAbstractButton* previous = nullptr;
        QAbstractButton* next = nullptr;
        QGraphicsOpacityEffect* fade = nullptr;
    };

    void apply(qreal progress);
    void placeCells();
    void finishSlide();

    QWidget* m_pageArea = nullptr;
    QList<Cell> m_cells;
    QList<DotIndicator*> m_dots;
    QVariantAnimation* m_animation = nullptr;
    int m_selectedIndex = 0;
    int m_fromIndex = 0;
    qreal m_fromPosition = 0;
    qreal m_position = 0;
};
