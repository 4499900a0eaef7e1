/*
 * Maps icon names to glyphs of an icon font and paints them, falling back to a drawn letter tile.
 * The names come from a fixed table in which a zero code point means "draw a tile"; glyph, isKnown
 * and paint all consult it. The font is located once, on first use, from a file path or among the
 * installed families. When neither works, every icon is drawn as a tile. icon and entryIcon wrap
 * paint in an EntryIconEngine for use as a QIcon.
 */
#include "Icons/EntryIcons.h"

#include "Components/ImageSymbol.h"
#include "Icons/EntryIconEngine.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

namespace {

constexpr const char* fontFile = "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf";
constexpr const char* fontFamily = "ForkAwesome";

// Name -> Fork Awesome code point; 0 marks a name drawn as a tile (the font has no fitting glyph).
const QHash<QString, char32_t>& table()
{
    // Built once, on the first call. The zero entries still count as known names but have no
    // glyph.
    static const QHash<QString, char32_t> glyphs = {
        // Operating systems
        { "android", 0xf17b },
        { "apple", 0xf179 },
        { "archlinux", 0xf323 },
        { "centos", 0 },
        { "debian", 0xf2ff },
        { "fedora", 0 },
        { "free-bsd", 0 },
        { "gentoo", 0 },
        { "linux", 0xf17c },
        { "raspberrypi", 0 },
        { "redhat", 0 },
        { "solaris", 0 },
        { "suse", 0 },
        { "ubuntu", 0 },
        { "windows", 0xf17a },
        // Databases
        { "database", 0xf1c0 },
        { "mariadb", 0xf352 },
        { "mssql", 0 },
        { "mysql", 0xf354 },
        { "oracle", 0 },
        { "postgresql", 0xf357 },
        { "cassandra", 0 },
        { "mongodb", 0 },
        { "redis", 0 },
        { "hadoop", 0 },
        // Services
        { "amazon", 0xf270 },
        { "aws", 0 },
        { "bitbucket", 0xf171 },
        { "github", 0xf09b },
        { "gitlab", 0xf296 },
        { "google", 0xf1a0 },
        { "google_code", 0 },
        { "heroku", 0xf34f },
        { "jenkins", 0 },
        { "slack", 0xf198 },
        { "stack-overflow", 0xf16c },
        // Technology
        { "git", 0xf1d3 },
        { "git-alt", 0xf1d2 },
        { "html5", 0xf13b },
        { "apache", 0 },
        { "nginx", 0 },
        { "tomcat", 0 },
        { "homeassistant", 0xf350 },
        { "octoprint", 0 },
        { "docker", 0 },
        { "wordpress", 0xf19a },
        { "drupal", 0xf1a9 },
        { "joomla", 0xf1aa },
        { "javascript", 0 },
        { "node-js", 0xf308 },
        { "angular", 0 },
        { "react", 0xf302 },
        { "vuejs", 0 },
        { "java", 0xf351 },
        { "grails", 0 },
        { "spring", 0xf06c },
        { "php", 0xf30e },
        { "lavarel", 0xf30b },
        { "python", 0xf322 },
        { "ruby", 0xf219 },
        { "ruby-on-rails", 0 },
        { "swift", 0 },
        // Hardware
        { "3dprinter", 0xf1b2 },
        { "desktop", 0xf108 },
        { "laptop", 0xf109 },
        { "mobile", 0xf10b },
        { "hdd", 0xf0a0 },
        { "server", 0xf233 },
        // Other
        { "home", 0xf015 },
        { "automation", 0xf085 },
        { "briefcase", 0xf0b1 },
        { "suitcase", 0xf0f2 },
        { "cloud", 0xf0c2 },
        { "bank", 0xf19c },
        { "dev", 0xf121 },
        { "bug", 0xf188 },
        { "bomb", 0xf1e2 },
        { "warning", 0xf071 },
        { "skull", 0 },
        { "pirate", 0 },
        { "scarecrow", 0 },
        { "shopping", 0xf07a },
        { "puzzle", 0xf12e },
        { "archive", 0xf187 },
        { "lightbulb", 0xf0eb },
        { "ban", 0xf05e },
        { "user", 0xf007 },
        { "group", 0xf0c0 },
        { "support", 0xf1cd },
        { "user-secret", 0xf21b },
        { "user-tie", 0 },
        { "user-class", 0xf19d },
        { "poo", 0 },
        { "at", 0xf1fa },
        { "asterisk", 0xf069 },
        { "star", 0xf005 },
        { "hearth", 0xf004 },
        { "trash", 0xf1f8 },
        { "tty", 0xf120 },
    };
    return glyphs;
}

QString loadedFamily()
{
    // Resolved once per process, and the result is kept for all later calls, including an empty
    // family when the font is missing.
    static const QString family = [] {
        if (QFileInfo::exists(QString::fromLatin1(fontFile))) {
            // Registering the file makes its family usable; the first family it reports is used.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                return families.first();
            }
        }
        // Installed elsewhere: fontconfig knows it by its family name.
        const QString name = QString::fromLatin1(fontFamily);
        return QFontDatabase::families().contains(name) ? name : QString();
    }();
    return family;
}

