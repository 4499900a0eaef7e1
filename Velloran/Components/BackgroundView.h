#pragma once

#include <QWidget>

// A plain view that paints the window background colour, behind the content of sheets and dialogs.
class BackgroundView : public QWidget {
    Q_OBJECT

public:
    explicit BackgroundView(QWidget* parent = nullptr);
};
