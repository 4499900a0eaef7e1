/*
 * Draws the settings window once per pane, then in two failing states: a launch-at-login entry
 * that cannot be written and a stored SSH terminal that is not installed. The shared Settings' SSH
 * terminal is replaced while the pictures are drawn and put back at the end, and each window must
 * be built after the value it should show has been set. makeWindow builds the window from stub
 * services: a fixed list of terminals, an editor that does nothing, and a flag for tray
 * availability. draw returns an empty string when the write fails, and `add` drops those.
 */
#include "Velloran/tests/Gallery/SettingsGallery.h"

#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SSHSettingsViewController.h"
#include "Settings/ScriptingSettingsViewController.h"
#include "Settings/SettingsViewController.h"
#include "Settings/UpdatesSettingsViewController.h"

#include "Platform/System/LoginItem.h"
#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The first entry's desktopId is stored as the SSH terminal for the normal pictures, so the SSH
// pane shows a terminal from this list as chosen.
const QList<TerminalInfo> galleryTerminals {
    { QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"), std::nullopt,
        QStringLiteral("org.gnome.Terminal") },
    { QStringLiteral("Konsole"), QStringLiteral("org.kde.konsole"), std::nullopt,
        QStringLiteral("utilities-terminal") },
    { QStringLiteral("Alacritty"), QStringLiteral("Alacritty"), std::nullopt, QStringLiteral("Alacritty") },
};

SettingsViewController* makeWindow(bool trayAvailable)
{
    SSHSettingsViewController::Services services;
    services.installedTerminals = [] { return galleryTerminals; };
    // The editor is drawn by its own gallery; here it only makes the menu's items usable.
    services.editCommand = [](QWidget*, const ConnectionCommand&, std::function<void()>) {};
    // The panes are given in the order general, SSH, scripting, updates, and that order is what
    // the tab indices and the four names in render count on.
    return new SettingsViewController({ new GeneralSettingsViewController({ QStringLiteral("/usr/bin/velloran"),
                                            [trayAvailable] { return trayAvailable; } }),
        new SSHSettingsViewController(services), new ScriptingSettingsViewController(),
        new UpdatesSettingsViewController() });
}

QString draw(SettingsViewController* window, int pane, const QDir& folder, const QString& name, qreal ratio)
{
    window->selectTab(pane);
    // The window takes its hint but at least 560×300: a hint of 500×420 gives 560×420.
    WidgetPicture::settle(window, window->sizeHint().expandedTo(QSize(560, 300)));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return WidgetPicture::write(window, ratio, path) ? path : QString();
}

} // namespace

QStringList SettingsGallery::render(const QDir& folder, qreal devicePixelRatio)
{
    QStringList written;
    const auto add = [&written](const QString& path) {
        if (!path.isEmpty()) {
            written.append(path);
        }
    };
    Settings& settings = Settings::manager();
    // Kept so that the user's own terminal choice can be restored once the pictures are drawn.
    const QString storedTerminal = settings.sshTerminal();
    settings.setSshTerminal(galleryTerminals.first().desktopId);
    {
        // Owned here, so the window is deleted at the end of the block before the next one is
        // built.
        std::unique_ptr<SettingsViewController> window(makeWindow(true));
        const QStringList names { QStringLiteral("settings-general"), QStringLiteral("settings-ssh"),
            QStringLiteral("settings-scripting"), QStringLiteral("settings-update") };
        for (int pane = 0; pane < names.size(); ++pane) {
            add(draw(window.get(), pane, folder, names.at(pane), devicePixelRatio));
        }
    }
    // A file standing where the autostart folder should be: the box stays off and says why.
    const QString autostart = LoginItem::autostartFolder();
    // Only when nothing stands at that path is a blocker made, so an existing folder or file there
    // is never replaced; the file made here is removed after the picture.
    if (!QFileInfo::exists(autostart)) {
        // Creates the parent folder so that the blocking file can be made.
        QDir().mkpath(QFileInfo(autostart).path());
        QFile blocker(autostart);
        if (blocker.open(QIODevice::WriteOnly)) {
            blocker.close();
            std::unique_ptr<SettingsViewController> window(makeWindow(false));
            window->selectTab(0);
            auto* general = static_cast<GeneralSettingsViewController*>(window->pane(0));
            // The click tries to turn launch at login on, and the attempt fails because a plain
            // file sits where the folder should be.
            general->launchAtLoginCheckbox()->click();
            add(draw(window.get(), 0, folder, QStringLiteral("settings-general-login-item-failed-no-tray"),
                devicePixelRatio));
            QFile::remove(autostart);
        }
    }
    // A stored terminal that is no longer installed.
    settings.setSshTerminal(QStringLiteral("com.example.GoneTerminal"));
    {
        std::unique_ptr<SettingsViewController> window(makeWindow(true));
        add(draw(window.get(), 1, folder, QStringLiteral("settings-ssh-terminal-not-installed"), devicePixelRatio));
    }
    // Put back last, after every window that read it has been destroyed.
    settings.setSshTerminal(storedTerminal);
    return written;
}
