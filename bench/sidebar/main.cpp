// Opens a 10,000-host configuration (bench/config_roundtrip/generate-config.sh, with its first 1,000
// hosts saved into one collapsed group) as ~/.ssh/config of a temporary home, in the main window the
// application makes at start (sidebar, detail and options panes, the window's responders), offscreen,
// and prints: the time from opening the file to the first painted sidebar, one filter keystroke
// (model and view updated and painted), selecting a host (the sidebar and the detail pane painted),
// expanding the group of 1,000, and the peak resident memory.
//
// Each figure runs until the panes it changes have painted and the events it queued are handled, as
// the event loop of the application would run them. The repaint with no change is the share of the
// event loop and the painting in each figure.
//
// Usage: bench_sidebar [path of generate-config.sh]   (run with a release build)

#include "App/AppDelegate.h"
#include "App/ConnectInstaller.h"
#include "App/DocumentsController.h"
#include "App/KeysManagerInstaller.h"
#include "KnownHosts/KnownHostsWindowController.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Options/OptionsPane.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/SidebarInstaller.h"
#include "Sidebar/SidebarView.h"
#include "Tags/TagsResponder.h"
#include "TestPaths.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1.0e6;
}

// Notes which of the watched panes received a paint event, in themselves or in a child widget.
class PaintWatcher : public QObject {
public:
    void watch(QList<QWidget*> panes)
    {
        m_panes = std::move(panes);
        m_painted = QList<bool>(m_panes.size(), false);
    }
    bool allPainted() const { return !m_painted.contains(false); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            for (qsizetype i = 0; i < m_panes.size(); ++i) {
                m_painted[i] = m_painted[i] || m_panes[i] == widget || m_panes[i]->isAncestorOf(widget);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QList<QWidget*> m_panes;
    QList<bool> m_painted;
};

// Runs the event loop until every pane has painted, then handles what is still queued. False when a
// pane did not paint within 10 s.
bool waitForPaint(PaintWatcher& watcher, const QList<QWidget*>& panes)
{
    watcher.watch(panes);
    QElapsedTimer limit;
    limit.start();
    while (!watcher.allPainted()) {
        if (limit.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
    return true;
}

ConfigEntry* find(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::entry(alias).fetchRequest)) {
        return entry;
    }
    return nullptr;
}

// The generated file as ~/.ssh/config (0600), its first 1,000 hosts moved into a group saved with
// it; returns the group's key for the collapsed groups of the settings, or nothing on failure.
std::optional<QString> writeConfig(const QString& generator)
{
    QProcess generate;
    generate.start(QStringLiteral("sh"), { generator, QStringLiteral("10000") });
    if (!generate.waitForFinished(60000) || generate.exitCode() != 0) {
        std::fprintf(stderr, "cannot run %s\n", qPrintable(generator));
        return std::nullopt;
    }
    const QString path = Utils::sshConfigFile();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(generate.readAllStandardOutput()) <= 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return std::nullopt;
    }
    file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ConfigFile document;
    document.read(path, QStringLiteral("SSH Config File"));
    ConfigEntryGroup* group = document.createGroupEntry(nullptr, ConfigEntryGroupMode::normal);
    group->setAlias(QStringLiteral("thousand"));
    for (int i = 0; i < 1000; ++i) {
        if (ConfigEntry* entry = find(document, QStringLiteral("h%1").arg(i))) {
            entry->setParentGroup(group);
        }
    }
    group->reorderChildEntries();
    document.save();
    return group->collapseKey();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QString generator = argc > 1
        ? QString::fromLocal8Bit(argv[1])
        : QStringLiteral(VELLORAN_SOURCE_DIR "/bench/config_roundtrip/generate-config.sh");
    const std::optional<QString> groupKey = writeConfig(generator);
    if (!groupKey) {
        return 1;
    }

    // The windows' concerns register themselves as the application's start does (without the
    // session-bus services, the welcome window and the settings window).
    DocumentsController documents;
    AppDelegate delegate(&documents);
    delegate.quit = [](int) {};
    SidebarInstaller::install();
    OptionsInstaller::install();
    TagsResponder::install();
    KnownHostsWindowController::install(&documents);
    KeysManagerInstaller::install(&delegate);
    ConnectInstaller::install();
    delegate.applicationWillFinishLaunching();
    Settings::manager().setWelcomeScreenWasShowed(true);
    Settings::manager().setLastNewFeaturesVersion(4);
    Settings::manager().setCollapsedGroups({ *groupKey });
    Settings::manager().setLastSelectedEntry(0);
    // The generated hosts name addresses that must never be dialled.
    Settings::manager().setCheckAvailabilityOnLoad(false);

    PaintWatcher watcher;
    app.installEventFilter(&watcher);

    QElapsedTimer timer;
    timer.start();
    delegate.applicationDidFinishLaunching();
    const double windowMade = milliseconds(timer);
    ConfigFile* document = documents.configFiles().value(0);
    auto* controller
        = document ? qobject_cast<MainWindowController*>(documents.windowControllers(document).value(0)) : nullptr;
    auto* sidebar = controller ? qobject_cast<SidebarView*>(controller->splitView()->sidebar()) : nullptr;
    QWidget* detail = controller ? controller->splitView()->detail() : nullptr;
    if (!sidebar || !detail) {
        std::fprintf(stderr, "the configuration did not open in a main window with a sidebar and detail pane\n");
        return 1;
    }
    ConfigEntriesOutlineView* outline = sidebar->outlineView();
    ConfigEntryTreeController* model = sidebar->treeController();
    if (!waitForPaint(watcher, { outline->viewport(), detail })) {
        std::fprintf(stderr, "the main window did not paint\n");
        return 1;
    }
    const double firstPaint = milliseconds(timer);
    const QSize windowSize = controller->mainWindow()->size();
    const int topRows = model->rowCount();
    const ConfigEntry* restored = outline->selectedEntry();
    const QString restoredAlias = restored ? restored->alias() : QStringLiteral("(none)");

    // Runs the step and waits for the panes; the milliseconds it took, or nothing when a pane did not
    // paint.
    bool failed = false;
    const auto measure = [&](const char* name, const std::function<void()>& step, const QList<QWidget*>& panes) {
        timer.restart();
        step();
        if (!waitForPaint(watcher, panes)) {
            std::fprintf(stderr, "%s: the view did not paint within 10 s\n", name);
            failed = true;
        }
        return milliseconds(timer);
    };
    QWidget* rows = outline->viewport();
    const double repaint = measure("repaint", [&] { rows->update(); }, { rows });
    const double firstKeystroke = measure("h", [&] { sidebar->setFilterText(QStringLiteral("h")); }, { rows });
    const int rowsFirst = outline->visibleRowCount();
    const double secondKeystroke = measure("h5", [&] { sidebar->setFilterText(QStringLiteral("h5")); }, { rows });
    const int rowsSecond = outline->visibleRowCount();
    const double thirdKeystroke = measure("h50", [&] { sidebar->setFilterText(QStringLiteral("h50")); }, { rows });
    const int rowsThird = outline->visibleRowCount();
    const double clear = measure("clear", [&] { sidebar->setFilterText({}); }, { rows });

    const QModelIndex host = model->indexOf(find(*document, QStringLiteral("h5000")));
    const double select = measure("select", [&] { outline->selectIndex(host, true); }, { rows, detail });
    const ConfigEntry* shown = controller->mainContext().selectedEntry();
    const QString shownAlias = shown ? shown->alias() : QStringLiteral("(none)");

    const QModelIndex group = model->indexOf(find(*document, QStringLiteral("thousand")));
    if (outline->isExpanded(group)) {
        measure("collapse", [&] { outline->collapse(group); }, { rows });
    }
    const int rowsCollapsed = outline->visibleRowCount();
    const double expand = measure("expand", [&] { outline->expand(group); }, { rows });
    const int rowsExpanded = outline->visibleRowCount();

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("main window %dx%d, %d rows at the top level, restored selection: %s\n", windowSize.width(),
        windowSize.height(), topRows, qPrintable(restoredAlias));
    std::printf("file read and window made:     %8.1f ms\n", windowMade);
    std::printf("first painted sidebar:         %8.1f ms (reading included)\n", firstPaint);
    std::printf("a repaint with no change:      %8.1f ms (part of each figure below)\n", repaint);
    std::printf("filter keystroke \"h\":          %8.1f ms (%d visible rows)\n", firstKeystroke, rowsFirst);
    std::printf("filter keystroke \"h5\":         %8.1f ms (%d visible rows)\n", secondKeystroke, rowsSecond);
    std::printf("filter keystroke \"h50\":        %8.1f ms (%d visible rows)\n", thirdKeystroke, rowsThird);
    std::printf("clearing the filter:           %8.1f ms\n", clear);
    std::printf("selecting a host:              %8.1f ms (detail pane shows %s)\n", select, qPrintable(shownAlias));
    std::printf(
        "expanding a group of 1,000:    %8.1f ms (%d -> %d visible rows)\n", expand, rowsCollapsed, rowsExpanded);
    std::printf("peak resident memory:          %8.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    app.removeEventFilter(&watcher);
    documents.closeAllNow();
    return failed ? 1 : 0;
}
