// How long the real program's window waits while scripts edit: the program is started as a user starts
// it, on an X server of its own (Xvfb, with openbox) and a session bus of its own, on a file of a family
// of `ssh_reading families`. One client sends scripted edits (a wildcard section's User, its rename and
// back, a `%h` host's HostName, MakeHost of a wildcard alias, a Delete), one after another; meanwhile a
// second client asks `ListOptions` of one host, again as soon as each answer comes (from a thread of the
// bench's own, which nothing else the bench does holds), and keys are typed into the window's search
// field, each timed until the field on the screen shows it. It prints, for each
// file, the median and longest time of the edits, of the second client's answers (the longest is the
// longest the main thread was held, give or take one answer) and of the keys, and the same answers and
// keys with no edit running.
//
// A key's time is mostly the bench's own: starting xdotool and grabbing the field from the screen until it
// shows the key. A key shows when the field changes in more than the text cursor's columns: the cursor's
// blinking alone, every half second, is no key shown. The key typed is a letter into an empty field and
// its erasure otherwise, chosen by what the field shows: a host made clears the field, where an erasure
// would show nothing. So the same keys are first typed, idle, into the program on a file of the same family at 10
// sections, and each key's median is printed beside the program's own share, its excess over that
// baseline: what the program spends from the key's arrival to its paint on the large file, beyond what it
// spends on a tiny one.
//
// Usage: window_hold [--app PATH] [--no-keys] [FAMILY...] [SECTIONS...]
//        (default: jumps2-final, includes and realistic-final at 5,000 sections; --no-keys types none, since
//        the search field filters the sidebar as it is typed into). Needs Xvfb, openbox, dbus-daemon and
//        xdotool.
#include "bench/ssh_reading/Families.h"

#include "Platform/Foundation/AppPaths.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* service = "org.quorvex.osx.velloran";
constexpr const char* path = "/org/quorvex/osx/velloran/Scripting";
constexpr const char* interface = "org.quorvex.osx.velloran.Scripting";

// Times in milliseconds.
struct Figures {
    std::vector<double> times;
    void add(double ms) { times.push_back(ms); }
    double median() const
    {
        if (times.empty()) {
            return 0;
        }
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
    double longest() const { return times.empty() ? 0 : *std::max_element(times.begin(), times.end()); }
    QString line() const
    {
        return QStringLiteral("median %1 ms, longest %2 ms (%3)")
            .arg(median(), 0, 'f', 1)
            .arg(longest(), 0, 'f', 1)
            .arg(times.size());
    }
};

// Waits, serving events, until `done` or `ms` passed; whether it came.
bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The X server, started before the bench's own connection to it: its display name.
QString startServer(pid_t& server)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const QByteArray fd = QByteArray::number(pipeEnds[1]);
    const QByteArray display = ':' + QByteArray::number(100 + getpid() % 800);
    std::vector<const char*> arguments { "Xvfb", display.constData(), "-displayfd", fd.constData(), "-screen", "0",
        "1280x1024x24", "-nolisten", "tcp", "-noreset", nullptr };
    if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, const_cast<char**>(arguments.data()), environ) != 0) {
        return {};
    }
    close(pipeEnds[1]);
    char buffer[32] = {};
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer - 1);
    close(pipeEnds[0]);
    return got > 0 ? QStringLiteral(":") + QString::fromLatin1(buffer).trimmed() : QString();
}

