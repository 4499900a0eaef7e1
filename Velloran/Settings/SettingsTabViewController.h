#pragma once

class QWidget;

// A pane of the settings window: it names the control that gets the keyboard focus when the pane is
// shown (none clears the focus).
class SettingsTabViewController {
public:
    virtual ~SettingsTabViewController() = default;
    virtual QWidget* initialFirstResponder() const = 0;
};
