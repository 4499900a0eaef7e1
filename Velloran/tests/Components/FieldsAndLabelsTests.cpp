/*
 * Google tests drive the component widgets through Qt's test helpers and check their outward
 * behaviour. The tests cover edits reported by the search field, when it takes the focus, label
 * sizing and painting, the trailing-button row, padded cells and quiet selection palettes,
 * text-view insets, and the gallery's written pictures. Widgets are shown before they are checked,
 * and the tests wait with TestSupport::hangCapMs where the window system must answer first.
 * Application-wide palette changes are undone before a test returns.
 */
#include "Components/AdaptableTextView.h"
#include "Components/Label.h"
#include "Components/SearchField.h"
#include "Components/TextFieldCells.h"
#include "Components/WithTrailingButtonViewModifier.h"

#include "Velloran/tests/Gallery/ComponentsGallery.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

TEST(SearchField, OwnerUpdatesKeepCursorAndUndo)
{
    QStringList reported;
    // The callback records every text the field reports, so user edits can be told apart from text
    // set by the owner.
    SearchField field([&](const QString& text) { reported.append(text); });
    field.show();
    QTest::keyClicks(&field, QStringLiteral("web"));
    EXPECT_EQ(reported, QStringList({ "w", "we", "web" }));

    // Binding the text the field already shows, with the cursor moved to 1, must leave the cursor
    // and the undo history as they were.
    field.setCursorPosition(1);
    field.setBoundText(QStringLiteral("web"));
    EXPECT_EQ(field.cursorPosition(), 1);
    EXPECT_TRUE(field.isUndoAvailable());

    field.setBoundText(QStringLiteral("db"));
    EXPECT_EQ(field.text(), QStringLiteral("db"));
    // The count stays at the three typed edits: setBoundText changed the text to "db" without
    // calling the callback.
    EXPECT_EQ(reported.size(), 3) << "text set by the owner is not reported as an edit";
}

TEST(SearchField, TakesTheFocusOnlyOnce)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    // Built with an empty callback and true; the field is expected to hold the focus once the
    // window is active.
    auto* field = new SearchField({}, true);
    layout->addWidget(other);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus is only given to an active window, so the check waits until activation has arrived.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, TestSupport::hangCapMs));
    EXPECT_TRUE(field->didBecomeFirstResponder());
    EXPECT_EQ(QApplication::focusWidget(), field);

    other->setFocus();
    // Hiding and showing again after the focus has moved away must not take it back, so the focus
    // stays on the line edit.
    field->hide();
    field->show();
    EXPECT_EQ(QApplication::focusWidget(), other);
}

TEST(Label, ImageFollowsTheLineHeightAndTextStaysOnOneLine)
{
    // The icon provider returns a null icon; the text holds a line break that must not add a
    // second line.
    Label label([] { return QIcon(); }, QStringLiteral("first line\nsecond line"));
    const int line = label.fontMetrics().height();
    EXPECT_EQ(label.imageSide(), line);
    // Two lines of text still give a hint of one line's height.
    EXPECT_EQ(label.sizeHint().height(), line);

    QFont large = label.font();
    large.setPixelSize(40);
    label.setFont(large);
    EXPECT_EQ(label.imageSide(), QFontMetrics(large).height());
    label.resize(80, label.sizeHint().height());
    EXPECT_EQ(label.imageRect().size(), QSize(label.imageSide(), label.imageSide()));
    // Five hundred characters at 40 pixels still keep the height at one line, so the text never
    // wraps.
    label.setText(QString(500, QLatin1Char('x')));
    EXPECT_EQ(label.sizeHint().height(), QFontMetrics(large).height());
}

