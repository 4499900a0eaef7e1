#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the settings window with each of its panes, and of the states a pane can be in (a
// launch-at-login entry that cannot be written, a stored terminal that is not installed), in the
// application's current palette, as PNG files in the folder.
class SettingsGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
