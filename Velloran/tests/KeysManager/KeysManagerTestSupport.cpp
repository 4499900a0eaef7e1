/*
 * Helpers for finding and dismissing message boxes in tests. waitForAlert polls the top-level
 * widgets for a visible box with a given object name, and closeAlerts closes every box and then
 * processes events.
 */
#include "KeysManagerTestSupport.h"

#include <QApplication>

namespace KeysManagerTestSupport {

QMessageBox* waitForAlert(const QString& objectName)
{
    // Stays null if the polling gives up, so callers get nullptr when no matching box appears in
    // time.
    QMessageBox* found = nullptr;
    TestSupport::waitUntil([&] {
        // Each poll rescans all top-level widgets and stops at the first visible box whose object
        // name matches.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->objectName() == objectName) {
                found = box;
                return true;
            }
        }
        return false;
    });
    return found;
}

void closeAlerts()
{
    // Closes every top-level message box, whether visible or not.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            box->close();
        }
    }
    // Lets the queued close and hide events run before the caller goes on.
    QApplication::processEvents();
}

} // namespace KeysManagerTestSupport
