#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One terminal application that can open ssh connections, named by its desktop-file id without
// ".desktop" (the id that settings and a host's terminal option store).
struct TerminalInfo {
    // The application's name from its desktop file.
    QString name;
    // The desktop-file id without ".desktop", e.g. "org.gnome.Terminal".
    QString desktopId;
    // The desktop file's path; none when GIO does not say.
    std::optional<QString> url;
    // The icon name of the desktop file (a theme name or an absolute path GIO gives).
    QString iconName;

    // The application's icon from the theme; a null icon when there is none.
    QIcon icon() const;

    // The terminals: every application that handles ssh:// URLs, plus GNOME Terminal and Konsole
    // when their desktop files exist (they get scripts of their own), never this application (it
    // would hand URLs back to itself). The desktop's own terminal comes first (Konsole when
    // XDG_CURRENT_DESKTOP names KDE, else GNOME Terminal), the rest by name. Without refresh a
    // non-empty list of an earlier call is given back; an empty list is a normal answer.
    static QList<TerminalInfo> installedTerminals(bool refresh = false);
    // The installed terminal with that id, looked up afresh; none when there is no such terminal.
    static std::optional<TerminalInfo> installedTerminal(const QString& desktopId);

    // Opens the URL with the installed terminal of that id, which must handle ssh:// URLs; false with
    // the reason in `error` when it cannot. environment: "NAME=value" entries added to the terminal's
    // environment. Runs the terminal's launcher on the calling thread.
    static bool openURL(const QString& desktopId, const QUrl& url, QString* error, const QStringList& environment = {});
    // Opens the URL with the desktop's handler of its scheme (telnet://, mosh://), never with this
    // application; false with the reason in `error` when there is none or it cannot start.
    static bool openWithSchemeHandler(const QUrl& url, QString* error, const QStringList& environment = {});
    // Starts the application of that desktop-file id through GIO's launcher, with nothing to open (the
    // user pastes a command into it); false with the reason in `error` when it is not installed or
    // cannot start. The id only picks a desktop file.
    static bool startApplication(const QString& desktopId, QString* error);

    // Puts the desktop's own terminal first and sorts the rest by name (stable).
    static QList<TerminalInfo> ordered(QList<TerminalInfo> terminals, const QString& currentDesktop);

    bool operator==(const TerminalInfo&) const = default;
};
