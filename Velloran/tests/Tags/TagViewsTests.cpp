/*
 * Tests how tag colours are parsed and how the tag widgets draw and behave. TagColor reads hex
 * text, and ColorPaletteView offers preset buttons, a custom text field and random colours.
 * TagsIconCollectionView paints overlapping dots, cutting each dot where the next one lies on it.
 * TagsCellView shows one chip per tag, and its context menu sends toggleTag: through an
 * ActionRouter to a Responder registered on the window. Colour checks are done by reading back
 * pixels from painted images.
 */
#include "App/ActionRouter.h"
#include "App/Responder.h"
#include "Tags/ColorPaletteView.h"
#include "Tags/MaskingShape.h"
#include "Tags/PaletteButton.h"
#include "Tags/TagColor.h"
#include "Tags/TagView.h"
#include "Tags/TagsCellView.h"
#include "Tags/TagsIconCollectionView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TagColor, ReadsHexTextLikeTheTagsAreWritten)
{
    struct Case {
        const char* text;
        std::optional<QColor> color;
    };
    // Six or eight hex digits are read with or without '#', and eight digits include alpha. A pair
    // that is not valid hex reads as 0, so "#ZZ0205" gives (0, 2, 5). Any other length gives no
    // colour.
    const Case cases[] = {
        { "#B60205", QColor(0xB6, 0x02, 0x05) },
        { "b60205", QColor(0xB6, 0x02, 0x05) },
        { "#00000080", QColor(0, 0, 0, 0x80) },
        { "#ZZ0205", QColor(0, 2, 5) },
        { "#+f0205", QColor(0, 2, 5) },
        { "#B6020", std::nullopt },
        { "#", std::nullopt },
        { "", std::nullopt },
        { "zzz", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TagColor::fromHex(QString::fromUtf8(c.text)), c.color) << c.text;
    }
    // orClear falls back to a fully transparent colour when the text is unreadable.
    EXPECT_EQ(TagColor::orClear(QStringLiteral("zzz")).alpha(), 0);
}

TEST(ColorPalette, PresetsTypingAndRandomColours)
{
    ColorPaletteView palette(8, ColorPaletteView::presetRows(), QStringLiteral("#123456"));
    QSignalSpy finished(&palette, &ColorPaletteView::finished);
    palette.show();
    EXPECT_EQ(palette.color(), QStringLiteral("#123456")) << "a palette shown with a colour keeps it";
    ASSERT_EQ(palette.presetButtons().size(), 16);

    // Presets are found by an object name of "preset" plus the hex digits of their colour.
    PaletteButton* purple = palette.findChild<PaletteButton*>(QStringLiteral("preset5319E7"));
    ASSERT_TRUE(purple);
    purple->click();
    EXPECT_EQ(palette.color(), QStringLiteral("#5319E7"));
    EXPECT_EQ(finished.count(), 1);

    struct Typed {
        const char* text;
        const char* stored;
    };
    // Typed text is trimmed. Empty or blank input is stored as "#", while text that is not a
    // colour is stored as typed, and the custom button always shows the stored value.
    const Typed typed[] = { { "  #abcdef \n", "#abcdef" }, { "", "#" }, { " \t", "#" }, { "zzz", "zzz" } };
    for (const Typed& t : typed) {
        // As typed: the field's text changes, then the edit is reported.
        palette.customField()->setText(QString::fromUtf8(t.text));
        emit palette.customField()->textEdited(QString::fromUtf8(t.text));
        EXPECT_EQ(palette.color(), QString::fromUtf8(t.stored)) << t.text;
        EXPECT_EQ(palette.customButton()->color(), palette.color());
    }
    EXPECT_EQ(finished.count(), 1) << "typing is not a final choice";
    // Only Return or a preset click counts as a final choice and emits finished.
    QTest::keyClick(palette.customField(), Qt::Key_Return);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(palette.color(), QStringLiteral("zzz"));

    // Moving from one preset straight onto the next leaves the next one enlarged.
    PaletteButton* first = palette.presetButtons().at(0);
    PaletteButton* second = palette.presetButtons().at(1);
    // The pointer enters the second preset before it leaves the first, so the late hoverLeft of
    // the first must not clear the hover that now belongs to the second.
    emit first->hoverEntered(first->color());
    emit second->hoverEntered(second->color());
    emit first->hoverLeft(first->color());
    EXPECT_EQ(palette.hoveredColor(), second->color());
    EXPECT_TRUE(second->isEnlarged());
    EXPECT_FALSE(first->isEnlarged());
    emit second->hoverLeft(second->color());
    EXPECT_EQ(palette.hoveredColor(), QString());

    palette.customButton()->click();
    // Clicking the custom button picks a random colour in upper-case six-digit form.
    EXPECT_TRUE(palette.color().contains(QRegularExpression(QStringLiteral("^#[0-9A-F]{6}$")))) << "random";

    ColorPaletteView empty(8, ColorPaletteView::presetRows(), QString());
    empty.show();
    // Seven characters means '#' plus six hex digits.
    EXPECT_EQ(empty.color().size(), 7) << "an empty colour gets a random one when shown";

    const QRegularExpression format(QStringLiteral("^#[0-9A-F]{6}$"));
    bool sawLeadingZero = false;
    // Each draw starts with '0' one time in 16, so the chance that 2000 draws never do is
    // (15/16)^2000, effectively zero.
    for (int i = 0; i < 2000; ++i) {
        const QString random = ColorPaletteView::randomColor();
        ASSERT_TRUE(format.match(random).hasMatch()) << random.toStdString();
        sawLeadingZero = sawLeadingZero || random.at(1) == u'0';
    }
    EXPECT_TRUE(sawLeadingZero) << "leading zeros are kept";
}

