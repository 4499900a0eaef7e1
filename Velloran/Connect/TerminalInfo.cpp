#include "TerminalInfo.h"

#include "Platform/Foundation/AppPaths.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace {

constexpr const char* sshScheme = "x-scheme-handler/ssh";

// Guards cachedTerminals only; discover() runs outside the lock, so two callers may both ask GIO
// and the later one's list is the one kept.
std::mutex cacheMutex;
QList<TerminalInfo> cachedTerminals;

// GIO ids keep the ".desktop" suffix, which is 8 characters, e.g. "org.gnome.Terminal.desktop"
// becomes "org.gnome.Terminal"; a null id gives "", which callers treat as no terminal.
QString idOf(GAppInfo* app)
{
    QString id = QString::fromUtf8(g_app_info_get_id(app) ? g_app_info_get_id(app) : "");
    if (id.endsWith(QLatin1String(".desktop"))) {
        id.chop(8);
    }
    return id;
}

// url stays unset for app infos that are not backed by a desktop file.
TerminalInfo infoOf(GAppInfo* app)
{
    TerminalInfo info;
    info.name = QString::fromUtf8(g_app_info_get_name(app) ? g_app_info_get_name(app) : "");
    info.desktopId = idOf(app);
    if (G_IS_DESKTOP_APP_INFO(app)) {
        if (const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))) {
            info.url = QString::fromUtf8(file);
        }
    }
    if (GIcon* icon = g_app_info_get_icon(app)) {
        // g_icon_to_string returns an owned copy (a theme name or a file path), so it is freed
        // once copied into the QString.
        gchar* text = g_icon_to_string(icon);
        info.iconName = QString::fromUtf8(text ? text : "");
        g_free(text);
    }
    return info;
}

// Asks GIO afresh: the handlers of ssh:// and the two terminals with scripts, this application left
// out, each id once.
QList<TerminalInfo> discover()
{
    QList<TerminalInfo> found;
    const QString ownId = QString::fromLatin1(AppPaths::applicationId);
    auto add = [&](GAppInfo* app) {
        const TerminalInfo info = infoOf(app);
        if (info.desktopId.isEmpty() || info.desktopId == ownId) {
            return;
        }
        if (std::none_of(
                found.cbegin(), found.cend(), [&](const TerminalInfo& t) { return t.desktopId == info.desktopId; })) {
            found << info;
        }
    };
    GList* handlers = g_app_info_get_all_for_type(sshScheme);
    for (GList* item = handlers; item; item = item->next) {
        add(G_APP_INFO(item->data));
    }
    // The list holds a reference to each app; freeing it with g_object_unref is fine because add()
    // has already copied what it needs.
    g_list_free_full(handlers, g_object_unref);
    for (const QString& id : { gnomeTerminalDesktopId, konsoleDesktopId }) {
        // g_desktop_app_info_new returns null when no desktop file of that id is installed, so a
        // missing terminal is simply left out.
        GDesktopAppInfo* app = g_desktop_app_info_new((id + QStringLiteral(".desktop")).toUtf8().constData());
        if (app) {
            add(G_APP_INFO(app));
            g_object_unref(app);
        }
    }
    return TerminalInfo::ordered(found, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

bool launch(GAppInfo* handler, const QUrl& url, QString* error, const QStringList& environment)
{
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const QString& entry : environment) {
        // Each entry is split at its first '=', e.g. "A=b=c" sets A to "b=c".
        const qsizetype equals = entry.indexOf(u'=');
        g_app_launch_context_setenv(
            context, entry.left(equals).toUtf8().constData(), entry.mid(equals + 1).toUtf8().constData());
    }
    const QByteArray text = url.toString(QUrl::FullyEncoded).toUtf8();
    // The list borrows text's bytes, so only its cells are freed with g_list_free, and text must
    // outlive the launch call.
    GList* uris = g_list_append(nullptr, const_cast<char*>(text.constData()));
    GError* failure = nullptr;
    const bool launched = g_app_info_launch_uris(handler, uris, context, &failure);
    g_list_free(uris);
    g_object_unref(context);
    if (!launched) {
        *error = QCoreApplication::translate("HostConnector", "%1 could not open the connection: %2")
                     .arg(QString::fromUtf8(g_app_info_get_name(handler)),
                         QString::fromUtf8(failure ? failure->message : "unknown error"));
        g_clear_error(&failure);
    }
    return launched;
}

} // namespace

QIcon TerminalInfo::icon() const
{
    if (iconName.isEmpty()) {
        return {};
    }
    if (QFileInfo(iconName).isAbsolute()) {
        return QIcon(iconName);
    }
    return QIcon::fromTheme(iconName);
}

