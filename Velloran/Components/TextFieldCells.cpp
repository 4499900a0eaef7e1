/*
 * Provides item delegates and a view helper. One delegate forces the display text into vertical
 * centre. Another paints and edits inside horizontal paddings while still filling the whole row
 * behind the content. NotEmphasizedRowView copies a view's inactive selection colours into its
 * active group. It also adds a child event filter that copies them again whenever the palette
 * changes.
 */
#include "Components/TextFieldCells.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>

void VerticallyCenteredTextFieldCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the vertical alignment bits are replaced; the horizontal alignment set by the model or
    // the style stays.
    option->displayAlignment = (option->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter;
}

QRect TextFieldWithPaddingCell::drawingRect(const QRect& bounds, Qt::LayoutDirection direction) const
{
    // Paddings are rounded to whole pixels, so 3.5 becomes 4.
    const int leading = static_cast<int>(std::round(leadingPadding));
    const int trailing = static_cast<int>(std::round(trailingPadding));
    // In right-to-left layout the leading side is on the right, so the two insets swap places.
    const int left = direction == Qt::RightToLeft ? trailing : leading;
    const int right = direction == Qt::RightToLeft ? leading : trailing;
    QRect rect = bounds.adjusted(left, 0, -right, 0);
    // When the paddings are wider than the cell, the width becomes 0 instead of going negative.
    rect.setWidth(std::max(0, rect.width()));
    return rect;
}

void TextFieldWithPaddingCell::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row's background and selection fill the whole cell; only the content keeps the paddings.
    QStyleOptionViewItem full(option);
    initStyleOption(&full, index);
    QStyle* style = full.widget ? full.widget->style() : QApplication::style();
    // The row and item panels are painted on the full rectangle, so the selection fill is not cut
    // short by the paddings.
    style->drawPrimitive(QStyle::PE_PanelItemViewRow, &full, painter, full.widget);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, painter, full.widget);
    QStyleOptionViewItem padded(option);
    padded.rect = drawingRect(option.rect, option.direction);
    // The base paint then lays out the icon, text and focus inside the padded rectangle.
    QStyledItemDelegate::paint(painter, padded, index);
}

void TextFieldWithPaddingCell::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem padded(option);
    padded.rect = drawingRect(option.rect, option.direction);
    // The editor opens in the same padded rectangle as the text, so the text does not shift when
    // editing starts.
    QStyledItemDelegate::updateEditorGeometry(editor, padded, index);
}

QSize TextFieldWithPaddingCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Both paddings are added once and rounded up: 2.5 and 3 add 6 pixels.
    return QSize(size.width() + static_cast<int>(std::ceil(leadingPadding + trailingPadding)), size.height());
}

namespace {

void copyInactiveSelection(QAbstractItemView* view)
{
    QPalette palette = view->palette();
    bool changed = false;
    // The highlight and its text colour are both copied from the Inactive group to the Active
    // group.
    for (QPalette::ColorRole role : { QPalette::Highlight, QPalette::HighlightedText }) {
        const QBrush inactive = palette.brush(QPalette::Inactive, role);
        changed = changed || palette.brush(QPalette::Active, role) != inactive;
        palette.setBrush(QPalette::Active, role, inactive);
    }
    // The palette is set only when a colour differed. The PaletteChange this causes then finds
    // nothing left to copy, and the filter stops there.
    if (changed) {
        view->setPalette(palette);
    }
}

// Takes the inactive selection colours again when the view's palette changes (the application
// turned dark): the change is seen once the view's palette holds the new colours.
class InactiveSelectionKeeper : public QObject {
public:
    // The keeper is parented to the view, so it is deleted along with it.
    explicit InactiveSelectionKeeper(QAbstractItemView* view)
        : QObject(view)
    {
        setObjectName(QStringLiteral("inactiveSelectionKeeper"));
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange) {
            copyInactiveSelection(static_cast<QAbstractItemView*>(watched));
        }
        // Returning false lets the view handle the palette change as usual; the filter only
        // watches.
        return false;
    }
};

} // namespace

void NotEmphasizedRowView::apply(QAbstractItemView* view)
{
    copyInactiveSelection(view);
    // The object name lets a second apply find the existing keeper instead of installing another
    // filter.
    if (!view->findChild<QObject*>(QStringLiteral("inactiveSelectionKeeper"), Qt::FindDirectChildrenOnly)) {
        new InactiveSelectionKeeper(view);
    }
}
