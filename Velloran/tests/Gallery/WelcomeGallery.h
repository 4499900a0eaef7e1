#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the welcome window (with terminals and a tray, and with neither), each What's New page
// and the about window, in the application's current palette, as PNG files in the folder.
class WelcomeGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
