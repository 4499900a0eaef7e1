/*
 * Helpers for the settings tests. The fixture clears the shared UserDefaults and Settings
 * singletons and selects the direct-download app type; on teardown it deletes leftover message
 * boxes and then clears the singletons again. alert and closeAlerts search the application's
 * top-level widgets for message boxes.
 */
#include "SettingsTestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QApplication>

namespace SettingsTestSupport {

Fixture::Fixture()
{
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    AppType::setCurrent(AppType::directDownload);
}

Fixture::~Fixture()
{
    closeAlerts();
    Settings::setManager(nullptr);
    UserDefaults::setStandard(nullptr);
}

TerminalInfo terminal(const QString& desktopId, const QString& name)
{
    // With no name given, the last dot-separated part of the id becomes the name, so
    // "org.gnome.Terminal" gives "Terminal".
    return { name.isEmpty() ? desktopId.section(u'.', -1) : name, desktopId, std::nullopt, QString() };
}

QMessageBox* alert(const QString& objectName)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == objectName && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

void closeAlerts()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            delete box;
        }
    }
}

} // namespace SettingsTestSupport
