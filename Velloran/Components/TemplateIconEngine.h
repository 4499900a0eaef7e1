#pragma once

#include <QColor>
#include <QIconEngine>
#include <QPixmap>

#include <memory>

class QSvgRenderer;

// Draws one of the application's bundled SVG images at any size and pixel ratio. A template image is a
// shape whose colour comes from the palette when it is drawn (the text colour, the disabled text colour,
// the highlighted text colour for a selected item), or from a fixed tint; other images keep their own
// colours. A file that cannot be read gives a null icon.
class TemplateIconEngine : public QIconEngine {
public:
    enum class Colouring { own, palette, tint };

    TemplateIconEngine(const QString& path, Colouring colouring, QColor tint = QColor());

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    bool isNull() override;

    // The colour a template image takes in a mode, from the application's palette.
    static QColor paletteColour(QIcon::Mode mode);

private:
    QString m_path;
    Colouring m_colouring;
    QColor m_tint;
    std::shared_ptr<QSvgRenderer> m_renderer;
};
