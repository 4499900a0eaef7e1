#pragma once

#include <QWidget>

class QCheckBox;

// One option of the welcome window: a bold title with its explanation below, and a switch at the
// row's end that carries the title as its accessible name.
class HorizontalCheck : public QWidget {
    Q_OBJECT

public:
    HorizontalCheck(const QString& title, const QString& description, bool isOn, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return m_switch; }
    bool isOn() const;

private:
    QCheckBox* m_switch = nullptr;
};