class Run {
public:
    Run(QString app, QString display, bool typing)
        : m_app(std::move(app))
        , m_display(std::move(display))
        , m_typing(typing)
    {
    }
    ~Run()
    {
        // Connections are kept by name: the next run's would be these.
        m_script.reset();
        m_reader.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("window-hold-script"));
        QDBusConnection::disconnectFromBus(QStringLiteral("window-hold-reader"));
        for (QProcess* process : { &m_program, &m_windowManager, &m_bus }) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(10000);
                }
            }
        }
    }

    // Writes the file of the family, starts the program on it and waits for its window and its scripting.
    bool start(const Family& family, int sections)
    {
        const QString ssh = m_home.filePath(QStringLiteral(".ssh"));
        QDir().mkpath(ssh);
        const FamilyFile file = family.file(sections, ssh);
        m_edits = file.edits;
        const QString config = ssh + QStringLiteral("/config");
        write(config, file.text);
        for (auto it = file.included.cbegin(); it != file.included.cend(); ++it) {
            write(QDir(ssh).filePath(it.key()), it.value());
        }
        const QString id = QString::fromLatin1(AppPaths::applicationId);
        {
            UserDefaults defaults(m_home.filePath(QStringLiteral(".config/%1/%1.conf").arg(id)));
            defaults.setObject(QStringLiteral("allowAppleScript"), true);
            defaults.setObject(QStringLiteral("welcomeScreeenShowed"), true);
            defaults.setObject(QStringLiteral("lastNewFeaturesVersion"), 100);
            defaults.setObject(QStringLiteral("DefaultsConfigFilePath"), config);
            defaults.synchronize();
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        // A runtime folder is the user's alone, or Qt warns of it on every start.
        QDir().mkpath(m_home.filePath(QStringLiteral("run")));
        QFile::setPermissions(
            m_home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));

        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_bus.waitForStarted() || !waitFor([&] { return m_bus.canReadLine(); })) {
            return false;
        }
        const QString address = QString::fromLatin1(m_bus.readLine().trimmed());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        QProcessEnvironment manager = environment;
        manager.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        manager.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
        m_windowManager.setProcessEnvironment(manager);
        const QString ready = m_home.filePath(QStringLiteral("run/wm-ready"));
        m_windowManager.start(QStringLiteral("openbox"),
            { QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + ready });
        if (!waitFor([&] { return QFile::exists(ready); })) {
            return false;
        }

        m_program.setProcessEnvironment(environment);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(m_app, {});
        if (!m_program.waitForStarted()) {
            return false;
        }
        m_script = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("window-hold-script")));
        m_reader = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("window-hold-reader")));
        // Scripting answers once the document is open.
        if (!waitFor(
                [&] {
                    const QDBusMessage hosts
                        = m_reader->call(message(QStringLiteral("ListHosts"), {}), QDBus::Block, 5000);
                    if (hosts.type() != QDBusMessage::ReplyMessage) {
                        return false;
                    }
                    readIds(hosts);
                    return true;
                },
                120000)) {
            return false;
        }
        m_window = windowOfProgram();
        const QString shell = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window });
        m_width = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell).captured(1).toInt();
        return !m_window.isEmpty();
    }

    // The keys' median with nothing else running, the reads going on meanwhile as in `measure`.
    double idleKeys()
    {
        focusSearch();
        Figures reads;
        Figures keys;
        probe(
            reads, keys, m_ids.value(m_edits.edited), [] { return false; }, 3000);
        return keys.median();
    }

    // The edits, sent one after another by one client while another asks ListOptions and keys are typed;
    // `baseline` is the keys' median on a tiny file.
    void measure(int rounds, double baseline)
    {
        const QString edited = m_ids.value(m_edits.edited);
        const QString hostName = m_ids.value(m_edits.hostName);
        std::printf("  ids: edited %s, %%h host %s, deleted %s\n", qPrintable(edited), qPrintable(hostName),
            qPrintable(m_ids.value(m_edits.deleted)));

        focusSearch();

        // Idle first.
        Figures idleReads;
        Figures idleKeys;
        probe(
            idleReads, idleKeys, edited, [] { return false; }, 3000);
        std::printf("  idle:  reads %s\n         keys  %s%s\n", qPrintable(idleReads.line()),
            qPrintable(idleKeys.line()), qPrintable(share(idleKeys, baseline)));
        std::fflush(stdout);

        struct Edit {
            QString name;
            QString method;
            QVariantList arguments;
        };
        QList<Edit> edits;
        for (int round = 0; round < rounds; ++round) {
            const QString n = QString::number(round);
            edits.append({ QStringLiteral("User"), QStringLiteral("SetHostProperty"),
                { edited, QStringLiteral("user"), QVariant::fromValue(QDBusVariant(QStringLiteral("u") + n)) } });
            edits.append({ QStringLiteral("rename"), QStringLiteral("SetHostProperty"),
                { edited, QStringLiteral("alias"), QVariant::fromValue(QDBusVariant(m_edits.renamed)) } });
            edits.append({ QStringLiteral("rename back"), QStringLiteral("SetHostProperty"),
                { edited, QStringLiteral("alias"), QVariant::fromValue(QDBusVariant(m_edits.edited)) } });
            if (!hostName.isEmpty()) {
                edits.append({ QStringLiteral("HostName"), QStringLiteral("SetHostProperty"),
                    { hostName, QStringLiteral("hostname"),
                        QVariant::fromValue(QDBusVariant(QStringLiteral("%h.r") + n + QStringLiteral(".example"))) } });
            }
            QVariantMap made;
            made.insert(QStringLiteral("alias"), m_edits.made.arg(n));
            made.insert(QStringLiteral("hostname"), QStringLiteral("10.9.0.") + n);
            edits.append({ QStringLiteral("MakeHost"), QStringLiteral("MakeHost"), { made } });
        }
        if (m_ids.contains(m_edits.deleted)) {
            edits.append({ QStringLiteral("Delete"), QStringLiteral("DeleteHost"), { m_ids.value(m_edits.deleted) } });
        }

        QHash<QString, Figures> byEdit;
        int refused = 0;
        qsizetype next = 0;
        bool editing = false;
        QElapsedTimer editTimer;
        const auto sendNext = [&](auto& self) -> void {
            if (next >= edits.size()) {
                editing = false;
                return;
            }
            const Edit& edit = edits.at(next++);
            editing = true;
            editTimer.start();
            auto* watcher
                = new QDBusPendingCallWatcher(m_script->asyncCall(message(edit.method, edit.arguments), 600000));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&, watcher, name = edit.name, self](auto*) {
                byEdit[name].add(double(editTimer.nsecsElapsed()) / 1e6);
                if (watcher->isError()) {
                    ++refused;
                }
                watcher->deleteLater();
                self(self);
            });
        };
        sendNext(sendNext);
        Figures reads;
        Figures keys;
        probe(
            reads, keys, edited, [&] { return editing; }, 0);
        std::printf("  edits: ");
        for (const QString& name : { QStringLiteral("User"), QStringLiteral("rename"), QStringLiteral("rename back"),
                 QStringLiteral("HostName"), QStringLiteral("MakeHost"), QStringLiteral("Delete") }) {
            if (byEdit.contains(name)) {
                std::printf("%s %.0f ms; ", qPrintable(name), byEdit.value(name).median());
            }
        }
        std::printf("%d refused\n", refused);
        std::printf("  while editing: reads %s\n                 keys  %s%s\n", qPrintable(reads.line()),
            qPrintable(keys.line()), qPrintable(share(keys, baseline)));
        std::fflush(stdout);
    }

