#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// The round colour mark of a tag: a disc in the tag's colour with a thin ring in the text colour at
// half opacity, centred and as large as the smaller side allows. A clear colour leaves only the ring.
class TagIconView : public QWidget {
    Q_OBJECT

public:
    explicit TagIconView(const QColor& color = Qt::transparent, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The mark fitted into the rectangle; ringColor is normally the text colour.
    static void paint(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& ringColor);
    // The text colour at half opacity, the ring of every mark.
    static QColor ringColor(const QPalette& palette);

    QSize sizeHint() const override { return { 16, 16 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
