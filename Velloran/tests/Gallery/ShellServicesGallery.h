#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the tray menu for review: the menu of a small configuration (groups, a knocking host)
// as it first shows, with its local ssh item checked, a group's submenu, and the knocking host's
// submenu with its dot.
// Drawn in the application's current palette and written as PNG files into the folder.
class ShellServicesGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