// An empty cache counts as not yet filled, so an empty result is looked up again on the next call
// even without refresh.
QList<TerminalInfo> TerminalInfo::installedTerminals(bool refresh)
{
    {
        std::lock_guard lock(cacheMutex);
        if (!refresh && !cachedTerminals.isEmpty()) {
            return cachedTerminals;
        }
    }
    QList<TerminalInfo> terminals = discover();
    std::lock_guard lock(cacheMutex);
    cachedTerminals = terminals;
    return terminals;
}

std::optional<TerminalInfo> TerminalInfo::installedTerminal(const QString& desktopId)
{
    // Always refreshes, so a terminal installed since the last listing is found; this also
    // replaces the cache.
    for (const TerminalInfo& terminal : installedTerminals(true)) {
        if (terminal.desktopId == desktopId) {
            return terminal;
        }
    }
    return std::nullopt;
}

bool TerminalInfo::openURL(const QString& desktopId, const QUrl& url, QString* error, const QStringList& environment)
{
    GAppInfo* handler = nullptr;
    GList* handlers = g_app_info_get_all_for_type(sshScheme);
    for (GList* item = handlers; item; item = item->next) {
        GAppInfo* app = G_APP_INFO(item->data);
        if (!handler && idOf(app) == desktopId && desktopId != QString::fromLatin1(AppPaths::applicationId)) {
            handler = G_APP_INFO(g_object_ref(app));
        }
    }
    g_list_free_full(handlers, g_object_unref);
    if (!handler) {
        *error = QCoreApplication::translate("HostConnector",
            "The terminal \u201C%1\u201D is not installed or does not open ssh:// URLs. Choose another terminal "
            "in the settings.")
                     .arg(desktopId);
        return false;
    }
    const bool launched = launch(handler, url, error, environment);
    g_object_unref(handler);
    return launched;
}

bool TerminalInfo::openWithSchemeHandler(const QUrl& url, QString* error, const QStringList& environment)
{
    const QString scheme = url.scheme().toLower();
    // An empty scheme skips the lookup and ends in the "no application" error.
    GAppInfo* handler = scheme.isEmpty() ? nullptr : g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    // When this application is the default handler it is refused rather than asked to open its own
    // URL.
    if (handler && idOf(handler) == QString::fromLatin1(AppPaths::applicationId)) {
        g_object_unref(handler);
        handler = nullptr;
    }
    if (!handler) {
        *error
            = QCoreApplication::translate("HostConnector", "No application is set up to open %1:// links.").arg(scheme);
        return false;
    }
    const bool launched = launch(handler, url, error, environment);
    g_object_unref(handler);
    return launched;
}

QList<TerminalInfo> TerminalInfo::ordered(QList<TerminalInfo> terminals, const QString& currentDesktop)
{
    // Sorting first and then rotating keeps the others in name order, e.g. [Konsole, GNOME
    // Terminal, Alacritty] under "ubuntu:GNOME" sorts to [Alacritty, GNOME Terminal, Konsole], and
    // the rotate gives [GNOME Terminal, Alacritty, Konsole].
    std::stable_sort(terminals.begin(), terminals.end(),
        [](const TerminalInfo& a, const TerminalInfo& b) { return a.name < b.name; });
    // XDG_CURRENT_DESKTOP may list several desktops separated by ':'; any entry equal to "KDE" in
    // any case picks Konsole.
    const bool kde = currentDesktop.split(u':').contains(QStringLiteral("KDE"), Qt::CaseInsensitive);
    const QString own = kde ? konsoleDesktopId : gnomeTerminalDesktopId;
    const auto found
        = std::find_if(terminals.begin(), terminals.end(), [&](const TerminalInfo& t) { return t.desktopId == own; });
    if (found != terminals.end()) {
        std::rotate(terminals.begin(), found, found + 1);
    }
    return terminals;
}

bool TerminalInfo::startApplication(const QString& desktopId, QString* error)
{
    const QString file
        = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId + QStringLiteral(".desktop"));
    if (file.isEmpty()) {
        if (error) {
            *error = QCoreApplication::translate("TerminalInfo", "The terminal application “%1” is not installed.")
                         .arg(desktopId);
        }
        return false;
    }
    // startDetached reports only whether gio itself could start, not whether the terminal did.
    if (!QProcess::startDetached(QStringLiteral("gio"), { QStringLiteral("launch"), file })) {
        if (error) {
            *error = QCoreApplication::translate("TerminalInfo", "The terminal application “%1” cannot be started.")
                         .arg(desktopId);
        }
        return false;
    }
    return true;
}
