/*
 * Tests for the what's-new pages. NewFeatureItem's JSON loader either reads every page or returns
 * none. TipsContentView splits tip text into pieces, and WhatsNewScene::makePage builds each of
 * the tips, side and vertical layouts. Loader cases are written to one temporary file, loaded
 * twice, and checked by page count; widget checks find labels by object name and compare their
 * texts.
 */
#include "Components/PageSlideView.h"
#include "Welcome/NewFeatureItem.h"
#include "Welcome/TipsContentView.h"
#include "Welcome/WhatsNewScene.h"

#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Layout = NewFeatureItem::LayoutType;

TEST(WhatsNew, LoaderReadsAllPagesOrNone)
{
    struct Case {
        const char* name;
        const char* json;
        qsizetype pages;
    };
    // One bad element rejects the whole file. Layout names match case-sensitively, description is
    // required and must be an array of strings, and a title must be a string when present. Extra
    // keys are ignored, while non-JSON text and roots other than an array yield nothing.
    const Case cases[] = {
        { "three layouts",
            R"([{"layout":"tips","description":["a"]},{"layout":"side","title":"T","image":"i",)"
            R"("description":["b"]},{"layout":"vertical","description":[]}])",
            3 },
        { "empty root array", "[]", 0 },
        { "extra keys ignored", R"([{"layout":"side","description":["x"],"colour":"red","n":1}])", 1 },
        { "layout in other case", R"([{"layout":"side","description":[]},{"layout":"Tips","description":[]}])", 0 },
        { "unknown layout", R"([{"layout":"grid","description":[]}])", 0 },
        { "no layout", R"([{"description":[]}])", 0 },
        { "no description", R"([{"layout":"side","description":[]},{"layout":"side"}])", 0 },
        { "description not texts", R"([{"layout":"side","description":[1]}])", 0 },
        { "title not a text", R"([{"layout":"side","title":3,"description":[]}])", 0 },
        { "root an object", R"({"layout":"side","description":[]})", 0 },
        { "element not an object", R"(["side"])", 0 },
        { "malformed", R"([{"layout":"side","description":[)", 0 },
        { "not json", "<plist version=\"1.0\"><array/></plist>", 0 },
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file name.
        const QString path = folder.filePath(QStringLiteral("NewFeatures.json"));
        ASSERT_TRUE(TestSupport::writeFile(path, c.json));
        const QList<NewFeatureItem> items = NewFeatureItem::loadAll(path);
        EXPECT_EQ(items.size(), c.pages);
        // Loading twice and comparing shows the file is read anew and gives equal results.
        EXPECT_EQ(NewFeatureItem::loadAll(path), items) << "read anew, the same each time";
    }
    // decodeAll takes the JSON text directly; in the first case, absent title and image give empty
    // optionals.
    const QList<NewFeatureItem> three = NewFeatureItem::decodeAll(cases[0].json);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0].layout, Layout::tips);
    EXPECT_FALSE(three[0].title);
    EXPECT_FALSE(three[0].image);
    EXPECT_EQ(three[1].title, QStringLiteral("T"));
    EXPECT_EQ(three[1].image, QStringLiteral("i"));
    EXPECT_TRUE(three[2].description.isEmpty());
    // A missing file gives an empty list instead of failing.
    EXPECT_TRUE(NewFeatureItem::loadAll(folder.filePath(QStringLiteral("missing.json"))).isEmpty());

    // The application's own pages read.
    EXPECT_FALSE(NewFeatureItem::loadAll().isEmpty());
    // layoutFromRawValue is case-sensitive as well: "Vertical" gives no value.
    EXPECT_EQ(NewFeatureItem::layoutFromRawValue(QStringLiteral("vertical")), Layout::vertical);
    EXPECT_FALSE(NewFeatureItem::layoutFromRawValue(QStringLiteral("Vertical")));
}

// Collects the texts of all labels with the given object name, in findChildren order.
QStringList texts(const QWidget& page, const QString& objectName)
{
    QStringList result;
    for (const QLabel* label : page.findChildren<QLabel*>(objectName)) {
        result.append(label->text());
    }
    return result;
}

