#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the connection-command editor for review: a command line being edited, a URL command
// refused at Save, and the prefix and suffix editor of a token, drawn in the application's current
// palette and written as PNG files into the folder.
class ConnectionCommandsGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
