// The model of ssh's reading of a whole configuration, measured and asked.
//
//   ssh_reading commit [HOSTS...]    times the commit of edits (made, checked against ssh's reading of
//                                    every host, kept) on generated configs of 1,000 and 10,000 hosts: a
//                                    host's User, a Host * value no verdict depends on, the IgnoreUnknown
//                                    of Host *, a Delete with its verdict asked first; the medians, their
//                                    ratios to one `ssh -G` of the same file and, for two sizes, the
//                                    growth of both
//   ssh_reading canonical            times edits of a file of 5,000 `Match canonical` sections and
//                                    1,000 hosts: a host's HostName, a section's User, an IgnoreUnknown
//                                    added and removed in Host *, a section renamed, a Delete with its
//                                    verdict; the medians, and their ratio to one `ssh -G` of the file
//   ssh_reading wildcards            times edits of files with many wildcard sections (5,000 `Host m<i>.*`
//                                    and 1,000 hosts; the same as `Match canonical host` sections after a
//                                    `Match final`; 1,000 `Host *.dc<i>.example.com` with a jump host
//                                    each; 20 `Host *word<i>*`; a pattern of 1,000 characters beside
//                                    `Host web*`): a wildcard section's User, Port, rename and Delete
//                                    with its verdict, MakeHost of a wildcard alias, the IgnoreUnknown of
//                                    Host *; each a median and its ratio to one `ssh -G` of the same file
//   ssh_reading mixed [SECTIONS...]  times edits of files as people keep them (literal hosts with HostNames,
//                                    one wildcard section in 11 by domain suffix with a jump host or by
//                                    prefix, `%h` HostNames, canonicalization, `Match final`, `Match host`
//                                    and `Match canonical` sections, `Host *` first and last) of 500, 1,000,
//                                    2,000 and 5,000 sections, with and without a second pass; then 2,000
//                                    `Host *<i>*` sections and 1,000 hosts; then a main file whose
//                                    `Include conf.d/*` reaches 5,000 files of one host each. Each edit (a
//                                    wildcard section's User, rename, Delete and MakeHost, the IgnoreUnknown
//                                    of Host *, a `%h` host's HostName), made or refused, as a median and a
//                                    ratio to one `ssh -G` of the same file; the growth of each ratio from
//                                    the smallest size to the largest; the main thread's longest stall (an
//                                    edit or its undo) on each file, made in place and through the edit
//                                    queue; the process's resident size around a refused edit
//   ssh_reading mixed includes       the same edits of the last file only (the Include of 5,000 files)
//   ssh_reading families [FAMILY|SHAPE|--vary...] [SECTIONS...]
//                                    the edits of `mixed` on each family of files (jump lists of two and
//                                    three hops on wildcard sections with and without a second pass,
//                                    Include lines inside 200 sections, three CanonicalDomains, and the
//                                    families of the modes above) at 500, 1,000, 2,000 and 5,000 sections:
//                                    each as a median and a ratio to one `ssh -G`, the growth of the
//                                    ratios, the main thread's longest stall, and every edit past its
//                                    budget (a ratio above 0.5, a growth above 1.5); a SHAPE (such as
//                                    `wild=3,jumps=5:3,final`, see shapedFamily) draws a family of its
//                                    own, and `--vary` the shapes of variedShapes; a size too small for a
//                                    shape is refused before anything is measured
//   ssh_reading verdicts CONFIG [NAME...]
//                                    opens CONFIG as the application does and prints, for each name (every
//                                    name the file writes and one name of each kind its patterns tell
//                                    apart when none is given), "name<TAB>accepted",
//                                    "refused" or "undecided"
//
// Like the application, it keeps settings in the home folder: run it with a temporary HOME.
#include "bench/common/MatchCanonicalConfig.h"
#include "bench/ssh_reading/Families.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/DeferredVerdict.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <netdb.h>
#include <optional>
#include <sys/socket.h>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: ssh_reading commit [HOSTS...]\n       ssh_reading canonical\n       ssh_reading wildcards\n"
        "       ssh_reading mixed [SECTIONS...]\n       ssh_reading mixed includes\n"
        "       ssh_reading families [FAMILY|SHAPE|--vary...] [SECTIONS...]\n"
        "       ssh_reading verdicts CONFIG [NAME...]\n");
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

// Opens the config as the window opens it: its first reading begun on a worker at once, so that the first
// edit finds it made, with the indexes the edits' checks look names up in.
std::unique_ptr<ConfigFile> openInWindow(const QString& path)
{
    auto document = open(path);
    document->prepareReading();
    return document;
}

