#pragma once

#include <QAbstractButton>

// One dot of the tags menu's row: the tag's colour mark, enlarged while hovered, with a plus over an
// unselected tag's dot while hovered, and a check mark over a selected one (a cross while hovered).
class TagIconButton : public QAbstractButton {
    Q_OBJECT

public:
    TagIconButton(const QString& color, bool selected, int index, int size = 16, QWidget* parent = nullptr);

    QString color() const { return m_color; }
    bool isSelected() const { return m_selected; }
    int index() const { return m_index; }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // The glyph shown now: "plus", "checkmark", "multiply", or none.
    QString glyph() const;

    QSize sizeHint() const override;

signals:
    void hoverEntered(int index);
    void hoverLeft(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_color;
    bool m_selected;
    int m_index;
    int m_size;
    bool m_hovered = false;
};