namespace {

// The widget drawn at its current size and pixel ratio, cut to its own rectangle in device pixels.
QImage picture(QWidget* widget, qreal ratio, int width)
{
    // Sized in device pixels, e.g. a 120×20 widget at ratio 2 gives 240×40, so both ratios are
    // compared pixel for pixel.
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    widget->render(&image);
    // Only the first width×ratio columns are kept, so a wider widget can be compared with its
    // narrower self.
    return image.copy(0, 0, int(width * ratio), image.height());
}

} // namespace

TEST(Label, ShowsItsWholeTextWhenGivenItsSizeHint)
{
    // Paths whose glyph advances add up to fractions of a pixel, in fonts of several sizes.
    const QStringList texts { QStringLiteral("/tmp/Velloran-FGYmmX/keys/id_ed25519"),
        QStringLiteral("/tmp/Velloran-LLkeHA/keys/id_ed25519"), QStringLiteral("~/.ssh/id_rsa"),
        QStringLiteral("deploy@workstation"), QStringLiteral("/home/user/.ssh/keys/work laptop.pem"),
        QStringLiteral("WWWWiiiilllltttt.....ffff") };
    // Four font sizes, six texts and two pixel ratios give 48 cases.
    for (const qreal points : { 9.0, 10.0, 11.5, 13.0 }) {
        for (const QString& text : texts) {
            for (const qreal ratio : { 1.0, 2.0 }) {
                auto* label = new Label([] { return QIcon(); }, text);
                QFont font = label->font();
                font.setPointSizeF(points);
                label->setFont(font);
                // The row lays the label out, so its width comes from the row's own size hint.
                WithTrailingButtonViewModifier row(label, ImageSymbol::folder, {}, QStringLiteral("Show"));
                row.resize(row.sizeHint());
                row.show();
                const QString where = QStringLiteral("%1 at %2 pt, ratio %3").arg(text).arg(points).arg(ratio);
                // The check below is meaningful only if the label got exactly its hinted width.
                ASSERT_EQ(label->width(), label->sizeHint().width()) << where.toStdString();
                const QImage fitting = picture(label, ratio, label->width());
                label->resize(label->width() + 200, label->height());
                // If the hint were a fraction of a pixel too narrow, the clipped or elided text
                // would differ from the text drawn with 200 extra pixels.
                EXPECT_EQ(fitting, picture(label, ratio, label->width() - 200)) << where.toStdString();
            }
        }
    }
}

TEST(WithTrailingButtonViewModifier, ButtonIsAsHighAsTheViewAndRunsItsAction)
{
    int clicks = 0;
    auto* text = new QLabel(QStringLiteral("one\ntwo\nthree"));
    WithTrailingButtonViewModifier row(
        text, ImageSymbol::squareAndArrowUp, [&] { ++clicks; }, QStringLiteral("Copy"));
    const QSize hint = row.sizeHint();
    // The button adds no height; the row is exactly as tall as the three-line text.
    EXPECT_EQ(hint.height(), text->sizeHint().height());
    row.resize(hint);
    row.show();
    EXPECT_EQ(row.button()->height(), text->height());
    EXPECT_EQ(row.button()->iconSize().height(), text->height());
    EXPECT_EQ(row.button()->accessibleName(), QStringLiteral("Copy"));
    // One click must run the action once.
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(TextFieldCells, PaddingsAndSelectionColours)
{
    TextFieldWithPaddingCell cell;
    const QRect bounds(10, 5, 100, 20);
    // The paddings start at zero, so the drawing rect is the bounds unchanged.
    EXPECT_EQ(cell.drawingRect(bounds, Qt::LeftToRight), bounds);
    cell.leadingPadding = 6;
    cell.trailingPadding = 2;
    // Left to right the leading padding is on the left: x = 10 + 6 = 16, width = 100 − 6 − 2 = 92;
    // right to left it moves to the right, so x = 10 + 2 = 12.
    EXPECT_EQ(cell.drawingRect(bounds, Qt::LeftToRight), QRect(16, 5, 92, 20));
    EXPECT_EQ(cell.drawingRect(bounds, Qt::RightToLeft), QRect(12, 5, 92, 20));
    cell.leadingPadding = 500;
    // Paddings wider than the bounds give a width of 0, never a negative one.
    EXPECT_EQ(cell.drawingRect(bounds, Qt::LeftToRight).width(), 0);

    QTreeView view;
    QPalette palette = view.palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, Qt::blue);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
    view.setPalette(palette);
    NotEmphasizedRowView::apply(&view);
    // apply copies the inactive highlight into the active group, so a focused view also shows
    // light gray.
    EXPECT_EQ(view.palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::lightGray));
}

