/*
 * Tests the built-in icon set: how the default provider groups the names, how EntryIcons paints
 * each name as a font glyph or as a tile of initials, how host icon lines survive a save, and how
 * the IconsCollectionView picker lays out and reports choices. The draw and inkedPixels helpers
 * render one name into a small transparent image and count the painted pixels, so a test can tell
 * that something was drawn without knowing what. The glyph test needs the icon font installed and
 * stops at once without it.
 */
#include "Components/ImageSymbol.h"
#include "Icons/EntryIcons.h"
#include "Icons/IconButton.h"
#include "Icons/IconsCollectionProvider.h"
#include "Icons/IconsCollectionView.h"
#include "TagsTestSupport.h"

#include "VelloranCore/Model/ConfigEntry.h"

#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The names the icon font has no fitting glyph for: they are drawn as tiles with their initials.
const QStringList tileNames = { "centos", "fedora", "free-bsd", "gentoo", "raspberrypi", "redhat", "solaris", "suse",
    "ubuntu", "mssql", "oracle", "cassandra", "mongodb", "redis", "hadoop", "aws", "google_code", "jenkins", "apache",
    "nginx", "tomcat", "octoprint", "docker", "javascript", "angular", "vuejs", "grails", "ruby-on-rails", "swift",
    "skull", "pirate", "scarecrow", "user-tie", "poo" };

QImage draw(const QString& name)
{
    // Filling with transparent first means any pixel whose alpha is above zero was painted by
    // EntryIcons::paint.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EntryIcons::paint(&painter, QRectF(0, 0, 32, 32), name, Qt::black);
    return image;
}

int inkedPixels(const QImage& image)
{
    // Counts pixels with non-zero alpha; the full image is 1024 pixels.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
        }
    }
    return count;
}

TEST(EntryIcons, CollectionsHoldTheNinetyNineNamesInOrder)
{
    const IconsCollectionProvider& provider = IconsCollectionProvider::defaultProvider();
    QStringList names;
    QList<qsizetype> sizes;
    for (const IconCollection& collection : provider.collections) {
        names.append(collection.name);
        sizes.append(collection.icons.size());
    }
    EXPECT_EQ(names, QStringList({ "Operating Systems", "Databases", "Services", "Technology", "Hardware", "Other" }));
    // The sizes add up to 15 + 10 + 11 + 26 + 6 + 31 = 99, the total checked next.
    EXPECT_EQ(sizes, QList<qsizetype>({ 15, 10, 11, 26, 6, 31 }));
    const QStringList all = provider.allIcons();
    EXPECT_EQ(all.size(), 99);
    // A set of the same 99 names still has 99 members, so no name appears in two collections.
    EXPECT_EQ(QSet<QString>(all.cbegin(), all.cend()).size(), 99);

    // The unknown "extra" key is ignored when decoding, while a missing "icons" array makes
    // fromJson fail and fill the error text.
    const auto decoded
        = IconCollection::fromJson(QJsonDocument::fromJson(R"({"name":"Mine","icons":["a","b"],"extra":1})").object());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (IconCollection { "Mine", { "a", "b" } }));
    QString error;
    EXPECT_FALSE(IconCollection::fromJson(QJsonDocument::fromJson(R"({"name":"Mine"})").object(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Every built-in name draws: the fixed list as tiles, every other name as its own glyph of the font.
TEST(EntryIcons, EachNameDrawsItsGlyphOrItsTile)
{
    ASSERT_TRUE(EntryIcons::fontAvailable()) << "fonts-fork-awesome is installed by scripts/deps.sh";
    const QRawFont font = QRawFont::fromFont(EntryIcons::font(22));
    QStringList tiles;
    QSet<char32_t> used;
    for (const QString& name : IconsCollectionProvider::defaultProvider().allIcons()) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(EntryIcons::isKnown(name));
        const QImage image = draw(name);
        // More than 20 painted pixels out of 1024 counts as a visible drawing for both glyphs and
        // tiles.
        EXPECT_GT(inkedPixels(image), 20);
        const std::optional<char32_t> glyph = EntryIcons::glyph(name);
        // No glyph means the name is drawn as a tile. Tiles are collected in allIcons order and
        // must equal tileNames in order too, not just as a set.
        if (!glyph) {
            tiles.append(name);
            continue;
        }
        EXPECT_TRUE(font.supportsCharacter(*glyph));
        // Comparing with the drawing of an unknown name shows that a glyph name does not fall back
        // to the default drawing.
        EXPECT_NE(image, draw(QStringLiteral("no such icon")));
        // used collects the code points seen so far, so a second name mapping to the same glyph
        // fails here.
        EXPECT_FALSE(used.contains(*glyph)) << "each glyph names one icon";
        used.insert(*glyph);
    }
    EXPECT_EQ(tiles, tileNames);

    struct Initials {
        const char* name;
        const char* initials;
    };
    // Worked cases: hyphen or underscore parts give capitals, so free-bsd gives FB and
    // ruby-on-rails gives RR, not ROR; a single word gives its first two letters with only the
    // first capitalised (Ub), and a leading digit stays as it is (3d).
    for (const Initials& c : { Initials { "free-bsd", "FB" }, Initials { "ruby-on-rails", "RR" },
             Initials { "google_code", "GC" }, Initials { "ubuntu", "Ub" }, Initials { "3dprinter", "3d" } }) {
        EXPECT_EQ(EntryIcons::initials(QString::fromUtf8(c.name)), QString::fromUtf8(c.initials));
    }

    // What an entry shows: the placeholder for no icon, a "==" name and a name outside the table.
    EXPECT_FALSE(EntryIcons::icon(QStringLiteral("free-bsd")).isNull());
    // A name made of path segments has no icon.
    EXPECT_TRUE(EntryIcons::icon(QStringLiteral("../../etc/passwd")).isNull());
    // No name, a name ending in "==" and an absolute file path all render exactly the photo
    // placeholder at 22 by 22.
    for (const std::optional<QString>& name : { std::optional<QString>(), std::optional<QString>(u"abc=="_qs),
             std::optional<QString>(u"/usr/share/icons/x.png"_qs) }) {
        const QImage shown = EntryIcons::entryIcon(name).pixmap(22, 22).toImage();
        const QImage placeholder = ImageSymbol(ImageSymbol::photo).icon().pixmap(22, 22).toImage();
        EXPECT_EQ(shown, placeholder);
    }
}

// Every built-in name on a host is read, shown with its own image and saved byte for byte.
TEST(EntryIcons, HostIconsSurviveASave)
{
    TagsFixture fixture;
    QByteArray text;
    const QStringList names = IconsCollectionProvider::defaultProvider().allIcons();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Each host gets a HostName line and a #VELLORANIcon line, followed by a blank line.
        // chop(1) drops the last newline, so the file ends with a single line break, and the save
        // must write back these exact bytes.
        text += QStringLiteral("Host h%1\n\tHostName h%1.example\n\t#VELLORANIcon %2\n\n")
                    .arg(i)
                    .arg(names.at(i))
                    .toUtf8();
    }
    text.chop(1);
    fixture.writeConfig(text);
    auto document = fixture.open();
    for (qsizetype i = 0; i < names.size(); ++i) {
        ConfigEntry* entry = TagsFixture::entry(*document, QStringLiteral("h%1").arg(i));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->icon(), names.at(i));
        EXPECT_FALSE(EntryIcons::icon(*entry->icon()).isNull()) << names.at(i).toStdString();
    }
    document->save();
    EXPECT_EQ(fixture.readConfig().toStdString(), text.toStdString());
}

