/*
 * Tests PageSlideView with label pages from makePage. Previous and next buttons hide at the ends
 * but keep their space, so the page does not shift. The selected index is clamped to the page
 * range. Clicking a dot starts a slide that ends with the dot's page in place, and a resize
 * mid-slide snaps straight to the target page.
 */
#include "Components/DotIndicator.h"
#include "Components/PageSlideView.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Page factory handed to the view; the object name tells the pages apart.
QWidget* makePage(int index)
{
    auto* label = new QLabel(QStringLiteral("Page %1").arg(index));
    label->setObjectName(QStringLiteral("content%1").arg(index));
    return label;
}

// Visible to the user: shown within the view (hidden buttons keep their place but are not shown).
bool shown(const QWidget* widget, const QWidget* view)
{
    return widget->isVisibleTo(view);
}

} // namespace

TEST(PageSlideView, EndButtonsAreHiddenAndKeepTheirPlace)
{
    struct Case {
        int count;
        int select;
        bool previous;
        bool next;
    };
    // Each case gives the page count, the page selected, and whether the previous and next buttons
    // should show: the first page hides previous and the last hides next.
    const QList<Case> cases = {
        { 1, 0, false, false },
        { 3, 0, false, true },
        { 3, 1, true, true },
        { 3, 2, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " pages, page " << c.select);
        PageSlideView view(c.count, makePage);
        view.resize(500, 300);
        view.show();
        // Passing false selects without a slide; a later test shows the default starts one.
        view.setSelectedIndex(c.select, false);
        EXPECT_EQ(shown(view.previousButton(c.select), &view), c.previous);
        EXPECT_EQ(shown(view.nextButton(c.select), &view), c.next);
        EXPECT_TRUE(shown(view.page(c.select), &view));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(shown(view.page(i), &view), i == c.select) << "only the selected page is shown";
            EXPECT_EQ(view.dot(i)->selection(), i == c.select ? 1.0 : 0.0);
        }
        // Wherever the buttons are hidden, the page stands in the same place.
        EXPECT_EQ(view.page(c.select)->geometry().left(), view.previousButton(c.select)->geometry().right() + 1 + 20);
        // The selected page's cell sits at its parent's origin, meaning it is fully scrolled into
        // view.
        EXPECT_EQ(view.page(c.select)->parentWidget()->geometry(),
            QRect(QPoint(0, 0), view.page(c.select)->parentWidget()->size()));
    }
}

TEST(PageSlideView, IndexStaysWithinThePages)
{
    PageSlideView view(3, makePage);
    view.resize(500, 300);
    view.show();
    QSignalSpy changes(&view, &PageSlideView::selectedIndexChanged);

    // -4 clamps to 0 and 99 clamps to 2. Clamping onto the current index emits nothing, so only
    // the move from 0 to 2 is counted.
    view.setSelectedIndex(-4, false);
    EXPECT_EQ(view.selectedIndex(), 0);
    // A button that is hidden but clicked anyway (by the keyboard, by accessibility) cannot leave the range.
    view.previousButton(0)->click();
    EXPECT_EQ(view.selectedIndex(), 0);
    EXPECT_EQ(changes.count(), 0);

    view.setSelectedIndex(99, false);
    EXPECT_EQ(view.selectedIndex(), 2);
    view.nextButton(2)->click();
    view.nextButton(2)->click();
    EXPECT_EQ(view.selectedIndex(), 2);
    EXPECT_EQ(changes.count(), 1);

    // With no pages the index stays 0 and there is no dot to return.
    PageSlideView empty(0, makePage);
    empty.setSelectedIndex(3, false);
    EXPECT_EQ(empty.selectedIndex(), 0);
    EXPECT_EQ(empty.dataCount(), 0);
    EXPECT_EQ(empty.dot(0), nullptr);
}

TEST(PageSlideView, DotsSlideToTheirPage)
{
    PageSlideView view(3, makePage);
    view.resize(500, 300);
    view.show();
    QSignalSpy changes(&view, &PageSlideView::selectedIndexChanged);

    QTest::mouseClick(view.dot(0), Qt::LeftButton);
    EXPECT_EQ(changes.count(), 0) << "the dot of the page shown moves nothing";
    EXPECT_FALSE(view.isSliding());

    QTest::mouseClick(view.dot(2), Qt::LeftButton);
    EXPECT_EQ(view.selectedIndex(), 2);
    EXPECT_TRUE(view.isSliding());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view.isSliding(); }));
    EXPECT_EQ(view.position(), 2.0);
    EXPECT_EQ(view.page(2)->parentWidget()->x(), 0);
    EXPECT_FALSE(shown(view.page(0), &view));
    EXPECT_FALSE(shown(view.page(1), &view));
    EXPECT_EQ(view.dot(2)->selection(), 1.0);
    EXPECT_EQ(view.dot(0)->selection(), 0.0);
    // After the slide the selected dot is at scale 1.1 and the others are at opacity 0.5.
    EXPECT_EQ(view.dot(2)->currentScale(), 1.1);
    EXPECT_EQ(view.dot(0)->currentOpacity(), 0.5);
}

TEST(PageSlideView, ResizeDuringASlideSnapsToThePage)
{
    PageSlideView view(3, makePage);
    view.resize(500, 300);
    view.show();
    view.setSelectedIndex(1);
    ASSERT_TRUE(view.isSliding());
    view.resize(640, 320);
    // Delivers the posted resize so the view can stop the slide at its target. The target cell
    // then fills the width at x 0, with the next cell starting one cell width to the right.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(view.isSliding());
    EXPECT_EQ(view.position(), 1.0);
    QWidget* cell = view.page(1)->parentWidget();
    EXPECT_EQ(cell->x(), 0);
    EXPECT_EQ(cell->width(), cell->parentWidget()->width());
    EXPECT_EQ(view.page(2)->parentWidget()->x(), cell->width());
    EXPECT_FALSE(shown(view.page(0), &view));
}
