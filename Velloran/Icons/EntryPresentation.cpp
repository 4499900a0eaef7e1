/*
 * Turns a config entry into what the sidebar and menus show: a title, one line of notes and an
 * icon. Both icon functions go through customIcon, which checks the name before asking EntryIcons
 * and draws an initials tile for a safe name that EntryIcons does not know.
 */
#include "Icons/EntryPresentation.h"

#include "Components/ImageSymbol.h"
#include "Icons/EntryIcons.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

namespace {

QIcon initialsTile(const QString& name, const QPalette& palette)
{
    QString initials;
    // Takes up to two initials from the parts between "-", "_" and ".": "free-bsd" gives "FB" and
    // "google_code" gives "GC", while "ubuntu" gives only "U".
    for (const QString& part : name.split(QRegularExpression(QStringLiteral("[-_.]")), Qt::SkipEmptyParts)) {
        initials += part.at(0).toUpper();
        if (initials.size() == 2) {
            break;
        }
    }
    // A name made only of separators, such as "___", leaves no parts.
    if (initials.isEmpty()) {
        initials = QStringLiteral("?");
    }
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Mid));
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    QFont font = painter.font();
    // One letter is drawn larger than two, so either fills the 64-pixel tile.
    font.setPixelSize(initials.size() == 1 ? 36 : 28);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::Base));
    painter.drawText(QRect(0, 0, 64, 64), Qt::AlignCenter, initials);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

QString EntryPresentation::title(const ConfigEntry& entry)
{
    // Checked before the alias, so the global entry keeps its fixed title even when it has an
    // alias.
    if (entry.hasFeature(ConfigEntryFeature::global)) {
        return QCoreApplication::translate("Sidebar", "Global Config Options");
    }
    if (!entry.alias().isEmpty()) {
        return entry.alias();
    }
    return entry.isGroup() ? QCoreApplication::translate("Sidebar", "Add group name ➤")
                           : QCoreApplication::translate("Sidebar", "Add host alias ➤");
}

bool EntryPresentation::isPlaceholderTitle(const ConfigEntry& entry)
{
    // Mirrors title(): true exactly when title() falls through to a placeholder.
    return entry.alias().isEmpty() && !entry.hasFeature(ConfigEntryFeature::global);
}

std::optional<QString> EntryPresentation::commentFirstLine(const ConfigEntry& entry)
{
    if (!entry.comment()) {
        return std::nullopt;
    }
    const QString trimmed = entry.comment()->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype lineFeed = trimmed.indexOf(u'\n');
    // "  web box\nold" gives "web box"; the trim runs first, so leading blank lines never count as
    // the first line.
    return lineFeed < 0 ? trimmed : trimmed.left(lineFeed);
}

bool EntryPresentation::isSafeIconName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]{0,63}$"));
    // Accepts one to 64 characters, the first never "." or "-"; "a..b" matches the pattern but is
    // still refused.
    return pattern.match(name).hasMatch() && !name.contains(QStringLiteral(".."));
}

QIcon EntryPresentation::customIcon(const QString& name, const QPalette& palette)
{
    if (!isSafeIconName(name)) {
        return {};
    }
    const QIcon icon = EntryIcons::icon(name);
    // A null icon from EntryIcons means the name is not built in, so a tile stands in for it.
    return icon.isNull() ? initialsTile(name, palette) : icon;
}

QIcon EntryPresentation::icon(const ConfigEntry& entry, const QPalette& palette)
{
    if (entry.icon() && !entry.icon()->isEmpty()) {
        const QIcon own = customIcon(*entry.icon(), palette);
        if (!own.isNull()) {
            return own;
        }
    }
    if (entry.isGroup()) {
        return ImageSymbol(ImageSymbol::folder).icon();
    }
    return ImageSymbol(entry.isInactive() ? ImageSymbol::lockDoc : ImageSymbol::docBadgeGearshape).icon();
}

QIcon EntryPresentation::menuIconImage(const ConfigEntry& entry, const QPalette& palette)
{
    if (!entry.icon() || entry.icon()->isEmpty()) {
        return {};
    }
    const QIcon own = customIcon(*entry.icon(), palette);
    // Rendering to a single 16-pixel pixmap fixes the size that menus show.
    return own.isNull() ? QIcon() : QIcon(own.pixmap(16, 16));
}
