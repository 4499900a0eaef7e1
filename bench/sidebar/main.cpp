// Opens a 10,000-host configuration (bench/config_roundtrip/generate-config.sh, with its first 1,000
// hosts saved into one collapsed group) as ~/.ssh/config of a temporary home, in the main window the
// application makes at start (sidebar, detail and options panes, the window's responders), offscreen,
// and prints: the time from opening the file to the first painted sidebar, one filter keystroke
// (model and view updated and painted), selecting a host (the sidebar and the detail pane painted),
// expanding the group of 1,000, and the peak resident memory.
//
// Then it edits a host and saves the document as the Save command does, and prints how long the GUI
// thread was held from the command to the event loop being free, against one `ssh -G` of the saved
// file (the median of five runs) and their ratio; the longest stall of the event loop in the second
// after it shows the desktop search index being swapped in. The tray is off, as offscreen: no tray
// menu is built. With a session bus (run it through scripts/with-test-session.sh), it also makes 1,000
// SetHostProperty calls on the scripting interface, one after another from another connection, and
// prints their total time and the longest stall of the event loop meanwhile.
//
// Each figure runs until the edits it asked for are made or refused (the window's edits wait their turn
// in the application's queue of edits, their verdicts worked out off the GUI thread), the panes it
// changes have painted and the events it queued are handled, as the event loop of the application would
// run them. The repaint with no change is the share of the event loop and the painting in each figure.
//
// Usage: bench_sidebar [path of generate-config.sh]   (run with a release build)

#include "App/AppDelegate.h"
#include "App/DocumentsController.h"
#include "App/UserEdit.h"
#include "Components/AdaptableTextView.h"
#include "Detail/ConfigEntryDetailView.h"
#include "KnownHosts/KnownHostsWindowController.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Scripting/ScriptingService.h"
#include "Search/DesktopSearchResponder.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "Sidebar/SidebarView.h"
#include "Tags/TagsResponder.h"
#include "TestPaths.h"
#include "Wiring/ApplicationInstaller.h"
#include "Wiring/ApplicationServices.h"
#include "bench/common/MatchCanonicalConfig.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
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

// Runs the event loop until no edit waits in the application's queue and every pane has painted, then
// handles what is still queued. False when that took more than 10 s.
bool waitForPaint(PaintWatcher& watcher, const QList<QWidget*>& panes)
{
    watcher.watch(panes);
    QElapsedTimer limit;
    limit.start();
    while (!EditQueue::shared().idle() || !watcher.allPainted()) {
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

// The generated file of `hosts` hosts as ~/.ssh/config (0600), its first tenth moved into a group saved
// with it; returns the group's key for the collapsed groups of the settings, or nothing on failure.
std::optional<QString> writeConfig(const QString& generator, int hosts, double& setUpMs)
{
    QProcess generate;
    generate.start(QStringLiteral("sh"), { generator, QString::number(hosts) });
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
    // The generator writes `Host hN hN.example.com`: a host is found by its first name.
    QHash<QString, ConfigEntry*> byName;
    for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        byName.insert(entry->alias().section(u' ', 0, 0), entry);
    }
    // Made as a user makes it: a new group, renamed, the hosts dragged into it as one selection (one
    // edit, as the sidebar's drop makes it).
    QElapsedTimer timer;
    timer.start();
    ConfigEntryGroup* group = nullptr;
    EntryEdit::createGroup(document, nullptr, &group);
    EntryEdit::rename(*group, QStringLiteral("thousand"));
    {
        EntryEdit::Transaction drag(document.managedObjectContext());
        int moved = 0;
        for (int i = 0; i < hosts / 10; ++i) {
            ConfigEntry* entry = byName.value(QStringLiteral("h%1").arg(i));
            if (entry && EntryEdit::move(*entry, group, entry->order()).done()) {
                ++moved;
            }
        }
        if (moved != hosts / 10 || !drag.finish().done()) {
            std::fprintf(stderr, "%d of %d hosts could be moved into the group\n", moved, hosts / 10);
            return std::nullopt;
        }
    }
    group->reorderChildEntries();
    document.save();
    setUpMs = milliseconds(timer);
    if (group->childEntries().size() != hosts / 10) {
        std::fprintf(stderr, "the group holds %lld hosts, not %d\n",
            static_cast<long long>(group->childEntries().size()), hosts / 10);
        return std::nullopt;
    }
    return group->collapseKey();
}

// Sends one key press and release to `widget`, as typing does.
void typeKey(QWidget* widget, QChar character, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character.isNull() ? QString() : QString(character));
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, character.isNull() ? QString() : QString(character));
    QCoreApplication::sendEvent(widget, &press);
    QCoreApplication::sendEvent(widget, &release);
}

