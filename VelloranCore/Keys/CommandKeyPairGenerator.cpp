#include "CommandKeyPairGenerator.h"

#include "Platform/Foundation/ErrnoText.h"
#include "Platform/System/ChildProcess.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("CommandKeyPairGenerator"));
    return instance;
}

// ssh-keygen reads the helper's answer into a buffer of 1024 bytes and cuts what does not fit: a
// longer passphrase would silently become a different one.
constexpr qsizetype maxPassphraseBytes = 1000;

// Prints one line read from descriptor 3 (the pipe this process fills) and nothing else; read and
// printf are shell built-ins, so the passphrase is never any process's argument.
constexpr char askpassScript[] = "#!/bin/sh\n"
                                 "IFS= read -r passphrase <&3 || exit 1\n"
                                 "printf '%s\\n' \"$passphrase\"\n";

[[noreturn]] void fail(const QString& message)
{
    const AppError error = AppError::keysManagerError(message);
    logger().error(error);
    throw error;
}

// A folder of our own next to the private key, mode 0700, for the files ssh-keygen writes and reads.
class WorkFolder {
public:
    explicit WorkFolder(const QString& besidePath)
    {
        QByteArray pattern = QFile::encodeName(QFileInfo(besidePath).absolutePath()) + "/.velloran-keygen-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            m_path = QFile::decodeName(pattern);
        } else {
            m_error = errnoText(errno);
        }
    }
    ~WorkFolder()
    {
        if (!m_path.isEmpty()) {
            QDir(m_path).removeRecursively();
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const QString& path() const { return m_path; }
    const QString& error() const { return m_error; }

private:
    QString m_path;
    QString m_error;
};

class Pipe {
public:
    Pipe() { m_ok = ::pipe2(m_fds, O_CLOEXEC) == 0; }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool ok() const { return m_ok; }
    int readEnd() const { return m_fds[0]; }
    void closeRead() { closeOne(m_fds[0]); }
    void closeWrite() { closeOne(m_fds[1]); }
    bool writeAll(const QByteArray& data)
    {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t count = ::write(m_fds[1], data.constData() + done, size_t(data.size() - done));
            if (count < 0 && errno != EINTR) {
                return false;
            }
            done += std::max<ssize_t>(count, 0);
        }
        return true;
    }

private:
    static void closeOne(int& fd)
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    int m_fds[2] { -1, -1 };
    bool m_ok = false;
};

bool writeExecutable(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    const bool written = file.write(content) == content.size();
    file.close();
    return written && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The contents of a key file ssh-keygen made, read without a buffer of Qt's own so that the returned
// array is the only copy of a private key.
std::optional<QByteArray> readKeyFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return std::nullopt;
    }
    QByteArray contents = file.read(file.size());
    if (contents.size() != file.size()) {
        return std::nullopt;
    }
    return contents;
}

QString describe(const ChildProcess::Result& result)
{
    if (!result.startError.isEmpty()) {
        return QStringLiteral("ssh-keygen could not be started: %1").arg(result.startError);
    }
    if (result.timedOut) {
        return QStringLiteral("ssh-keygen did not finish in time");
    }
    const QString message = QString::fromUtf8(result.error).trimmed();
    if (result.crashed) {
        return QStringLiteral("ssh-keygen was ended by signal %1. %2")
            .arg(QString::number(result.status), message)
            .trimmed();
    }
    return QStringLiteral("ssh-keygen failed with status %1. %2")
        .arg(QString::number(result.status), message)
        .trimmed();
}

} // namespace

CommandKeyPairGenerator::CommandKeyPairGenerator(QString keyType, std::optional<int> bits)
    : m_keyType(std::move(keyType))
    , m_bits(bits)
{
}

void CommandKeyPairGenerator::setProgram(const QString& program, const QStringList& leadingArguments)
{
    m_program = program;
    m_leadingArguments = leadingArguments;
}

