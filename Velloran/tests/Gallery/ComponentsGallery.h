#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the view building blocks for review: a grid layout demo, a paged view, and the sheet of
// every image of the image table with the strength meter. Each is drawn at a fixed size in the
// application's current palette and written as a PNG into the folder.
class ComponentsGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
