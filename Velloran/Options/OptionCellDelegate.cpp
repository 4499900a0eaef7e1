/*
 * Paints each row of the options outline from the model's roles and turns mouse presses on its
 * drawn buttons into clicks. Group rows and option rows take separate paint paths. Both place
 * their buttons through buttons(), which paint, buttonAt, editorEvent and helpEvent all share, so
 * what is drawn and what is hit-tested come from one layout. The key column width is measured over
 * every child row of the model and cached with its font in m_widestKey; watch() must be connected
 * to the model so that row or data changes drop that cache. A click is a left press and a release
 * on the same button of the same index.
 */
#include "Options/OptionCellDelegate.h"

#include "Components/ImageSymbol.h"
#include "Options/AppOptionPresentation.h"
#include "Options/OptionsTreeModel.h"

#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/KeywordGroup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Looks texts up under the context name ConfigOptionCellView, not under this class's name.
QString translated(const char* text)
{
    return QCoreApplication::translate("ConfigOptionCellView", text);
}

bool isGroupRow(const QModelIndex& index)
{
    return index.data(OptionsTreeModel::IsGroupRole).toBool();
}

QString groupName(const QModelIndex& index)
{
    return index.data(OptionsTreeModel::KeywordGroupRole).toString();
}

bool isAppOption(const QModelIndex& index)
{
    // Group rows are excluded, so only option rows of the application-options group get the
    // application presentation.
    return !isGroupRow(index) && groupName(index) == KeywordGroup(KeywordGroup::appOptions).rawValue();
}

bool isIdentityFile(const QModelIndex& index)
{
    return Keyword::forKey(index.data(OptionsTreeModel::KeyRole).toString()) == Keyword::IdentityFile;
}

bool hasAddButton(const QModelIndex& index)
{
    // Only these four groups get an add button; a group name that does not parse gives none.
    const auto group = KeywordGroup::fromRawValue(groupName(index));
    return group
        && (*group == KeywordGroup::identities || *group == KeywordGroup::forwarding || *group == KeywordGroup::others
            || *group == KeywordGroup::appOptions);
}

QColor secondaryText(const QPalette& palette)
{
    // Text colour at 60% opacity, used for keys of unselected rows, header titles and the
    // disclosure triangle.
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(0.6f);
    return colour;
}

// The relative luminance of a colour and the contrast ratio of two, as the accessibility guidelines
// define them.
double luminance(const QColor& colour)
{
    // Linearises one sRGB channel in 0..1: small values scale linearly, larger ones follow the 2.4
    // power curve; e.g. 0.5 becomes about 0.214.
    const auto channel
        = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& one, const QColor& other)
{
    const double first = luminance(one);
    const double second = luminance(other);
    // Lighter over darker luminance, each offset by 0.05, so the ratio runs from 1 for equal
    // colours to 21 for black on white: (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The key as the row shows it.
QString shownKey(const QModelIndex& index)
{
    const QString key = index.data(OptionsTreeModel::KeyRole).toString();
    // Application options show their translated title instead of the raw key; the same text is
    // both measured for the key column and drawn, so the column fits what is shown.
    return isAppOption(index) ? AppOptionPresentation::title(key) : key;
}

// A base lightness under 128 counts as dark and gets the lighter orange.
QColor warningColour(const QPalette& palette)
{
    // Orange that stays readable on a dark base.
    return palette.color(QPalette::Base).lightness() < 128 ? QColor(0xff, 0xa5, 0x3d) : QColor(0xc2, 0x5e, 0x00);
}

} // namespace

OptionCellDelegate::OptionCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

void OptionCellDelegate::watch(QAbstractItemModel* model)
{
    // Any of these changes can change the widest key, so each only drops the cached width; the
    // next paint measures again.
    const auto forget = [this] { m_widestKey.reset(); };
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::dataChanged, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
}

int OptionCellDelegate::keyColumnWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Measures again when nothing is cached or the row's font differs from the one measured.
    if (!m_widestKey || m_widestKey->first != option.font) {
        const QFontMetrics metrics(option.font);
        int widest = 0;
        const QAbstractItemModel* model = index.model();
        // Top-level rows are taken as groups and their children as option rows, one level deep;
        // with no model, widest stays 0 and minKeyWidth applies.
        for (int group = 0; model && group < model->rowCount(); ++group) {
            const QModelIndex parent = model->index(group, 0);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                // A little room so that the widest key does not touch the value.
                widest = std::max(widest, metrics.horizontalAdvance(shownKey(model->index(row, 0, parent))) + 4);
            }
        }
        m_widestKey = std::pair(option.font, widest);
    }
    // The minimum wins over the two-fifths cap: widest 300 in a 500 px row gives min(300, 200) =
    // 200, then max(150, 200) = 200; in a 300 px row min(300, 120) = 120 is raised to 150.
    return std::max(minKeyWidth, std::min(m_widestKey->second, option.rect.width() * 2 / 5));
}