bool CommandKeyPairGenerator::needsSecurityKey(const QString& keyType)
{
    return keyType.endsWith(QStringLiteral("-sk"));
}

QStringList CommandKeyPairGenerator::arguments(
    const QString& keyPath, const QString& comment, bool emptyPassphrase) const
{
    QStringList arguments { QStringLiteral("-q"), QStringLiteral("-C"), comment, QStringLiteral("-f"), keyPath };
    if (emptyPassphrase) {
        arguments << QStringLiteral("-N") << QString();
    }
    arguments << QStringLiteral("-t") << m_keyType;
    if (m_bits) {
        arguments << QStringLiteral("-b") << QString::number(*m_bits);
    }
    return arguments;
}

void CommandKeyPairGenerator::generate(
    const QUrl& privateKeyURL, const QUrl& publicKeyURL, const QString& passphrase, const QString& comment)
{
    const QString privatePath = privateKeyURL.toLocalFile();
    const QString publicPath = publicKeyURL.toLocalFile();
    const QByteArray secret = passphrase.toUtf8();
    if (Utils::hasLineBreakOrNul(passphrase)) {
        fail(QStringLiteral("The passphrase cannot contain line breaks."));
    }
    if (secret.size() > maxPassphraseBytes) {
        fail(QStringLiteral("The passphrase is too long (at most %1 bytes).").arg(maxPassphraseBytes));
    }

    const WorkFolder work(privatePath);
    if (work.path().isEmpty()) {
        fail(QStringLiteral("Cannot create a key in %1: %2").arg(QFileInfo(privatePath).absolutePath(), work.error()));
    }
    const QString keyPath = work.path() + QStringLiteral("/key");

    ChildProcess::Options options;
    options.program = m_program;
    options.arguments = m_leadingArguments + arguments(keyPath, comment, passphrase.isEmpty());
    // A security-key type waits for a touch on the token; everything else is quick.
    options.timeout = std::chrono::minutes(5);
    Pipe pipe;
    if (!passphrase.isEmpty()) {
        const QString helper = work.path() + QStringLiteral("/askpass");
        if (!pipe.ok() || !writeExecutable(helper, askpassScript)) {
            fail(QStringLiteral("Cannot prepare the passphrase for ssh-keygen."));
        }
        // ssh-keygen asks twice (passphrase and confirmation); the pipe holds one line per question
        // and ends after them.
        if (!pipe.writeAll(secret + '\n' + secret + '\n')) {
            fail(QStringLiteral("Cannot prepare the passphrase for ssh-keygen."));
        }
        pipe.closeWrite();
        options.environment[QStringLiteral("SSH_ASKPASS")] = helper;
        options.environment[QStringLiteral("SSH_ASKPASS_REQUIRE")] = QStringLiteral("force");
        options.inheritedDescriptors = { pipe.readEnd() };
    }
    const ChildProcess::Result result = ChildProcess::run(options);
    pipe.closeRead();
    if (!result.succeeded()) {
        QString message = describe(result);
        if (needsSecurityKey(m_keyType)) {
            message
                = QStringLiteral("A %1 key needs a FIDO security key (hardware token) connected to this computer. %2")
                      .arg(m_keyType, message);
        }
        fail(message);
    }

    const QString madePublic = keyPath + QStringLiteral(".pub");
    std::optional<QByteArray> privateKey = readKeyFile(keyPath);
    const std::optional<QByteArray> publicKey = readKeyFile(madePublic);
    if (!privateKey || !publicKey) {
        fail(QStringLiteral("ssh-keygen finished without writing the key files."));
    }
    // ssh-keygen's own files follow the umask; the pair in place gets the usual modes, and an old pair
    // stays whole when either file cannot be replaced.
    try {
        writeKeyPair(privatePath, std::move(*privateKey), publicPath, *publicKey);
    } catch (const AppError& failure) {
        logger().error(failure);
        throw;
    }
}