void paintTile(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color)
{
    // The tile is the largest square that fits, centred in rect.
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF tile(rect.center() - QPointF(side, side) / 2, QSizeF(side, side));
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    // Inset by 4% of the side, with corners of 20%; for a 32-pixel side that is 1.28 and 6.4
    // pixels.
    painter->drawRoundedRect(
        tile.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04), side * 0.2, side * 0.2);
    QFont font = painter->font();
    font.setBold(true);
    // Letters are sized at 42% of the side and never below 4 pixels; a 32-pixel side gives 13.
    font.setPixelSize(std::max(4, static_cast<int>(side * 0.42)));
    painter->setFont(font);
    // Letters in whichever of black and white stands out on the fill.
    painter->setPen(qGray(color.rgb()) > 150 ? Qt::black : Qt::white);
    painter->drawText(tile, Qt::AlignCenter, EntryIcons::initials(name));
}

} // namespace

namespace EntryIcons {

std::optional<char32_t> glyph(const QString& name)
{
    const auto found = table().constFind(name);
    // Unknown names and names marked zero both give no glyph.
    if (found == table().cend() || found.value() == 0) {
        return std::nullopt;
    }
    return found.value();
}

bool isKnown(const QString& name)
{
    return table().contains(name);
}

QString initials(const QString& name)
{
    // Splits on runs of hyphens, underscores and spaces, dropping empty parts.
    const QStringList words = name.split(QRegularExpression(QStringLiteral("[-_ ]+")), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return QString();
    }
    // One word gives its first letter upper-cased plus its second letter as written, so
    // "archlinux" gives "Ar". Several words give the first letters of the first and last words, so
    // "ruby-on-rails" gives "RR". A name made only of separators gives an empty string.
    if (words.size() == 1) {
        return words.first().left(1).toUpper() + words.first().mid(1, 1);
    }
    return (words.first().left(1) + words.last().left(1)).toUpper();
}

bool fontAvailable()
{
    return !loadedFamily().isEmpty();
}

QFont font(qreal pixelSize)
{
    QFont font(loadedFamily());
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    // Font merging is off so that a code point missing from the icon font is not drawn from
    // another font.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void paint(QPainter* painter, const QRectF& rect, const QString& name, const QColor& color)
{
    // save and restore leave the caller's font, pen, brush and render hints unchanged.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    const std::optional<char32_t> code = glyph(name);
    // The glyph path needs both a code point from the table and a loaded font; otherwise the tile
    // is drawn.
    if (code && fontAvailable()) {
        const qreal side = std::min(rect.width(), rect.height());
        // The glyph fills 90% of the shorter side.
        painter->setFont(font(side * 0.9));
        painter->setPen(color);
        painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&*code, 1));
    } else {
        paintTile(painter, rect, name, color);
    }
    painter->restore();
}

QIcon icon(const QString& name, const QColor& color)
{
    // Unknown names give a null icon rather than a tile.
    if (!isKnown(name)) {
        return QIcon();
    }
    return QIcon(new EntryIconEngine(name, color));
}

QIcon entryIcon(const std::optional<QString>& name, const QColor& color)
{
    // A missing name, a name ending in "==" or an unknown name all give the generic photo symbol.
    if (!name || name->endsWith(QStringLiteral("==")) || !isKnown(*name)) {
        return ImageSymbol(ImageSymbol::photo).icon();
    }
    return icon(*name, color);
}

} // namespace EntryIcons
