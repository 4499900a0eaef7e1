#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

// Pictures of widgets for the gallery: every window and view is drawn the same way.
namespace WidgetPicture {

// Resizes the widget and lets its style, layout and posted events settle, so that it draws as shown.
void settle(QWidget* widget, const QSize& size);
// Paints the widget at its current size over its window colour at the pixel ratio and writes a PNG.
bool write(QWidget* widget, qreal ratio, const QString& path,
    QWidget::RenderFlags flags = QWidget::DrawWindowBackground | QWidget::DrawChildren);

} // namespace WidgetPicture
