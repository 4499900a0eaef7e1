#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// A cell that draws its text vertically centred in the row, whatever the row's height.
class VerticallyCenteredTextFieldCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A cell whose text (and editor) keeps a distance from the leading and trailing edges.
class TextFieldWithPaddingCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    qreal leadingPadding = 0;
    qreal trailingPadding = 0;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(
        QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The cell's rectangle without the paddings (leading is the left side in left-to-right text).
    QRect drawingRect(const QRect& bounds, Qt::LayoutDirection direction) const;
};

// Rows of a view that never show the emphasised (focused-window) selection: the selection keeps the
// colours of an inactive window.
class NotEmphasizedRowView {
public:
    static void apply(QAbstractItemView* view);
};
