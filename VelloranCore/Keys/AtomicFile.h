#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// Replacing a file's whole content so that readers see either the old or the new bytes, never a mix.
//
// The new content goes to a temporary file (mode 0600 from its creation) in the folder of the real
// file, then is renamed over it. A symbolic link is followed to the file it names, so a start-up
// file linked into a dotfiles folder stays a link and its target gets the new bytes. An existing
// file keeps its mode (and its owner, when this process may set it).
class AtomicFile final {
public:
    // The file a path finally names (symbolic links followed; a missing last component is allowed).
    // Fails with the system's message for a loop or a missing folder.
    static std::optional<QString> resolve(const QString& path, QString* error = nullptr);

    enum class ModePolicy {
        keepExisting, // an existing file keeps its mode; a new one gets the given mode
        always, // the file ends with the given mode either way
    };

    // Writes data as the new content of path. Returns false and fills error (naming the path) when
    // anything fails; the old file is then untouched and no temporary file is left behind.
    static bool write(const QString& path, const QByteArray& data, mode_t mode, QString* error = nullptr,
        ModePolicy policy = ModePolicy::keepExisting);
};