int verdicts(const QString& path, QStringList names)
{
    auto document = open(path);
    const auto reading = document->reading();
    if (names.isEmpty()) {
        names = reading->ssh()->representativeNames().value_or(reading->ssh()->literalNames());
    }
    for (const QString& name : std::as_const(names)) {
        const SshReading::Verdict verdict = reading->ssh()->verdict(name);
        const char* outcome = verdict.outcome == SshReading::Outcome::accepted ? "accepted"
            : verdict.outcome == SshReading::Outcome::refused                  ? "refused"
                                                                               : "undecided";
        std::printf("%s\t%s\n", qPrintable(name), outcome);
    }
    return 0;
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

// The median time of one `ssh -G` of the file for `name`; none when ssh did not run.
std::optional<double> sshTime(const QString& path, const QString& home, const QString& name);

struct Figures {
    // One `ssh -G` of the file; none where ssh did not run.
    std::optional<double> ssh;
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
        figures.ssh = sshTime(path, dir.path(), QStringLiteral("h%1").arg(hosts / 2));
        // The first reading of a document just opened, as the first edit or verdict after opening makes it.
        std::vector<double> firsts;
        for (int run = 0; run < firstRuns; ++run) {
            auto opened = open(path);
            timer.restart();
            opened->reading()->ssh();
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
            std::shared_ptr<const SshReading> before = opened->ssh();
            std::vector<double> makes;
            std::vector<double> frees;
            for (int round = 0; round < rounds * 4; ++round) {
                QList<QStringList>& runs = source.pieces[source.mainPath];
                QStringList& pieces = runs[runs.size() / 2];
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
        if (figures.ssh) {
            std::printf("%6d hosts, ratios to one ssh -G (%.2f ms): host edit %.4f; Host * edit %.4f; IgnoreUnknown "
                        "edit %.4f; Delete %.4f\n",
                hosts, *figures.ssh, figures.hostEdit / *figures.ssh, figures.globalEdit / *figures.ssh,
                figures.ignoreEdit / *figures.ssh, figures.deletion / *figures.ssh);
        }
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
        if (a.ssh && b.ssh) {
            // The growth of each edit's ratio to one ssh -G, whose own cost grows with the file too.
            const double sshGrowth = *b.ssh / *a.ssh;
            std::printf("growth of the ratios to one ssh -G %d/%d hosts (ssh -G itself %.1f): host edit %.2f; Host * "
                        "edit %.2f; IgnoreUnknown edit %.2f; Delete %.2f\n",
                sizes[1], sizes[0], sshGrowth, ratio(a.hostEdit, b.hostEdit) / sshGrowth,
                ratio(a.globalEdit, b.globalEdit) / sshGrowth, ratio(a.ignoreEdit, b.ignoreEdit) / sshGrowth,
                ratio(a.deletion, b.deletion) / sshGrowth);
        }
    }
    return 0;
}

// Writes `text` as the config in `dir` and opens it; `first` takes the time of its first reading. None,
// with a message, when it cannot be written.
std::unique_ptr<ConfigFile> openedWithFirstReading(const QTemporaryDir& dir, const QByteArray& text, double& first)
{
    const QString path = dir.filePath(QStringLiteral("config"));
    if (!written(path, text)) {
        return nullptr;
    }
    auto document = open(path);
    QElapsedTimer timer;
    timer.start();
    document->reading()->ssh();
    first = double(timer.nsecsElapsed()) / 1e6;
    return document;
}

// Makes the edit and adds its time in milliseconds to `times`; false, with the refusal printed, when it
// was refused.
bool timedEdit(std::vector<double>& times, const std::function<EntryEdit::Result()>& edit)
{
    QElapsedTimer timer;
    timer.start();
    const EntryEdit::Result result = edit();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (!result.done()) {
        std::fprintf(stderr, "  an edit was refused: %s\n", qPrintable(result.refusal));
    }
    return result.done();
}

// The times of `runs` runs of `ssh -G` of the file for `name`, in milliseconds; none when ssh did not run.
std::optional<std::vector<double>> sshTimes(const QString& path, const QString& home, const QString& name, int runs)
{
    std::vector<double> times;
    QElapsedTimer timer;
    for (int run = 0; run < runs; ++run) {
        QProcess ssh;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        ssh.setProcessEnvironment(environment);
        ssh.setStandardInputFile(QProcess::nullDevice());
        ssh.setStandardOutputFile(QProcess::nullDevice());
        timer.start();
        ssh.start(QStringLiteral("ssh"), { QStringLiteral("-G"), QStringLiteral("-F"), path, name });
        if (!ssh.waitForFinished(60'000) || ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
            return std::nullopt;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return times;
}

// The median time of one `ssh -G` of the file for `name`.
std::optional<double> sshTime(const QString& path, const QString& home, const QString& name)
{
    const auto times = sshTimes(path, home, name, 5);
    return times ? std::optional<double>(median(*times)) : std::nullopt;
}

// An edit's median, and its ratio to one `ssh -G` of the same file where ssh ran.
void printEdit(const char* what, const std::vector<double>& times, const std::optional<double>& ssh)
{
    const double m = median(times);
    std::printf("  %-28s %9.3f ms", what, m);
    if (ssh) {
        std::printf("  ratio %.4f", m / *ssh);
    }
    std::printf("\n");
}

// Every undecided section is read both ways: each name's reading depends on all 5,000.
int canonical()
{
    QTemporaryDir dir;
    double first = 0;
    const auto document
        = openedWithFirstReading(dir, "Host *\n\tServerAliveInterval 30\n\n" + matchCanonicalConfig(), first);
    if (!document) {
        return 1;
    }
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
        bool made = timedEdit(hostEdits, [&] {
            return EntryEdit::setField(*host, EntryEdit::Field::hostName, QStringLiteral("10.9.9.%1").arg(round + 1));
        });
        made = timedEdit(userEdits, [&] {
            return EntryEdit::setField(*section, EntryEdit::Field::user, QStringLiteral("v%1").arg(round));
        }) && made;
        made = timedEdit(ignoreEdits, [&] {
            return round % 2
                ? EntryEdit::removeOption(*option(*everyHost, QStringLiteral("IgnoreUnknown")))
                : EntryEdit::addOption(*everyHost, QStringLiteral("IgnoreUnknown"), QStringLiteral("UseKeychain"));
        }) && made;
        made = timedEdit(renames, [&] {
            return EntryEdit::rename(
                *section, round % 2 ? QStringLiteral("canonical host m2500") : QStringLiteral("canonical host n2500"));
        }) && made;
        ConfigEntry* doomed = entry(*document, QStringLiteral("c%1").arg(round * 7 + 1));
        made = timedEdit(deletions, [&] {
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
    const std::optional<double> ssh
        = sshTime(dir.filePath(QStringLiteral("config")), dir.path(), QStringLiteral("c500"));
    std::printf("5,000 Match canonical sections, 1,000 hosts (medians of %d edits): first reading %.1f ms; one ssh -G "
                "%s\n",
        rounds, first, ssh ? qPrintable(QStringLiteral("%1 ms").arg(*ssh, 0, 'f', 1)) : "did not run");
    printEdit("a host's HostName", hostEdits, ssh);
    printEdit("a section's User", userEdits, ssh);
    printEdit("IgnoreUnknown in Host *", ignoreEdits, ssh);
    printEdit("a section renamed", renames, ssh);
    printEdit("Delete with its verdict", deletions, ssh);
    return 0;
}

// A file of many wildcard sections, with `Host *` first (its IgnoreUnknown lets through a key some
// hosts write), and the sections its edits are made on.
struct WildcardFile {
    const char* what;
    QByteArray text;
    // The aliases of the wildcard sections whose User is changed, the one that is also given a Port,
    // renamed (to `renamed` and back) and deleted, and the name `ssh -G` is asked for.
    QStringList userOf;
    QString edited;
    QString renamed;
    QString deleted;
    QString asked;
};

QList<WildcardFile> wildcardFiles()
{
    const QByteArray everyHost = "Host *\n\tIgnoreUnknown UseKeychain\n\tServerAliveInterval 30\n\n";
    QByteArray hosts;
    for (int i = 0; i < 1000; ++i) {
        hosts += "Host c" + QByteArray::number(i) + "\n\tHostName 10.1." + QByteArray::number(i / 250) + '.'
            + QByteArray::number(i % 250 + 1) + (i % 10 == 0 ? "\n\tUseKeychain yes" : "") + "\n\n";
    }
    QList<WildcardFile> files;
    QByteArray machines;
    for (int i = 0; i < 5000; ++i) {
        machines += "Host m" + QByteArray::number(i) + ".*\n\tUser u" + QByteArray::number(i) + "\n\n";
    }
    files.append({ "5,000 Host m<i>.* and 1,000 hosts", everyHost + machines + hosts, { "m2500.*" }, "m2500.*",
        "n2500.*", "m2600.*", "m2500.example" });
    // ssh reads `Match canonical` sections in its second pass, which a `Match final` makes.
    QByteArray canonical = "Match final\n\n";
    for (int i = 0; i < 5000; ++i) {
        canonical += "Match canonical host m" + QByteArray::number(i) + ".*\n\tUser u" + QByteArray::number(i) + "\n\n";
    }
    files.append({ "5,000 Match canonical host m<i>.* after a Match final, and 1,000 hosts",
        everyHost + canonical + hosts, { "canonical host m2500.*" }, "canonical host m2500.*", "canonical host n2500.*",
        "canonical host m2600.*", "m2500.example" });
    QByteArray centres;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray n = QByteArray::number(i);
        centres += "Host *.dc" + n + ".example.com\n\tUser ops" + n + "\n\tProxyJump jump" + n + ".example.net\n\n";
    }
    files.append({ "1,000 Host *.dc<i>.example.com with a jump host each, beside Host *", everyHost + centres,
        { "*.dc500.example.com" }, "*.dc500.example.com", "*.dc500b.example.com", "*.dc600.example.com",
        "web.dc500.example.com" });
    QByteArray words;
    for (int i = 0; i < 20; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(2, '0');
        words += "Host *word" + n + "*\n\tUser w" + n + "\n\n";
    }
    files.append({ "20 Host *word<i>* beside Host *", everyHost + words, { "*word00*", "*word10*", "*word19*" },
        "*word10*", "*wordx10*", "*word11*", "aword10b" });
    const QByteArray longPattern = QByteArray(500, 'x') + '*' + QByteArray(499, 'y');
    files.append({ "a pattern of 1,000 characters beside Host web*",
        everyHost + "Host " + longPattern + "\n\tUser long\n\nHost web*\n\tUser w\n\nHost db\n\tUser d\n\n",
        { "web*", QString::fromLatin1(longPattern) }, QString::fromLatin1(longPattern),
        QString::fromLatin1(longPattern + 'z'), "web*", "web1" });
    return files;
}

int wildcards()
{
    constexpr int rounds = 7;
    bool allMade = true;
    for (const WildcardFile& file : wildcardFiles()) {
        QTemporaryDir dir;
        double first = 0;
        const auto document = openedWithFirstReading(dir, file.text, first);
        if (!document) {
            return 1;
        }
        const QString path = dir.filePath(QStringLiteral("config"));
        ConfigEntry* everyHost = entry(*document, QStringLiteral("*"));
        ConfigEntry* edited = entry(*document, file.edited);
        QList<ConfigEntry*> users;
        for (const QString& alias : file.userOf) {
            users.append(entry(*document, alias));
        }
        KeyValue* ignore = everyHost ? option(*everyHost, QStringLiteral("IgnoreUnknown")) : nullptr;
        if (!ignore || !edited || users.contains(nullptr) || !entry(*document, file.deleted)) {
            std::fprintf(stderr, "%s: the generated config was not read\n", file.what);
            return 1;
        }
        const std::optional<double> ssh = sshTime(path, dir.path(), file.asked);
        std::printf("%s: first reading %.1f ms; one ssh -G %s\n", file.what, first,
            ssh ? qPrintable(QStringLiteral("%1 ms").arg(*ssh, 0, 'f', 1)) : "did not run");
        auto timed = [&](std::vector<double>& times, const std::function<EntryEdit::Result()>& edit) {
            allMade = timedEdit(times, edit) && allMade;
        };
        std::vector<std::vector<double>> userEdits(std::size_t(users.size()));
        std::vector<double> ports, renames, deletions, makes, ignores;
        UndoStack* undo = document->undoManager();
        for (int round = 0; round < rounds; ++round) {
            for (qsizetype u = 0; u < users.size(); ++u) {
                timed(userEdits[std::size_t(u)], [&] {
                    return EntryEdit::setField(*users[u], EntryEdit::Field::user, QStringLiteral("v%1").arg(round));
                });
            }
            timed(ports,
                [&] { return EntryEdit::setField(*edited, EntryEdit::Field::port, QString::number(2200 + round)); });
            timed(renames, [&] { return EntryEdit::rename(*edited, round % 2 ? file.edited : file.renamed); });
            // Delete as the window makes it, its verdict asked first; taken back after, untimed.
            ConfigEntry* doomed = entry(*document, file.deleted);
            timed(deletions, [&] {
                if (!doomed || EntryEdit::refusalOf(document->managedObjectContext(), [&] {
                        return EntryEdit::remove(*doomed);
                    })) {
                    return EntryEdit::Result::refusedWith(QStringLiteral("the deletion was refused"));
                }
                return EntryEdit::remove(*doomed);
            });
            undo->undo();
            // A new host made as the scripting interface makes it: created, named, given a User.
            timed(makes, [&] {
                EntryEdit::Transaction transaction(document->managedObjectContext());
                ConfigEntry* made = nullptr;
                EntryEdit::Result result = EntryEdit::createEntry(*document, nullptr, nullptr, &made);
                if (result.done()) {
                    result = EntryEdit::rename(*made, QStringLiteral("*.new%1.example").arg(round));
                }
                if (result.done()) {
                    result = EntryEdit::setField(*made, EntryEdit::Field::user, QStringLiteral("n"));
                }
                return transaction.finish(result);
            });
            undo->undo();
            timed(ignores, [&] {
                return EntryEdit::changeOptionValue(
                    *ignore, round % 2 ? QStringLiteral("UseKeychain") : QStringLiteral("UseKeychain,Foo"));
            });
        }
        for (qsizetype u = 0; u < users.size(); ++u) {
            printEdit(
                qPrintable(QStringLiteral("User of %1").arg(file.userOf[u].left(20))), userEdits[std::size_t(u)], ssh);
        }
        printEdit("Port", ports, ssh);
        printEdit("rename", renames, ssh);
        printEdit("Delete with its verdict", deletions, ssh);
        printEdit("MakeHost of a wildcard alias", makes, ssh);
        printEdit("IgnoreUnknown in Host *", ignores, ssh);
    }
    return allMade ? 0 : 1;
}

// The process's resident size in MB.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return 0;
}

// The sections a file's edits are made on: a wildcard section (its User changed, renamed to `renamed`
// and back), one deleted, the alias of the wildcard sections made (with a number), a host whose
// HostName holds "%h" (none where the file has none), and the name `ssh -G` is asked for.
struct MixedFile {
    QString what;
    QString path;
    QString wildcard;
    QString renamed;
    QString deleted;
    QString made;
    QString hostName;
    QString asked;
};

// The medians of one file's edits, their ratios to one `ssh -G`, and the longest edit with its undo.
struct MixedFigures {
    QStringList edits;
    std::vector<double> medians;
    std::optional<double> ssh;
    double longest = 0;
    QString longestEdit;
    // The same through the application's edit queue, where the verdicts are worked out on another thread.
    double longestQueued = 0;
    QString longestQueuedEdit;
};

// The rounds of each edit made after the timed ones as the application's edit queue makes them.
constexpr int queuedRounds = 3;

// Times each edit of `file` `rounds` times, each taken back by an undo after (the undo counted in the
// longest edit only), then `queuedRounds` times through the edit queue; prints the first refusal of each
// edit refused. With `fresh`, each round's User, rename and Delete are made on the sections of its next
// entry (in turn again once all are taken) instead of the file's.
std::optional<MixedFigures> timeMixed(
    const MixedFile& file, ConfigFile& document, int rounds, const QList<FamilyFile::Fresh>& fresh = {})
{
    ConfigEntry* everyHost = entry(document, QStringLiteral("*"));
    ConfigEntry* wildcard = entry(document, file.wildcard);
    ConfigEntry* hostNamed = file.hostName.isEmpty() ? nullptr : entry(document, file.hostName);
    KeyValue* ignore = everyHost ? option(*everyHost, QStringLiteral("IgnoreUnknown")) : nullptr;
    const bool freshRead = std::all_of(fresh.begin(), fresh.end(), [&](const FamilyFile::Fresh& sections) {
        return entry(document, sections.user) && entry(document, sections.renamed) && entry(document, sections.deleted);
    });
    if (!ignore || !wildcard || !entry(document, file.deleted) || (!file.hostName.isEmpty() && !hostNamed)
        || !freshRead) {
        std::fprintf(stderr, "%s: the generated config was not read\n", qPrintable(file.what));
        return std::nullopt;
    }
    MixedFigures figures;
    // ssh -G is timed before the edits and after them: a ratio's two sides then come from the same minute.
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    std::optional<std::vector<double>> sshRuns = sshTimes(file.path, home, file.asked, 6);
    UndoStack* undo = document.undoManager();
    // The window begins the first reading as it opens (openInWindow); the edits come after it is made.
    QElapsedTimer timer;
    timer.start();
    document.reading()->ssh();
    const double first = double(timer.nsecsElapsed()) / 1e6;
    QHash<QString, QString> refusals;
    QHash<QString, std::vector<double>> times;
    auto timed = [&](const QString& what, const std::function<EntryEdit::Result()>& edit) {
        if (!figures.edits.contains(what)) {
            figures.edits.append(what);
        }
        timer.start();
        const EntryEdit::Result result = edit();
        const double edited = double(timer.nsecsElapsed()) / 1e6;
        times[what].push_back(edited);
        double undone = 0;
        if (result.done()) {
            timer.restart();
            undo->undo();
            undone = double(timer.nsecsElapsed()) / 1e6;
        } else if (!refusals.contains(what)) {
            refusals.insert(what, result.refusal);
        }
        if (std::max(edited, undone) > figures.longest) {
            figures.longest = std::max(edited, undone);
            figures.longestEdit = undone > edited ? QStringLiteral("the undo of ") + what : what;
        }
    };
    auto held = [&](const QString& what) {
        const double turn = double(timer.nsecsElapsed()) / 1e6;
        if (turn > figures.longestQueued) {
            figures.longestQueued = turn;
            figures.longestQueuedEdit = what;
        }
    };
    // As EditQueue makes an edit: a sketch, then the edit made again with every check once the verdict its
    // texts await is worked out on another thread; each try is a turn of the main thread of its own.
    constexpr int deferredAttempts = 3;
    auto queued = [&](const QString& what, const std::function<EntryEdit::Result()>& edit) {
        EntryEdit::Result result;
        timer.start();
        for (int attempt = 0;; ++attempt) {
            EditQueue::Try outcome;
            std::optional<DeferredVerdict::Awaited> awaited;
            {
                std::optional<DeferredVerdict> deferred;
                if (attempt < deferredAttempts) {
                    deferred.emplace(attempt == 0 ? DeferredVerdict::Mode::sketch : DeferredVerdict::Mode::full);
                }
                result = edit();
                outcome = EditQueue::tried(result, {});
                if (deferred) {
                    awaited = deferred->awaited();
                }
            }
            if (outcome.kind == EditQueue::Try::Kind::ended) {
                break;
            }
            if (outcome.kind == EditQueue::Try::Kind::awaitingVerdict && awaited) {
                held(what);
                DeferredVerdict::Verdict verdict
                    = std::async(std::launch::async, [before = awaited->beforeSource, after = awaited->afterSource] {
                          return DeferredVerdict::judge(before, after);
                      }).get();
                timer.start();
                if (std::optional<DeferredVerdict::Verdict> dropped
                    = DeferredVerdict::keep(*awaited, std::move(verdict))) {
                    DeferredVerdict::letGoElsewhere(std::move(dropped->after));
                }
            }
        }
        held(what);
        if (result.done()) {
            timer.start();
            undo->undo();
            held(QStringLiteral("the undo of ") + what);
        }
    };
    std::function<void(const QString&, const std::function<EntryEdit::Result()>&)> run = timed;
    for (int round = 0; round < rounds + queuedRounds; ++round) {
        if (round == rounds) {
            run = queued;
        }
        const FamilyFile::Fresh* next = fresh.isEmpty() ? nullptr : &fresh[round % fresh.size()];
        ConfigEntry* edited = next ? entry(document, next->user) : wildcard;
        ConfigEntry* renamed = next ? entry(document, next->renamed) : wildcard;
        const QString renamedTo = next ? next->renamedTo : file.renamed;
        run(next ? QStringLiteral("User of a section not edited before")
                 : QStringLiteral("User of %1").arg(file.wildcard),
            [&] { return EntryEdit::setField(*edited, EntryEdit::Field::user, QStringLiteral("v%1").arg(round)); });
        run(QStringLiteral("rename"), [&] { return EntryEdit::rename(*renamed, renamedTo); });
        // Delete as the window makes it, its verdict asked first; through the queue, as a script makes it.
        ConfigEntry* doomed = entry(document, next ? next->deleted : file.deleted);
        run(QStringLiteral("Delete with its verdict"), [&] {
            if (round >= rounds) {
                return EntryEdit::remove(*doomed);
            }
            if (const auto refusal
                = EntryEdit::refusalOf(document.managedObjectContext(), [&] { return EntryEdit::remove(*doomed); })) {
                return EntryEdit::Result::refusedWith(*refusal);
            }
            return EntryEdit::remove(*doomed);
        });
        // A new host made as the scripting interface makes it: created, named, given a User.
        run(QStringLiteral("MakeHost of a wildcard alias"), [&] {
            EntryEdit::Transaction transaction(document.managedObjectContext());
            ConfigEntry* made = nullptr;
            EntryEdit::Result result = EntryEdit::createEntry(document, nullptr, nullptr, &made);
            if (result.done()) {
                result = EntryEdit::rename(*made, file.made.arg(round));
            }
            if (result.done()) {
                result = EntryEdit::setField(*made, EntryEdit::Field::user, QStringLiteral("n"));
            }
            return transaction.finish(result);
        });
        run(QStringLiteral("IgnoreUnknown in Host *"), [&] {
            return EntryEdit::changeOptionValue(
                *ignore, round % 2 ? QStringLiteral("UseKeychain") : QStringLiteral("UseKeychain,Foo"));
        });
        if (hostNamed) {
            run(QStringLiteral("HostName of %1").arg(file.hostName), [&] {
                return EntryEdit::setField(*hostNamed, EntryEdit::Field::hostName,
                    round % 2 ? QStringLiteral("%h.corp.example") : QStringLiteral("%h.eu.corp.example"));
            });
        }
    }
    if (sshRuns) {
        if (const auto after = sshTimes(file.path, home, file.asked, 5)) {
            sshRuns->insert(sshRuns->end(), after->begin(), after->end());
            figures.ssh = median(*sshRuns);
        }
    }
    std::printf("%s: first reading %.1f ms; one ssh -G %s\n", qPrintable(file.what), first,
        figures.ssh ? qPrintable(QStringLiteral("%1 ms").arg(*figures.ssh, 0, 'f', 1)) : "did not run");
    for (const QString& what : std::as_const(figures.edits)) {
        figures.medians.push_back(median(times[what]));
        printEdit(qPrintable(what), times[what], figures.ssh);
        if (refusals.contains(what)) {
            std::printf("    refused: %s\n", qPrintable(refusals[what].left(300)));
        }
    }
    // Made in place, an edit holds this thread with its verdict; through the edit queue, as the window and
    // scripts make them, the verdicts are worked out on another thread. The longest is how long the window
    // would not repaint, nor another caller get an answer.
    std::printf("  the main thread's longest stall: %.1f ms (%s)\n", figures.longest, qPrintable(figures.longestEdit));
    std::printf(
        "  through the edit queue: %.1f ms (%s)\n", figures.longestQueued, qPrintable(figures.longestQueuedEdit));
    return figures;
}

// The realistic file at `sections` sections, its wildcard sections in the middle edited.
MixedFile realisticFile(const QString& path, int sections, bool secondPass)
{
    // The wildcard sections are every 11th from the 6th, by suffix and by prefix in turn.
    const int middle = (sections / 2) / 11;
    const int suffix = middle - middle % 2;
    return { QStringLiteral("%1 sections as people keep them, %2 second pass")
                 .arg(sections)
                 .arg(secondPass ? QStringLiteral("with a") : QStringLiteral("no")),
        path, QStringLiteral("*.dc%1.corp.example").arg(suffix), QStringLiteral("*.dc%1b.corp.example").arg(suffix),
        QStringLiteral("web-eu%1-*").arg(suffix + 1), QStringLiteral("*.new%1.corp.example"), QStringLiteral("app7"),
        QStringLiteral("h%1").arg(middle * 11) };
}

// Edits at 500 sections take a tenth of a millisecond: the median of this many rounds keeps a run's noise
// out of the growth of their ratios.
constexpr int mixedRounds = 11;

// 100 hosts of a main file beside 5,000 included files of one host each, read from ~/.ssh/conf.d of
// `home`.
bool mixedIncludes(const QTemporaryDir& home)
{
    const QString ssh = home.filePath(QStringLiteral(".ssh"));
    QDir().mkpath(ssh + QStringLiteral("/conf.d"));
    for (int i = 0; i < 5000; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (!written(QStringLiteral("%1/conf.d/host%2.conf").arg(ssh).arg(i, 4, 10, QChar(u'0')),
                "Host i" + n + "\n\tHostName 10.40." + QByteArray::number(i / 250) + '.'
                    + QByteArray::number(i % 250 + 1) + "\n\tUser u" + n + "\n")) {
            return false;
        }
    }
    const QByteArray text = "Include conf.d/*\n\n" + realisticConfig(100, true);
    const QString path = ssh + QStringLiteral("/config");
    if (!written(path, text)) {
        return false;
    }
    auto document = openInWindow(path);
    MixedFile file = realisticFile(path, 100, true);
    file.what = QStringLiteral("100 sections as people keep them and Include conf.d/* of 5,000 files");
    return timeMixed(file, *document, mixedRounds).has_value();
}

int mixed(QList<int> sizes, bool includesOnly)
{
    if (sizes.isEmpty()) {
        sizes = { 500, 1000, 2000, 5000 };
    }
    constexpr int rounds = mixedRounds;
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (includesOnly) {
        return mixedIncludes(home) ? 0 : 1;
    }
    bool read = true;
    for (const bool secondPass : { true, false }) {
        std::vector<MixedFigures> all;
        for (const int sections : std::as_const(sizes)) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("config"));
            if (!written(path, realisticConfig(sections, secondPass))) {
                return 1;
            }
            auto document = openInWindow(path);
            const auto figures = timeMixed(realisticFile(path, sections, secondPass), *document, rounds);
            if (!figures) {
                return 1;
            }
            all.push_back(*figures);
        }
        if (all.size() > 1 && all.front().ssh && all.back().ssh) {
            std::printf("growth of each ratio from %d to %d sections, %s second pass:", sizes.front(), sizes.back(),
                secondPass ? "with a" : "no");
            for (std::size_t e = 0; e < all.front().medians.size(); ++e) {
                const double from = all.front().medians[e] / *all.front().ssh;
                const double to = all.back().medians[e] / *all.back().ssh;
                std::printf(" %s %.2f;", qPrintable(all.front().edits[qsizetype(e)]), from > 0 ? to / from : 0.0);
            }
            std::printf("\n");
        }
    }
    // 2,000 sections of patterns with no literal start or end, and 1,000 hosts. `Host *0*` gives its User
    // first to every name `*1001*` can match: that User is never used.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config"));
        QByteArray text = "Host *\n\tIgnoreUnknown UseKeychain\n\tServerAliveInterval 30\n\n";
        for (int i = 0; i < 2000; ++i) {
            text += "Host *" + QByteArray::number(i) + "*\n\tUser s" + QByteArray::number(i) + "\n\n";
        }
        for (int i = 0; i < 1000; ++i) {
            text += "Host c" + QByteArray::number(i) + "\n\tHostName 10.1." + QByteArray::number(i / 250) + '.'
                + QByteArray::number(i % 250 + 1) + "\n\n";
        }
        read = written(path, text) && read;
        auto document = openInWindow(path);
        const MixedFile file { QStringLiteral("2,000 Host *<i>* and 1,000 hosts"), path, QStringLiteral("*1001*"),
            QStringLiteral("*1001x*"), QStringLiteral("*1500*"), QStringLiteral("*new%1*"), QString(),
            QStringLiteral("c500") };
        const double before = residentMegabytes();
        ConfigEntry* section = entry(*document, file.wildcard);
        const EntryEdit::Result refused = section
            ? EntryEdit::setField(*section, EntryEdit::Field::user, QStringLiteral("w"))
            : EntryEdit::Result {};
        const double after = residentMegabytes();
        std::printf("%s: the User of %s %s; resident %.0f MB before, %.0f MB after\n", qPrintable(file.what),
            qPrintable(file.wildcard), refused.done() ? "made" : "refused", before, after);
        if (!refused.done()) {
            std::printf("    refused: %s\n", qPrintable(refused.refusal.left(300)));
        } else {
            document->undoManager()->undo();
        }
        read = timeMixed(file, *document, rounds).has_value() && read;
    }
    return read && mixedIncludes(home) ? 0 : 1;
}

// The load average over the last minute, as the kernel tells it.
QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll().split(' ').value(0))
                                          : QStringLiteral("?");
}

