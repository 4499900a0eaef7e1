#pragma once

#include <QWidget>

// Shown by the detail pane while nothing is selected: "No Selection" and the two ways to start,
// adding a host or a group (the window's createEntry: and createGroup: commands).
class NoSelectionPlaceholderView : public QWidget {
    Q_OBJECT

public:
    explicit NoSelectionPlaceholderView(QWidget* parent = nullptr);
};
