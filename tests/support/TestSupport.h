#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

namespace TestSupport {

// The world a test program runs in, made first thing in main() and kept until it returns, so that no
// test sees what the machine has installed or the user keeps: HOME, the XDG folders of the user and a
// runtime folder (sockets of programs running side by side never meet) in a fresh temporary folder;
// XDG_CONFIG_DIRS an empty folder and XDG_DATA_DIRS one that holds only the MIME database, so GIO finds
// no installed application, no handler of a URL scheme and no desktop's choice of one; no
// XDG_CURRENT_DESKTOP; and a PATH of one folder of links to the programs on the machine's PATH, without
// the desktop applications the application looks for by name (desktopPrograms). A test that needs one
// of those, or a desktop file, puts its own stand-in in front.
class TestWorld {
public:
    TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // Terminals, settings programs and URL openers that are on some desktops and not on others.
    static const QStringList& desktopPrograms();

private:
    QTemporaryDir m_dir;
};

// Points HOME and the XDG folders at a fresh temporary folder for the lifetime of the object, and
// restores the previous values afterwards, so no test touches the real home folder.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    // Absolute path of a file below the temporary home folder.
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

// Takes the session bus away for the lifetime of the object: no bus address and a runtime folder
// without a bus socket, so D-Bus clients find no bus at all. Restores both afterwards.
class WithoutSessionBus {
public:
    WithoutSessionBus();
    ~WithoutSessionBus();
    WithoutSessionBus(const WithoutSessionBus&) = delete;
    WithoutSessionBus& operator=(const WithoutSessionBus&) = delete;

    // A path inside the (empty) runtime folder.
    QString runtimeFilePath(const QString& name) const { return m_emptyRuntime.filePath(name); }

private:
    QTemporaryDir m_emptyRuntime;
    std::optional<QByteArray> m_address;
    std::optional<QByteArray> m_runtime;
};

// The longest a test waits for an event it needs: only a hang reaches it, however busy the machine,
// and it ends well within ctest's limit for a program (900 s), so the failure names the wait.
inline constexpr std::chrono::milliseconds hangCap = std::chrono::minutes(4);
// The same for Qt's waits, which count milliseconds in an int, and for programs that count seconds.
inline constexpr int hangCapMs = int(hangCap.count());
inline constexpr int hangCapSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(hangCap).count());

// Spins the Qt event loop until the predicate holds or the time-out passes; returns the predicate.
// Waiting for an event, give no time-out: a shorter one fails on a loaded machine. A short one only
// bounds a look for something that must not happen.
bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = hangCap);

// Writes bytes to a file, creating parent folders; returns false on failure.
bool writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

} // namespace TestSupport