QColor OptionCellDelegate::buttonColour(const QPalette& palette, bool selectedRow)
{
    if (selectedRow) {
        // On a selected row the accent would vanish into the selection colour.
        return palette.color(QPalette::HighlightedText);
    }
    const QColor base = palette.color(QPalette::Base);
    // A base luminance under 0.18 counts as dark, so the accent is lightened rather than darkened.
    const bool darkBase = luminance(base) < 0.18;
    QColor colour = palette.color(QPalette::Highlight);
    // Each step lightens or darkens by 12% until the contrast reaches 4.5:1; the 24-step cap ends
    // the loop even if that ratio is never reached.
    for (int step = 0; step < 24 && contrast(colour, base) < 4.5; ++step) {
        colour = darkBase ? colour.lighter(112) : colour.darker(112);
    }
    return colour;
}

QString OptionCellDelegate::toolTip(Button button, const QModelIndex& index)
{
    // Every button but add has a fixed label (the disclosure triangle none); add falls through to
    // a label chosen by the row's group.
    switch (button) {
    case Button::remove:
        return translated("Remove configuration option");
    case Button::help:
        return translated("Show documentation for this option");
    case Button::edit:
        return isIdentityFile(index) ? translated("Change identity file")
                                     : translated("Change configuration option value");
    case Button::disclosure:
        return {};
    case Button::add:
        break;
    }
    // An unknown group name, or a group with no add label, gives an empty tip, which helpEvent
    // passes on to the base class.
    const auto group = KeywordGroup::fromRawValue(groupName(index));
    if (!group) {
        return {};
    }
    switch (group->value()) {
    case KeywordGroup::identities:
        return translated("Add identity key");
    case KeywordGroup::forwarding:
        return translated("Add forwarding option");
    case KeywordGroup::others:
        return translated("Add config option");
    case KeywordGroup::appOptions:
        return translated("Add application custom configuration");
    default:
        return {};
    }
}

QList<std::pair<OptionCellDelegate::Button, QRect>> OptionCellDelegate::buttons(
    const QRect& rowRect, const QModelIndex& index) const
{
    QList<std::pair<Button, QRect>> result;
    const QRect content = rowRect.adjusted(inset, 0, -inset, 0);
    // Buttons are square, at most 20 px and 6 px shorter than the row, centred vertically: a 24 px
    // row gives side min(18, 20) = 18 and top 3 px below the row's top.
    const int side = std::min(rowRect.height() - 6, 20);
    const int top = rowRect.top() + (rowRect.height() - side) / 2;
    if (isGroupRow(index)) {
        // The triangle sits 4 px in from the row's left edge, inside the inset, while the add
        // button ends at the right edge of the inset content.
        result.append({ Button::disclosure, QRect(rowRect.left() + 4, top, side, side) });
        if (hasAddButton(index)) {
            result.append({ Button::add, QRect(content.right() - side + 1, top, side, side) });
        }
        return result;
    }
    // Option rows always put remove first, at the content's left; paintOption relies on it being
    // the first entry.
    result.append({ Button::remove, QRect(content.left(), top, side, side) });
    int right = content.right() + 1;
    QList<Button> trailing { Button::help };
    if (!isAppOption(index)) {
        trailing.append(Button::edit);
    }
    // Reverse order places the last trailing button rightmost: with side 18 and content right 479,
    // edit lands at 462 and help at 440, 4 px apart. Application options have only help, at the
    // far right.
    for (auto it = trailing.crbegin(); it != trailing.crend(); ++it) {
        right -= side;
        result.append({ *it, QRect(right, top, side, side) });
        right -= 4;
    }
    return result;
}

std::optional<OptionCellDelegate::Button> OptionCellDelegate::buttonAt(
    const QRect& rowRect, const QModelIndex& index, const QPoint& position) const
{
    // Returns the first button, in buttons() order, whose rectangle holds the point.
    for (const auto& [button, rect] : buttons(rowRect, index)) {
        if (rect.contains(position)) {
            return button;
        }
    }
    return std::nullopt;
}

QSize OptionCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int height = option.fontMetrics.height() + 10;
    // Height is the font's line height plus 10, plus 4 more for group headers; the width is a
    // minimum of 2 × 20 + 150 + 200 = 390.
    return QSize(2 * inset + minKeyWidth + 200, isGroupRow(index) ? height + 4 : height);
}

void OptionCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Saved and restored so that the font, pen and render hints either path sets do not carry into
    // the next row.
    painter->save();
    if (isGroupRow(index)) {
        paintHeader(painter, option, index);
    } else {
        paintOption(painter, option, index);
    }
    painter->restore();
}

