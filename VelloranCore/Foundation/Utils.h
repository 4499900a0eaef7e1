#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Desktop-file ids (without ".desktop") of the two terminals that get scripts of their own: GNOME
// Terminal (the system's terminal) and Konsole. Every comparison with a terminal id uses these.
inline const QString gnomeTerminalDesktopId = QStringLiteral("org.gnome.Terminal");
inline const QString konsoleDesktopId = QStringLiteral("org.kde.konsole");

// Paths of the user's ssh files and small text helpers. Stateless; usable from any thread.
class Utils {
public:
    // The user's home folder, without a trailing "/": $HOME when it is an absolute path, else the
    // password database's entry for the current user, else "/". Computed anew at each call.
    static QString homeDir();
    // homeDir() + "/.ssh", "/.ssh/config" and "/.ssh/known_hosts".
    static QString sshDir();
    static QString sshConfigFile();
    static QString knownHostsFile();
    // The current user's login shell from the password database; empty when the user has no entry.
    static QString userShell();

    // The path with a leading "~/" (or a bare "~") turned into the home folder, the suffix appended
    // when given and missing, and standardised: "//" and "/./" folded, ".." resolved in absolute paths,
    // a trailing "/" dropped. Other "~" are left alone.
    static QString normalizePath(const QString& path, const std::optional<QString>& append = std::nullopt);
    // The file a path names, the one rule for telling whether two paths name one file and for where a
    // write to the path lands: resolved as the kernel resolves it, name by name, each symbolic link
    // replaced by its target (so ".." after a link leaves the link's target), also a last link whose
    // target does not exist yet (then the target's path, in its folder's real path). A loop of links
    // is left at a link.
    static QString resolvedPath(const QString& path);
    // The alias up to its first space: the first pattern of a Host line that holds several.
    static QString normalizeAlias(const QString& alias);
    // True when the text holds a line feed, a carriage return or a NUL: text that must stay one line of a
    // file or a command (a value, a name, a marker, a passphrase on ssh-keygen's input) is refused with it.
    static bool hasLineBreakOrNul(QStringView text);
    // `part` of `text` (a view into it) as a string over the same buffer, which it keeps: a long part
    // is not copied out of the text it stands in, and keeps all of that text while it lives.
    static QString sharedPart(const QString& text, QStringView part);
    // Lets `value` keep no buffer beside `text`, which is kept anyway: where `text` holds the same
    // characters it becomes that part of it (see sharedPart); else, where it is a part of a larger buffer
    // (a text since let go of), a copy of its own. It reads the same either way.
    static void shareWithin(QString& value, const QString& text);
    // The URL's path with a leading home folder (followed by "/" or the end) written as "~".
    static QString path(const QUrl& from);

    // Puts the text on the clipboard through the application's clipboard (see Clipboard); with
    // conceal, clipboard managers are asked to keep it out of their history.
    static void copyToClipboard(const QString& text, bool conceal);
};