// The paddings move the text only: a selected row is filled to the cell's edges, and the views whose
// selection is never emphasised keep it so when the application's palette changes.
TEST(TextFieldCells, SelectionFillsThePaddedCellAndStaysQuiet)
{
    QStandardItemModel model(2, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("alpha.example")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("beta.example")));
    QTableView table;
    table.setModel(&model);
    table.setShowGrid(false);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    auto* padded = new TextFieldWithPaddingCell(&table);
    padded->leadingPadding = 12;
    padded->trailingPadding = 12;
    table.setItemDelegateForColumn(0, padded);
    QPalette palette = table.palette();
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    table.setPalette(palette);
    table.resize(300, 100);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table, TestSupport::hangCapMs));
    table.selectRow(0);
    const QRect cell = table.visualRect(model.index(0, 0));
    const QImage image = table.viewport()->grab().toImage();
    const QColor highlight = table.palette().color(QPalette::Highlight);
    for (const QPoint& edge :
        { QPoint(cell.left() + 1, cell.center().y()), QPoint(cell.right() - 1, cell.center().y()) }) {
        EXPECT_EQ(image.pixelColor(edge * image.devicePixelRatio()), highlight) << edge.x();
    }

    QTreeView view;
    NotEmphasizedRowView::apply(&view);
    QPalette dark = QApplication::palette();
    const QPalette saved = dark;
    dark.setColor(QPalette::Active, QPalette::Highlight, QColor(10, 20, 200));
    dark.setColor(QPalette::Inactive, QPalette::Highlight, QColor(60, 60, 60));
    QApplication::setPalette(dark);
    // Lets the palette change be delivered to the view before it is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(60, 60, 60));
    EXPECT_EQ(view.palette().color(QPalette::Active, QPalette::Highlight), QColor(60, 60, 60));
    // Restores the application palette so later tests see the one they started with.
    QApplication::setPalette(saved);
}

TEST(AdaptableTextView, TextBeginsAtTheInsets)
{
    AdaptableTextView view;
    view.setPlaceholder(QStringLiteral("Add notes/comments here"));
    view.resize(300, 200);
    view.show();
    const QPoint before = view.viewport()->geometry().topLeft();
    view.setInsets(QMargins(20, 4, 0, 4));
    // The viewport moves by the left and top insets, 20 and 4.
    EXPECT_EQ(view.viewport()->geometry().topLeft(), before + QPoint(20, 4));
    EXPECT_EQ(view.placeholderText(), QStringLiteral("Add notes/comments here"));
}

TEST(ComponentsGallery, WritesPicturesThatAreNotBlank)
{
    QTemporaryDir folder;
    // Rendered at pixel ratio 2 into a folder removed when the test ends.
    const QStringList written = ComponentsGallery::render(QDir(folder.path()), 2.0);
    ASSERT_EQ(written.size(), 3);
    for (const QString& path : written) {
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_GT(image.width(), 1000) << "drawn at pixel ratio 2";
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        // Every third pixel in each direction is compared with the corner pixel; a picture in one
        // colour never sets varied.
        for (int y = 0; y < image.height() && !varied; y += 3) {
            for (int x = 0; x < image.width() && !varied; x += 3) {
                varied = image.pixel(x, y) != first;
            }
        }
        EXPECT_TRUE(varied) << path.toStdString();
    }
}
