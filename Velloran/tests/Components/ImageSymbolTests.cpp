/*
 * Tests ImageSymbol with the process-wide icon theme switched off, so each symbol must fall back
 * to its bundled drawing from the Qt resources. The tests cover the count, the distinct drawings
 * and resource paths, name lookups, the custom set, and the five strength-meter levels. They also
 * check that template images take the palette or tint colour. The last test builds a tiny theme on
 * disk to show that a theme icon is preferred when one exists, and that symbols missing from the
 * theme still draw.
 */
#include "Components/ImageSymbol.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// No icon theme at all, whatever the machine has installed.
class ImageSymbolTest : public ::testing::Test {
protected:
    // QIcon theme settings are global to the process, so SetUp saves all four and points them at
    // names that exist nowhere. TearDown puts them back so later tests see the machine's own
    // theme.
    void SetUp() override
    {
        m_themeName = QIcon::themeName();
        m_searchPaths = QIcon::themeSearchPaths();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        m_fallbackTheme = QIcon::fallbackThemeName();
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setFallbackThemeName(QStringLiteral("velloran-no-such-fallback"));
        QIcon::setThemeName(QStringLiteral("velloran-no-such-theme"));
    }
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        QIcon::setFallbackThemeName(m_fallbackTheme);
        QIcon::setThemeName(m_themeName);
    }

private:
    QString m_themeName;
    QStringList m_searchPaths;
    QStringList m_fallbackPaths;
    QString m_fallbackTheme;
};

// Renders at 32x32 in the given mode and converts to ARGB32, so pixel and alpha reads and image
// comparisons all use one format.
QImage rendered(const QIcon& icon, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(32, 32), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels whose alpha is above 128, that is, more than half opaque; a fully transparent
// image gives 0.
int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST_F(ImageSymbolTest, EverySymbolHasItsOwnImageWithoutATheme)
{
    const QList<ImageSymbol> symbols = ImageSymbol::allCases();
    // The 45 symbols must match the resource folder count checked below, 45 + 5.
    ASSERT_EQ(symbols.size(), 45);
    QList<QImage> images;
    for (const ImageSymbol& symbol : symbols) {
        SCOPED_TRACE(symbol.rawValue().toStdString());
        const QIcon icon = symbol.icon();
        ASSERT_FALSE(icon.isNull());
        const QImage image = rendered(icon);
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(opaquePixels(image), 20) << "the drawing is visible";
        images.append(image);
    }
    // Compares every pair once (a < b), which is 45 × 44 / 2 = 990 comparisons, so no two symbols
    // may share a drawing.
    for (qsizetype a = 0; a < images.size(); ++a) {
        for (qsizetype b = a + 1; b < images.size(); ++b) {
            EXPECT_NE(images.at(a), images.at(b))
                << symbols.at(a).rawValue().toStdString() << " and " << symbols.at(b).rawValue().toStdString();
        }
    }
}

TEST_F(ImageSymbolTest, EveryBundledImageExistsInTheResources)
{
    for (const ImageSymbol& symbol : ImageSymbol::allCases()) {
        symbol.bundledIcon();
        // The bundled path must exist in the resource system and end in "/s_" + rawValue + ".svg".
        EXPECT_TRUE(QFile::exists(symbol.bundledPath())) << symbol.bundledPath().toStdString();
        EXPECT_TRUE(symbol.bundledPath().endsWith(QStringLiteral("/s_") + symbol.rawValue() + QStringLiteral(".svg")));
    }
    for (int level = 1; level <= 5; ++level) {
        EXPECT_TRUE(QFile::exists(ImageSymbol::strengthIndicatorPath(level))) << level;
    }
    // Nothing in the image folder is left out of the table.
    const QStringList files = QDir(QStringLiteral(":/components/images")).entryList(QDir::Files);
    // The 45 symbol drawings plus the 5 strength levels; any extra file in the folder breaks this
    // count.
    EXPECT_EQ(files.size(), 45 + 5);
}

TEST_F(ImageSymbolTest, NamesAndTheCustomSet)
{
    struct Lookup {
        QString name;
        std::optional<ImageSymbol> symbol;
    };
    // Only exact raw names match: a leading "s_", different case, a leading space, an empty name
    // and a file path all give no symbol. "template" maps to template_ because template is a C++
    // keyword.
    const QList<Lookup> lookups = {
        { QStringLiteral("chevron.left"), ImageSymbol::chevronLeft },
        { QStringLiteral("sidebar.left"), ImageSymbol::sidebarLeft },
        { QStringLiteral("kh_cert_authority"), ImageSymbol::certificationAuthority },
        { QStringLiteral("template"), ImageSymbol::template_ },
        { QStringLiteral("s_terminal"), std::nullopt },
        { QStringLiteral("Terminal"), std::nullopt },
        { QStringLiteral(" plus"), std::nullopt },
        { QString(), std::nullopt },
        { QStringLiteral("/usr/share/icons/hicolor/48x48/apps/x.png"), std::nullopt },
    };
    for (const Lookup& lookup : lookups) {
        EXPECT_EQ(ImageSymbol::fromRawValue(lookup.name), lookup.symbol) << lookup.name.toStdString();
        // icon(name) is null exactly when the name has no symbol.
        EXPECT_EQ(ImageSymbol::icon(lookup.name).isNull(), !lookup.symbol.has_value()) << lookup.name.toStdString();
    }
    // Each raw value must round-trip, and non-empty theme names must be unique across symbols;
    // empty ones are skipped.
    QSet<QString> themeNames;
    for (const ImageSymbol& symbol : ImageSymbol::allCases()) {
        EXPECT_EQ(ImageSymbol::fromRawValue(symbol.rawValue()), symbol);
        if (!symbol.themeName().isEmpty()) {
            EXPECT_FALSE(themeNames.contains(symbol.themeName())) << symbol.themeName().toStdString();
            themeNames.insert(symbol.themeName());
        }
    }
    // There are 14 custom symbols, and every one of them has an empty theme name.
    const QSet<ImageSymbol>& custom = ImageSymbol::customSymbols();
    EXPECT_EQ(custom.size(), 14);
    EXPECT_FALSE(custom.contains(ImageSymbol::sidebarLeft));
    EXPECT_TRUE(custom.contains(ImageSymbol::terminal));
    EXPECT_TRUE(custom.contains(ImageSymbol::includeGroup));
    for (const ImageSymbol& symbol : custom) {
        EXPECT_TRUE(symbol.themeName().isEmpty());
    }
}

TEST_F(ImageSymbolTest, StrengthMeterLevels)
{
    // Levels outside 1 to 5 give a null icon.
    EXPECT_TRUE(ImageSymbol::strengthIndicator(0).isNull());
    EXPECT_TRUE(ImageSymbol::strengthIndicator(-1).isNull());
    EXPECT_TRUE(ImageSymbol::strengthIndicator(6).isNull());
    QList<QImage> levels;
    for (int level = 1; level <= 5; ++level) {
        const QIcon icon = ImageSymbol::strengthIndicator(level);
        ASSERT_FALSE(icon.isNull()) << level;
        // Each level rendered at 60x12 must come out at exactly that size and differ from every
        // earlier level.
        levels.append(icon.pixmap(QSize(60, 12)).toImage());
        EXPECT_EQ(levels.last().size(), QSize(60, 12));
        for (qsizetype other = 0; other + 1 < levels.size(); ++other) {
            EXPECT_NE(levels.at(other), levels.last()) << level;
        }
    }
}

TEST_F(ImageSymbolTest, TemplateImagesTakeThePaletteColour)
{
    // The application palette is global, so it is saved here and restored after the loop.
    const QPalette saved = QGuiApplication::palette();
    for (const QColor& colour : { QColor(200, 0, 0), QColor(0, 0, 210) }) {
        QPalette palette = saved;
        // Only fully opaque pixels (alpha 255) are checked against the Active WindowText colour;
        // antialiased edge pixels are skipped. The check is done for a red and then a blue
        // palette.
        palette.setColor(QPalette::Active, QPalette::WindowText, colour);
        QGuiApplication::setPalette(palette);
        const QImage image = rendered(ImageSymbol(ImageSymbol::plus).icon());
        bool sawOpaque = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    sawOpaque = true;
                    EXPECT_EQ(QColor(pixel).rgb(), colour.rgb());
                }
            }
        }
        EXPECT_TRUE(sawOpaque);
    }
    QGuiApplication::setPalette(saved);
    // Each tint its own drawing, also when the same image was drawn just before in another.
    for (const QColor& tint : { QColor(0, 128, 0), QColor(128, 0, 128) }) {
        // The centre pixel (16, 16) of the 32x32 rendering must carry the tint exactly.
        const QImage tinted = rendered(ImageSymbol(ImageSymbol::plus).tintedIcon(tint));
        EXPECT_EQ(QColor(tinted.pixel(16, 16)).rgb(), tint.rgb());
    }
}

