/*
 * Tests check the grid styles, the Tracks rules, GridPreferences rounding and GridLayout. A
 * style's transform takes measured preferences and a proposed size, and replaces each item's
 * bounds with its frame in the grid and the preferences' size with the content size. Degenerate
 * track settings and lengths make it drop every item and report a zero size. GridLayout builds
 * those preferences from its child widgets, applies the style and sets the resulting geometries.
 * Further checks cover layouts inside scroll areas and requests for another layout pass once one
 * has settled.
 */
#include "Components/GridLayout.h"
#include "Components/ModularGridStyle.h"
#include "Components/StaggeredGridStyle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Infinity and NaN feed the degenerate track sizes and proposed lengths below.
constexpr qreal inf = std::numeric_limits<qreal>::infinity();
constexpr qreal notANumber = std::numeric_limits<qreal>::quiet_NaN();

// Gives items ids 0, 1, 2… in order, all placed at (7, 7), so the expected frames show that a
// style sets positions as well as sizes.
GridPreferences measured(const std::vector<QSizeF>& sizes)
{
    GridPreferences preferences;
    int id = 0;
    for (const QSizeF& size : sizes) {
        preferences.items.append({ QVariant(id++), QRectF(QPointF(7, 7), size) });
    }
    return preferences;
}

// Frames such as the thirds below are not exact in floating point, so each coordinate is compared
// within 0.01.
bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 0.01 && std::abs(a.y() - b.y()) < 0.01 && std::abs(a.width() - b.width()) < 0.01
        && std::abs(a.height() - b.height()) < 0.01;
}

struct LayoutCase {
    std::string name;
    std::shared_ptr<const GridStyle> style;
    QSizeF proposed;
    std::vector<QSizeF> children;
    // The expected frames, one per child, in child order.
    std::vector<QRectF> frames;
    QSizeF contentSize;
};

} // namespace

TEST(GridStyles, WorkedExamplesAndEdges)
{
    // The default style puts three columns with two 8-point gaps in 320: (320 − 16) / 3 ≈ 101.33
    // per column, with 100-high rows 8 apart.
    const qreal third = (320.0 - 16) / 3;
    const std::vector<LayoutCase> cases = {
        { "staggered columns keep their heights and fill the shortest track",
            std::make_shared<StaggeredGridStyle>(Qt::Vertical, Tracks(2), 10), QSizeF(300, 500),
            { { 1, 50 }, { 1, 80 }, { 1, 30 }, { 1, 40 } },
            { { 0, 0, 145, 50 }, { 155, 0, 145, 80 }, { 0, 60, 145, 30 }, { 155, 90, 145, 40 } }, { 300, 130 } },
        { "default modular style in 320", GridStyle::defaultStyle(), QSizeF(320, 999),
            { { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 }, { 5, 5 } },
            { { 0, 0, third, 100 }, { third + 8, 0, third, 100 }, { 2 * third + 16, 0, third, 100 },
                { 0, 108, third, 100 }, { third + 8, 108, third, 100 } },
            { 320, 208 } },
        { "spacing does not reduce the track count",
            std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks::ofFixed(100), Tracks::ofFixed(20), 8),
            QSizeF(200, 0), { { 1, 1 }, { 1, 1 }, { 1, 1 } },
            { { 0, 0, 100, 20 }, { 108, 0, 100, 20 }, { 0, 28, 100, 20 } }, { 208, 48 } },
        { "horizontal modular fills a column from the top, then the next",
            std::make_shared<ModularGridStyle>(Qt::Horizontal, Tracks::ofFixed(50), Tracks(2), 10), QSizeF(0, 110),
            { { 1, 1 }, { 1, 1 }, { 1, 1 } }, { { 0, 0, 50, 50 }, { 0, 60, 50, 50 }, { 60, 0, 50, 50 } },
            { 110, 110 } },
        { "horizontal staggered rows keep their widths",
            std::make_shared<StaggeredGridStyle>(Qt::Horizontal, Tracks::ofFixed(30), 4), QSizeF(0, 64),
            { { 40, 1 }, { 10, 1 }, { 20, 1 } }, { { 0, 0, 40, 30 }, { 0, 34, 10, 30 }, { 14, 34, 20, 30 } },
            { 40, 64 } },
        { "a length of 0 gives one min track of the whole length",
            std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks::ofMin(100), Tracks::ofFixed(10), 8), QSizeF(0, 0),
            { { 1, 1 }, { 1, 1 } }, { { 0, 0, 0, 10 }, { 0, 18, 0, 10 } }, { 0, 28 } },
        { "a length shorter than a track gives one fixed track of its size",
            std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks::ofFixed(30), Tracks::ofFixed(10), 2),
            QSizeF(20, 0), { { 1, 1 }, { 1, 1 } }, { { 0, 0, 30, 10 }, { 0, 12, 30, 10 } }, { 30, 22 } },
        { "spacings longer than the length give empty cells, never negative ones",
            std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks(3), Tracks::ofFixed(10), 20), QSizeF(30, 0),
            { { 1, 1 }, { 1, 1 } }, { { 0, 0, 0, 10 }, { 20, 0, 0, 10 } }, { 20, 10 } },
        { "no children", GridStyle::defaultStyle(), QSizeF(500, 500), {}, {}, { 0, 0 } },
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        GridPreferences preferences = measured(c.children);
        c.style->transform(preferences, c.proposed);
        // Items keep their order, and the ids are checked as well as the frames.
        ASSERT_EQ(preferences.items.size(), static_cast<qsizetype>(c.frames.size()));
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(preferences.items.at(static_cast<qsizetype>(i)).id, QVariant(static_cast<int>(i)));
            EXPECT_TRUE(near(preferences.items.at(static_cast<qsizetype>(i)).bounds, c.frames.at(i))) << "item " << i;
        }
        EXPECT_EQ(preferences.size, c.contentSize);
    }
}