TEST(WhatsNew, PagesShowTheirTextsAsTheLayoutsSay)
{
    struct Split {
        const char* element;
        QStringList pieces;
    };
    // Text splits on line breaks and drops empty pieces: "A\n\nB" gives A and B, a leading break
    // is dropped, and an empty string gives nothing.
    const Split splits[] = {
        { "Title\nText", { "Title", "Text" } },
        { "One\nTwo\nThree", { "One", "Two", "Three" } },
        { "Single", { "Single" } },
        { "\nLeading break", { "Leading break" } },
        { "A\n\nB", { "A", "B" } },
        { "", {} },
    };
    for (const Split& s : splits) {
        EXPECT_EQ(TipsContentView::pieces(QString::fromUtf8(s.element)), s.pieces) << s.element;
    }

    // Tips pages ignore title and image and show their own fixed title. A multi-line entry shows
    // its first line as heading and its second as text. A single line, or an entry starting with a
    // break, is shown whole with that break kept.
    const NewFeatureItem tips { Layout::tips, u"Ignored title"_qs, u"ignored"_qs,
        { "Bold\nPlain", "One\nTwo\nThree", "Whole", "\nBreak first" } };
    std::unique_ptr<QWidget> tipsPage(WhatsNewScene::makePage(tips, nullptr));
    EXPECT_EQ(texts(*tipsPage, QStringLiteral("newsTitle")), QStringList({ "Tip of the Version" }));
    EXPECT_EQ(texts(*tipsPage, QStringLiteral("tipHeading")), QStringList({ "Bold", "One" }));
    EXPECT_EQ(texts(*tipsPage, QStringLiteral("tipText")), QStringList({ "Plain", "Two" }));
    EXPECT_EQ(texts(*tipsPage, QStringLiteral("tipWhole")), QStringList({ "Whole", "\nBreak first" }));
    // Every label uses plain text, so markup in descriptions is never rendered.
    for (const QLabel* label : tipsPage->findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), QStringLiteral("Ignored title"));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }

    // On side pages, a text starting with "<" shows leading with that one character removed
    // ("<b>bold</b>" becomes "b>bold</b>"); other texts show centred.
    const NewFeatureItem side { Layout::side, std::nullopt, u"news_tags"_qs, { "<two words", "a < b", "<b>bold</b>" } };
    std::unique_ptr<QWidget> sidePage(WhatsNewScene::makePage(side, nullptr));
    // Without a title, the side page still has one empty title label.
    EXPECT_EQ(texts(*sidePage, QStringLiteral("newsTitle")), QStringList({ "" })) << "an empty title line";
    EXPECT_EQ(texts(*sidePage, QStringLiteral("newsLeading")), QStringList({ "two words", "b>bold</b>" }));
    EXPECT_EQ(texts(*sidePage, QStringLiteral("newsCentred")), QStringList({ "a < b" }));

    const NewFeatureItem vertical { Layout::vertical, std::nullopt, u"no-such-image"_qs, { "Line" } };
    std::unique_ptr<QWidget> verticalPage(WhatsNewScene::makePage(vertical, nullptr));
    // A vertical page has no title label and begins with its image.
    EXPECT_TRUE(texts(*verticalPage, QStringLiteral("newsTitle")).isEmpty()) << "starts with its image";
    const auto* image = verticalPage->findChild<QLabel*>(QStringLiteral("newsImage"));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->pixmap().isNull()) << "an unknown image shows the application's icon";

    WhatsNewScene scene({ tips, side, vertical });
    ASSERT_EQ(scene.pages()->dataCount(), 3);
    EXPECT_EQ(scene.pages()->selectedIndex(), 0);
    // The page view has a fixed size of 550 by 300.
    EXPECT_EQ(scene.pages()->size(), QSize(550, 300));
    EXPECT_TRUE(scene.pages()->page(0)->findChild<QWidget*>(QStringLiteral("newsTips")));
    EXPECT_TRUE(scene.pages()->page(1)->findChild<QWidget*>(QStringLiteral("newsSide")));
    EXPECT_TRUE(scene.pages()->page(2)->findChild<QWidget*>(QStringLiteral("newsVertical")));
    // An empty item list gives a scene with zero pages.
    WhatsNewScene empty({});
    EXPECT_EQ(empty.pages()->dataCount(), 0);
}

} // namespace
