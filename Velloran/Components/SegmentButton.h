#pragma once

#include <QToolButton>

// One segment of a row of choices. The chosen segment is filled with the selection colour, so it
// stands out in light and dark palettes alike; a pressed-in bevel alone is hardly visible on a dark
// button colour.
class SegmentButton : public QToolButton {
    Q_OBJECT

public:
    explicit SegmentButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
