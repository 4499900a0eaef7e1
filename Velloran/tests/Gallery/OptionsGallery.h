#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the options editor for review: the options outline of a host, the option editor, the
// forwarding editor, the four states of the forwarding diagram and the three panes of the
// authentication sheet, drawn at fixed sizes in the application's current palette and written as PNG
// files into the folder.
class OptionsGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