TEST(EntryIcons, PickerReportsChoicesAndKeepsGroupsToPlainNames)
{
    struct Rows {
        qsizetype count;
        QList<qsizetype> rows;
    };
    // rows() splits a list into rows of at most six: 15 gives 6, 6, 3; 26 gives four sixes and a
    // 2; an empty list gives no rows.
    for (const Rows& c :
        { Rows { 15, { 6, 6, 3 } }, Rows { 26, { 6, 6, 6, 6, 2 } }, Rows { 6, { 6 } }, Rows { 0, {} } }) {
        QStringList icons;
        for (qsizetype i = 0; i < c.count; ++i) {
            icons.append(QString::number(i));
        }
        QList<qsizetype> sizes;
        for (const QStringList& row : IconsCollectionView::rows(icons)) {
            sizes.append(row.size());
        }
        EXPECT_EQ(sizes, c.rows) << c.count;
    }

    QList<std::optional<QString>> chosen;
    // The callback receives the chosen name, or nullopt from the remove button, in click order.
    IconsCollectionView hostPicker(IconsCollectionProvider::defaultProvider(),
        [&chosen](const std::optional<QString>& icon) { chosen.append(icon); });
    EXPECT_EQ(hostPicker.buttons().size(), 99);
    hostPicker.button(QStringLiteral("google_code"))->click();
    hostPicker.button(QStringLiteral("free-bsd"))->click();
    hostPicker.removeButton()->click();
    EXPECT_EQ(chosen, (QList<std::optional<QString>> { u"google_code"_qs, u"free-bsd"_qs, std::nullopt }));
    EXPECT_EQ(hostPicker.sizeHint().height(), 400);

    // The third argument makes this a group picker; the disabled buttons are gathered and sorted
    // so the eight greyed names can be compared as a fixed list.
    IconsCollectionView groupPicker(
        IconsCollectionProvider::defaultProvider(), [](const std::optional<QString>&) {}, true);
    QStringList greyed;
    for (IconButton* button : groupPicker.buttons()) {
        if (!button->isEnabled()) {
            greyed.append(button->icon());
        }
    }
    greyed.sort();
    EXPECT_EQ(greyed,
        QStringList({ "free-bsd", "git-alt", "node-js", "ruby-on-rails", "stack-overflow", "user-class", "user-secret",
            "user-tie" }));
    EXPECT_FALSE(IconsCollectionView::allowedForGroup(QStringLiteral("a:b")));
}

} // namespace
