// The model of ssh's reading of a whole configuration, measured and asked.
//
//   ssh_reading commit [HOSTS...]    times the commit of edits (made, checked against ssh's reading of
//                                    every host, kept) on generated configs of 1,000 and 10,000 hosts: a
//                                    host's User, a Host * value no verdict depends on, the IgnoreUnknown
//                                    of Host *, a Delete with its verdict asked first; the medians and,
//                                    for two sizes, their ratio
//   ssh_reading canonical            times edits of a file of 5,000 `Match canonical` sections and
//                                    1,000 hosts: a host's HostName, a section's User, an IgnoreUnknown
//                                    added and removed in Host *, a section renamed, a Delete with its
//                                    verdict; the medians
//   ssh_reading verdicts CONFIG [NAME...]
//                                    opens CONFIG as the application does and prints, for each name (every
//                                    name the file writes and one name of each kind its patterns tell
//                                    apart when none is given), "name<TAB>accepted",
//                                    "refused" or "undecided"
//
// Like the application, it keeps settings in the home folder: run it with a temporary HOME.
#include "bench/common/MatchCanonicalConfig.h"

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
#include <functional>
#include <memory>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: ssh_reading commit [HOSTS...]\n       ssh_reading canonical\n       ssh_reading "
        "verdicts CONFIG [NAME...]\n");
    return 2;
}

