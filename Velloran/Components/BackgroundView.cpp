/*
 * Fills its whole area with the palette's Window-role colour.
 */
#include "Components/BackgroundView.h"

BackgroundView::BackgroundView(QWidget* parent)
    : QWidget(parent)
{
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}
