#pragma once

#include <QIcon>
#include <QWidget>

#include <functional>

// An image followed by one line of text. The image is a square as high as the text line, so it follows
// the font in use; text longer than the space is cut with an ellipsis, never wrapped. The text is shown
// as it stands (plain text).
class Label : public QWidget {
    Q_OBJECT

public:
    Label(std::function<QIcon()> image, const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The side of the image square: the height of one line of the current font.
    int imageSide() const;
    // Where the image and the text are drawn in a widget of the current size.
    QRect imageRect() const;
    QRect textRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int spacing() const;
    int textWidth(const QString& text) const;

    std::function<QIcon()> m_image;
    QIcon m_icon;
    QString m_text;
};