TEST(GridStyles, InputThatMakesNoLayoutPlacesNothing)
{
    // Each case lets the style drop every item and report a zero size instead of producing a
    // layout.
    struct Degenerate {
        std::string name;
        std::shared_ptr<const GridStyle> style;
        QSizeF proposed;
    };
    const auto modular = [](Tracks columns, Tracks rows) {
        return std::make_shared<ModularGridStyle>(Qt::Vertical, columns, rows, 8);
    };
    const std::vector<Degenerate> cases = {
        { "fixed size 0", modular(Tracks::ofFixed(0), Tracks::ofFixed(10)), { 300, 300 } },
        { "negative min size", modular(Tracks::ofMin(-5), Tracks::ofFixed(10)), { 300, 300 } },
        { "NaN size", modular(Tracks::ofMin(notANumber), Tracks::ofFixed(10)), { 300, 300 } },
        { "infinite size", modular(Tracks::ofFixed(inf), Tracks::ofFixed(10)), { 300, 300 } },
        { "negative count", modular(Tracks(-2), Tracks::ofFixed(10)), { 300, 300 } },
        { "count 0 on the track axis", modular(Tracks(0), Tracks::ofFixed(10)), { 300, 300 } },
        { "count 0 on the other axis", modular(Tracks(2), Tracks(0)), { 300, 300 } },
        { "fixed rows of 0", modular(Tracks(2), Tracks::ofFixed(0)), { 300, 300 } },
        { "infinite length", modular(Tracks::ofMin(100), Tracks::ofFixed(10)), { inf, 300 } },
        { "NaN length", modular(Tracks::ofMin(100), Tracks::ofFixed(10)), { notANumber, 300 } },
        { "quotient beyond the integer range", modular(Tracks::ofMin(1e-300), Tracks::ofFixed(10)), { 1000, 300 } },
        { "quotient of -1 or less", modular(Tracks::ofMin(10), Tracks::ofFixed(10)), { -30, 300 } },
        { "staggered count 0", std::make_shared<StaggeredGridStyle>(Qt::Vertical, Tracks(0), 8), { 300, 300 } },
        { "staggered fixed 0", std::make_shared<StaggeredGridStyle>(Qt::Horizontal, Tracks::ofFixed(0), 8),
            { 300, 300 } },
        { "staggered NaN height", std::make_shared<StaggeredGridStyle>(Qt::Horizontal, Tracks::ofMin(20), 8),
            { 300, notANumber } },
    };
    for (const Degenerate& c : cases) {
        SCOPED_TRACE(c.name);
        // Two measured children, so an empty result shows that they were dropped rather than never
        // given.
        GridPreferences preferences = measured({ { 10, 10 }, { 20, 20 } });
        c.style->transform(preferences, c.proposed);
        EXPECT_TRUE(preferences.items.isEmpty());
        EXPECT_EQ(preferences.size, QSizeF(0, 0));
    }
}

