#pragma once

#include "Settings/SettingsTabViewController.h"

#include <QWidget>

class QCheckBox;

// The Scripting pane: the two switches that open the application to other programs, scripting over
// D-Bus and ssh:// URLs handed to it. Both are off until the user turns them on here.
class ScriptingSettingsViewController : public QWidget, public SettingsTabViewController {
    Q_OBJECT

public:
    explicit ScriptingSettingsViewController(QWidget* parent = nullptr);

    QWidget* initialFirstResponder() const override;

    QCheckBox* allowScriptingCheckbox() const { return m_allowScripting; }
    QCheckBox* allowURLHandlingCheckbox() const { return m_allowURLHandling; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_allowScripting = nullptr;
    QCheckBox* m_allowURLHandling = nullptr;
};
