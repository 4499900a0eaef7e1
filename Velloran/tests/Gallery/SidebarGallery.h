#pragma once

#include "Wiring/ApplicationServices.h"

#include <QDir>
#include <QStringList>

// Pictures of the sidebar for review, drawn from a small fixture configuration: the sidebar with
// groups, tags, shortcuts, states and a search, the detail pane of a host and of a group, the
// placeholder, and the two creation dialogs. Drawn at fixed sizes in the application's current palette
// and written as PNG files into the folder.
class SidebarGallery {
public:
    // Returns the paths written; a picture that could not be written is missing from the list. The
    // windows and panes are made with the services given.
    static QStringList render(const ApplicationServices& services, const QDir& folder, qreal devicePixelRatio = 1.0);
};