TEST(GridStyles, HugeTrackCountsCostOnlyTheChildren)
{
    GridPreferences preferences = measured({ { 1, 1 }, { 1, 1 } });
    // With far more columns than children, both children land in the first row at y 0.
    ModularGridStyle(Qt::Vertical, Tracks(std::numeric_limits<int>::max()), Tracks::ofFixed(10), 0)
        .transform(preferences, QSizeF(1e9, 0));
    ASSERT_EQ(preferences.items.size(), 2);
    EXPECT_EQ(preferences.items.at(0).bounds.y(), 0);
    EXPECT_EQ(preferences.items.at(1).bounds.y(), 0);
}

TEST(Tracks, CountsEqualityAndHash)
{
    // A fixed 100 fits twice in 200 even though two tracks and one 8 gap take 208, matching the
    // "spacing does not reduce the track count" case.
    EXPECT_EQ(Tracks::ofFixed(100).countForLength(200, 8), 2);
    // A length shorter than the minimum still gives one track.
    EXPECT_EQ(Tracks::ofMin(100).countForLength(99, 8), 1);
    // A plain count ignores the length, even a length of 0.
    EXPECT_EQ(Tracks(4).countForLength(0, 8), 4);
    EXPECT_EQ(Tracks(-4).countForLength(100, 8), 0);
    // Fixed −0.0 and 0.0 compare and hash as the same value.
    EXPECT_EQ(Tracks::ofFixed(-0.0), Tracks::ofFixed(0.0));
    EXPECT_EQ(std::hash<Tracks>()(Tracks::ofFixed(-0.0)), std::hash<Tracks>()(Tracks::ofFixed(0.0)));
    EXPECT_FALSE(Tracks::ofFixed(3) == Tracks::ofMin(3));
    // Tracks of a different kind are unequal even with the same number.
    EXPECT_FALSE(Tracks(3) == Tracks::ofFixed(3));
}

TEST(GridPreferences, MergeRoundsTheFarEdgesHalfAwayFromZero)
{
    GridPreferences preferences;
    // The far edges 2.5 and 1.4 round to 3 and 1.
    preferences.merge({ { QVariant(1), QRectF(0, 0, 2.5, 1.4) } });
    EXPECT_EQ(preferences.size, QSizeF(3, 1));
    preferences.merge({ { QVariant(2), QRectF(1, 1, 0.4, 0.5) } });
    // The second item's far edges are 1.4 and 1.5, rounding to 1 and 2; the size keeps the larger
    // width, 3, and grows to a height of 2.
    EXPECT_EQ(preferences.size, QSizeF(3, 2));
}

namespace {

// A widget whose size hint is fixed at construction.
class Box : public QWidget {
public:
    explicit Box(QSize hint)
        : m_hint(hint)
    {
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

QWidget* box(QSize hint)
{
    return new Box(hint);
}

class LayoutRequestCounter : public QObject {
public:
    int requests = 0;

protected:
    // Counts layout requests and returns false, so every event still reaches the widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            ++requests;
        }
        return false;
    }
};

} // namespace

TEST(GridLayout, PlacesChildrenByPositionInOnePass)
{
    QWidget host;
    auto* layout = new GridLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> children;
    // Two children share an id; both must get a place of their own.
    const QStringList ids = { "a", "b", "a", "c", "d" };
    // The first function gives each item's id; the second builds its widget, recorded in children
    // so its geometry can be checked.
    layout->addItems(
        ids, [](const QString& id) { return id; },
        [&](const QString&) {
            children.append(box(QSize(10, 10)));
            return children.last();
        });
    EXPECT_EQ(layout->idAt(2), QVariant(QStringLiteral("a")));
    // Five children in three columns make two rows: 100 + 8 + 100 = 208.
    EXPECT_EQ(layout->heightForWidth(320), 208);

    // Flushes the requests left by adding the children, so only requests posted from here on are
    // counted.
    QCoreApplication::sendPostedEvents();
    LayoutRequestCounter counter;
    host.installEventFilter(&counter);
    layout->setGeometry(QRect(0, 0, 320, 208));
    QCoreApplication::sendPostedEvents();
    // Setting the geometry must not post another layout request.
    EXPECT_EQ(counter.requests, 0);

    // The frames are rounded: 101.33 and 202.67 round to 101 and 203 for the first column, 109.33
    // and 210.67 to 109 and 211 for the second.
    const QList<QRect> expected = { { 0, 0, 101, 100 }, { 109, 0, 102, 100 }, { 219, 0, 101, 100 },
        { 0, 108, 101, 100 }, { 109, 108, 102, 100 } };
    for (int i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children.at(i)->geometry(), expected.at(i)) << "child " << i;
    }
}

