/*
 * Paints each sidebar row and answers tool tips for the row's trailing indicators. paint first has
 * the style draw the row background with text and icon cleared. It then draws either an italic
 * title only, for the global entry, or the icon, the title and up to three indicators.
 * layoutIndicators computes the indicator rectangles, and paint and indicatorToolTip both use it,
 * so tool tip hit areas match what is drawn. helpEvent handles a tool tip only when it falls on an
 * indicator and passes every other help event to the base class.
 */
#include "Sidebar/ConfigEntryCellDelegate.h"

#include "Components/ImageSymbol.h"
#include "Components/PlainText.h"
#include "Icons/EntryPresentation.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Tags/TagsIconCollectionView.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Gap in pixels between the row edges, the icon, the title and each indicator.
constexpr int spacing = 4;

// An unknown availability yields an invalid colour, but paint draws no badge in that case.
QColor availabilityColour(HostAvailability availability)
{
    switch (availability) {
    case HostAvailability::check:
        return QColor(0xf5, 0xc2, 0x11);
    case HostAvailability::available:
        return QColor(0x34, 0xc7, 0x59);
    case HostAvailability::unavailable:
        return QColor(0xff, 0x3b, 0x30);
    case HostAvailability::unknown:
        break;
    }
    return {};
}

// Takes at most the first three tags in reverse order: tags a, b, c, d give c, b, a. The cap of
// three is the same count layoutIndicators sizes the tag area for.
QList<ConfigEntryTag> shownTags(const ConfigEntry& entry)
{
    const QList<ConfigEntryTag> tags = TagsRepository::defaultRepository().tags(&entry);
    QList<ConfigEntryTag> shown;
    for (qsizetype i = std::min<qsizetype>(tags.size(), 3) - 1; i >= 0; --i) {
        shown.append(tags[i]);
    }
    return shown;
}

// Template takes precedence over the connection mark, and the matching tool tip is written through
// toolTip, which must not be null. layoutIndicators only needs to know whether a symbol exists, so
// it passes a throwaway string.
std::optional<ImageSymbol> statusSymbol(const ConfigEntry& entry, QString* toolTip)
{
    if (entry.isTemplate()) {
        *toolTip = QCoreApplication::translate("Sidebar", "Template configuration");
        return ImageSymbol(ImageSymbol::template_);
    }
    // Only an active entry that has an alias can get the connection mark.
    if (!entry.isInactive() && !entry.alias().isEmpty() && !entry.canBeUsedForConnection()) {
        *toolTip = QCoreApplication::translate("Sidebar", "Cannot be used for open connection");
        return ImageSymbol(ImageSymbol::terminalSlash);
    }
    return std::nullopt;
}

QString shortcutText(int number)
{
    return QStringLiteral("Ctrl+%1").arg(number);
}

} // namespace

ConfigEntryCellDelegate::ConfigEntryCellDelegate(ConfigEntryTreeController* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QSize ConfigEntryCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Each row has the same fixed height whatever its content; the width follows the view.
    return QSize(option.rect.width(), rowHeight);
}

// Places the indicators from the right edge leftward, status first, then shortcut, then tags. Each
// one ends spacing before the last. An indicator that is absent keeps a null rect.
ConfigEntryCellDelegate::Indicators ConfigEntryCellDelegate::layoutIndicators(
    const ConfigEntry& entry, const QRect& rect, const QFontMetrics& metrics) const
{
    Indicators indicators;
    // A vertically centred square: at the row height of 24 it is 16 pixels at top + 4, leaving 4
    // below it.
    const int side = rect.height() - 8;
    int right = rect.right() - spacing;
    // Groups show only the auto-sort image, never a shortcut or tags.
    if (entry.isGroup()) {
        if (const auto* group = dynamic_cast<const ConfigEntryGroup*>(&entry); group && group->autoSort()) {
            indicators.status = QRect(right - side + 1, rect.top() + 4, side, side);
        }
        return indicators;
    }
    QString unused;
    if (statusSymbol(entry, &unused)) {
        // For a row whose right edge is 199, right is 195 and the square spans 180 to 195; the
        // next indicator must end by 191.
        indicators.status = QRect(right - side + 1, rect.top() + 4, side, side);
        right = indicators.status.left() - spacing;
    }
    if (entry.shortcutNumber()) {
        // The shortcut area is exactly as wide as its text, such as Ctrl+3, in the font passed in.
        const int width = metrics.horizontalAdvance(shortcutText(*entry.shortcutNumber()));
        indicators.shortcut = QRect(right - width + 1, rect.top(), width, rect.height());
        right = indicators.shortcut.left() - spacing;
    }
    const qsizetype tagCount = std::min<qsizetype>(TagsRepository::defaultRepository().tags(&entry).size(), 3);
    if (tagCount > 0) {
        const QSize size = TagsIconCollectionView::sizeFor(tagCount);
        indicators.tags = QRect(QPoint(right - size.width() + 1, rect.center().y() - size.height() / 2), size);
    }
    return indicators;
}

void ConfigEntryCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ConfigEntry* entry = m_model->entry(index);
    // Rows whose entry is null get only this background.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);
    if (!entry) {
        return;
    }

    // The font, pen, brush and antialiasing all change below; save and restore keep these changes
    // out of the next row's painting.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : palette.color(QPalette::PlaceholderText);
    const QRect rect = option.rect;
    QFont font = option.font;

    if (entry->hasFeature(ConfigEntryFeature::global)) {
        font.setItalic(true);
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(rect.adjusted(spacing, 0, -spacing, 0), Qt::AlignVCenter | Qt::AlignLeft,
            option.fontMetrics.elidedText(EntryPresentation::title(*entry), Qt::ElideRight, rect.width()));
        painter->restore();
        return;
    }

    // Root groups are bold; the bold metrics also size the shortcut area and elide the title.
    const bool header = entry->hasFeature(ConfigEntryFeature::isRootGroup);
    if (header) {
        font.setBold(true);
    }
    const QFontMetrics metrics(font);
    const Indicators indicators = layoutIndicators(*entry, rect, metrics);

    // Icon, with the availability badge on its bottom right corner while there is a result.
    const int side = rect.height() - 6;
    // At a row height of 24 the icon is an 18-pixel square at left + 4, top + 3.
    const QRect iconRect(rect.left() + spacing, rect.top() + 3, side, side);
    const QIcon icon = EntryPresentation::icon(*entry, palette);
    const QIcon::Mode mode = entry->isInactive() ? QIcon::Disabled : (selected ? QIcon::Selected : QIcon::Normal);
    const HostAvailability availability = entry->availability();
    if (availability == HostAvailability::unknown) {
        icon.paint(painter, iconRect, Qt::AlignCenter, mode);
    } else {
        // When there is a result, the icon shrinks around the same top-left corner: 18 gives
        // qRound(14.4) = 14. The badge then has diameter 6 (radius 3), centred one pixel past the
        // shrunk icon's bottom-right corner.
        const int shrunk = qRound(side * 0.8);
        const QRect small(iconRect.topLeft(), QSize(shrunk, shrunk));
        icon.paint(painter, small, Qt::AlignCenter, mode);
        const qreal badge = side / 3.0;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(availabilityColour(availability));
        painter->drawEllipse(QPointF(small.right() + 1, small.bottom() + 1), badge / 2, badge / 2);
    }

    // Title.
    int titleRight = rect.right() - spacing;
    // The title stops spacing before the leftmost indicator that is present.
    for (const QRect& used : { indicators.tags, indicators.shortcut, indicators.status }) {
        if (!used.isNull()) {
            titleRight = std::min(titleRight, used.left() - spacing);
        }
    }
    const QRect titleRect(
        iconRect.right() + 1 + spacing, rect.top(), titleRight - iconRect.right() - spacing, rect.height());
    QColor titleColour = entry->isInactive() ? secondary : text;
    // The prompt to name an entry looks like a link only where the entry can be named.
    if (EntryPresentation::isPlaceholderTitle(*entry) && !selected) {
        const bool editable = m_model->document() && !m_model->document()->isReadOnly();
        titleColour = editable ? palette.color(QPalette::Highlight) : secondary;
    }
    painter->setFont(font);
    painter->setPen(titleColour);
    painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
        metrics.elidedText(EntryPresentation::title(*entry), Qt::ElideRight, std::max(0, titleRect.width())));

    // Indicators.
    if (!indicators.tags.isNull()) {
        TagsIconCollectionView::paint(painter, indicators.tags.topLeft(), shownTags(*entry), palette);
    }
    if (!indicators.shortcut.isNull()) {
        painter->setFont(option.font);
        painter->setPen(secondary);
        painter->drawText(
            indicators.shortcut, Qt::AlignVCenter | Qt::AlignRight, shortcutText(*entry->shortcutNumber()));
    }
    if (!indicators.status.isNull()) {
        QString unused;
        // A group only has a status rect when it auto-sorts, so a group always gets the sort image
        // here.
        const std::optional<ImageSymbol> symbol = entry->isGroup()
            ? std::optional<ImageSymbol>(ImageSymbol::arrowUpArrowDownSquare)
            : statusSymbol(*entry, &unused);
        if (symbol) {
            symbol->tintedIcon(secondary).paint(painter, indicators.status);
        }
    }
    painter->restore();
}

QString ConfigEntryCellDelegate::indicatorToolTip(
    const ConfigEntry& entry, const QRect& rowRect, const QPoint& point) const
{
    // Uses the application font, so a bold header row can measure its shortcut differently from
    // how it is painted.
    const Indicators indicators = layoutIndicators(entry, rowRect, QFontMetrics(QApplication::font()));
    if (indicators.status.contains(point)) {
        if (entry.isGroup()) {
            return QCoreApplication::translate("Sidebar", "Group with automatic sorting");
        }
        QString toolTip;
        statusSymbol(entry, &toolTip);
        return toolTip;
    }
    if (indicators.shortcut.contains(point)) {
        return QCoreApplication::translate("Sidebar", "Shortcut for this configuration");
    }
    if (indicators.tags.contains(point)) {
        return TagsIconCollectionView::toolTipText(shownTags(entry));
    }
    return {};
}

bool ConfigEntryCellDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Returning true consumes the event; otherwise the base class shows the model's ToolTipRole
    // text.
    if (event->type() == QEvent::ToolTip) {
        if (const ConfigEntry* entry = m_model->entry(index)) {
            const QString text = indicatorToolTip(*entry, option.rect, event->pos());
            if (!text.isEmpty()) {
                QToolTip::showText(event->globalPos(), PlainText::toolTip(text), view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
