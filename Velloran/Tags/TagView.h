#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A tag chip: the colour mark followed by the label on a capsule tinted with the tag's colour. The
// label is plain text on one line, cut with an ellipsis when the chip is narrower than its text.
class TagView : public QWidget {
    Q_OBJECT

public:
    TagView(const QString& label, const QColor& color, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // The chip drawn into the rectangle (its height sets the mark's size), for delegates.
    static void paint(QPainter* painter, const QRectF& rect, const QString& label, const QColor& color,
        const QPalette& palette, const QFont& font);
    // The width the chip wants at a height, with the label in that font.
    static int preferredWidth(const QString& label, const QFont& font, int height);
    // The small control size: the font the label is drawn in.
    static QFont labelFont(const QFont& base);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QColor m_color;
};