TEST(GridLayout, MeasuresChildrenAtTheImposedWidth)
{
    QWidget host;
    auto* layout = new GridLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setGridStyle(std::make_shared<StaggeredGridStyle>(Qt::Vertical, Tracks(2), 10));
    auto* wrapping = new QLabel(QString(QStringLiteral("word ")).repeated(60));
    wrapping->setWordWrap(true);
    auto* hidden = box(QSize(50, 50));
    auto* small = box(QSize(10, 30));
    layout->addWidget(wrapping);
    layout->addWidget(hidden);
    layout->addWidget(small);
    // A hidden child gets no place, so only two items are placed.
    hidden->hide();

    layout->setGeometry(QRect(0, 0, 210, 100));
    // The columns are (210 − 10) / 2 = 100 wide, and the wrapping label is measured at that width.
    const int wrappedHeight = wrapping->heightForWidth(100);
    EXPECT_EQ(wrapping->geometry(), QRect(0, 0, 100, wrappedHeight));
    EXPECT_EQ(small->geometry(), QRect(110, 0, 100, 30));
    EXPECT_EQ(layout->preferences().items.size(), 2);
    // The height is the taller column's, the wrapped label's.
    EXPECT_EQ(layout->heightForWidth(210), wrappedHeight);
}

TEST(GridLayout, DegenerateStylesGiveAnEmptyLayout)
{
    QWidget host;
    auto* layout = new GridLayout(&host);
    layout->setContentsMargins(2, 3, 4, 5);
    // Ids 3, 4 and 5; the end value 6 gets no item.
    layout->addRange(3, 6, [](int) { return box(QSize(10, 10)); });
    EXPECT_EQ(layout->idAt(0), QVariant(3));
    EXPECT_EQ(layout->idAt(2), QVariant(5));
    for (const auto& style : { std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks(0), Tracks(1), 8),
             std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks(2), Tracks(0), 8),
             std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks::ofFixed(-1), Tracks(1), 8) }) {
        layout->setGridStyle(style);
        layout->setGeometry(QRect(0, 0, 300, 300));
        EXPECT_TRUE(layout->preferences().items.isEmpty());
        // Nothing is placed, so the height is the margins alone: top 3 + bottom 5.
        EXPECT_EQ(layout->heightForWidth(300), 8);
        for (int i = 0; i < layout->count(); ++i) {
            EXPECT_TRUE(layout->itemAt(i)->widget()->geometry().isEmpty());
        }
    }
}

TEST(GridLayout, ScrollAreaSettlesAtTheContentHeight)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new GridLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRange(0, 7, [](int) { return box(QSize(10, 10)); });
    area.setWidget(content);
    area.resize(340, 150);
    area.show();
    QCoreApplication::processEvents();
    const int width = area.viewport()->width();
    // rows is positive only if at least one item was placed.
    const int rows = (7 + layout->preferences().items.size() - 1) / 7;
    ASSERT_GT(rows, 0);
    EXPECT_EQ(content->height(), layout->heightForWidth(width));
    // The content is taller than the viewport, so the area scrolls instead of squeezing the grid.
    EXPECT_GT(content->height(), area.viewport()->height());
}

TEST(GridLayout, HorizontalGridSettlesAtItsContentWidth)
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new GridLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setGridStyle(std::make_shared<ModularGridStyle>(Qt::Horizontal, Tracks::ofFixed(60), Tracks::ofMin(50), 4));
    layout->addRange(0, 20, [](int) { return box(QSize(10, 10)); });
    area.setWidget(content);
    area.resize(200, 180);
    area.show();
    // Lets the scroll area and the layout settle before counting starts.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    LayoutRequestCounter counter;
    content->installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.requests, 0) << "no layout keeps asking for another";
    // The content width equals the layout's reported width, truncated to an int.
    EXPECT_EQ(content->width(), static_cast<int>(layout->preferences().size.width()));
    EXPECT_GT(content->width(), area.viewport()->width());
}
