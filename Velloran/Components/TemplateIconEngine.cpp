/*
 * Renders bundled SVG images into pixmaps for QIcon and recolours template images when they are
 * drawn. Every engine for a path gets its parsed renderer from a per-thread table. scaledPixmap
 * sizes the image through actualSize, picks a colour for the mode, and checks the application
 * pixmap cache before rendering. paint finds the pixel ratio of the real target and centres the
 * result in the requested rectangle. pixmap is scaledPixmap at ratio 1.
 */
#include "Components/TemplateIconEngine.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>

namespace {

// The parsed drawing of each bundled image, shared by the engines of one thread: a view makes an icon for
// every row it paints, and parsing the file anew for each would cost more than the painting.
std::shared_ptr<QSvgRenderer> rendererOf(const QString& path)
{
    // There is one table per thread, and entries are never removed, so each renderer lives until
    // its thread ends. A path that failed to parse is stored as well, so it is not read again.
    thread_local QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    if (const auto found = renderers.constFind(path); found != renderers.cend()) {
        return *found;
    }
    // The file is parsed once here; every later engine for the same path in this thread shares the
    // result.
    auto renderer = std::make_shared<QSvgRenderer>(path);
    renderers.insert(path, renderer);
    return renderer;
}

} // namespace

TemplateIconEngine::TemplateIconEngine(const QString& path, Colouring colouring, QColor tint)
    : m_path(path)
    , m_colouring(colouring)
    , m_tint(tint)
    , m_renderer(rendererOf(path))
{
}

QColor TemplateIconEngine::paletteColour(QIcon::Mode mode)
{
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    // Normal and Active fall through to the active window-text colour below.
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
}

QSize TemplateIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // An unreadable file gives an empty size, which scaledPixmap turns into a null pixmap.
    if (!m_renderer->isValid()) {
        return QSize();
    }
    QSize natural = m_renderer->defaultSize();
    // Without a natural size, the requested size is used as it is.
    if (natural.isEmpty()) {
        return size;
    }
    // The image is fitted inside the request with its ratio kept: a 24x16 image asked for at 32x32
    // gives 32x21.
    natural.scale(size, Qt::KeepAspectRatio);
    return natural;
}

QPixmap TemplateIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TemplateIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    const QSize logical = actualSize(size, mode, state);
    // Writing !(scale > 0) also rejects a NaN ratio, not just zero or a negative one.
    if (logical.isEmpty() || !(scale > 0)) {
        return QPixmap();
    }
    // Rounding up makes the device image cover the logical size: 21 logical pixels at ratio 1.5
    // give 32 device pixels.
    const QSize device(
        static_cast<int>(std::ceil(logical.width() * scale)), static_cast<int>(std::ceil(logical.height() * scale)));
    QColor colour;
    // Colouring::own leaves the colour invalid, and the image then keeps the colours it was drawn
    // with.
    if (m_colouring == Colouring::palette) {
        colour = paletteColour(mode);
    } else if (m_colouring == Colouring::tint) {
        colour = m_tint;
        if (mode == QIcon::Disabled) {
            // A fully opaque tint drops to alpha 0.45 in the disabled mode.
            colour.setAlphaF(colour.alphaF() * 0.45f);
        }
    }
    // Drawn once for every engine of the image: the application's pixmap cache outlives the icons made
    // for each row a view paints.
    const QString cacheKey
        = QStringLiteral("TemplateIconEngine:%1/%2/%3x%4/%5/%6")
              .arg(m_path, QString::number(static_cast<int>(m_colouring)), QString::number(device.width()),
                  QString::number(device.height()), QString::number(static_cast<int>(mode)),
                  QString::number(colour.isValid() ? colour.rgba() : 0u));
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey, &pixmap)) {
        return pixmap;
    }

    // The image is premultiplied ARGB and cleared first, because the composition modes below work
    // on the alpha that was drawn.
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so it has finished before the image becomes a pixmap.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(device)));
        if (colour.isValid()) {
            // Keep the drawing's coverage, take the colour.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), colour);
        } else if (mode == QIcon::Disabled) {
            // An image with its own colours has every pixel's alpha scaled by 115/255, about 45%,
            // when disabled. This matches the dimming of a tint.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.fillRect(image.rect(), QColor(0, 0, 0, 115));
        }
    }
    pixmap = QPixmap::fromImage(image);
    // With the ratio set, the pixmap reports its logical size to whoever draws it.
    pixmap.setDevicePixelRatio(scale);
    QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

void TemplateIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // The engine's device is the real target, also when a widget is rendered into a pixmap.
    const QPaintDevice* target = painter->paintEngine() && painter->paintEngine()->paintDevice()
        ? painter->paintEngine()->paintDevice()
        : painter->device();
    // Without any device, the ratio falls back to 1.
    const qreal scale = target ? target->devicePixelRatioF() : 1.0;
    const QPixmap image = scaledPixmap(rect.size(), mode, state, scale);
    if (image.isNull()) {
        return;
    }
    // The pixmap's size is divided back into logical units, and any room the rect has beyond it is
    // split evenly on both sides.
    const QSizeF logical = QSizeF(image.size()) / image.devicePixelRatio();
    const QPointF origin(
        rect.x() + (rect.width() - logical.width()) / 2, rect.y() + (rect.height() - logical.height()) / 2);
    painter->drawPixmap(QRectF(origin, logical), image, QRectF(image.rect()));
}

QIconEngine* TemplateIconEngine::clone() const
{
    // A clone gets the same shared renderer through rendererOf, so it does not parse the file
    // again within the thread.
    return new TemplateIconEngine(m_path, m_colouring, m_tint);
}

QString TemplateIconEngine::key() const
{
    return QStringLiteral("VelloranTemplateIconEngine");
}

bool TemplateIconEngine::isNull()
{
    return !m_renderer->isValid();
}