void OptionCellDelegate::paintButton(QPainter* painter, Button button, const QRect& rect,
    const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette& palette = option.palette;
    if (button == Button::disclosure) {
        // State_Open on the group row picks the down-pointing triangle; otherwise it points right.
        const bool expanded = option.state & QStyle::State_Open;
        QPainterPath arrow;
        const QPointF centre = QRectF(rect).center();
        if (expanded) {
            arrow.moveTo(centre + QPointF(-4, -2));
            arrow.lineTo(centre + QPointF(4, -2));
            arrow.lineTo(centre + QPointF(0, 3));
        } else {
            arrow.moveTo(centre + QPointF(-2, -4));
            arrow.lineTo(centre + QPointF(3, 0));
            arrow.lineTo(centre + QPointF(-2, 4));
        }
        arrow.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, secondaryText(palette));
        return;
    }
    // A selected row gets the highlighted-text colour for accent buttons; remove keeps its own
    // fixed tint in every state.
    const QColor accent = buttonColour(palette, option.state & QStyle::State_Selected);
    QIcon icon;
    switch (button) {
    case Button::remove:
        icon = ImageSymbol(ImageSymbol::minusCircleFill).tintedIcon(QColor(0xe0, 0x3a, 0x3a));
        break;
    case Button::help:
        icon = ImageSymbol(ImageSymbol::questionmarkCircle).tintedIcon(accent);
        break;
    case Button::edit:
        icon = ImageSymbol(isIdentityFile(index) ? ImageSymbol::folder : ImageSymbol::squareAndPencil)
                   .tintedIcon(accent);
        break;
    case Button::add:
        icon = ImageSymbol(ImageSymbol::plus).tintedIcon(accent);
        break;
    case Button::disclosure:
        break;
    }
    // The icon is 2 px smaller than the button's shorter side and centred in it.
    const int side = std::min(rect.width(), rect.height()) - 2;
    // A view that takes no edits (a read-only configuration) shows its buttons greyed.
    const QIcon::Mode mode = option.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
    icon.paint(painter, QRect(rect.center() - QPoint(side / 2, side / 2), QSize(side, side)), Qt::AlignCenter, mode);
}

void OptionCellDelegate::paintHeader(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect row = option.rect;
    const QRect content = row.adjusted(inset, 0, -inset, 0);
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(secondaryText(option.palette));
    // On the same middle line as the disclosure triangle and the add button.
    const QRect title(content.left(), row.top(), content.width() - 30, row.height());
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    QColor separator = option.palette.color(QPalette::Text);
    separator.setAlphaF(0.15f);
    // A 1 px separator at 15% text opacity along the header's bottom edge, across the full row
    // including the insets.
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), separator);
    // Header buttons are always painted, unlike option-row buttons, which wait for hover or
    // selection.
    for (const auto& [button, rect] : buttons(row, index)) {
        paintButton(painter, button, rect, option, index);
    }
}

