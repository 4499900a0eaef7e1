// Draws the application's windows for review: the main window and the view building blocks, once in
// a light palette and once in a dark one at device-pixel ratio 2, as PNG files in
// <folder>/light/ and <folder>/dark@2x/. Prints each written path on its own line.
#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "BuildValue.h"
#include "MainWindow/MainWindowController.h"
#include "Tags/TagsResponder.h"
#include "Wiring/ApplicationInstaller.h"
#include "Wiring/ApplicationServices.h"

#include "Velloran/tests/Gallery/ComponentsGallery.h"
#include "Velloran/tests/Gallery/ConnectionCommandsGallery.h"
#include "Velloran/tests/Gallery/KeysGallery.h"
#include "Velloran/tests/Gallery/OptionsGallery.h"
#include "Velloran/tests/Gallery/SettingsGallery.h"
#include "Velloran/tests/Gallery/ShellServicesGallery.h"
#include "Velloran/tests/Gallery/SidebarGallery.h"
#include "Velloran/tests/Gallery/TagsGallery.h"
#include "Velloran/tests/Gallery/WelcomeGallery.h"
#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Settings.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

// The SSH config written to the temporary home before the application starts: a commented host
// with HostName, User and Port, a wildcard block using ProxyJump and IdentityFile, and one host
// given by address.
const QByteArray fixtureConfig = "# Work machines\n"
                                 "Host bastion\n"
                                 "    HostName bastion.example.org\n"
                                 "    User deploy\n"
                                 "    Port 2222\n"
                                 "\n"
                                 "Host build-*\n"
                                 "    ProxyJump bastion\n"
                                 "    IdentityFile ~/.ssh/id_ed25519\n"
                                 "\n"
                                 "Host home\n"
                                 "    HostName 192.168.1.20\n";

// Starts from a default QPalette and sets only the roles listed, with grey text roles for the
// Disabled group, so the dark pictures do not depend on the style's own dark colours.
QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2d, 0x31);
    const QColor base(0x1e, 0x1f, 0x22);
    const QColor text(0xe6, 0xe6, 0xe6);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x26, 0x28, 0x2c));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xb6));
    palette.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xf0));
    palette.setColor(QPalette::LinkVisited, QColor(0xa8, 0x8c, 0xe8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8c, 0x90));
    palette.setColor(QPalette::Mid, QColor(0x3a, 0x3c, 0x40));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1b));
    palette.setColor(QPalette::Light, QColor(0x45, 0x47, 0x4b));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x77));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x77, 0x77, 0x77));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x77, 0x77, 0x77));
    return palette;
}

// The window already exists, so it is only resized before the picture is taken. At ratio 2, 960 by
// 600 becomes the 1920 by 1200 image that GalleryTests expects for dark@2x/main-window.
bool drawWindow(QWidget* window, const QSize& size, qreal ratio, const QString& path)
{
    window->resize(size);
    return WidgetPicture::write(window, ratio, path);
}

// Writes one theme's pictures into a single folder: the main window first, then each gallery's
// pictures in a fixed order. Every gallery draws in the palette main set before this call.
QStringList drawTheme(
    DocumentsController& documents, const ApplicationServices& services, const QDir& folder, qreal ratio)
{
    QStringList written;
    QDir().mkpath(folder.path());
    // value(0) gives a null pointer on an empty list; main has already returned when no config
    // file opened. If there is no window, main-window.png is skipped and the galleries still run.
    ConfigFile* document = documents.configFiles().value(0);
    if (QWidget* window = documents.windowOf(document)) {
        // A palette set on the application reaches existing windows through a change event.
        QCoreApplication::processEvents();
        const QString path = folder.filePath(QStringLiteral("main-window.png"));
        if (drawWindow(window, QSize(960, 600), ratio, path)) {
            written.append(path);
        }
    }
    // The view building blocks draw themselves; their pictures join the main window's.
    written.append(ComponentsGallery::render(folder, ratio));
    written.append(OptionsGallery::render(folder, ratio));
    written.append(TagsGallery::render(folder, ratio));
    written.append(WelcomeGallery::render(folder, ratio));
    written.append(KeysGallery::render(folder, ratio));
    written.append(SidebarGallery::render(services, folder, ratio));
    written.append(SettingsGallery::render(folder, ratio));
    written.append(ShellServicesGallery::render(folder, ratio));
    written.append(ConnectionCommandsGallery::render(folder, ratio));
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    // offscreen is used only when the caller has not chosen a platform, so a run can still be
    // pointed at a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The fixture lives in a home of its own: the gallery never reads or writes the user's files.
    QTemporaryDir home;
    // These variables are set before QApplication and the application's services are created, so
    // any path derived from them lands inside the temporary home, which is removed when main
    // returns.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setApplicationVersion(QStringLiteral(VELLORAN_GALLERY_VERSION));
    Bundle::setAppBuild(QString::fromUtf8(BuildValue::text()));
    // The Fusion style keeps the pictures the same whatever the platform's native style is.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc < 2) {
        std::fprintf(stderr, "usage: velloran_gallery <output folder>\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
    QFile config(home.filePath(QStringLiteral(".ssh/config")));
    // The write counts as successful only when the whole fixture went out; a short write exits
    // with 1, the same code as a config that did not open.
    if (!config.open(QIODevice::WriteOnly) || config.write(fixtureConfig) != fixtureConfig.size()) {
        std::fprintf(stderr, "cannot write the fixture config\n");
        return 1;
    }
    config.close();

    // The main window with its real panes, as the application makes it.
    ApplicationServices services;
    const Application application = ApplicationInstaller::install(services, false);
    DocumentsController& documents = *application.documents;
    AppDelegate& delegate = *application.delegate;
    // A quit that does nothing keeps the delegate from ending the process while the pictures are
    // still to be drawn.
    delegate.quit = [](int) {};
    delegate.applicationWillFinishLaunching();
    // Both settings are set between the two launch calls, so they are already stored when the
    // launch finishes.
    Settings::manager().setWelcomeScreenWasShowed(true);
    Settings::manager().setLastNewFeaturesVersion(4);
    delegate.applicationDidFinishLaunching();
    if (documents.configFiles().isEmpty()) {
        std::fprintf(stderr, "the fixture config did not open\n");
        return 1;
    }

    QStringList written;
    // The light pass also sets its palette on the application explicitly, so both passes reach the
    // existing windows the same way. Light is drawn at ratio 1 and dark at ratio 2.
    const QPalette light = QApplication::style()->standardPalette();
    QApplication::setPalette(light);
    written += drawTheme(documents, services, QDir(output.filePath(QStringLiteral("light"))), 1.0);
    QApplication::setPalette(darkPalette());
    written += drawTheme(documents, services, QDir(output.filePath(QStringLiteral("dark@2x"))), 2.0);

    QTextStream out(stdout);
    for (const QString& path : std::as_const(written)) {
        out << path << '\n';
    }
    documents.closeAllNow();
    // Exits with 1 when not a single picture was written; GalleryTests requires exit code 0.
    return written.isEmpty() ? 1 : 0;
}
