/*
 * Draws one host as a clickable tile and keeps it current. The widget holds only the document and
 * the entry's id. Every paint, title update and size query looks the entry up again through
 * entry(), so a removed entry or a closed document leaves the tile blank. A store observation set
 * up in the constructor refreshes the accessible name, the geometry and the painting after each
 * change. Hover events flip m_hovered, which switches the band, title and outline to the highlight
 * colours, and a mouse or keyboard activation emits clicked with the id.
 */
#include "Detail/ConfigEntryThumbnailView.h"

#include "Icons/EntryPresentation.h"
#include "Tags/TagsIconCollectionView.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Inner padding: the band's vertical margin, and the gap between the icon, the title and the tags.
constexpr int small = 4;
// Outer padding of the address line and the corner radius of the tile.
constexpr int regular = 8;

// Each availability state maps to its own fixed colour, and the result always has half opacity so
// the window colour beneath shows through.
QColor bandColour(HostAvailability availability)
{
    QColor colour;
    switch (availability) {
    case HostAvailability::unknown:
        colour = QColor(0x8e, 0x8e, 0x93);
        break;
    case HostAvailability::check:
        colour = QColor(0xf5, 0xc2, 0x11);
        break;
    case HostAvailability::available:
        colour = QColor(0x34, 0xc7, 0x59);
        break;
    case HostAvailability::unavailable:
        colour = QColor(0xff, 0x3b, 0x30);
        break;
    }
    colour.setAlphaF(0.5);
    return colour;
}

} // namespace

ConfigEntryThumbnailView::ConfigEntryThumbnailView(ConfigFile* document, const ObjectID& entry, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_entry(entry)
{
    setObjectName(QStringLiteral("configEntryThumbnailView"));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const ConfigEntry* item = this->entry();
    if (item) {
        setAccessibleName(EntryPresentation::title(*item));
    }
    // Without an entry or a store, nothing is observed and the tile never refreshes by itself.
    if (Store* store = item ? item->store() : nullptr) {
        m_observation = store->observe(item, [this](const StoreChange& change) {
            // Only the after-change notification is handled, so the entry is read in its new
            // state.
            if (change.type == StoreChange::Type::WillChange) {
                return;
            }
            if (const ConfigEntry* changed = this->entry()) {
                setAccessibleName(EntryPresentation::title(*changed));
            }
            updateGeometry();
            update();
        });
    }
}

ConfigEntry* ConfigEntryThumbnailView::entry() const
{
    // The guarded document pointer reads as null once the document object is destroyed, and then
    // no lookup is made and null is returned.
    return m_document ? m_document->configEntry(m_entry) : nullptr;
}

QString ConfigEntryThumbnailView::addressLine(const ConfigEntry& entry)
{
    // The values as the file spells them, as the detail pane's fields show them.
    QString line;
    // The user part and its '@' appear only when a user is set, and the port part only when a port
    // is set. For example, user root, host db1 and port 2222 give "root@db1:2222", while a bare
    // host gives "db1".
    if (entry.user()) {
        line += EntryEdit::fieldText(entry, EntryEdit::Field::user) + u'@';
    }
    line += entry.sshHost();
    if (entry.port()) {
        line += u':' + EntryEdit::fieldText(entry, EntryEdit::Field::port);
    }
    return line;
}

QSize ConfigEntryThumbnailView::sizeHint() const
{
    // The 250-pixel width matches the grid's minimum column width, but the height does not depend
    // on it.
    return QSize(250, heightForWidth(250));
}

int ConfigEntryThumbnailView::heightForWidth(int) const
{
    // The height is the bold band (a bold line plus 2 × small) plus one regular line plus 2 ×
    // regular. With a 17-pixel bold line and a 16-pixel regular line that is 17 + 8 + 16 + 16 =
    // 57. The width argument is ignored.
    const int line = fontMetrics().height();
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).height() + 2 * small + line + 2 * regular;
}

