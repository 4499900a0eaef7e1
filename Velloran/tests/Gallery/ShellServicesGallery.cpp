/*
 * Draws the tray menu from configurations written to temporary files: one of thousands of hosts
 * first, then a small one with two groups, a knocking host, an ungrouped host and a pattern. Each
 * TrayMenu is created before its ConfigFile is read, because reading the document is what fills
 * the menu. Submenus stay empty until TrayMenu::fill runs on them, so every submenu that is
 * pictured is filled first. Images that cannot be written give an empty path and are left out of
 * the list.
 */
#include "Velloran/tests/Gallery/ShellServicesGallery.h"

#include "App/InterfaceIdentifier.h"
#include "ShellServices/StatusImage.h"
#include "ShellServices/TrayMenu.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Files/ConfigFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// The first group's name holds an ampersand, one host carries a knocking line, one has no group
// and the last is a pattern; the menu titles matched in render follow from these lines.
const QByteArray galleryConfig = "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-0000000000A1:::Work & Play\n"
                                 "# Jump host of the office\n"
                                 "Host bastion\n"
                                 "    HostName bastion.example.org\n"
                                 "    #VELLORANIcon debian\n"
                                 "    #VELLORANGroup 6B1E3C0A-0000-4000-8000-0000000000A1\n"
                                 "Host knock\n"
                                 "    HostName knock.example.org\n"
                                 "    #VELLORANGroup 6B1E3C0A-0000-4000-8000-0000000000A1\n"
                                 "    #VELLORANPortKnocking open(7000:tcp,8000:udp)\n"
                                 "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-0000000000A2:::Lab\n"
                                 "Host pi\n"
                                 "    HostName 192.168.1.30\n"
                                 "    #VELLORANIcon raspberrypi\n"
                                 "    #VELLORANGroup 6B1E3C0A-0000-4000-8000-0000000000A2\n"
                                 "Host home\n"
                                 "    HostName 192.168.1.20\n"
                                 "    #VELLORANIcon linux\n"
                                 "Host build-*\n"
                                 "    User ci\n";

QString draw(QMenu* menu, const QDir& folder, const QString& name, qreal ratio)
{
    // The menu is never shown, so polishing applies the style before the size hint is taken, and
    // the resize gives it that size for the render.
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return WidgetPicture::write(menu, ratio, path, QWidget::DrawWindowBackground | QWidget::DrawChildren) ? path
                                                                                                          : QString();
}

// A configuration of thousands of hosts beside a group: the hosts go by letter, a letter into ranges of
// names in natural order.
QStringList drawManyHosts(const QDir& folder, qreal ratio)
{
    QByteArray text = "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-0000000000A3:::Office\n"
                      "Host printer\n"
                      "    HostName 10.9.0.2\n"
                      "    #VELLORANGroup 6B1E3C0A-0000-4000-8000-0000000000A3\n";
    // Adds 2000 hosts, h1 through h2000. Since all start with "h", they fall under the "H" letter
    // submenu, where the ranges split them.
    for (int i = 1; i <= 2000; ++i) {
        text += "Host h" + QByteArray::number(i) + "\n    HostName 10.0.0.1\n";
    }
    QTemporaryDir files;
    QFile config(files.filePath(QStringLiteral("config")));
    // Any failure to make or fully write the file gives no pictures for this configuration, and
    // render still goes on to the small one.
    if (!files.isValid() || !config.open(QIODevice::WriteOnly) || config.write(text) != text.size()) {
        return {};
    }
    config.close();
    // Created before the read so that the store saved by reading fills it.
    TrayMenu menu;
    ConfigFile document;
    document.read(config.fileName(), QStringLiteral("SSH Config File"));
    QStringList written;
    for (QAction* item : menu.actions()) {
        // Only the letter submenu titled exactly "H" is filled and drawn as the ranges picture.
        if (item->menu() && item->text() == QLatin1String("H")) {
            TrayMenu::fill(item->menu());
            const QString path = draw(item->menu(), folder, QStringLiteral("tray-menu-ranges"), ratio);
            if (!path.isEmpty()) {
                written.append(path);
            }
        }
    }
    // The top level is drawn after the "H" submenu was filled.
    const QString path = draw(&menu, folder, QStringLiteral("tray-menu-many-hosts"), ratio);
    if (!path.isEmpty()) {
        written.append(path);
    }
    return written;
}

} // namespace

QStringList ShellServicesGallery::render(const QDir& folder, qreal devicePixelRatio)
{
    // Runs first and keeps its paths; its temporary files are gone by the time the small
    // configuration is written.
    QStringList written = drawManyHosts(folder, devicePixelRatio);
    QTemporaryDir files;
    QFile config(files.filePath(QStringLiteral("config")));
    // A failed write still returns the pictures of the many-hosts configuration.
    if (!files.isValid() || !config.open(QIODevice::WriteOnly) || config.write(galleryConfig) != galleryConfig.size()) {
        return written;
    }
    config.close();

    // Reading the document saves its store, which fills the menu.
    TrayMenu menu;
    ConfigFile document;
    document.read(config.fileName(), QStringLiteral("SSH Config File"));
    const auto add = [&written](const QString& path) {
        if (!path.isEmpty()) {
            written.append(path);
        }
    };
    add(draw(&menu, folder, QStringLiteral("tray-menu"), devicePixelRatio));

    // As the menu looks once the local ssh server answered.
    if (QAction* sshd = menu.findChild<QAction*>(InterfaceIdentifier::sshd)) {
        StatusImage::setState(sshd, StatusImage::State::on);
        sshd->setText(QCoreApplication::translate("ApplicationActionsResponder", "Change Local SSH Status"));
    }
    add(draw(&menu, folder, QStringLiteral("tray-menu-checked"), devicePixelRatio));

    // Submenus are filled as they open: fill them as the tray would, outermost first.
    const std::function<void(QMenu*)> fillAll = [&fillAll](QMenu* level) {
        for (QAction* item : level->actions()) {
            if (item->menu()) {
                TrayMenu::fill(item->menu());
                fillAll(item->menu());
            }
        }
    };
    fillAll(&menu);
    // findChildren searches recursively, so nested submenus are checked as well as top-level ones.
    for (QMenu* submenu : menu.findChildren<QMenu*>()) {
        // The single ampersand of the group's name appears doubled in the title, which keeps Qt
        // from reading it as a mnemonic marker.
        if (submenu->title() == QLatin1String("Work && Play")) {
            add(draw(submenu, folder, QStringLiteral("tray-menu-group"), devicePixelRatio));
        } else if (submenu->title() == QLatin1String("knock")) {
            if (QAction* connect = submenu->findChild<QAction*>(InterfaceIdentifier::portKnockingConnect)) {
                // The dot is set on the connect item before the knocking submenu is drawn.
                StatusImage::setImage(connect, StatusImage::Name::available);
            }
            add(draw(submenu, folder, QStringLiteral("tray-menu-knocking"), devicePixelRatio));
        }
    }
    return written;
}
