#pragma once

#include "Components/ImageSymbol.h"

#include <QWidget>

#include <functional>

class QToolButton;

// A view followed by a small borderless button whose pictogram is as high as the view, drawn in the
// link colour; clicking it runs the action. The row is as high as the view alone: the button follows
// the view's height and never makes the row taller.
class WithTrailingButtonViewModifier : public QWidget {
    Q_OBJECT

public:
    WithTrailingButtonViewModifier(QWidget* view, ImageSymbol symbol, std::function<void()> action,
        const QString& label, QWidget* parent = nullptr);

    QWidget* view() const { return m_view; }
    QToolButton* button() const { return m_button; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int spacing() const;
    void refreshIcon();

    QWidget* m_view;
    QToolButton* m_button;
    ImageSymbol m_symbol;
};