TEST_F(ImageSymbolTest, ThemeIconsComeFirstWhenTheThemeHasThem)
{
    // Writes a minimal icon theme named "probe" with one fixed 16x16 directory and a solid red
    // list-add.png.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("probe/16x16/actions")));
    QFile index(folder.filePath(QStringLiteral("probe/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=probe\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(folder.filePath(QStringLiteral("probe/16x16/actions/list-add.png"))));
    // Asked first without the theme: the answer of the theme before does not stay.
    const QImage drawn = rendered(ImageSymbol(ImageSymbol::plus).icon());
    // Before the theme is set, icon() renders the same as the bundled drawing.
    EXPECT_EQ(drawn, rendered(ImageSymbol(ImageSymbol::plus).bundledIcon()));
    QIcon::setThemeSearchPaths({ folder.path() });
    QIcon::setThemeName(QStringLiteral("probe"));

    // Once the probe theme is active, plus comes from the theme's list-add, so its top-left pixel
    // is red.
    const QImage plus = ImageSymbol(ImageSymbol::plus).icon().pixmap(QSize(16, 16)).toImage();
    EXPECT_EQ(QColor(plus.pixel(0, 0)).rgb(), QColor(255, 0, 0).rgb());
    // A symbol the theme lacks still has its drawing.
    EXPECT_EQ(opaquePixels(rendered(ImageSymbol(ImageSymbol::trash).icon())),
        opaquePixels(rendered(ImageSymbol(ImageSymbol::trash).bundledIcon())));
}
