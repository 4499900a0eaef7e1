#pragma once

#include "Connect/TerminalInfo.h"

#include "tests/support/TestSupport.h"

#include <QList>
#include <QMessageBox>
#include <QString>

namespace SettingsTestSupport {

// A home of its own, fresh settings and the direct-download variant for every test.
class Fixture {
public:
    Fixture();
    ~Fixture();

    TestSupport::TempHome home;
};

TerminalInfo terminal(const QString& desktopId, const QString& name = {});
// The alert of that object name among the open message boxes; none when there is none.
QMessageBox* alert(const QString& objectName);
// Closes every open message box.
void closeAlerts();

} // namespace SettingsTestSupport
