// Opens a 100,000-line known_hosts file hashed by `ssh-keygen -H`, matches 1,000 names against it (half of
// them present), and times 20 runs of `ssh-keygen -F` on the same file, scaled to 1,000 names.

#include "VelloranCore/Files/KnownHost.h"
#include "VelloranCore/Files/KnownHostsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Compares name lookups in a hashed known_hosts file between KnownHostsFile and ssh-keygen. main
// makes an ed25519 key, writes one plain line per generated host, lets ssh-keygen -H rewrite the
// file in place, then times one read and 1,000 lookups. It checks the match count before timing
// the ssh-keygen -F runs. Each step uses the file or key the previous one made, so their order is
// fixed.
constexpr int lineCount = 100000;
constexpr int nameCount = 1000;
constexpr int keygenRuns = 20;

QString hostName(int index)
{
    return QStringLiteral("host%1.example.com").arg(index);
}

// Half of the names are in the file (spread over it), half are not.
QString probeName(int index)
{
    // lineCount / nameCount is 100, so even indexes name a line of the file: index 998 gives
    // host99800, below 100,000. Odd indexes use another domain and never match, so exactly 500 of
    // the 1,000 probes are present.
    return index % 2 == 0 ? hostName(index * (lineCount / nameCount))
                          : QStringLiteral("absent%1.example.org").arg(index);
}

bool runKeygen(const QString& keygen, const QStringList& arguments)
{
    QProcess process;
    // Input from the null device keeps ssh-keygen from ever blocking on a read from the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(keygen, arguments);
    // Waits up to 600,000 ms. Only a normal exit is required, so a nonzero exit code still counts
    // as success.
    return process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit;
}

} // namespace

int main(int argc, char** argv)
{
    // The document records the file it opened in the settings: keep them away from the real home folder.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
    QCoreApplication app(argc, argv);

    const QString keygen = QStandardPaths::findExecutable(QStringLiteral("ssh-keygen"));
    if (keygen.isEmpty()) {
        std::fprintf(stderr, "ssh-keygen is not installed\n");
        return 1;
    }
    const QString keyPath = home.filePath(QStringLiteral("key"));
    // -N and -C get empty strings: no passphrase and no key comment.
    if (!runKeygen(keygen, { "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", keyPath })) {
        std::fprintf(stderr, "ssh-keygen could not make a key\n");
        return 1;
    }
    QFile publicKey(keyPath + QStringLiteral(".pub"));
    if (!publicKey.open(QIODevice::ReadOnly)) {
        return 1;
    }
    // trimmed drops the trailing newline so the key can sit between the name and the line end.
    const QByteArray key = publicKey.readAll().trimmed();

    const QString path = home.filePath(QStringLiteral("known_hosts"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return 1;
        }
        for (int i = 0; i < lineCount; ++i) {
            // Each line is "hostN <key>". After -H, a name can only be found by hashing it the
            // same way.
            file.write(hostName(i).toUtf8() + ' ' + key + '\n');
        }
    }
    QElapsedTimer hashing;
    hashing.start();
    if (!runKeygen(keygen, { "-H", "-f", path })) {
        std::fprintf(stderr, "ssh-keygen -H failed\n");
        return 1;
    }
    std::printf("file: %d lines hashed by ssh-keygen -H in %.0f ms\n", lineCount, double(hashing.elapsed()));

    QElapsedTimer timer;
    timer.start();
    KnownHostsFile document;
    document.read(path, QStringLiteral("known_hosts"));
    const double openMs = double(timer.nsecsElapsed()) / 1e6;

    timer.restart();
    int found = 0;
    for (int i = 0; i < nameCount; ++i) {
        // Host names are unique, so a present probe should add exactly one entry and an absent
        // probe none.
        found += int(document.knownHosts(probeName(i)).size());
    }
    const double matchMs = double(timer.nsecsElapsed()) / 1e6;
    // A wrong count means the lookups did not do the work being timed, so no figures are printed.
    if (found != nameCount / 2) {
        std::fprintf(stderr, "expected %d matches, found %d\n", nameCount / 2, found);
        return 1;
    }

    timer.restart();
    for (int i = 0; i < keygenRuns; ++i) {
        // Uses only probes 0 to 19, ten present and ten absent.
        if (!runKeygen(keygen, { "-F", probeName(i), "-f", path })) {
            std::fprintf(stderr, "ssh-keygen -F failed\n");
            return 1;
        }
    }
    const double keygenMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("open %d-line hashed known_hosts: %.0f ms\n", lineCount, openMs);
    std::printf(
        "match %d names (%d found): %.0f ms (%.2f ms per name)\n", nameCount, found, matchMs, matchMs / nameCount);
    std::printf("ssh-keygen -F: %d runs %.0f ms, scaled to %d names: %.0f ms (%.2f ms per name)\n", keygenRuns,
        keygenMs, nameCount, keygenMs * nameCount / keygenRuns, keygenMs / keygenRuns);
    return 0;
}
