#pragma once

#include "Connect/TerminalInfo.h"

#include <QWidget>

class QCheckBox;

// One row of the terminal choice: the terminal's icon, its name with what the application supports
// in it, and a switch.
class TerminalSwitch : public QWidget {
    Q_OBJECT

public:
    TerminalSwitch(const TerminalInfo& terminal, bool isOn, QWidget* parent = nullptr);

    // What the application supports in the terminal (two lines); empty for a terminal reached only
    // through ssh:// URLs, where it knows nothing of tabs and passwords.
    static QString capabilityText(const QString& desktopId);

    const TerminalInfo& terminal() const { return m_terminal; }
    QCheckBox* toggle() const { return m_switch; }
    bool isOn() const;
    void setOn(bool on);

signals:
    // The user flipped the switch (either way).
    void toggled(bool on);

private:
    TerminalInfo m_terminal;
    QCheckBox* m_switch = nullptr;
};