// How the resolver answers a name under .invalid, as `ssh -G` asks it for each canonical domain: its
// time and whether it found an address.
void printResolver()
{
    QElapsedTimer timer;
    timer.start();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo("s10.a.invalid", nullptr, &hints, &found);
    const double taken = double(timer.nsecsElapsed()) / 1e6;
    if (found) {
        ::freeaddrinfo(found);
    }
    std::printf("the resolver answers s10.a.invalid in %.2f ms: %s\n", taken,
        error == 0 ? "an address (ssh -G then reads a second pass)" : ::gai_strerror(error));
}

// An edit's ratio to one `ssh -G` allowed, and the growth of that ratio from the smallest size to the
// largest.
constexpr double budgetRatio = 0.5;
constexpr double budgetGrowth = 1.5;

// Times the edits of each family (all, or those named) at each size, and prints where an edit passes
// its budget.
int familyFigures(const QList<Family>& chosen, QList<int> sizes)
{
    if (sizes.isEmpty()) {
        sizes = { 500, 1000, 2000, 5000 };
    }
    // Every family is measured at every size asked, or nothing is measured.
    bool drawable = true;
    for (const Family& family : chosen) {
        for (const int sections : std::as_const(sizes)) {
            const QString undrawable = family.file(sections, QDir::tempPath()).undrawable;
            if (!undrawable.isEmpty()) {
                std::fprintf(stderr, "%s cannot be drawn at %d sections: %s\n", qPrintable(family.name), sections,
                    qPrintable(undrawable));
                drawable = false;
            }
        }
    }
    if (!drawable) {
        return 2;
    }
    std::printf("load average %s\n", qPrintable(loadAverage()));
    printResolver();
    QStringList over;
    bool read = true;
    for (const Family& family : chosen) {
        std::vector<MixedFigures> all;
        QList<int> measured;
        for (const int sections : std::as_const(sizes)) {
            QTemporaryDir dir;
            const FamilyFile made = family.file(sections, dir.path());
            const QString path = dir.filePath(QStringLiteral("config"));
            bool writtenAll = written(path, made.text);
            for (auto other = made.included.begin(); other != made.included.end(); ++other) {
                QDir(dir.path()).mkpath(QFileInfo(dir.filePath(other.key())).path());
                writtenAll = writtenAll && written(dir.filePath(other.key()), other.value());
            }
            if (!writtenAll) {
                return 1;
            }
            // The reading keeps an included file's text once the file has stood still for two seconds, as
            // files a user keeps have.
            if (!made.included.isEmpty()) {
                QThread::sleep(3);
            }
            auto document = openInWindow(path);
            const MixedFile file { QStringLiteral("%1 at %2 sections (%3), load %4")
                                       .arg(family.name)
                                       .arg(sections)
                                       .arg(family.what, loadAverage()),
                path, made.edits.edited, made.edits.renamed, made.edits.deleted, made.edits.made, made.edits.hostName,
                made.edits.asked };
            const auto figures = timeMixed(file, *document, mixedRounds, made.fresh);
            if (!figures) {
                read = false;
                continue;
            }
            for (std::size_t e = 0; figures->ssh && e < figures->medians.size(); ++e) {
                if (figures->medians[e] / *figures->ssh > budgetRatio) {
                    over.append(QStringLiteral("%1 at %2: %3 costs %4 of one ssh -G")
                                    .arg(family.name)
                                    .arg(sections)
                                    .arg(figures->edits[qsizetype(e)])
                                    .arg(figures->medians[e] / *figures->ssh, 0, 'f', 3));
                }
            }
            all.push_back(*figures);
            measured.append(sections);
        }
        if (all.size() < 2 || !all.front().ssh || !all.back().ssh) {
            continue;
        }
        std::printf("%s: growth of each ratio from %d to %d sections:", qPrintable(family.name), measured.front(),
            measured.back());
        for (std::size_t e = 0; e < all.front().medians.size() && e < all.back().medians.size(); ++e) {
            const double from = all.front().medians[e] / *all.front().ssh;
            const double to = all.back().medians[e] / *all.back().ssh;
            const double growth = from > 0 ? to / from : 0.0;
            std::printf(" %s %.2f;", qPrintable(all.front().edits[qsizetype(e)]), growth);
            if (growth > budgetGrowth) {
                over.append(QStringLiteral("%1: %2 grows %3 times")
                                .arg(family.name, all.front().edits[qsizetype(e)])
                                .arg(growth, 0, 'f', 2));
            }
        }
        std::printf("\n");
    }
    if (!read) {
        std::printf("not every file was read: the edits of those are not measured\n");
    }
    std::printf("%s\n", over.isEmpty() ? "every edit within its budget" : "past the budget:");
    for (const QString& line : std::as_const(over)) {
        std::printf("  %s\n", qPrintable(line));
    }
    return read ? 0 : 1;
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
    if (args.value(0) == u"wildcards") {
        return wildcards();
    }
    if (args.value(0) == u"mixed" && args.value(1) == u"includes") {
        return mixed({}, true);
    }
    if (args.value(0) == u"mixed") {
        QList<int> sizes;
        for (const QString& arg : args.mid(1)) {
            sizes.append(arg.toInt());
        }
        return mixed(sizes, false);
    }
    if (args.value(0) == u"families") {
        const QList<Family> known = families();
        QList<Family> chosen;
        QList<int> sizes;
        for (const QString& arg : args.mid(1)) {
            bool number = false;
            const int size = arg.toInt(&number);
            const auto named
                = std::find_if(known.begin(), known.end(), [&](const Family& family) { return family.name == arg; });
            if (number) {
                sizes.append(size);
            } else if (arg == u"--vary") {
                for (const QString& spec : variedShapes()) {
                    chosen.append(*shapedFamily(spec));
                }
            } else if (named != known.end()) {
                chosen.append(*named);
            } else if (const auto shaped = shapedFamily(arg)) {
                chosen.append(*shaped);
            } else {
                std::fprintf(stderr, "no family and no shape: %s\n", qPrintable(arg));
                return usage();
            }
        }
        return familyFigures(chosen.isEmpty() ? known : chosen, sizes);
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