struct Typing {
    double median = 0;
    double longest = 0;
};

Typing summary(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? Typing {} : Typing { times.at(times.size() / 2), times.constLast() };
}

// Notes the longest gap between two turns of the event loop, as a 1 ms timer sees it: how long the
// window could not have answered input.
class StallWatcher {
public:
    StallWatcher()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1.0e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The median wall time of five `ssh -G -F config host` runs, in milliseconds; 0 when ssh fails.
double sshGMilliseconds(const QString& config, const QString& host)
{
    QList<double> times;
    for (int run = 0; run < 5; ++run) {
        QProcess ssh;
        QElapsedTimer timer;
        timer.start();
        ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), config, host });
        if (!ssh.waitForFinished(60000) || ssh.exitCode() != 0) {
            return 0;
        }
        times.append(milliseconds(timer));
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

struct ScriptingFigures {
    double totalMs = 0;
    double longestStallMs = 0;
    int failures = 0;
};

// 1,000 SetHostProperty calls on the scripting interface this process serves, made one after another
// from a connection of their own on another thread, while this thread runs the event loop.
ScriptingFigures runScriptingCalls(const QStringList& hostIds)
{
    ScriptingFigures figures;
    const QString service = QDBusConnection::sessionBus().baseService();
    QEventLoop loop;
    std::atomic<int> failures = 0;
    std::atomic<qint64> elapsedNs = 0;
    QThread* client = QThread::create([&] {
        {
            QDBusConnection bus
                = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-scripting-client"));
            QElapsedTimer timer;
            timer.start();
            for (int i = 0; i < 1000; ++i) {
                QDBusMessage call
                    = QDBusMessage::createMethodCall(service, QString::fromLatin1(ScriptingService::objectPath),
                        QString::fromLatin1(ScriptingService::interfaceName), QStringLiteral("SetHostProperty"));
                call << hostIds.at(i % hostIds.size()) << QStringLiteral("port")
                     << QVariant::fromValue(QDBusVariant(2000 + i));
                if (bus.call(call, QDBus::Block, 30000).type() != QDBusMessage::ReplyMessage) {
                    ++failures;
                }
            }
            elapsedNs = timer.nsecsElapsed();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-scripting-client"));
    });
    QObject::connect(client, &QThread::finished, &loop, &QEventLoop::quit);
    StallWatcher stalls;
    stalls.start();
    client->start();
    // A running event loop, as the application's: objects deleted later go at once.
    loop.exec();
    figures.longestStallMs = stalls.stop();
    client->wait();
    delete client;
    figures.totalMs = double(elapsedNs) / 1.0e6;
    figures.failures = failures;
    return figures;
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
    QStringList arguments = QCoreApplication::arguments().mid(1);
    int hosts = 0;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--hosts")); at >= 0 && at + 1 < arguments.size()) {
        hosts = arguments.at(at + 1).toInt();
        arguments.remove(at, 2);
    }
    if (hosts <= 0) {
        // Each size in a process of its own, as the application opens one file.
        int status = 0;
        for (const int size : { 1000, 10000 }) {
            std::printf("== %d hosts\n", size);
            std::fflush(stdout);
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            run.start(QCoreApplication::applicationFilePath(),
                QStringList { QStringLiteral("--hosts"), QString::number(size) } + arguments);
            if (!run.waitForFinished(-1) || run.exitCode() != 0) {
                status = 1;
            }
        }
        return status;
    }
    const QString generator = !arguments.isEmpty()
        ? arguments.constFirst()
        : QStringLiteral(VELLORAN_SOURCE_DIR "/bench/config_roundtrip/generate-config.sh");
    double setUpMs = 0;
    const std::optional<QString> groupKey = writeConfig(generator, hosts, setUpMs);
    if (!groupKey) {
        return 1;
    }

    // The application wired as the program wires it; scripting is served on the session bus when
    // there is one. The desktop search index, which the application keeps while it is on a session
    // bus, is made here: the search provider is not put on the bus.
    const bool onSessionBus = QDBusConnection::sessionBus().isConnected();
    ApplicationServices services;
    const Application application = ApplicationInstaller::install(services, onSessionBus);
    DocumentsController& documents = *application.documents;
    AppDelegate& delegate = *application.delegate;
    delegate.quit = [](int) {};
    DesktopSearchResponder searchIndex;
    Settings::manager().setAllowAppleScript(true);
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
            std::fprintf(stderr, "%s: the edit did not end or the view did not paint within 10 s\n", name);
            failed = true;
        }
        return milliseconds(timer);
    };
    QWidget* rows = outline->viewport();
    // The median of five: the first paints after opening also make the icons' pixmaps.
    constexpr int repeats = 5;
    QList<double> repaints;
    for (int i = 0; i < repeats; ++i) {
        repaints.append(measure("repaint", [&] { rows->update(); }, { rows }));
    }
    std::sort(repaints.begin(), repaints.end());
    const double repaint = repaints.at(repeats / 2);
    const double firstKeystroke = measure("h", [&] { sidebar->setFilterText(QStringLiteral("h")); }, { rows });
    const int rowsFirst = outline->visibleRowCount();
    const double secondKeystroke = measure("h5", [&] { sidebar->setFilterText(QStringLiteral("h5")); }, { rows });
    const int rowsSecond = outline->visibleRowCount();
    const double thirdKeystroke = measure("h50", [&] { sidebar->setFilterText(QStringLiteral("h50")); }, { rows });
    const int rowsThird = outline->visibleRowCount();
    const double clear = measure("clear", [&] { sidebar->setFilterText({}); }, { rows });

    const QString hostAlias = QStringLiteral("h%1").arg(hosts / 2);
    const QModelIndex host = model->indexOf(find(*document, hostAlias));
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
    if (rowsExpanded - rowsCollapsed != hosts / 10) {
        std::fprintf(
            stderr, "expanding the group showed %d rows more, not %d\n", rowsExpanded - rowsCollapsed, hosts / 10);
        failed = true;
    }

    // Typing in the detail pane of the host in the middle: each character a turn of the event loop until the field
    // painted it.
    auto* details = qobject_cast<ConfigEntryDetailView*>(detail);
    if (!details) {
        details = detail->findChild<ConfigEntryDetailView*>();
    }
    if (!details) {
        std::fprintf(stderr, "the detail pane shows no entry view\n");
        return 1;
    }
    const auto typeInto = [&](const char* name, QWidget* field) {
        QList<double> times;
        for (const QChar c : QStringLiteral("abcdefghij")) {
            times.append(measure(name, [&] { typeKey(field, c, Qt::Key_A + (c.unicode() - u'a')); }, { field }));
        }
        return summary(times);
    };
    // One character at once, as the window shows the host: the edit may wait for the reading of the
    // files begun when the window opened. Then the user reads the host for a second before typing on.
    const double typedAtOnce
        = measure("notes", [&] { typeKey(details->notesView(), QChar(u'z'), Qt::Key_Z); }, { details->notesView() });
    QElapsedTimer pause;
    pause.start();
    while (pause.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const Typing notes = typeInto("notes", details->notesView());
    const Typing name = typeInto("name", details->aliasField());
    const Typing hostName = typeInto("hostname", details->hostNameField());
    // Each of the edits below five times: their median and longest.
    QList<double> leaving;
    for (int i = 0; i < repeats; ++i) {
        typeKey(details->hostNameField(), QChar(u'k'), Qt::Key_K);
        QCoreApplication::processEvents();
        leaving.append(
            measure("leave", [&] { typeKey(details->hostNameField(), QChar(), Qt::Key_Return); }, { rows, detail }));
    }
    const Typing leave = summary(leaving);
    ConfigEntry* selected = controller->mainContext().selectedEntry();
    const QList<std::pair<QString, QString>> added { { "ServerAliveCountMax", "3" }, { "ConnectTimeout", "10" },
        { "TCPKeepAlive", "yes" }, { "Compression", "yes" }, { "ConnectionAttempts", "2" } };
    QList<double> adding;
    for (const auto& [key, value] : added) {
        adding.append(measure("add option",
            [&] { UserEdit::report(controller->mainWindow(), EntryEdit::addOption(*selected, key, value)); },
            { detail }));
    }
    const Typing addOption = summary(adding);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            std::fprintf(
                stderr, "an edit was refused: %s %s\n", qPrintable(box->text()), qPrintable(box->informativeText()));
            failed = true;
            box->close();
        }
    }
    QList<double> asking;
    QList<double> deleting;
    QList<double> undoing;
    bool undone = true;
    for (int i = 0; i < repeats && !failed; ++i) {
        // The question comes once the delete, tried in its turn and taken back, would be made.
        asking.append(measure("delete question",
            [&] {
                SelectedEntryActionsResponder::deleteWithConfirmation(
                    document, selected->objectID(), controller->mainWindow());
            },
            {}));
        QMessageBox* question = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box && box->isVisible() && box->findChild<QAbstractButton*>(QStringLiteral("delete"))) {
                question = box;
            }
        }
        if (!question) {
            std::fprintf(stderr, "Delete asked nothing\n");
            failed = true;
            break;
        }
        QAbstractButton* yes = question->findChild<QAbstractButton*>(QStringLiteral("delete"));
        deleting.append(measure("delete", [&] { yes->click(); }, { rows }));
        if (!selected->isDeleted()) {
            std::fprintf(stderr, "Delete did not delete the host\n");
            failed = true;
        }
        undoing.append(measure("undo", [&] { document->undoManager()->undo(); }, { rows }));
        undone = undone && !selected->isDeleted();
    }
    const Typing deleteQuestion = summary(asking);
    const Typing deletion = summary(deleting);
    const Typing undo = summary(undoing);

    // An edit, then Save as the menu command runs it.
    ConfigEntry* edited = selected;
    if (!undone) {
        std::fprintf(stderr, "the renamed host is not back after Undo\n");
        return 1;
    }
    EntryEdit::setField(*edited, EntryEdit::Field::hostName, QStringLiteral("edited.example"));
    QCoreApplication::processEvents();
    bool saved = false;
    const double save = measure("save", [&] { documents.saveDocument(document, [&](bool ok) { saved = ok; }); }, {});
    StallWatcher afterSave;
    afterSave.start();
    QElapsedTimer second;
    second.start();
    while (second.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double stallAfterSave = afterSave.stop();
    const double sshG = sshGMilliseconds(Utils::sshConfigFile(), hostAlias);
    const qsizetype indexed = searchIndex.items().size();

    std::optional<ScriptingFigures> scripting;
    if (onSessionBus) {
        QHash<QString, QString> ids;
        for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            ids.insert(entry->alias().section(u' ', 0, 0), entry->objectID().uriRepresentation());
        }
        QStringList hostIds;
        for (int i = 0; i < 1000; ++i) {
            hostIds << ids.value(QStringLiteral("h%1").arg(hosts / 5 + i % (hosts / 2)));
        }
        scripting = runScriptingCalls(hostIds);
    }

    // A second window: the file of 5,000 `Match canonical` sections, one host's HostName edited.
    QList<double> canonicalEdits;
    bool canonicalMade = true;
    {
        const QString path = home.filePath(QStringLiteral("canonical.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(matchCanonicalConfig()) <= 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        auto* canonical = qobject_cast<ConfigFile*>(documents.openDocument(path, true).document.data());
        auto* window = canonical ? qobject_cast<MainWindowController*>(documents.windowControllers(canonical).value(0))
                                 : nullptr;
        ConfigEntry* host = canonical ? find(*canonical, QStringLiteral("c500")) : nullptr;
        if (!window || !host) {
            std::fprintf(stderr, "the Match canonical file did not open in a window\n");
            return 1;
        }
        // The host is selected, as a user edits it: its row is in view, so each edit repaints it.
        auto* canonicalSidebar = qobject_cast<SidebarView*>(window->splitView()->sidebar());
        QWidget* canonicalRows = canonicalSidebar->outlineView()->viewport();
        waitForPaint(watcher, { canonicalRows });
        canonicalSidebar->outlineView()->selectIndex(canonicalSidebar->treeController()->indexOf(host), true);
        waitForPaint(watcher, { canonicalRows, window->splitView()->detail() });
        for (int i = 0; i < repeats; ++i) {
            canonicalEdits.append(measure("canonical",
                [&] {
                    canonicalMade = UserEdit::report(window->mainWindow(),
                                        EntryEdit::setField(
                                            *host, EntryEdit::Field::hostName, QStringLiteral("10.9.9.%1").arg(i + 1)))
                        && canonicalMade;
                },
                { canonicalRows }));
        }
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%d hosts; main window %dx%d, %d rows at the top level, restored selection: %s\n", hosts,
        windowSize.width(), windowSize.height(), topRows, qPrintable(restoredAlias));
    std::printf("file read and window made:     %8.1f ms\n", windowMade);
    std::printf("first painted sidebar:         %8.1f ms (reading included)\n", firstPaint);
    std::printf(
        "a repaint with no change:      %8.1f ms (median of %d; part of each figure below)\n", repaint, repeats);
    std::printf("filter keystroke \"h\":          %8.1f ms (%d visible rows)\n", firstKeystroke, rowsFirst);
    std::printf("filter keystroke \"h5\":         %8.1f ms (%d visible rows)\n", secondKeystroke, rowsSecond);
    std::printf("filter keystroke \"h50\":        %8.1f ms (%d visible rows)\n", thirdKeystroke, rowsThird);
    std::printf("clearing the filter:           %8.1f ms\n", clear);
    std::printf("selecting a host:              %8.1f ms (detail pane shows %s)\n", select, qPrintable(shownAlias));
    std::printf("expanding the group of %5d:   %8.1f ms (%d -> %d visible rows)\n", hosts / 10, expand, rowsCollapsed,
        rowsExpanded);
    const auto typed = [&](const char* what, const Typing& typing) {
        std::printf("a character typed in %-9s %8.1f ms median, %.1f ms longest (%.1f / %.1f beyond the repaint)\n",
            what, typing.median, typing.longest, typing.median - repaint, typing.longest - repaint);
    };
    std::printf("a character in Notes at once:  %8.1f ms (%.1f beyond the repaint; typed as the host is shown)\n",
        typedAtOnce, typedAtOnce - repaint);
    typed("Notes:", notes);
    typed("the name:", name);
    typed("HostName:", hostName);
    const auto held = [&](const char* what, const Typing& times) {
        std::printf("%-31s %8.1f ms median, %.1f ms longest of %d (%.1f / %.1f beyond the repaint)\n", what,
            times.median, times.longest, repeats, times.median - repaint, times.longest - repaint);
    };
    held("leaving the HostName field:", leave);
    held("adding an option:", addOption);
    held("Delete, until its question:", deleteQuestion);
    held("Delete, the deletion:", deletion);
    held("Undo:", undo);
    std::printf("  (Undo %s the deleted host)\n", undone ? "brought back" : "DID NOT bring back");
    held("5,000 Match canonical, an edit:", summary(canonicalEdits));
    std::printf("  (the edit was %s)\n", canonicalMade ? "made" : "NOT MADE");
    std::printf("set-up, %d hosts dragged into a group and saved: %8.1f ms\n", hosts / 10, setUpMs);
    std::printf("save, until the event loop is free: %8.1f ms (%s; tray off, no tray menu)\n", save,
        saved ? "saved" : "NOT SAVED");
    std::printf("one ssh -G of the saved file:  %8.1f ms (median of 5)\n", sshG);
    if (sshG > 0) {
        std::printf("ratio save / ssh -G:           %8.2f\n", save / sshG);
    }
    std::printf("longest stall in the second after: %8.1f ms (search index of %lld hosts swapped in)\n", stallAfterSave,
        static_cast<long long>(indexed));
    if (scripting) {
        std::printf("1,000 SetHostProperty calls:   %8.1f ms in all (%.2f ms each, %d failed)\n", scripting->totalMs,
            scripting->totalMs / 1000.0, scripting->failures);
        std::printf("longest event-loop stall meanwhile: %8.1f ms\n", scripting->longestStallMs);
    } else {
        std::printf("scripting calls: skipped, no session bus (run through scripts/with-test-session.sh)\n");
    }
    std::printf("peak resident memory:          %8.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    app.removeEventFilter(&watcher);
    documents.closeAllNow();
    return failed || !saved || (scripting && scripting->failures > 0) ? 1 : 0;
}