void ConfigEntryThumbnailView::paintEvent(QPaintEvent*)
{
    const ConfigEntry* item = entry();
    // An entry that no longer exists paints nothing.
    if (!item) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is inset by 2.5 pixels on each side so the 1-pixel outline drawn last stays inside
    // the widget.
    const QRectF frame = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, regular, regular);
    painter.fillPath(shape, palette().color(QPalette::Window));

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const int bandHeight = boldMetrics.height() + 2 * small;
    const QRectF band(frame.left(), frame.top(), frame.width(), bandHeight);
    // The band is clipped to the rounded shape so its top corners follow the tile's radius. save
    // and restore drop the clip before the text is drawn.
    painter.save();
    painter.setClipPath(shape);
    painter.fillRect(band, m_hovered ? palette().color(QPalette::Highlight) : bandColour(item->availability()));
    painter.restore();

    // Icon, title and tags centred together in the band.
    const QString title = item->alias().isEmpty() ? QStringLiteral("Empty Host Configuration") : item->alias();
    const int iconSide = boldMetrics.height() - small;
    const bool hasIcon = item->icon() && !item->icon()->isEmpty();
    QList<ConfigEntryTag> tags = TagsRepository::defaultRepository().tags(item);
    QList<ConfigEntryTag> shown;
    // Takes at most the first three tags, in reverse order. With five tags, i runs 2, 1, 0, so
    // shown holds tags[2], tags[1], tags[0].
    for (qsizetype i = std::min<qsizetype>(tags.size(), 3) - 1; i >= 0; --i) {
        shown.append(tags[i]);
    }
    const QSize tagSize = TagsIconCollectionView::sizeFor(shown.size());
    const int available = int(frame.width()) - 2 * small;
    int titleWidth = boldMetrics.horizontalAdvance(title) + 2;
    int total = titleWidth + (hasIcon ? iconSide + small : 0) + (shown.isEmpty() ? 0 : tagSize.width() + small);
    // When the icon, title and tags don't fit, only the title gives way. For example, with 237
    // available, a title of 202, an icon of 13 + 4 and tags of 40 + 4, the total is 263. The title
    // then shrinks by 26 to 176, and the group fills the band exactly.
    if (total > available) {
        titleWidth = std::max(0, titleWidth - (total - available));
        total = available;
    }
    // Starts the group so it is centred horizontally in the frame; x then advances past each part
    // in turn.
    int x = int(frame.left() + (frame.width() - total) / 2);
    const int centreY = int(band.center().y());
    if (hasIcon) {
        EntryPresentation::icon(*item, palette()).paint(&painter, QRect(x, centreY - iconSide / 2, iconSide, iconSide));
        x += iconSide + small;
    }
    painter.setFont(bold);
    painter.setPen(m_hovered ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    painter.drawText(QRect(x, int(band.top()), titleWidth, bandHeight), Qt::AlignVCenter | Qt::AlignLeft,
        boldMetrics.elidedText(title, Qt::ElideRight, titleWidth));
    x += titleWidth + small;
    if (!shown.isEmpty()) {
        TagsIconCollectionView::paint(&painter, QPointF(x, centreY - tagSize.height() / 2.0), shown, palette());
    }

    // Address line.
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    const QRectF address(
        frame.left() + regular, band.bottom(), frame.width() - 2 * regular, frame.bottom() - band.bottom());
    // The address is elided in the middle so both the user end and the port end stay visible.
    painter.drawText(
        address, Qt::AlignCenter, fontMetrics().elidedText(addressLine(*item), Qt::ElideMiddle, int(address.width())));

    // An entry without an alias is dimmed by a half-transparent placeholder wash over the whole
    // tile. The wash is drawn after the text so it covers the text too.
    if (item->alias().isEmpty()) {
        QColor dim = palette().color(QPalette::PlaceholderText);
        dim.setAlphaF(0.5);
        painter.fillPath(shape, dim);
    }
    // The outline is drawn last, in the highlight colour while the pointer is over the tile.
    painter.setPen(QPen(m_hovered ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid), 1));
    painter.drawPath(shape);
}

void ConfigEntryThumbnailView::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ConfigEntryThumbnailView::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ConfigEntryThumbnailView::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires only when the release lands inside the tile, so pressing and then dragging off cancels
    // the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked(m_entry);
    }
}

void ConfigEntryThumbnailView::keyPressEvent(QKeyEvent* event)
{
    // Space, Return and Enter activate the focused tile like a click; all other keys go to the
    // base class.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked(m_entry);
        return;
    }
    QWidget::keyPressEvent(event);
}
