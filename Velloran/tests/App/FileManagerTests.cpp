#include "App/FileManager.h"

#include "Platform/Keychain/Keychain.h"
#include "tests/support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Stands in for the desktop's handler of folders: records the URLs the program opens.
class FolderOpener : public QObject {
    Q_OBJECT

public:
    // Filled by open() once this object is the file-URL handler; cleared at the start of each
    // case.
    QList<QUrl> opened;

public slots:
    // Must stay a slot: setUrlHandler names it by the string "open" and calls it through the
    // meta-object system.
    void open(const QUrl& url) { opened.append(url); }
};

// A file manager on the test bus that answers ShowItems as told: it records the items and replies,
// or fails with an error.
class StandInFileManager : public QDBusVirtualObject {
public:
    // Set per case before registration; true turns every ShowItems call into an error reply.
    bool fails = false;
    QStringList shown;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Any other member returns false and stays unhandled; only ShowItems is recorded.
        if (message.member() != QLatin1String("ShowItems")) {
            return false;
        }
        // The first argument is read as a list of URI strings; appending means a second call in
        // one case would break the later comparison.
        shown.append(message.arguments().value(0).toStringList());
        // Every ShowItems gets an answer, a plain reply or a Failed error, so the caller never
        // waits for a timeout.
        connection.send(fails ? message.createErrorReply(
                            QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("cannot show"))
                              : message.createReply());
        return true;
    }
};

constexpr const char* service = "org.freedesktop.FileManager1";
constexpr const char* path = "/org/freedesktop/FileManager1";

// Show in File Manager selects the file through the file-manager service when one answers, and
// opens the folder when none is there or it fails.
TEST(FileManager, ShowsTheItemThroughTheServiceOrOpensItsFolder)
{
    if (!Keychain::hasSessionBusAddress() || !QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "needs the test session bus (scripts/with-test-session.sh)";
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.interface()->isServiceRegistered(QString::fromLatin1(service))
        || bus.interface()->activatableServiceNames().value().contains(QString::fromLatin1(service))) {
        GTEST_SKIP() << "a file manager owns the name on this bus or would be started for it";
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("id_ed25519"));
    ASSERT_TRUE(TestSupport::writeFile(file, "key"));
    FolderOpener opener;
    // Sends file URLs to the recorder, so no real folder opens during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    StandInFileManager manager;

    enum class Service { none, answers, fails };
    struct Case {
        const char* name;
        Service service;
        bool folderOpened;
    };
    const Case cases[] = {
        { "no file manager on the bus", Service::none, true },
        { "a file manager that shows the item", Service::answers, false },
        { "a file manager that fails", Service::fails, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener.opened.clear();
        manager.shown.clear();
        manager.fails = c.service == Service::fails;
        if (c.service != Service::none) {
            // The object must be at the path before the name is claimed, so a caller that sees the
            // name finds the handler.
            ASSERT_TRUE(bus.registerVirtualObject(QString::fromLatin1(path), &manager));
            ASSERT_TRUE(bus.registerService(QString::fromLatin1(service)));
        }
        FileManager::showItem(file);
        if (c.service == Service::none) {
            EXPECT_TRUE(TestSupport::waitUntil([&] { return !opener.opened.isEmpty(); }));
        } else {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !manager.shown.isEmpty(); }));
            // The item goes over the bus as a file URL, not as a plain path.
            EXPECT_EQ(manager.shown, QStringList { QUrl::fromLocalFile(file).toString() });
            if (c.folderOpened) {
                EXPECT_TRUE(TestSupport::waitUntil([&] { return !opener.opened.isEmpty(); }));
            }
        }
        // Whatever is still under way has arrived.
        TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(200));
        // After the settling wait this demands exactly the containing folder on fallback and
        // nothing when the service answered, so a late extra open also fails.
        EXPECT_EQ(opener.opened, c.folderOpened ? QList<QUrl> { QUrl::fromLocalFile(folder.path()) } : QList<QUrl> {});
        if (c.service != Service::none) {
            // Freeing the name lets the next case see either no service or a fresh registration.
            bus.unregisterService(QString::fromLatin1(service));
            bus.unregisterObject(QString::fromLatin1(path));
        }
    }
    // Restores the default handling of file URLs for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace

#include "FileManagerTests.moc"
