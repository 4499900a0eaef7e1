#pragma once

#include <QLabel>

// The caption put before a control in the small control size; the caller's layout places it.
class SmallCaption : public QLabel {
    Q_OBJECT

public:
    explicit SmallCaption(const QString& caption, QWidget* parent = nullptr);
};
