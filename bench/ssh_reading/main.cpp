// The model of ssh's reading of a whole configuration, measured and asked.
//
//   ssh_reading commit [HOSTS...]    times the commit of one edit (made, checked against ssh's reading of
//                                    every host, kept) on generated configs of 1,000 and 10,000 hosts
//   ssh_reading verdicts CONFIG [NAME...]
//                                    opens CONFIG as the application does and prints, for each name (every
//                                    name the file writes and one name of each kind its patterns tell
//                                    apart when none is given), "name<TAB>accepted",
//                                    "refused" or "undecided"
//
// Like the application, it keeps settings in the home folder: run it with a temporary HOME.
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/NameRegions.h"
#include "VelloranCore/Files/SshReading.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: ssh_reading commit [HOSTS...]\n       ssh_reading verdicts CONFIG [NAME...]\n");
    return 2;
}

std::unique_ptr<ConfigFile> open(const QString& path)
{
    auto document = std::make_unique<ConfigFile>();
    document->read(QFileInfo(path).absoluteFilePath(), QStringLiteral("SSH Config File"));
    return document;
}

int verdicts(const QString& path, QStringList names)
{
    auto document = open(path);
    const auto reading = document->reading();
    if (names.isEmpty()) {
        names = reading->ssh->literalNames();
        const NameRegions::Result regions
            = NameRegions::of(reading->ssh->namePatterns(), QSet<QString>(names.cbegin(), names.cend()));
        names += regions.witnesses;
    }
    for (const QString& name : std::as_const(names)) {
        const SshReading::Verdict verdict = reading->ssh->verdict(name);
        const char* outcome = verdict.outcome == SshReading::Outcome::accepted ? "accepted"
            : verdict.outcome == SshReading::Outcome::refused                  ? "refused"
                                                                               : "undecided";
        std::printf("%s\t%s\n", qPrintable(name), outcome);
    }
    return 0;
}

// A config of `hosts` hosts as a user of many machines writes it: a `Host *` section whose
// IgnoreUnknown lets a macOS key through, hosts with a few options, some of them with that key.
QByteArray generated(int hosts)
{
    QByteArray text = "Host *\n\tIgnoreUnknown UseKeychain\n\tServerAliveInterval 30\n";
    for (int i = 0; i < hosts; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "\nHost h" + n + "\n\tHostName 10.0." + QByteArray::number(i / 250) + '.' + QByteArray::number(i % 250)
            + "\n\tUser u" + n + "\n\tPort " + QByteArray::number(2000 + i % 1000) + "\n\tIdentityFile ~/.ssh/id_" + n
            + '\n';
        if (i % 10 == 0) {
            text += "\tUseKeychain yes\n";
        }
    }
    return text;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

ConfigEntry* entry(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* candidate : document.fetch(FetchRequest<ConfigEntry> {})) {
        if (candidate->alias() == alias) {
            return candidate;
        }
    }
    return nullptr;
}

KeyValue* option(const ConfigEntry& entry, const QString& key)
{
    for (const KeyValueGroup* group : entry.keyValueGroups()) {
        for (KeyValue* candidate : group->keyValues()) {
            if (candidate->key() == key) {
                return candidate;
            }
        }
    }
    return nullptr;
}

int commit(QList<int> sizes)
{
    if (sizes.isEmpty()) {
        sizes = { 1000, 10000 };
    }
    constexpr int rounds = 15;
    for (const int hosts : std::as_const(sizes)) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(generated(hosts)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        auto document = open(path);
        ConfigEntry* host = entry(*document, QStringLiteral("h%1").arg(hosts / 2));
        ConfigEntry* all = entry(*document, QStringLiteral("*"));
        KeyValue* alive = all ? option(*all, QStringLiteral("ServerAliveInterval")) : nullptr;
        if (!host || !alive) {
            std::fprintf(stderr, "the generated config was not read\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const QString text = document->mainFileText();
        const double render = double(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        {
            SshReading::Source source;
            source.mainPath = path;
            source.texts.insert(path, text);
            const SshReading parsed(source);
        }
        const double parse = double(timer.nsecsElapsed()) / 1e6;
        std::printf("render %.1f ms, parse %.1f ms\n", render, parse);
        timer.restart();
        document->reading();
        const double first = double(timer.nsecsElapsed()) / 1e6;
        std::vector<double> hostEdits;
        std::vector<double> globalEdits;
        for (int round = 0; round < rounds; ++round) {
            timer.restart();
            const EntryEdit::Result a
                = EntryEdit::setField(*host, EntryEdit::Field::user, QStringLiteral("user%1").arg(round));
            hostEdits.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            const EntryEdit::Result b = EntryEdit::changeOptionValue(*alive, QString::number(30 + round));
            globalEdits.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!a.done() || !b.done()) {
                std::fprintf(stderr, "an edit was refused: %s%s\n", qPrintable(a.refusal), qPrintable(b.refusal));
                return 1;
            }
        }
        std::printf("%6d hosts: first reading %.1f ms; one edit of a host's section: median %.1f ms, fastest %.1f "
                    "ms; one edit of Host *: median %.1f ms, fastest %.1f ms\n",
            hosts, first, median(hostEdits), *std::min_element(hostEdits.begin(), hostEdits.end()), median(globalEdits),
            *std::min_element(globalEdits.begin(), globalEdits.end()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    AppType::setCurrent(AppType::directDownload);
    FeatureFlag(FeatureFlag::includeKeyword).enableByDefault();
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"verdicts" && args.size() >= 2) {
        return verdicts(args[1], args.mid(2));
    }
    if (args.value(0) == u"commit") {
        QList<int> sizes;
        for (const QString& arg : args.mid(1)) {
            sizes.append(arg.toInt());
        }
        return commit(sizes);
    }
    return usage();
}
