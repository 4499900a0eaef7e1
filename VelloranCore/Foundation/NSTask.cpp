/*
 * Wraps QProcess for two uses: a blocking run that collects both output streams as UTF-8 text, and
 * a non-blocking start whose child shares the caller's standard streams. A failure to start the
 * blocking run is logged through a single core logger.
 */
#include "VelloranCore/Foundation/NSTask.h"

#include "VelloranCore/Foundation/Logger.h"

#include <QProcess>
#include <QStringDecoder>

namespace {
const Logger& logger()
{
    static const Logger instance = Logger::core(QStringLiteral("NSTask"));
    return instance;
}

// Bytes that are not valid UTF-8 give the empty string.
QString decodeUtf8(const QByteArray& bytes)
{
    // Stateless decoding treats the bytes as one complete input, so any invalid sequence sets the
    // error flag checked below.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        return QString();
    }
    return text;
}

constexpr qint64 kCannotRunStatus = 127;
} // namespace

NSTask::Result NSTask::launchAndRead(const QString& process, const QStringList& with)
{
    QProcess child;
    child.setProgram(process);
    child.setArguments(with);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    // -1 waits without a time limit. When the start fails, status 127 is returned with the reason
    // as the error text and no output.
    if (!child.waitForStarted(-1)) {
        const QString reason = QStringLiteral("Cannot run %1: %2").arg(process, child.errorString());
        logger().error(reason);
        return Result { kCannotRunStatus, QString(), reason };
    }
    // QProcess keeps reading both pipes while it waits, so a child with much output never stalls.
    child.waitForFinished(-1);
    Result result;
    // Both pipes are read only after the child has exited, when QProcess has buffered everything
    // the child wrote.
    result.status = child.exitCode();
    result.output = decodeUtf8(child.readAllStandardOutput());
    result.error = decodeUtf8(child.readAllStandardError());
    return result;
}

std::unique_ptr<QProcess> NSTask::launch(const QString& process, const QStringList& with)
{
    auto child = std::make_unique<QProcess>();
    child->setProgram(process);
    child->setArguments(with);
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    child->setInputChannelMode(QProcess::ForwardedInputChannel);
    child->start();
    return child;
}
