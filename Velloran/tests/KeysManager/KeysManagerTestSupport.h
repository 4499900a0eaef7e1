/*
 * Shared support for the keys manager tests. run starts an external program with merged output and
 * waits for it. Home surrounds a temporary home with cleared defaults and settings.
 * RecordingClipboard keeps whatever is put on the clipboard so a test can read it back.
 */
#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/Clipboard.h"
#include "VelloranCore/Foundation/Settings.h"
#include "tests/support/TestSupport.h"

#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace KeysManagerTestSupport {

struct ProcessRun {
    // -1 unless the process ended normally; a crash or hitting the hang cap leaves it here.
    int status = -1;
    QString output;
};

inline ProcessRun run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Merged channels put stderr and stdout into the one output string read below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Closing stdin gives the program end of input, so it cannot block waiting for typed input.
    process.closeWriteChannel();
    process.waitForFinished(TestSupport::hangCapMs);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}

// A temporary home with fresh settings.
class Home {
public:
    Home()
    {
        // The member home is already built when this body runs and is destroyed only after the
        // destructor body. The global defaults and settings manager are therefore nulled while the
        // temporary home exists.
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
    }
    ~Home()
    {
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }
    TestSupport::TempHome home;
};

// Records what is put on the clipboard.
class RecordingClipboard : public Clipboard {
public:
    // Replaces rather than appends, so only the last copy is kept.
    void setContents(const QList<Format>& formats) override { contents = formats; }
    // The bytes of the first format read as UTF-8, or an empty string when nothing was copied.
    QString text() const { return contents.isEmpty() ? QString() : QString::fromUtf8(contents.first().second); }
    QList<Format> contents;
};

// The visible message box with that object name, waiting up to 5 s.
QMessageBox* waitForAlert(const QString& objectName);
// Closes every message box and processes pending events.
void closeAlerts();

} // namespace KeysManagerTestSupport
