#pragma once

#include <QFont>
#include <QModelIndex>
#include <QRect>
#include <QStyledItemDelegate>

#include <optional>

// Draws the rows of the options outline: a header per option group (its title and an add button)
// and a row per option (a remove button, the key, the value, and a help and an edit button). The
// buttons of an option row show while the pointer is over the row or the row is selected; they are
// drawn by the delegate, and clicks are hit-tested here. Every button's action is also in the row's
// context menu, for the keyboard.
//
// Options of the application-options group get the application's presentation (a translated title,
// a value suited to the option, no edit button); every other option is a plain cell.
class OptionCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Button { remove, help, edit, add, disclosure };

    static constexpr int inset = 20;
    // The key column is as wide as the widest key shown, at least this.
    static constexpr int minKeyWidth = 150;

    explicit OptionCellDelegate(QObject* parent = nullptr);

    // Measures the key column again whenever the model's rows change.
    void watch(QAbstractItemModel* model);
    // The width of the key column in a row: the widest key of the model in the row's font, at most
    // two fifths of the row.
    int keyColumnWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The colour of the row buttons drawn with the accent: the highlight colour, lightened on a dark base
    // (darkened on a light one) until it stands out from the base as text does (4.5:1).
    static QColor buttonColour(const QPalette& palette, bool selectedRow);

    // The buttons of a row, with their places in a row of the given rectangle.
    QList<std::pair<Button, QRect>> buttons(const QRect& rowRect, const QModelIndex& index) const;
    std::optional<Button> buttonAt(const QRect& rowRect, const QModelIndex& index, const QPoint& position) const;
    // The tool tip of a button of a row (the label of an icon-only button).
    static QString toolTip(Button button, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

signals:
    void buttonClicked(const QModelIndex& index, OptionCellDelegate::Button button, const QRect& buttonRect);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    void paintHeader(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintOption(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintButton(QPainter* painter, Button button, const QRect& rect, const QStyleOptionViewItem& option,
        const QModelIndex& index) const;
    // Remembers the button under a press, so that a release over the same button clicks it.
    std::optional<std::pair<QPersistentModelIndex, Button>> m_pressed;
    // The widest key measured, with the font it was measured in; none until measured after a change.
    mutable std::optional<std::pair<QFont, int>> m_widestKey;
};
