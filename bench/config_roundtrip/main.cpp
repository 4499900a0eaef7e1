// Opens an ssh config with its includes as the application does and, with --write, saves it as the
// application saves it; with --reading it also makes ssh's reading of the document, as the window
// does after opening. With --repeat N it times N reads, writes and frees of the document, then N
// whole runs of this program (without --repeat) against N runs of `ssh -G` on the same file, and
// prints the figures. With --generate N it makes an ordinary config of N hosts (see ordinaryConfig) in a
// temporary directory and reads that instead of CONFIG.

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Model/IncludedFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The host `ssh -G` resolves for the comparison: one in the middle of generate-config.sh's file.
const QString comparedHost = QStringLiteral("h5000");

int usage()
{
    std::fprintf(stderr,
        "usage: config_roundtrip [--write] [--reading] [--repeat N | --text-held] (CONFIG | --generate HOSTS)\n");
    return 2;
}

// The shape of most users' configs, at a size: one Host section per host (two names, HostName, User, Port,
// IdentityFile), a comment line every 100 hosts, a wildcard section every 500, and `Host *` at the end.
// The names are those of generate-config.sh's file, so that `ssh -G` resolves the same host.
QByteArray ordinaryConfig(int hosts)
{
    QByteArray text = "# generated ordinary configuration\n";
    for (int i = 0; i < hosts; ++i) {
        if (i % 500 == 0) {
            text += "\nHost web-" + QByteArray::number(i / 500) + "-* *.rack" + QByteArray::number(i / 500)
                + ".example.com\n    User deploy\n    ForwardAgent no\n    ServerAliveInterval 15\n";
        }
        if (i % 100 == 0) {
            text += "\n# hosts " + QByteArray::number(i) + " to " + QByteArray::number(i + 99) + '\n';
        }
        const QByteArray n = QByteArray::number(i);
        text += "Host h" + n + " h" + n + ".example.com\n    HostName 10." + QByteArray::number(i / 65536 % 256) + '.'
            + QByteArray::number(i / 256 % 256) + '.' + QByteArray::number(i % 256) + "\n    User user"
            + QByteArray::number(i % 97) + "\n    Port " + QByteArray::number(2000 + i % 1000)
            + "\n    IdentityFile ~/.ssh/id_" + QByteArray::number(i % 13) + '\n';
    }
    text += "\nHost *\n    ServerAliveInterval 30\n    AddKeysToAgent yes\n";
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double fastest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

void printTimes(const char* label, const std::vector<double>& values)
{
    std::printf(
        "%-20s median %7.1f ms, min %7.1f ms over %zu runs\n", label, median(values), fastest(values), values.size());
}

long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct ChildRun {
    double milliseconds;
    // Processor time, user and system: less sensitive than the elapsed time to a busy machine.
    double cpuMilliseconds;
    long peakRssKiB;
};

double milliseconds(const timeval& time)
{
    return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3;
}

// One whole run of a program, from its start to its exit; none when it did not start or failed.
std::optional<ChildRun> runChild(const QStringList& arguments)
{
    std::vector<QByteArray> encoded;
    for (const QString& argument : arguments) {
        encoded.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& argument : encoded) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return ChildRun { milliseconds(timer), milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime),
        usage.ru_maxrss };
}

// The size of every file the document read: the main file and the included files (their texts are not
// made: that would count in the peak).
qint64 bytesRead(const QString& path, const ConfigFile& document)
{
    qint64 bytes = QFileInfo(path).size();
    for (const IncludedFile* file : document.fetch(FetchRequest<IncludedFile> {})) {
        bytes += QFileInfo(file->url()).size();
    }
    return bytes;
}

// Reads the document as the application opens it; with `reading`, makes ssh's reading of it too.
void open(ConfigFile& document, const QString& path, bool reading)
{
    document.read(path, QStringLiteral("SSH Config File"));
    if (reading) {
        document.prepareReading();
        document.reading()->ssh();
    }
}

