/*
 * Tests PortAvailabilityService against real loopback servers: single checks that report through
 * callbacks, batches of config entries whose availability state the service sets, a new list that
 * replaces a waiting one, entries deleted or whose store is destroyed while checks are pending,
 * and entries with no host. Outcomes gathers what each callback delivers, and the tests poll with
 * TestSupport::waitUntil until the expected results have arrived. Entries are built in a Store
 * through ModelTestAccess so that alias, host name and port can be set directly.
 */
#include "LoopbackServers.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Network/HostConnection.h"
#include "VelloranCore/Network/PortAvailabilityService.h"
#include "VelloranCore/Network/PortCheckQueue.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

using namespace std::chrono_literals;
using Priority = PortAvailabilityService::Priority;
using CheckResult = PortAvailabilityService::CheckResult;

namespace {

// Collects the callbacks of checks and whether each ran on the main thread.
struct Outcomes {
    // Each name is inserted as nullopt when its callback is made, so has() can tell a check that
    // has not reported yet from one that has; an unknown name makes at() throw.
    std::map<QString, std::optional<CheckResult>> results;
    int calls = 0;
    bool allOnMainThread = true;

    PortAvailabilityService::Callback callback(const QString& name)
    {
        results.emplace(name, std::nullopt);
        // The lambda captures this, so the Outcomes object must outlive every callback the service
        // still holds.
        return [this, name](const CheckResult& result) {
            ++calls;
            // Once any single callback runs off the main thread, this stays false for the rest of
            // the test.
            allOnMainThread = allOnMainThread && DispatchQueue::isMainThread();
            results.insert_or_assign(name, result);
        };
    }
    // Precondition: the callback for name has already run, because the optional is dereferenced
    // without a check.
    const CheckResult& operator[](const QString& name) const { return *results.at(name); }
    bool has(const QString& name) const { return results.at(name).has_value(); }
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

ConfigEntry* hostEntry(Store& store, const QString& alias, std::optional<QString> host, std::optional<int> port)
{
    auto* entry = store.insert<ConfigEntry>();
    ModelTestAccess::setAlias(entry, alias);
    ModelTestAccess::setHostName(entry, host);
    ModelTestAccess::setPort(entry, port);
    return entry;
}

// Entries pass through check (and may start as unknown) before they settle, so only these two
// states count as done.
bool finished(ConfigEntry* entry)
{
    return entry->availability() == HostAvailability::available
        || entry->availability() == HostAvailability::unavailable;
}

} // namespace

TEST(PortAvailabilityService, SingleChecksReportOnTheMainThread)
{
    Loopback::TcpServer greeting(Loopback::TcpServer::Mode::greeting);
    Loopback::TcpServer silent(Loopback::TcpServer::Mode::silent);
    Loopback::TcpServer closing(Loopback::TcpServer::Mode::closeAtOnce);
    PortAvailabilityService service;
    Outcomes outcomes;

    const auto start = std::chrono::steady_clock::now();
    service.addCheck(
        greeting.port(), QStringLiteral("127.0.0.1"), Priority::interactive, outcomes.callback("greeting"));
    service.addCheck(HostConnection(QStringLiteral("localhost"), greeting.port()), Priority::background,
        outcomes.callback("connection"));
    service.addCheck(
        Loopback::closedPort(), QStringLiteral("127.0.0.1"), Priority::interactive, outcomes.callback("closed"));
    service.addCheck(closing.port(), QStringLiteral("127.0.0.1"), Priority::background, outcomes.callback("closing"));
    // 70000 is above the largest TCP port, 65535, so the service is expected to reject it as an
    // invalid port instead of connecting.
    service.addCheck(70000, QStringLiteral("127.0.0.1"), Priority::interactive, outcomes.callback("outOfRange"));
    service.addCheck(silent.port(), QStringLiteral("127.0.0.1"), Priority::background, outcomes.callback("silent"));

    // One callback is expected for each of the six addCheck calls above.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return outcomes.calls == 6; }));
    EXPECT_TRUE(outcomes.allOnMainThread);
    EXPECT_TRUE(outcomes["greeting"].isSuccess());
    EXPECT_EQ(outcomes["greeting"].value(), QStringLiteral("SSH-2.0-OpenSSH_9.2 Loopback\r\n"));
    EXPECT_TRUE(outcomes["connection"].isSuccess());
    EXPECT_EQ(outcomes["closed"].error().errorCode(), Socket::SOCKET_ERR_GETADDRINFO_FAILED);
    EXPECT_EQ(outcomes["closing"].error().errorCode(), Socket::SOCKET_ERR_INTERNAL);
    EXPECT_EQ(outcomes["outOfRange"].error().errorCode(), Socket::SOCKET_ERR_INVALID_PORT);
    // A server that accepts and never speaks is unavailable once the 1 s read time-out has passed.
    EXPECT_EQ(outcomes["silent"].error().errorCode(), Socket::SOCKET_ERR_INTERNAL);
    // Without the time-out the check would wait for as long as the server stays silent.
    EXPECT_GE(secondsSince(start), 0.9);
    // The upper bound only guards against a check that waits far longer than its time-out.
    EXPECT_LT(secondsSince(start), 30.0);
}

TEST(PortAvailabilityService, AThousandEntriesAreAllReported)
{
    std::vector<std::unique_ptr<Loopback::TcpServer>> servers;
    std::vector<int> closedPorts;
    // Ten servers and ten refused ports are shared by all 1000 entries, so the test needs few
    // sockets of its own.
    for (int index = 0; index < 10; ++index) {
        servers.push_back(std::make_unique<Loopback::TcpServer>(Loopback::TcpServer::Mode::greeting));
        closedPorts.push_back(Loopback::closedPort());
    }
    Store store;
    QList<ConfigEntry*> entries;
    std::map<ConfigEntry*, bool> expected;
    for (int index = 0; index < 1000; ++index) {
        // Even indexes get a server and odd ones a refused port: index 12 uses servers[2], while
        // index 7 uses closedPorts[7].
        const bool open = index % 2 == 0;
        const int port = open ? servers[size_t(index % 10)]->port() : closedPorts[size_t(index % 10)];
        auto* entry = hostEntry(store, QStringLiteral("host%1").arg(index), QStringLiteral("127.0.0.1"), port);
        entries.append(entry);
        expected[entry] = open;
    }
    auto* global = store.insert<GlobalConfigEntry>();

    PortAvailabilityService service;
    // The global entry is passed in with the host entries so the test can show that it is skipped.
    service.addChecks(entries + QList<ConfigEntry*> { global });
    // How fast this goes is the availability benchmark's business; here it only has to finish.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return std::all_of(entries.begin(), entries.end(), finished); }));
    for (ConfigEntry* entry : entries) {
        EXPECT_EQ(entry->availability(), expected[entry] ? HostAvailability::available : HostAvailability::unavailable)
            << entry->alias().toStdString();
    }
    EXPECT_EQ(global->availability(), HostAvailability::unknown) << "the global entry is never checked";
}

TEST(PortAvailabilityService, ANewListDropsTheWaitingChecksOfTheLastOne)
{
    Loopback::TcpServer silent(Loopback::TcpServer::Mode::silent);
    Loopback::TcpServer greeting(Loopback::TcpServer::Mode::greeting);
    Store store;
    QList<ConfigEntry*> slow;
    for (int index = 0; index < 300; ++index) {
        slow.append(hostEntry(store, QStringLiteral("slow%1").arg(index), QStringLiteral("127.0.0.1"), silent.port()));
    }
    auto* fast = hostEntry(store, QStringLiteral("fast"), QStringLiteral("127.0.0.1"), greeting.port());

    PortAvailabilityService service;
    Outcomes outcomes;
    service.addChecks(slow);
    // The last slow entry reaching check shows that the whole first list has been accepted.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return slow.back()->availability() == HostAvailability::check; }));
    // Every worker of the pool is held by a silent check before anything else is queued (a busy
    // machine may take long to get there).
    ASSERT_TRUE(TestSupport::waitUntil([&] { return silent.accepted() >= PortCheckQueue::maxConcurrentChecks; }));
    // Waiting behind the slow checks when the next list comes: a background check is dropped with
    // them, an interactive one always runs.
    service.addCheck(greeting.port(), QStringLiteral("127.0.0.1"), Priority::background, outcomes.callback("waiting"));
    service.addCheck(
        greeting.port(), QStringLiteral("127.0.0.1"), Priority::interactive, outcomes.callback("interactive"));
    // This new list arrives while about 300 slow checks are still queued behind the busy workers.
    service.addChecks({ fast });

    ASSERT_TRUE(TestSupport::waitUntil([&] { return fast->availability() == HostAvailability::available; }));
    // The first slow check was already running, so it ends once the silent server's read time-out
    // has passed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished(slow.front()); }));
    // 1.5 s is longer than the 1 s read time-out, so every slow check that had started has ended
    // by now; processEvents then delivers their results before the count is taken.
    QThread::msleep(1500);
    QCoreApplication::processEvents();
    const auto stillChecking = std::count_if(
        slow.begin(), slow.end(), [](ConfigEntry* entry) { return entry->availability() == HostAvailability::check; });
    EXPECT_GT(stillChecking, 100) << "checks that had not started were dropped and keep the check state";
    EXPECT_TRUE(outcomes.has("interactive"));
    EXPECT_FALSE(outcomes.has("waiting"));
}

TEST(PortAvailabilityService, DeletedEntriesAndClosedDocumentsAreLeftAlone)
{
    Loopback::TcpServer greeting(Loopback::TcpServer::Mode::greeting);
    // owner is handed to the Store and then dereferenced below, so the test depends on the Store
    // setting it.
    std::optional<StoreOwnerRights> owner;
    auto store = std::make_unique<Store>(owner);
    auto* deleted = hostEntry(*store, QStringLiteral("gone"), QStringLiteral("127.0.0.1"), greeting.port());
    auto* kept = hostEntry(*store, QStringLiteral("kept"), QStringLiteral("127.0.0.1"), greeting.port());
    PortAvailabilityService service;
    service.addChecks({ deleted, kept });
    // The entry is deleted after its check was queued but before a result can arrive.
    owner->deleteObject(deleted);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return kept->availability() == HostAvailability::available; }));
    EXPECT_NE(deleted->availability(), HostAvailability::available);

    auto* orphan = hostEntry(*store, QStringLiteral("orphan"), QStringLiteral("127.0.0.1"), greeting.port());
    service.addChecks({ orphan });
    // The store and every entry in it are destroyed while the orphan's check may still be pending.
    store.reset();
    // Nothing may touch the closed document's entries; spinning the loop must simply not crash.
    TestSupport::waitUntil([] { return false; }, 500ms);
}

TEST(PortAvailabilityService, UncheckableEntriesAreNotTouched)
{
    Store store;
    // An alias of "*" with neither host nor port leaves the service nothing to connect to.
    auto* pattern = hostEntry(store, QStringLiteral("*"), std::nullopt, std::nullopt);
    PortAvailabilityService service;
    // An empty list is accepted and simply adds no checks.
    service.addChecks({});
    service.addChecks({ pattern });
    // The condition is never true, so this only runs the loop for 200 ms to give a stray check
    // time to change the entry.
    TestSupport::waitUntil([] { return false; }, 200ms);
    EXPECT_EQ(pattern->availability(), HostAvailability::unknown);
}
