/*
 * Draws an entry icon on demand by handing its name and a mode-dependent colour to
 * EntryIcons::paint. This lets one QIcon render sharply at any size and scale; clone copies the
 * name and colour.
 */
#include "Icons/EntryIconEngine.h"

#include "Icons/EntryIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

EntryIconEngine::EntryIconEngine(const QString& name, const QColor& color)
    : m_name(name)
    , m_color(color)
{
}

QColor EntryIconEngine::colorFor(QIcon::Mode mode) const
{
    // Disabled and selected modes always take the palette colours. Other modes use the fixed
    // colour, or the window text colour when no valid colour was given.
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    case QIcon::Selected:
        return palette.color(QPalette::HighlightedText);
    default:
        return m_color.isValid() ? m_color : palette.color(QPalette::WindowText);
    }
}

void EntryIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    EntryIcons::paint(painter, rect, m_name, colorFor(mode));
}

QPixmap EntryIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap EntryIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // For example, 16×16 at scale 2 makes a 32×32 pixmap with a device pixel ratio of 2, then
    // paints into the 16×16 logical rect.
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine* EntryIconEngine::clone() const
{
    return new EntryIconEngine(m_name, m_color);
}
