/*
 * Paint helpers shared by the galleries: settle resizes and polishes a widget, activates its
 * layout and runs pending events; write paints the widget over its window colour at the given
 * pixel ratio and saves it as a PNG.
 */
#include "Velloran/tests/Gallery/WidgetPicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QLayout>

namespace WidgetPicture {

void settle(QWidget* widget, const QSize& size)
{
    widget->resize(size);
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) {
        layout->activate();
    }
    QCoreApplication::processEvents();
}

bool write(QWidget* widget, qreal ratio, const QString& path, QWidget::RenderFlags flags)
{
    // At a ratio of 2, a 200×100 widget gives a 400×200 image.
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(widget->palette().color(QPalette::Window));
    widget->render(&image, QPoint(), QRegion(), flags);
    return image.save(path, "PNG");
}

} // namespace WidgetPicture
