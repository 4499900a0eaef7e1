/*
 * Wraps a given view into one row with a square button on the trailing side. The view is
 * reparented here, and both children are placed by hand in resizeEvent. The size hints are the
 * view's own plus a spacing and a square as wide as the view's hint height. The button's icon is
 * tinted with the active link colour at construction and again on each palette change.
 */
#include "Components/WithTrailingButtonViewModifier.h"

#include <QEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <utility>

WithTrailingButtonViewModifier::WithTrailingButtonViewModifier(
    QWidget* view, ImageSymbol symbol, std::function<void()> action, const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
    , m_button(new QToolButton(this))
    , m_symbol(symbol)
{
    // Reparenting lets this widget own the view and place it itself, whatever parent the view had
    // before.
    m_view->setParent(this);
    m_button->setObjectName(QStringLiteral("trailingButton"));
    m_button->setAutoRaise(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setToolTip(label);
    m_button->setAccessibleName(label);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // The action is moved into the lambda; an empty function makes a click do nothing.
    connect(m_button, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    refreshIcon();
}

int WithTrailingButtonViewModifier::spacing() const
{
    const int value = style()->layoutSpacing(QSizePolicy::DefaultType, QSizePolicy::ToolButton, Qt::Horizontal);
    // A negative value means the style gives no spacing, so 6 pixels are used instead.
    return value >= 0 ? value : 6;
}

QSize WithTrailingButtonViewModifier::sizeHint() const
{
    const QSize view = m_view->sizeHint();
    // Example: a view hint of 200x24 with spacing 6 gives 230x24.
    return QSize(view.width() + spacing() + view.height(), view.height());
}

QSize WithTrailingButtonViewModifier::minimumSizeHint() const
{
    const QSize view = m_view->minimumSizeHint().expandedTo(m_view->minimumSize());
    const int height = m_view->sizeHint().height();
    // The button's square follows the view's hint height, so that height also bounds the minimum
    // height.
    return QSize(view.width() + spacing() + height, std::max(view.height(), height));
}

void WithTrailingButtonViewModifier::resizeEvent(QResizeEvent* event)
{
    // One pass: the view takes the height, the button a square of that height at the trailing side.
    const int side = height();
    // Example: 100x24 with spacing 6 leaves the view 70 wide and puts the button at x=76; a
    // narrower row clamps the view at 0.
    const int viewWidth = std::max(0, width() - side - spacing());
    m_view->setGeometry(0, 0, viewWidth, side);
    m_button->setGeometry(width() - side, 0, side, side);
    m_button->setIconSize(QSize(side, side));
    QWidget::resizeEvent(event);
}

void WithTrailingButtonViewModifier::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        refreshIcon();
    }
    QWidget::changeEvent(event);
}

void WithTrailingButtonViewModifier::refreshIcon()
{
    m_button->setIcon(m_symbol.tintedIcon(palette().color(QPalette::Active, QPalette::Link)));
}
