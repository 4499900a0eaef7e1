#include "App/FileManager.h"

#include "Platform/Keychain/Keychain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

// A service that is started for the call may take a while; one that hangs gets the folder opened.
constexpr int callTimeoutMs = 10000;

} // namespace

void FileManager::showItem(const QString& path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    const auto openFolder = [folder] { QDesktopServices::openUrl(folder); };
    // Asking for the bus without an address would have libdbus start one that outlives the program.
    if (!Keychain::hasSessionBusAddress()) {
        openFolder();
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    // Not waited for: a name nobody owns (and no service file starts) answers with an error at once.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, callTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolder](QDBusPendingCallWatcher* done) {
        if (done->isError()) {
            openFolder();
        }
        done->deleteLater();
    });
}