void OptionCellDelegate::paintOption(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style draws the selection and hover background; the text is cleared so that it draws no
    // text of its own under the custom layout.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, option.widget);

    const QRect row = option.rect;
    const QRect content = row.adjusted(inset, 0, -inset, 0);
    const bool selected = option.state & QStyle::State_Selected;
    // Buttons show only on a selected or hovered row, but their space is reserved either way, so
    // the value does not shift when they appear.
    const bool showButtons = selected || (option.state & QStyle::State_MouseOver);
    const QList<std::pair<Button, QRect>> rowButtons = buttons(row, index);
    const QPalette& palette = option.palette;
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor disabledText = palette.color(QPalette::Disabled, QPalette::Text);
    const bool app = isAppOption(index);
    // The disabled role is not read for application options, so they are never struck out through
    // it.
    const bool disabled = !app && index.data(OptionsTreeModel::DisabledRole).toBool();

    const int buttonSide = rowButtons.first().second.width();
    // The value ends 8 px left of the leftmost trailing button; remove is skipped because it lies
    // left of the key.
    int valueRight = content.right();
    for (const auto& [button, rect] : rowButtons) {
        if (button != Button::remove) {
            valueRight = std::min(valueRight, rect.left() - 8);
        }
    }
    QFont font = option.font;
    font.setStrikeOut(disabled);
    painter->setFont(font);
    const QFontMetrics metrics(font);

    // The key column starts after the remove button plus 4 px and is right-aligned, so keys line
    // up against the value.
    const QRect keyRect(content.left() + buttonSide + 4, row.top(), keyColumnWidth(option, index), row.height());
    const QString key = shownKey(index);
    painter->setPen(disabled ? disabledText : (selected ? text : secondaryText(palette)));
    painter->drawText(keyRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(key, Qt::ElideRight, keyRect.width()));

    // The value starts 9 px after the key column; its width is clamped at 0 when the buttons leave
    // no room.
    QRect valueRect(keyRect.right() + 9, row.top(), std::max(0, valueRight - keyRect.right() - 9), row.height());
    const QVariant detail = index.data(OptionsTreeModel::DetailRole);
    QString value = index.data(OptionsTreeModel::ValueRole).toString();
    QColor valueColour = disabled ? disabledText : text;
    // Application options without a detail role take text, tone, icon and tags from
    // AppOptionPresentation; every other row shows the detail role when present, else the raw
    // value.
    if (app && !detail.isValid()) {
        const auto* model = qobject_cast<const OptionsTreeModel*>(index.model());
        const KeyValue* keyValue = model ? model->keyValue(index) : nullptr;
        if (keyValue) {
            const AppOptionPresentation::Value shown = AppOptionPresentation::value(*keyValue);
            value = shown.text;
            // The warning colour is skipped on a selected row, which keeps the highlighted-text
            // colour; an unknown tone is greyed and struck out even when selected.
            if (shown.tone == AppOptionPresentation::Tone::warning && !selected) {
                valueColour = warningColour(palette);
            } else if (shown.tone == AppOptionPresentation::Tone::unknown) {
                valueColour = disabledText;
                font.setStrikeOut(true);
                painter->setFont(font);
            }
            if (!shown.icon.isNull()) {
                const int side = metrics.height();
                shown.icon.paint(painter, QRect(valueRect.left(), valueRect.center().y() - side / 2, side, side));
                // The value text then starts past the icon, its width plus 4 px.
                valueRect.setLeft(valueRect.left() + side + 4);
            }
            if (shown.tags) {
                painter->setRenderHint(QPainter::Antialiasing);
                int x = valueRect.left();
                // Chips run left to right, each its label width plus 14 px with 4 px gaps; the
                // first chip that would pass the value's right edge ends the row, so later tags
                // are dropped, not elided.
                for (const ConfigEntryTag& tag : *shown.tags) {
                    const int width = metrics.horizontalAdvance(tag.label) + 14;
                    if (x + width > valueRect.right()) {
                        break;
                    }
                    const QRectF chip(
                        x, valueRect.center().y() - metrics.height() / 2.0 - 1, width, metrics.height() + 2);
                    QColor colour(tag.color);
                    // A tag colour that QColor cannot parse falls back to the highlight colour.
                    if (!colour.isValid()) {
                        colour = palette.color(QPalette::Highlight);
                    }
                    QPainterPath path;
                    path.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
                    painter->fillPath(path, colour);
                    // Black labels go on chips lighter than 150, white ones on darker chips.
                    painter->setPen(colour.lightness() > 150 ? Qt::black : Qt::white);
                    painter->drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, tag.label);
                    x += width + 4;
                }
                // When tags are shown, the text value is cleared so the chips take its place.
                value.clear();
            }
        }
    } else if (detail.isValid()) {
        value = detail.toString();
    }
    painter->setPen(valueColour);
    painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        metrics.elidedText(value, Qt::ElideRight, valueRect.width()));

    // Buttons are painted after the value text, so they sit on top of it.
    if (showButtons) {
        for (const auto& [button, rect] : rowButtons) {
            paintButton(painter, button, rect, option, index);
        }
    }
}

bool OptionCellDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // A left press or double-click on a button records it and consumes the event, so the view does
    // not select or edit; a left press elsewhere clears the record and goes to the base class.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const auto button = buttonAt(option.rect, index, mouse->position().toPoint());
            m_pressed.reset();
            if (button) {
                m_pressed = std::pair { QPersistentModelIndex(index), *button };
                return true;
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The record is taken and cleared on every release, so a press never carries over to a
        // later release.
        const auto pressed = std::exchange(m_pressed, std::nullopt);
        const auto button = buttonAt(option.rect, index, mouse->position().toPoint());
        // A click needs the release over the same button of the same index as the press; the
        // signal carries that button's rectangle from the current layout.
        if (pressed && button && pressed->first == index && pressed->second == *button) {
            for (const auto& [kind, rect] : buttons(option.rect, index)) {
                if (kind == *button) {
                    emit buttonClicked(index, *button, rect);
                }
            }
            return true;
        }
        // A release away from the pressed button is still consumed, since its press was consumed
        // too.
        if (pressed) {
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool OptionCellDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        // Only buttons with a non-empty tip show one here; other points, and the disclosure
        // triangle, go to the base class.
        if (const auto button = buttonAt(option.rect, index, event->pos())) {
            const QString text = toolTip(*button, index);
            if (!text.isEmpty()) {
                QToolTip::showText(event->globalPos(), text, view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