private:
    // The search field has the focus; what it shows is at the sidebar's top. The first time, the field is
    // empty: how it looks so is kept.
    void focusSearch()
    {
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window });
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+f") });
        QThread::msleep(300);
        if (m_emptyField.isNull()) {
            m_emptyField = field();
        }
    }

    // Whether the field looks changed from `before` in more than the text cursor's columns.
    static bool changed(const QImage& now, const QImage& before)
    {
        if (now.size() != before.size()) {
            return true;
        }
        // The cursor is a line one or two pixels wide.
        constexpr int cursorColumns = 2;
        int first = now.width();
        int last = -1;
        for (int y = 0; y < now.height(); ++y) {
            for (int x = 0; x < now.width(); ++x) {
                if (now.pixel(x, y) != before.pixel(x, y)) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return last - first + 1 > cursorColumns;
    }

    // The keys' median beyond the baseline's, when keys were typed.
    static QString share(const Figures& keys, double baseline)
    {
        if (keys.times.empty() || baseline <= 0) {
            return {};
        }
        return QStringLiteral("; program's share %1 ms (baseline %2 ms)")
            .arg(keys.median() - baseline, 0, 'f', 0)
            .arg(baseline, 0, 'f', 0);
    }

    static void write(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(name).path());
        QFile file(name);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text);
        }
    }

    static QDBusMessage message(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface), method);
        call.setArguments(arguments);
        return call;
    }

    void readIds(const QDBusMessage& hosts)
    {
        const QDBusArgument list = hosts.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QVariantMap host;
            list >> host;
            m_ids.insert(host.value(QStringLiteral("alias")).toString(), host.value(QStringLiteral("id")).toString());
        }
        list.endArray();
    }

    QString xdotool(const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString windowOfProgram() const
    {
        QString found;
        waitFor(
            [&] {
                const QStringList ids = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--name"), QStringLiteral("^Velloran") })
                                            .split(u'\n', Qt::SkipEmptyParts);
                for (const QString& id : ids) {
                    const QString shell
                        = xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id });
                    const int width
                        = QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell).captured(1).toInt();
                    if (width >= 600 && width < 1280) {
                        found = id;
                    }
                }
                return !found.isEmpty();
            },
            60000);
        return found;
    }

    // What the search field shows: its text, at the toolbar's right end.
    QImage field() const
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(m_window.toULongLong(), m_width - 245, 30, 200, 16)
            .toImage();
    }

    // While `running` (or for `idleMs` when nothing runs): the second client's ListOptions, asked again
    // once answered, from a thread of its own, so that the bench's waits for xdotool and its grabs of the
    // screen never delay an answer; and a key typed every 150 ms, timed until the field shows it: a letter
    // when the field looks empty, else its erasure, so that the field stays short.
    void probe(Figures& reads, Figures& keys, const QString& host, const std::function<bool()>& running, qint64 idleMs)
    {
        QElapsedTimer idle;
        idle.start();
        const auto more = [&] { return idleMs > 0 ? idle.elapsed() < idleMs : running(); };
        std::atomic<bool> reading = true;
        Figures answers;
        std::unique_ptr<QThread> reader(QThread::create([&] {
            const QDBusMessage call = message(QStringLiteral("ListOptions"), { host });
            while (reading) {
                QElapsedTimer readTimer;
                readTimer.start();
                m_reader->call(call, QDBus::Block, 600000);
                answers.add(double(readTimer.nsecsElapsed()) / 1e6);
            }
        }));
        reader->start();
        QElapsedTimer keyTimer;
        keyTimer.start();
        while (more()) {
            if (m_typing && keyTimer.elapsed() >= 150) {
                const QImage before = field();
                QElapsedTimer shown;
                shown.start();
                xdotool({ QStringLiteral("key"),
                    changed(before, m_emptyField) ? QStringLiteral("BackSpace") : QStringLiteral("q") });
                if (waitFor([&] { return changed(field(), before); }, 10000)) {
                    keys.add(double(shown.nsecsElapsed()) / 1e6);
                }
                keyTimer.start();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        reading = false;
        reader->wait();
        reads.times.insert(reads.times.end(), answers.times.begin(), answers.times.end());
    }

    QString m_app;
    QString m_display;
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_windowManager;
    QProcess m_program;
    std::unique_ptr<QDBusConnection> m_script;
    std::unique_ptr<QDBusConnection> m_reader;
    QString m_window;
    int m_width = 0;
    // The search field, empty, as it first looked.
    QImage m_emptyField;
    // Whether keys are typed: the search field filters the sidebar as it is typed into, which holds the
    // main thread itself on a large file.
    bool m_typing;
    QHash<QString, QString> m_ids;
    FamilyFile::Edits m_edits;
};

} // namespace

