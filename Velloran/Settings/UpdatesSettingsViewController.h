#pragma once

#include "Settings/SettingsTabViewController.h"

#include <QWidget>

class QLabel;

// The Update pane. This build has no update feed of its own: it says which version runs and that new
// versions come through the package manager that installed it.
class UpdatesSettingsViewController : public QWidget, public SettingsTabViewController {
    Q_OBJECT

public:
    explicit UpdatesSettingsViewController(QWidget* parent = nullptr);

    // The text about updates; selectable, so it can take the focus and be read by a screen reader.
    QWidget* initialFirstResponder() const override;

private:
    QLabel* m_explanation = nullptr;
};
