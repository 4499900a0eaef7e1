#pragma once

#include <QDir>
#include <QStringList>

// Pictures of the tags and icons views for review: the tags manager, chips, the dots of one to three
// tags, the colour palette, the tags menus and the icon picker for a host and for a group. Drawn in
// the application's current palette and written as PNG files into the folder.
class TagsGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list.
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1.0);
};