int main(int argc, char** argv)
{
    pid_t server = 0;
    const QString display = startServer(server);
    if (display.isEmpty()) {
        std::fprintf(stderr, "no X server (Xvfb)\n");
        return 1;
    }
    qputenv("DISPLAY", display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QGuiApplication application(argc, argv);
        QString app = QStringLiteral(VELLORAN_BINARY_DIR "/Velloran/velloran");
        QStringList chosen;
        QList<int> sizes;
        bool typing = true;
        const QStringList args = application.arguments().mid(1);
        for (qsizetype i = 0; i < args.size(); ++i) {
            bool number = false;
            const int size = args.at(i).toInt(&number);
            if (args.at(i) == u"--app") {
                app = args.value(++i);
            } else if (args.at(i) == u"--no-keys") {
                typing = false;
            } else if (number) {
                sizes.append(size);
            } else {
                chosen.append(args.at(i));
            }
        }
        if (chosen.isEmpty()) {
            chosen = { QStringLiteral("jumps2-final"), QStringLiteral("includes"), QStringLiteral("realistic-final") };
        }
        if (sizes.isEmpty()) {
            sizes = { 5000 };
        }
        double load[3] = {};
        getloadavg(load, 3);
        std::printf("load %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        for (const Family& family : families()) {
            if (!chosen.contains(family.name)) {
                continue;
            }
            // The keys on a tiny file of the family, whose median the program's share is counted from.
            double baseline = 0;
            if (typing) {
                Run tiny(app, display, typing);
                if (tiny.start(family, 10)) {
                    baseline = tiny.idleKeys();
                }
                std::printf(
                    "%s at 10 sections: keys' median %.0f ms (the baseline)\n", qPrintable(family.name), baseline);
                std::fflush(stdout);
            }
            for (const int sections : sizes) {
                std::printf("%s at %d sections\n", qPrintable(family.name), sections);
                std::fflush(stdout);
                Run run(app, display, typing);
                if (!run.start(family, sections)) {
                    std::printf("  the program did not come up\n");
                    result = 1;
                    continue;
                }
                run.measure(3, baseline);
            }
        }
        getloadavg(load, 3);
        std::printf("load %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    return result;
}