TEST(TagDots, OverlapCutAndNameTheirTags)
{
    // Dots are 14 pixels wide and each extra dot adds 7, so three dots need 14 + 2 × 7 = 28. Index
    // 0 is the rightmost dot, at x 14, and index 2 sits at x 0.
    EXPECT_EQ(TagsIconCollectionView::sizeFor(0), QSize(0, 0));
    EXPECT_EQ(TagsIconCollectionView::sizeFor(1), QSize(14, 14));
    EXPECT_EQ(TagsIconCollectionView::sizeFor(3), QSize(28, 14));
    EXPECT_EQ(TagsIconCollectionView::dotRect(0, 3), QRectF(14, 0, 14, 14));
    EXPECT_EQ(TagsIconCollectionView::dotRect(2, 3), QRectF(0, 0, 14, 14));
    const QList<ConfigEntryTag> tags = { { "a", "#FF0000" }, { "b", "bad" }, { "c", "#0000FF" } };
    // The tooltip lists tags from last to first, matching the dots from left to right, and leaves
    // markup in labels as plain text.
    EXPECT_EQ(TagsIconCollectionView::toolTipText(tags), QStringLiteral("c, b, a"));
    EXPECT_EQ(TagsIconCollectionView::toolTipText({ { "<b>x</b> & y", "" } }), QStringLiteral("<b>x</b> & y"));

    // The cut: inside the covering circle but within half the height plus one of the left edge's middle.
    const QRectF dot(0, 0, 14, 14);
    const QPainterPath cut = MaskingShape { true }.path(dot);
    const QPainterPath whole = MaskingShape { false }.path(dot);
    // For a 14-pixel dot the cut reaches 7 + 1 = 8 pixels from the left edge's middle point (0,
    // 7), so x 7.5 is removed and x 8.5 is kept.
    EXPECT_FALSE(cut.contains(QPointF(1, 7)));
    EXPECT_FALSE(cut.contains(QPointF(7.5, 7)));
    EXPECT_TRUE(cut.contains(QPointF(8.5, 7)));
    EXPECT_TRUE(cut.contains(QPointF(13, 7)));
    EXPECT_TRUE(whole.contains(QPointF(1, 7)));
    EXPECT_TRUE(whole.contains(QPointF(13, 13)));

    QImage image(TagsIconCollectionView::sizeFor(3), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TagsIconCollectionView::paint(&painter, QPointF(0, 0), tags, QPalette());
    }
    const auto redAt
        = [&image](int x, int y) { return qRed(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) < 80; };
    // Dot a spans x 14 to 28 and dot b spans 7 to 21. At x 15 and x 18, a lies within 8 pixels of
    // its left-middle point (14, 7) and is cut, and b has no fill, so white shows through at 18.
    EXPECT_TRUE(redAt(24, 7)) << "dot a, rightmost";
    EXPECT_FALSE(redAt(15, 7)) << "dot a is cut where b lies on it";
    EXPECT_GT(qBlue(image.pixel(4, 7)), 200) << "dot c, leftmost and whole";
    EXPECT_EQ(image.pixel(18, 7), qRgb(255, 255, 255)) << "dot b has no colour, only its ring, and a is cut under it";
}

TEST(TagChips, RowShowsEachTagAndItsMenuTogglesIt)
{
    TagsCellView empty;
    EXPECT_TRUE(empty.chips().isEmpty());

    QWidget window;
    ActionRouter router(&window);
    Responder responder;
    QList<ConfigEntryTag> toggled;
    responder.addAction(QStringLiteral("toggleTag:"),
        [&toggled](const ActionSender& sender) { toggled.append(sender.value.value<ConfigEntryTag>()); });
    router.addWindowResponder(&responder);
    // The "bad" colour gives its chip a transparent colour rather than making the chip fail.
    auto* cell = new TagsCellView({ { "Red", "#B60205" }, { "Long & <b>odd</b> label", "bad" } }, &window);
    ASSERT_EQ(cell->chips().size(), 2);
    EXPECT_EQ(cell->chips().at(1)->label(), QStringLiteral("Long & <b>odd</b> label"));
    EXPECT_EQ(cell->chips().at(1)->color().alpha(), 0);
    EXPECT_EQ(cell->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The menu doubles '&' so Qt shows it literally instead of treating it as a shortcut marker.
    // Triggering the action sends toggleTag: with the tag as its value to the window's responder.
    std::unique_ptr<QMenu> menu(cell->makeContextMenu(ConfigEntryTag { "A&B", "#fff" }, nullptr));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Remove A&&B"));
    menu->actions().first()->trigger();
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled.first().label, QStringLiteral("A&B"));

    // One line: a narrow chip cuts its label instead of growing.
    TagView chip(QStringLiteral("a very long label that does not fit"), Qt::red);
    // A label too long for the chip keeps it at a single 16-pixel line.
    EXPECT_EQ(chip.sizeHint().height(), 16);
}

} // namespace
