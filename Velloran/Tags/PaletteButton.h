#pragma once

#include <QAbstractButton>

// One colour swatch of the palette: a rounded square filled with the colour (clear when the text is
// no colour) and outlined in the text colour at half opacity, drawn 20 points high and enlarged 1.2
// times while it is the hovered swatch.
class PaletteButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit PaletteButton(const QString& color, QWidget* parent = nullptr);

    QString color() const { return m_color; }
    void setColor(const QString& color);
    bool isEnlarged() const { return m_enlarged; }
    void setEnlarged(bool enlarged);

    QSize sizeHint() const override { return { 24, 24 }; }

signals:
    void hoverEntered(const QString& color);
    void hoverLeft(const QString& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_color;
    bool m_enlarged = false;
};
