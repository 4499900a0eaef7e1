// Opens an ssh config with its includes as the application does and, with --write, saves it as the
// application saves it. With --repeat N it times N reads (and N writes) and prints the figures.

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/FeatureFlag.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: config_roundtrip [--write] [--repeat N] CONFIG\n");
    return 2;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppType::setCurrent(AppType::directDownload);
    FeatureFlag(FeatureFlag::includeKeyword).enableByDefault();

    bool write = false;
    int repeat = 0;
    QString path;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--write") {
            write = true;
        } else if (args[i] == u"--repeat" && i + 1 < args.size()) {
            repeat = args[++i].toInt();
        } else if (args[i].startsWith(u'-')) {
            return usage();
        } else {
            path = args[i];
        }
    }
    if (path.isEmpty() || repeat < 0) {
        return usage();
    }
    path = QFileInfo(path).absoluteFilePath();

    const int runs = std::max(repeat, 1);
    std::vector<double> readTimes;
    std::vector<double> writeTimes;
    for (int run = 0; run < runs; ++run) {
        ConfigFile document;
        QElapsedTimer timer;
        timer.start();
        document.read(path, QStringLiteral("SSH Config File"));
        readTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (run == 0) {
            for (const QString& problem : document.readProblems()) {
                std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
            }
        }
        if (write) {
            timer.restart();
            try {
                document.save();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "save failed: %s\n", error.what());
                return 1;
            }
            writeTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    if (repeat > 0) {
        std::printf("read:  median %.1f ms, min %.1f ms over %d runs\n", median(readTimes),
            *std::min_element(readTimes.begin(), readTimes.end()), runs);
        if (write) {
            std::printf("write: median %.1f ms, min %.1f ms over %d runs\n", median(writeTimes),
                *std::min_element(writeTimes.begin(), writeTimes.end()), runs);
        }
        std::printf("peak RSS: %.1f MiB\n", double(peakRssKiB()) / 1024.0);
    }
    return 0;
}
