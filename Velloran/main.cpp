#include "App/SingleInstance.h"
#include "BuildValue.h"
#include "Wiring/ApplicationInstaller.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/SearchInstaller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/Bundle.h"

#include <QApplication>
#include <QIcon>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setApplicationVersion(QStringLiteral(VELLORAN_VERSION));
    Bundle::setAppBuild(QString::fromUtf8(BuildValue::text()));
    QApplication::setOrganizationDomain(QStringLiteral("quorvex.org"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvex.osx.velloran"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quorvex.osx.velloran"),
        QIcon(QStringLiteral(":/velloran/icons/org.quorvex.osx.velloran.svg"))));
    // Windows close through their documents; whether the last one ends the program is decided there.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList rejected;
    const QStringList uris = SingleInstance::urisFromArguments(QApplication::arguments().mid(1), &rejected);
    for (const QString& argument : std::as_const(rejected)) {
        std::fprintf(stderr, "velloran: ignoring \"%s\": neither a file nor an ssh:// URL\n", qPrintable(argument));
    }

    SearchInstaller::prepare();
    SingleInstance instance;
    const SingleInstance::Role role = instance.start(uris);
    switch (role) {
    case SingleInstance::Role::handedOver:
        return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "velloran: another instance is running but did not answer\n");
        return 1;
    case SingleInstance::Role::alone:
        std::fprintf(stderr, "velloran: %s\n", qPrintable(SingleInstance::unavailableMessage()));
        break;
    case SingleInstance::Role::primary:
        break;
    }

    // What each part of the program is handed of the others; the windows read it when they are made.
    // The application's commands and windows are installed before the first window is made.
    ApplicationServices services;
    const Application application = ApplicationInstaller::install(services, role == SingleInstance::Role::primary);
    AppDelegate& delegate = *application.delegate;
    delegate.reachableWithoutWindow = role == SingleInstance::Role::primary;
    instance.onActivate = [&delegate] {
        if (QWidget* welcome = delegate.welcomeWindow()) {
            welcome->raise();
            welcome->activateWindow();
        } else {
            delegate.openMainDocument();
        }
    };
    instance.onOpen = [&delegate](const QStringList& handed) { delegate.openURIs(handed); };

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, [&delegate, uris] {
        delegate.applicationDidFinishLaunching();
        if (!uris.isEmpty()) {
            delegate.openURIs(uris);
        }
    });
    const int status = QApplication::exec();
    // A connection still being started on a worker uses the connector, which ends with `services`.
    QThreadPool::globalInstance()->waitForDone();
    // Settings written later that still wait are written while the application is whole.
    UserDefaults::standard()->synchronize();
    return status;
}