// Writes `text` to `path`; false, with a message, when it cannot.
bool written(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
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
        names = reading->ssh->representativeNames().value_or(reading->ssh->literalNames());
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

struct Figures {
    double first = 0;
    double hostEdit = 0;
    double globalEdit = 0;
    double ignoreEdit = 0;
    double deletion = 0;
};

int commit(QList<int> sizes)
{
    if (sizes.isEmpty()) {
        sizes = { 1000, 10000 };
    }
    constexpr int rounds = 15;
    constexpr int firstRuns = 5;
    QList<Figures> all;
    for (const int hosts : std::as_const(sizes)) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config"));
        if (!written(path, generated(hosts))) {
            return 1;
        }
        auto document = open(path);
        ConfigEntry* host = entry(*document, QStringLiteral("h%1").arg(hosts / 2));
        ConfigEntry* everyHost = entry(*document, QStringLiteral("*"));
        KeyValue* alive = everyHost ? option(*everyHost, QStringLiteral("ServerAliveInterval")) : nullptr;
        KeyValue* ignore = everyHost ? option(*everyHost, QStringLiteral("IgnoreUnknown")) : nullptr;
        if (!host || !alive || !ignore) {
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
        Figures figures;
        // The first reading of a document just opened, as the first edit or verdict after opening makes it.
        std::vector<double> firsts;
        for (int run = 0; run < firstRuns; ++run) {
            auto opened = open(path);
            timer.restart();
            opened->reading();
            firsts.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        figures.first = median(firsts);
        {
            // The reading's own share of an edit: one piece in the middle handed anew, the others
            // unchanged, and the reading before freed.
            const auto opened = document->reading();
            SshReading::Source source;
            source.mainPath = opened->files.front().first;
            source.pieces.insert(source.mainPath, opened->files.front().second.readingPieces());
            std::shared_ptr<const SshReading> before = opened->ssh;
            std::vector<double> makes;
            std::vector<double> frees;
            for (int round = 0; round < rounds * 4; ++round) {
                QStringList& pieces = source.pieces[source.mainPath];
                const qsizetype middle = pieces.size() / 2;
                pieces[middle] = QString(pieces[middle].constData(), pieces[middle].size());
                source.previous = before;
                timer.restart();
                auto after = std::make_shared<const SshReading>(source);
                makes.push_back(double(timer.nsecsElapsed()) / 1e6);
                source.previous.reset();
                timer.restart();
                before = std::move(after);
                frees.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::printf("a reading after one piece changed: made in %.3f ms (median of %d), the one before freed in "
                        "%.3f ms\n",
                median(makes), rounds * 4, median(frees));
        }
        std::vector<double> hostEdits;
        std::vector<double> globalEdits;
        std::vector<double> ignoreEdits;
        std::vector<double> deletions;
        for (int round = 0; round < rounds; ++round) {
            timer.restart();
            const EntryEdit::Result a
                = EntryEdit::setField(*host, EntryEdit::Field::user, QStringLiteral("user%1").arg(round));
            hostEdits.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            const EntryEdit::Result b = EntryEdit::changeOptionValue(*alive, QString::number(30 + round));
            globalEdits.push_back(double(timer.nsecsElapsed()) / 1e6);
            // A real change of the value every host's verdict depends on.
            timer.restart();
            const EntryEdit::Result c = EntryEdit::changeOptionValue(
                *ignore, round % 2 ? QStringLiteral("UseKeychain") : QStringLiteral("UseKeychain,Foo"));
            ignoreEdits.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Delete as the window makes it: its verdict asked first, then the deletion.
            ConfigEntry* doomed = entry(*document, QStringLiteral("h%1").arg(round * 7 + 1));
            timer.restart();
            const bool refused = doomed
                && EntryEdit::refusalOf(document->managedObjectContext(), [&] { return EntryEdit::remove(*doomed); });
            const EntryEdit::Result d = doomed && !refused ? EntryEdit::remove(*doomed) : EntryEdit::Result {};
            deletions.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!a.done() || !b.done() || !c.done() || refused || !d.done()) {
                std::fprintf(stderr, "an edit was refused: %s%s%s%s\n", qPrintable(a.refusal), qPrintable(b.refusal),
                    qPrintable(c.refusal), qPrintable(d.refusal));
                return 1;
            }
        }
        figures.hostEdit = median(hostEdits);
        figures.globalEdit = median(globalEdits);
        figures.ignoreEdit = median(ignoreEdits);
        figures.deletion = median(deletions);
        std::printf("%6d hosts (medians of %d runs, of %d edits): first reading %.1f ms; one host's edit %.2f ms; "
                    "Host * edit that changes no verdict %.2f ms; IgnoreUnknown edit in Host * %.2f ms; Delete with "
                    "its verdict %.2f ms\n",
            hosts, firstRuns, rounds, figures.first, figures.hostEdit, figures.globalEdit, figures.ignoreEdit,
            figures.deletion);
        all.append(figures);
    }
    if (all.size() == 2) {
        const Figures& a = all[0];
        const Figures& b = all[1];
        auto ratio = [](double small, double large) { return small > 0 ? large / small : 0.0; };
        std::printf("ratio %d/%d hosts: first reading %.1f; host edit %.1f; Host * edit %.1f; IgnoreUnknown edit "
                    "%.1f; Delete %.1f\n",
            sizes[1], sizes[0], ratio(a.first, b.first), ratio(a.hostEdit, b.hostEdit),
            ratio(a.globalEdit, b.globalEdit), ratio(a.ignoreEdit, b.ignoreEdit), ratio(a.deletion, b.deletion));
    }
    return 0;
}

// Every undecided section is read both ways: each name's reading depends on all 5,000.
int canonical()
{
    const QByteArray text = "Host *\n\tServerAliveInterval 30\n\n" + matchCanonicalConfig();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config"));
    if (!written(path, text)) {
        return 1;
    }
    auto document = open(path);
    QElapsedTimer timer;
    timer.start();
    document->reading();
    const double first = double(timer.nsecsElapsed()) / 1e6;
    ConfigEntry* host = entry(*document, QStringLiteral("c500"));
    ConfigEntry* everyHost = entry(*document, QStringLiteral("*"));
    ConfigEntry* section = entry(*document, QStringLiteral("canonical host m2500"));
    if (!host || !everyHost || !section) {
        std::fprintf(stderr, "the generated config was not read\n");
        return 1;
    }
    constexpr int rounds = 7;
    std::vector<double> hostEdits, userEdits, ignoreEdits, renames, deletions;
    for (int round = 0; round < rounds; ++round) {
        auto timed = [&](std::vector<double>& times, const std::function<EntryEdit::Result()>& edit) {
            timer.restart();
            const EntryEdit::Result result = edit();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!result.done()) {
                std::fprintf(stderr, "an edit was refused: %s\n", qPrintable(result.refusal));
            }
            return result.done();
        };
        bool made = timed(hostEdits, [&] {
            return EntryEdit::setField(*host, EntryEdit::Field::hostName, QStringLiteral("10.9.9.%1").arg(round + 1));
        });
        made = timed(userEdits, [&] {
            return EntryEdit::setField(*section, EntryEdit::Field::user, QStringLiteral("v%1").arg(round));
        }) && made;
        made = timed(ignoreEdits, [&] {
            return round % 2
                ? EntryEdit::removeOption(*option(*everyHost, QStringLiteral("IgnoreUnknown")))
                : EntryEdit::addOption(*everyHost, QStringLiteral("IgnoreUnknown"), QStringLiteral("UseKeychain"));
        }) && made;
        made = timed(renames, [&] {
            return EntryEdit::rename(
                *section, round % 2 ? QStringLiteral("canonical host m2500") : QStringLiteral("canonical host n2500"));
        }) && made;
        ConfigEntry* doomed = entry(*document, QStringLiteral("c%1").arg(round * 7 + 1));
        made = timed(deletions, [&] {
            if (!doomed
                || EntryEdit::refusalOf(document->managedObjectContext(), [&] { return EntryEdit::remove(*doomed); })) {
                return EntryEdit::Result {};
            }
            return EntryEdit::remove(*doomed);
        }) && made;
        if (!made) {
            return 1;
        }
    }
    std::printf("5,000 Match canonical sections, 1,000 hosts (medians of %d edits): first reading %.1f ms; a host's "
                "HostName %.2f ms; a section's User %.2f ms; IgnoreUnknown added or removed in Host * %.2f ms; a "
                "section renamed %.2f ms; Delete with its verdict %.2f ms\n",
        rounds, first, median(hostEdits), median(userEdits), median(ignoreEdits), median(renames), median(deletions));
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
    if (args.value(0) == u"canonical") {
        return canonical();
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
