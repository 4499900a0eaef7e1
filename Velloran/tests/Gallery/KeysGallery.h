#pragma once

#include <QDir>
#include <QStringList>

// Draws the keys manager and the known_hosts editor for review, from keys and a known_hosts file
// made in a temporary folder: the window with both key sections, a key's details, the generation
// sheet at each passphrase strength, the agent panel in each state and the known_hosts editor. One
// PNG each in the folder; returns the paths written.
class KeysGallery {
public:
    static QStringList render(const QDir& folder, qreal devicePixelRatio = 1);
};