// The bytes of text the document holds, counted by a run of this program of its own (`--text-held`): the
// count's tables, as large as a few tenths of the texts' records, would otherwise add to this process's
// peak. None when the run failed.
std::optional<qint64> textHeldByRun(bool reading, const QString& path)
{
    QProcess run;
    QStringList arguments { QStringLiteral("--text-held") };
    if (reading) {
        arguments.append(QStringLiteral("--reading"));
    }
    arguments.append(path);
    run.setStandardErrorFile(QProcess::nullDevice());
    run.start(QCoreApplication::applicationFilePath(), arguments);
    if (!run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        return std::nullopt;
    }
    bool read = false;
    const qint64 bytes = run.readAllStandardOutput().trimmed().toLongLong(&read);
    return read ? std::optional(bytes) : std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppType::setCurrent(AppType::directDownload);
    FeatureFlag(FeatureFlag::includeKeyword).enableByDefault();

    bool write = false;
    bool reading = false;
    bool textHeld = false;
    int repeat = 0;
    int generated = 0;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--write") {
            write = true;
        } else if (args[i] == u"--reading") {
            reading = true;
        } else if (args[i] == u"--text-held") {
            textHeld = true;
        } else if (args[i] == u"--repeat" && i + 1 < args.size()) {
            repeat = args[++i].toInt();
        } else if (args[i] == u"--generate" && i + 1 < args.size()) {
            generated = args[++i].toInt();
        } else if (args[i].startsWith(u'-')) {
            return usage();
        } else {
            path = args[i];
        }
    }
    const QTemporaryDir generatedDir;
    if (generated > 0) {
        QFile file(generatedDir.filePath(QStringLiteral("config")));
        if (!generatedDir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(ordinaryConfig(generated)) < 0) {
            std::fprintf(stderr, "cannot write the generated config\n");
            return 1;
        }
        path = file.fileName();
    }
    if (path.isEmpty() || repeat < 0 || generated < 0 || (textHeld && (repeat > 0 || write))) {
        return usage();
    }
    path = QFileInfo(path).absoluteFilePath();
    if (textHeld) {
        ConfigFile document;
        open(document, path, reading);
        std::printf("%lld\n", static_cast<long long>(document.textBytesHeld()));
        return 0;
    }

    const int runs = std::max(repeat, 1);
    QStringList ownRun;
    std::vector<double> ownTimes;
    std::vector<double> ownCpuTimes;
    std::vector<double> sshTimes;
    std::vector<double> sshCpuTimes;
    std::vector<double> ownPeaksKiB;
    std::vector<double> emptyPeaksKiB;
    if (repeat > 0) {
        // Whole processes: this program doing one open (and save) as the application does, against ssh
        // resolving one host of the same file; alternated, so that both see the same load of the machine.
        // They run first: a child's peak resident size counts this process's size when it was started.
        ownRun.append(QCoreApplication::applicationFilePath());
        if (write) {
            ownRun.append(QStringLiteral("--write"));
        }
        if (reading) {
            ownRun.append(QStringLiteral("--reading"));
        }
        ownRun.append(path);
        const QStringList sshRun { QStringLiteral("ssh"), QStringLiteral("-G"), QStringLiteral("-F"), path,
            comparedHost };
        // The same run on an empty config: what the process takes without a document. A run's peak varies by
        // a few hundred KiB from one run to the next with no document at all (the pages of its libraries it
        // maps, the threads it starts): the medians of as many runs of each, alternated, keep the share steady.
        const QTemporaryDir emptyDir;
        QFile emptyConfig(emptyDir.filePath(QStringLiteral("config")));
        QStringList emptyRun;
        if (emptyDir.isValid() && emptyConfig.open(QIODevice::WriteOnly)) {
            emptyConfig.close();
            emptyRun = ownRun;
            emptyRun.last() = emptyConfig.fileName();
        }
        for (int run = 0; run < runs; ++run) {
            if (const auto empty = emptyRun.isEmpty() ? std::nullopt : runChild(emptyRun)) {
                emptyPeaksKiB.push_back(double(empty->peakRssKiB));
            }
            if (const auto own = runChild(ownRun)) {
                ownTimes.push_back(own->milliseconds);
                ownCpuTimes.push_back(own->cpuMilliseconds);
                ownPeaksKiB.push_back(double(own->peakRssKiB));
            }
            if (const auto ssh = runChild(sshRun)) {
                sshTimes.push_back(ssh->milliseconds);
                sshCpuTimes.push_back(ssh->cpuMilliseconds);
            }
        }
    }

    std::vector<double> readTimes;
    std::vector<double> writeTimes;
    std::vector<double> freeTimes;
    std::vector<double> totalTimes;
    qint64 bytes = 0;
    const long rssBeforeReading = peakRssKiB();
    for (int run = 0; run < runs; ++run) {
        auto document = std::make_unique<ConfigFile>();
        QElapsedTimer timer;
        timer.start();
        open(*document, path, reading);
        readTimes.push_back(milliseconds(timer));
        if (run == 0) {
            for (const QString& problem : document->readProblems()) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
            }
        }
        if (run == 0 && repeat > 0) {
            bytes = bytesRead(path, *document);
        }
        if (write) {
            timer.restart();
            try {
                document->save();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "save failed: %s\n", error.what());
                return 1;
            }
            writeTimes.push_back(milliseconds(timer));
        }
        timer.restart();
        document.reset();
        freeTimes.push_back(milliseconds(timer));
        totalTimes.push_back(readTimes.back() + (write ? writeTimes.back() : 0) + freeTimes.back());
    }
    if (repeat == 0) {
        return 0;
    }
    const long rssPeak = peakRssKiB();

    const double mib = 1024.0 * 1024.0;
    std::printf("%.2f MB read\n", double(bytes) / 1e6);
    if (const std::optional<qint64> textBytes = textHeldByRun(reading, path)) {
        std::printf("text held by the document: %.2f MB (%.1f times the size read)\n", double(*textBytes) / 1e6,
            bytes > 0 ? double(*textBytes) / double(bytes) : 0.0);
    } else {
        std::printf("text held by the document: not counted (the run that counts it failed)\n");
    }
    std::printf("in this process:\n");
    printTimes(reading ? "  read+reading:" : "  read:", readTimes);
    if (write) {
        printTimes("  write:", writeTimes);
    }
    printTimes("  free:", freeTimes);
    printTimes(write ? "  read+write+free:" : "  read+free:", totalTimes);
    std::printf("  peak RSS %.1f MiB (%.1f times the size read), %.1f MiB before reading\n",
        double(rssPeak) * 1024.0 / mib, bytes > 0 ? double(rssPeak) * 1024.0 / double(bytes) : 0.0,
        double(rssBeforeReading) * 1024.0 / mib);
    std::printf("whole processes:\n");
    if (ownTimes.empty()) {
        std::printf("  config_roundtrip did not run or failed\n");
    } else {
        printTimes(write ? "  open and save:" : "  open:", ownTimes);
        printTimes("    processor time:", ownCpuTimes);
        const double ownPeak = median(ownPeaksKiB) * 1024.0;
        std::printf("  peak RSS %.1f MiB (%.1f times the size read), median of %zu runs\n", ownPeak / mib,
            bytes > 0 ? ownPeak / double(bytes) : 0.0, ownPeaksKiB.size());
        if (!emptyPeaksKiB.empty()) {
            const double document = ownPeak - median(emptyPeaksKiB) * 1024.0;
            std::printf("  the document's share: %.1f MiB over the median of %zu runs on an empty config (%.1f times "
                        "the size read)\n",
                document / mib, emptyPeaksKiB.size(), bytes > 0 ? document / double(bytes) : 0.0);
        }
    }
    if (sshTimes.empty()) {
        std::printf("  ssh -G -F CONFIG %s did not run or failed: no comparison\n", qUtf8Printable(comparedHost));
    } else {
        printTimes("  ssh -G:", sshTimes);
        printTimes("    processor time:", sshCpuTimes);
    }
    if (!ownTimes.empty() && !sshTimes.empty()) {
        std::printf("ratio to one ssh -G (medians): whole process %.1f (processor time %.1f), read+%sfree in "
                    "process %.1f\n",
            median(ownTimes) / median(sshTimes), median(ownCpuTimes) / median(sshCpuTimes), write ? "write+" : "",
            median(totalTimes) / median(sshTimes));
    }
    return 0;
}
