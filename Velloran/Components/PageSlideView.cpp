/*
 * Builds one cell per page, holding a previous button, the page and a next button, inside a page
 * area, plus one dot per page below it. `m_position` is the row's place in page units, and
 * `placeCells` sets each cell at `(i - m_position)` page widths from the left. A change of page
 * runs an animation from 0 to 1 through `apply`, which moves the position from `m_fromPosition` to
 * the selected index. At the same time it fades the outgoing and incoming cells and shifts the
 * dots. `finishSlide` ends every slide: it removes the opacity effects, shows only the selected
 * cell and snaps the dots.
 */
#include "Components/PageSlideView.h"

#include "Components/DotIndicator.h"
#include "Components/ImageSymbol.h"

#include "VelloranCore/Foundation/LayoutSize.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr int buttonImageHeight = 40;
constexpr int slideDuration = 350;

// Keeping the size when hidden holds the button's place in the row, so the page does not widen on
// the first and last pages.
QToolButton* makeChevronButton(ImageSymbol symbol, const QString& name, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(symbol.icon());
    button->setIconSize(QSize(buttonImageHeight, buttonImageHeight));
    button->setToolTip(label);
    button->setAccessibleName(label);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

} // namespace

PageSlideView::PageSlideView(int dataCount, const std::function<QWidget*(int index)>& content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(sizeLarge));

    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The filter lets `eventFilter` see the page area's resizes.
    m_pageArea->installEventFilter(this);
    layout->addWidget(m_pageArea, 1);

    auto* dots = new QHBoxLayout;
    dots->addStretch(1);
    layout->addLayout(dots);

    // A negative count gives no pages.
    const int pages = std::max(0, dataCount);
    QSize largestPage(0, 0);
    for (int i = 0; i < pages; ++i) {
        Cell cell;
        cell.cell = new QWidget(m_pageArea);
        cell.cell->setObjectName(QStringLiteral("pageCell%1").arg(i));
        auto* row = new QHBoxLayout(cell.cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(static_cast<int>(sizeLarge));
        cell.previous = makeChevronButton(
            ImageSymbol::chevronLeft, QStringLiteral("previousPageButton"), tr("Previous Page"), cell.cell);
        cell.next = makeChevronButton(
            ImageSymbol::chevronRight, QStringLiteral("nextPageButton"), tr("Next Page"), cell.cell);
        cell.page = content ? content(i) : nullptr;
        if (!cell.page) {
            // A missing page is replaced by an empty widget, so each cell has a page.
            cell.page = new QWidget;
        }
        row->addWidget(cell.previous);
        row->addWidget(cell.page, 1);
        row->addWidget(cell.next);
        // Each button asks `setSelectedIndex`, which clamps, for one page before or after the
        // current selection.
        connect(cell.previous, &QAbstractButton::clicked, this, [this] { setSelectedIndex(m_selectedIndex - 1); });
        connect(cell.next, &QAbstractButton::clicked, this, [this] { setSelectedIndex(m_selectedIndex + 1); });
        largestPage = largestPage.expandedTo(cell.cell->sizeHint());
        // Only the first cell starts visible.
        cell.cell->setVisible(i == 0);
        m_cells.append(cell);

        auto* dot = new DotIndicator(1.0, 1.1, 0.5, i, this);
        connect(dot, &DotIndicator::pageRequested, this, [this](int page) { setSelectedIndex(page); });
        dots->addWidget(dot);
        m_dots.append(dot);
    }
    dots->addStretch(1);
    // The minimum follows the largest cell but is capped at 400 by 300. For example, a largest
    // hint of 600×200 gives 400×200.
    m_pageArea->setMinimumSize(largestPage.boundedTo(QSize(400, 300)));

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(slideDuration);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(
        m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { apply(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, &PageSlideView::finishSlide);

    m_selectedIndex = 0;
    m_fromIndex = 0;
    // Sets position 0, hides every cell but the first and places the cells; with no pages it does
    // nothing.
    finishSlide();
}

PageSlideView::~PageSlideView() = default;

QWidget* PageSlideView::page(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells.at(index).page : nullptr;
}

QAbstractButton* PageSlideView::previousButton(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells.at(index).previous : nullptr;
}

QAbstractButton* PageSlideView::nextButton(int index) const
{
    return index >= 0 && index < m_cells.size() ? m_cells.at(index).next : nullptr;
}

DotIndicator* PageSlideView::dot(int index) const
{
    return index >= 0 && index < m_dots.size() ? m_dots.at(index) : nullptr;
}

bool PageSlideView::isSliding() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PageSlideView::setSelectedIndex(int index, bool animated)
{
    if (m_cells.isEmpty()) {
        return;
    }
    // For example, with 7 pages, 9 becomes 6 and -2 becomes 0.
    index = std::clamp(index, 0, dataCount() - 1);
    if (index == m_selectedIndex) {
        return;
    }
    // The state is read before `stop()`, which would end it.
    const bool wasSliding = isSliding();
    m_animation->stop();
    if (wasSliding) {
        // A new page during a slide: the page that was coming in becomes the one going out.
        for (int i = 0; i < m_cells.size(); ++i) {
            if (i != m_selectedIndex) {
                m_cells.at(i).cell->hide();
            }
        }
    }
    m_fromIndex = m_selectedIndex;
    m_fromPosition = m_position;
    m_selectedIndex = index;

    // The end buttons are hidden, not made transparent: a transparent button would still take clicks.
    for (const Cell& cell : std::as_const(m_cells)) {
        cell.previous->setVisible(m_selectedIndex > 0);
        cell.next->setVisible(m_selectedIndex < dataCount() - 1);
    }
    emit selectedIndexChanged(m_selectedIndex);

    // With no animation, or with a page area that is hidden or has no width, the view goes
    // straight to the page.
    if (!animated || !isVisible() || m_pageArea->width() <= 0) {
        finishSlide();
        return;
    }
    for (int i : { m_fromIndex, m_selectedIndex }) {
        Cell& cell = m_cells[i];
        // Opacity effects exist only for the two cells of a running slide; `finishSlide` removes
        // them.
        if (!cell.fade) {
            cell.fade = new QGraphicsOpacityEffect(cell.cell);
            cell.cell->setGraphicsEffect(cell.fade);
        }
        cell.cell->show();
    }
    apply(0.0);
    m_animation->start();
}

void PageSlideView::apply(qreal progress)
{
    // For example, from position 1 to page 3, progress 0.5 puts the row at 2.
    m_position = m_fromPosition + (m_selectedIndex - m_fromPosition) * progress;
    placeCells();
    // The check skips a cell that has no effect.
    if (m_cells.at(m_fromIndex).fade) {
        m_cells.at(m_fromIndex).fade->setOpacity(1.0 - progress);
    }
    if (m_cells.at(m_selectedIndex).fade) {
        m_cells.at(m_selectedIndex).fade->setOpacity(progress);
    }
    for (DotIndicator* dot : std::as_const(m_dots)) {
        if (dot->pageIndex() == m_selectedIndex) {
            dot->setSelection(progress);
        } else if (dot->pageIndex() == m_fromIndex) {
            // `min` keeps an outgoing dot from brightening again when an interrupted slide had
            // already dimmed it.
            dot->setSelection(std::min(dot->selection(), 1.0 - progress));
        } else {
            dot->setSelection(0);
        }
    }
}

void PageSlideView::placeCells()
{
    const int width = m_pageArea->width();
    const int height = m_pageArea->height();
    for (int i = 0; i < m_cells.size(); ++i) {
        // For example, with a width of 500 and position 1.5, cell 2 is at x 250 and cell 1 at x
        // -250.
        const int x = static_cast<int>(std::round((i - m_position) * width));
        m_cells.at(i).cell->setGeometry(x, 0, width, height);
    }
}

void PageSlideView::finishSlide()
{
    if (m_cells.isEmpty()) {
        return;
    }
    m_position = m_selectedIndex;
    m_fromIndex = m_selectedIndex;
    for (int i = 0; i < m_cells.size(); ++i) {
        Cell& cell = m_cells[i];
        if (cell.fade) {
            // Installing a null effect makes the widget delete the one it had, so the pointer is
            // cleared with it.
            cell.cell->setGraphicsEffect(nullptr);
            cell.fade = nullptr;
        }
        cell.cell->setVisible(i == m_selectedIndex);
        // The buttons are set here as well, since the constructor's first call does not go through
        // `setSelectedIndex`.
        cell.previous->setVisible(m_selectedIndex > 0);
        cell.next->setVisible(m_selectedIndex < dataCount() - 1);
    }
    for (DotIndicator* dot : std::as_const(m_dots)) {
        dot->setSelection(dot->pageIndex() == m_selectedIndex ? 1.0 : 0.0);
    }
    placeCells();
}

bool PageSlideView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageArea && event->type() == QEvent::Resize) {
        if (isSliding()) {
            // The slide's distances were for the old size: go straight to the page.
            m_animation->stop();
            // Stopping by hand does not emit `finished`, so the slide is closed here.
            finishSlide();
        } else {
            // Keeps each cell one page area wide.
            placeCells();
        }
    }
    return QWidget::eventFilter(watched, event);
}
