#pragma once

#include <QAbstractButton>

// One icon of the picker: the image 22 points square in the accent colour, 4 points of padding, on a
// rounded background shown while the pointer is over it. Disabled icons are drawn greyed.
class IconButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit IconButton(const QString& icon, QWidget* parent = nullptr);

    QString icon() const { return m_icon; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return { 30, 30 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    bool m_hovering = false;
};
