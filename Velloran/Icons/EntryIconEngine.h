#pragma once

#include <QColor>
#include <QIconEngine>

// Draws one entry icon at any size and pixel ratio: in a fixed colour, or in the palette's text
// colour (disabled and selected states included) when none is given.
class EntryIconEngine : public QIconEngine {
public:
    EntryIconEngine(const QString& name, const QColor& color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QIconEngine* clone() const override;
    QString key() const override { return QStringLiteral("EntryIconEngine"); }

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_name;
    QColor m_color;
};
