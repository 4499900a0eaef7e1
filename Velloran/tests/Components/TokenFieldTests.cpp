/*
 * Tests TokenField through a number-only field: the tokenizer turns positive integers into
 * objects, and any other piece is reported through textRejected. Typed and pasted text is cut at
 * separators, Return and focus loss. The keyboard selects and deletes tokens, and the per-token
 * menu from setMenuProvider can replace an object. A field with no tokenizer keeps plain strings
 * and grows taller when narrow.
 */
#include "Components/TokenField.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A field whose tokens are positive numbers; "n!" marks a token as plain text.
struct NumberField {
    TokenField field;
    QStringList rejected;

    NumberField()
    {
        // Returns an invalid QVariant for text that is not a number or not above zero, so "0",
        // "-3" and "x" are all refused.
        field.setTokenizer([](const QString& text) {
            bool ok = false;
            const int number = text.toInt(&ok);
            return ok && number > 0 ? QVariant(number) : QVariant();
        });
        field.setDisplayText([](const QVariant& object) { return QString::number(object.toInt()); });
        // The menu for a token gets one action that replaces that object with twice its value.
        field.setMenuProvider([this](QMenu* menu, int index) {
            menu->addAction(QStringLiteral("Double"),
                [this, index] { field.replaceObject(index, field.objects().at(index).toInt() * 2); });
        });
        QObject::connect(&field, &TokenField::textRejected, [this](const QString& text) { rejected.append(text); });
        field.resize(300, 40);
        field.show();
    }

    QVariantList numbers(std::initializer_list<int> values) const
    {
        QVariantList list;
        for (int value : values) {
            list.append(value);
        }
        return list;
    }
};

TEST(TokenField, TypedTextBecomesTokensAtSeparatorsReturnAndFocusLoss)
{
    NumberField f;
    QSignalSpy changed(&f.field, &TokenField::objectsChanged);
    // Comma and space both separate pieces: "22" and "7" become tokens, "abc" is rejected, and the
    // trailing "9" stays pending until Return.
    QTest::keyClicks(f.field.lineEdit(), QStringLiteral("22, 7 abc 9"));
    EXPECT_EQ(f.field.objects(), f.numbers({ 22, 7 }));
    EXPECT_EQ(f.field.pendingText(), QStringLiteral("9"));
    EXPECT_EQ(f.rejected, QStringList { QStringLiteral("abc") });
    QTest::keyClick(f.field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.field.objects(), f.numbers({ 22, 7, 9 }));
    EXPECT_TRUE(f.field.pendingText().isEmpty());
    EXPECT_GE(changed.count(), 2);

    f.field.lineEdit()->setText(QStringLiteral("5"));
    f.field.tokenizePendingText();
    EXPECT_EQ(f.field.objects(), f.numbers({ 22, 7, 9, 5 }));
    // text() joins the objects with bare commas.
    EXPECT_EQ(f.field.text(), QStringLiteral("22,7,9,5"));
}

TEST(TokenField, PasteSplitsLinesAndSeparatorsAndRefusesPieces)
{
    NumberField f;
    // Newline, comma, tab and space all split the paste; "-3" fails the positive test and "x" is
    // not a number.
    QApplication::clipboard()->setText(QStringLiteral("1,2\n-3\t4 x"));
    f.field.lineEdit()->setFocus();
    QTest::keyClick(f.field.lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.field.objects(), f.numbers({ 1, 2, 4 }));
    EXPECT_EQ(f.rejected, (QStringList { QStringLiteral("-3"), QStringLiteral("x") }));
}

TEST(TokenField, KeyboardSelectsRemovesAndOpensTheTokenMenu)
{
    NumberField f;
    f.field.setObjects(f.numbers({ 1, 2, 3 }));
    QLineEdit* edit = f.field.lineEdit();
    // With nothing typed, Backspace selects the last token (index 2) instead of deleting it, Left
    // moves the selection to 1, and Delete removes the selected token.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(f.field.selectedIndex(), 2);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(f.field.selectedIndex(), 1);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(f.field.objects(), f.numbers({ 1, 3 }));

    // The menu for index 1 (the 3) doubles it to 6, and the chip's accessible name follows; an
    // index past the end gives no menu.
    QMenu* menu = f.field.makeMenu(1, nullptr);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    menu->actions().first()->trigger();
    delete menu;
    EXPECT_EQ(f.field.objects(), f.numbers({ 1, 6 }));
    EXPECT_EQ(f.field.chip(1)->accessibleName(), QStringLiteral("6"));
    EXPECT_EQ(f.field.makeMenu(5, nullptr), nullptr);
}

TEST(TokenField, PlainFieldKeepsTextObjectsAndWrapsLines)
{
    TokenField field;
    field.setObjects({ QStringLiteral("alpha"), QStringLiteral("beta") });
    // Without a tokenizer the text splits at the space into two string objects. A 90-pixel width
    // wraps the chips onto more lines than 2000 pixels does.
    field.insertText(QStringLiteral("gamma delta"));
    EXPECT_EQ(field.objects().size(), 4);
    EXPECT_EQ(field.objects().at(3).toString(), QStringLiteral("delta"));
    const int oneLine = field.heightForWidth(2000);
    EXPECT_GT(field.heightForWidth(90), oneLine);
}

} // namespace
