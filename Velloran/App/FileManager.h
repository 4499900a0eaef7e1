#pragma once

#include <QString>

// The user's file manager.
namespace FileManager {

// Shows the file selected in its folder through the desktop's file-manager service
// (org.freedesktop.FileManager1). When there is no session bus, no such service, or the service
// answers with an error, the folder is opened with the desktop's handler for folders instead.
void showItem(const QString& path);

} // namespace FileManager
