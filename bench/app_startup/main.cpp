// Time from process start to the first painted main window, on an empty config in a temporary home,
// offscreen unless a platform is named. The program runs itself as a child once per run (each start
// must be a fresh process) and prints each figure, then the median and the fastest.
//
// Usage: app_startup [--runs N]
#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "MainWindow/MainWindowController.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/MainWindowInstaller.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// Milliseconds since this process was started, from the kernel's start time (clock ticks since boot).
double millisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // Field 22 (starttime) counts from the field after the command name, which may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20) {
        return -1;
    }
    const double startTicks = fields.at(19).toDouble();
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !done) {
            done = true;
            // Finish the paint, then report.
            QTimer::singleShot(0, [] {
                std::printf("%.1f\n", millisecondsSinceProcessStart());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }
    bool done = false;
};

int child(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
    QFile(home.filePath(QStringLiteral(".ssh/config"))).open(QIODevice::WriteOnly);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setQuitOnLastWindowClosed(false);
    ApplicationServices services;
    MainWindowInstaller::install(services);
    DocumentsController documents(services.windowControllers);
    AppDelegate delegate(&documents);
    delegate.applicationWillFinishLaunching();
    FirstPaint watcher;
    QObject::connect(&documents, &DocumentsController::documentsChanged, [&] {
        for (InMemoryDocument* document : documents.documents()) {
            if (QWidget* window = documents.windowOf(document)) {
                window->installEventFilter(&watcher);
            }
        }
    });
    // A first start would show the welcome; this measures the ordinary start.
    Settings::manager().setWelcomeScreenWasShowed(true);
    Settings::manager().setLastNewFeaturesVersion(4);
    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        if (QWidget* window = documents.windowOf(documents.configFiles().value(0))) {
            window->installEventFilter(&watcher);
            window->update();
        }
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        return child(argc, argv);
    }
    int runs = 10;
    if (argc > 2 && QByteArray(argv[1]) == "--runs") {
        runs = std::max(1, QByteArray(argv[2]).toInt());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::vector<double> figures;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromLocal8Bit(argv[0]), { QStringLiteral("--child") });
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", i + 1);
            return 1;
        }
        const double ms = process.readAllStandardOutput().trimmed().toDouble();
        figures.push_back(ms);
        std::printf("run %d: %.1f ms from process start to the first painted main window\n", i + 1, ms);
    }
    std::sort(figures.begin(), figures.end());
    std::printf("median %.1f ms, fastest %.1f ms over %d runs (kernel start time: 10 ms resolution)\n",
        figures[figures.size() / 2], figures.front(), runs);
    return 0;
}
