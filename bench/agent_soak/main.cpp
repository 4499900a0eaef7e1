// agent_soak: runs a mixed load against the agent program for a number of cycles and prints the
// agent's resident memory (VmRSS) after each cycle. Needs a Secret Service:
//
//   scripts/with-test-session.sh build/bench/agent_soak/agent_soak [cycles] [--agent PATH]
//
// One cycle: many clients at once that list keys and sign, one client that pipelines a batch of
// listings, signatures and refused requests in one write, clients that send requests in small pieces,
// clients that leave in the middle of a request or announce an oversized one, a client that leaves
// with half of its answers unread, and a key made and deleted (the agent drops its loaded keys).
// Everything happens in a temporary home; the agent is stopped at the end.
//
// Measure a release build: under AddressSanitizer the resident size keeps growing by itself, because
// its record of allocation stacks grows with every garbled stack its fast unwinder takes through the
// system's libraries, which have no frame pointers (fast_unwind_on_malloc=0 or malloc_context_size=0
// in ASAN_OPTIONS show the agent's own memory).

#include "AgentBenchHome.h"
#include "AgentClient.h"
#include "ProcessMemory.h"
#include "TestPaths.h"

#include "Platform/Foundation/AppPaths.h"
#include "Vaultine/KeyStoreService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int concurrentClients = 24;
constexpr int signaturesPerClient = 20;
constexpr int pipelinedSignatures = 40;
constexpr int pipelinedRefusals = 60;
constexpr int splitClients = 16;
constexpr int halfMessageClients = 32;
constexpr int unreadRequests = 1000;

// How many descriptors a process has open, or -1.
long openDescriptors(qint64 pid)
{
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    return folder.exists()
        ? static_cast<long>(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size())
        : -1;
}

// Runs one cycle of the mixed load; answers that are missing or wrong are counted in failures.
void runCycle(const QString& socket, const QByteArray& blob, int cycle, std::atomic<int>& failures)
{
    std::vector<std::thread> threads;
    for (int c = 0; c < concurrentClients; ++c) {
        threads.emplace_back([&, c] {
            AgentClient client(socket, 30s);
            if (client.identities().isEmpty()) {
                ++failures;
                return;
            }
            for (int i = 0; i < signaturesPerClient; ++i) {
                const QByteArray data = "cycle " + QByteArray::number(cycle) + " client " + QByteArray::number(c)
                    + " request " + QByteArray::number(i);
                const std::optional<QByteArray> signature = client.sign(blob, data);
                if (!signature || !AgentClient::verify(blob, data, *signature)) {
                    ++failures;
                }
            }
        });
    }
    threads.emplace_back([&] {
        QByteArray batch = AgentClient::frame(AgentClient::identitiesRequestBody());
        for (int i = 0; i < pipelinedSignatures; ++i) {
            batch += AgentClient::frame(AgentClient::signRequestBody(blob, "pipelined " + QByteArray::number(i)));
        }
        for (int i = 0; i < pipelinedRefusals; ++i) {
            batch += AgentClient::frame(
                i % 2 == 0 ? QByteArray(1, char(17)) + QByteArray(200 + i, 'k') : QByteArray("\x63junk"));
        }
        AgentClient client(socket, 30s);
        if (!client.send(batch)) {
            ++failures;
            return;
        }
        for (int answer = 0; answer < 1 + pipelinedSignatures + pipelinedRefusals; ++answer) {
            if (!client.readFrame()) {
                ++failures;
                return;
            }
        }
    });
    threads.emplace_back([&] {
        for (int c = 0; c < splitClients; ++c) {
            AgentClient client(socket, 30s);
            const QByteArray request = AgentClient::frame(AgentClient::signRequestBody(blob, "in pieces"));
            for (qsizetype offset = 0; offset < request.size(); offset += 7) {
                client.send(request.mid(offset, 7));
            }
            const std::optional<QByteArray> answer = client.readFrame();
            if (!answer || answer->size() < 5 || answer->at(4) != char(14)) {
                ++failures;
            }
        }
    });
    // Clients that leave half a request and stay until the cycle ends, and one that leaves with half of
    // its answers unread.
    std::vector<std::unique_ptr<AgentClient>> waiting;
    for (int c = 0; c < halfMessageClients; ++c) {
        auto client = std::make_unique<AgentClient>(socket, 30s);
        QByteArray request = AgentClient::frame(AgentClient::signRequestBody(blob, QByteArray(300 + c, 'h')));
        if (c % 4 == 3) {
            // A length field over the agent's limit: the agent closes the connection.
            request = AgentClient::uint32(1024 * 1024) + QByteArray(64, 'x');
        }
        client->send(request.left(request.size() / 2));
        waiting.push_back(std::move(client));
    }
    threads.emplace_back([&] {
        AgentClient client(socket, 30s);
        QByteArray batch;
        for (int i = 0; i < unreadRequests; ++i) {
            batch += AgentClient::frame(AgentClient::signRequestBody(blob, "unread " + QByteArray::number(i)));
        }
        client.send(batch);
        for (int answer = 0; answer < unreadRequests / 2; ++answer) {
            if (!client.readFrame()) {
                ++failures;
                return;
            }
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    // A key made and removed: the agent hears of the keyring's change and loads its keys again.
    const QString path = QDir::temp().filePath(QStringLiteral("agent-soak-%1.pub").arg(cycle));
    try {
        KeyStoreService::shared().create(QStringLiteral("soak-%1").arg(cycle), false, QUrl::fromLocalFile(path));
    } catch (const std::exception&) {
        ++failures;
    }
    QFile::remove(path);
    for (const KeyStoreService::Secret& secret : KeyStoreService::shared().getSecrets()) {
        if (secret.label.startsWith(QStringLiteral("soak-"))) {
            KeyStoreService::shared().deleteKey(secret.applicationLabel);
        }
    }
    for (int i = 0; i < signaturesPerClient; ++i) {
        AgentClient client(socket, 30s);
        const std::optional<QByteArray> signature = client.sign(blob, "after a change");
        if (!signature) {
            ++failures;
        }
    }
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    int cycles = 60;
    QString agentPath = QStringLiteral(VELLORAN_AGENT_PATH);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--agent") && i + 1 < arguments.size()) {
            agentPath = arguments.at(++i);
        } else if (arguments.at(i).toInt() > 0) {
            cycles = arguments.at(i).toInt();
        } else {
            std::fprintf(stderr, "usage: agent_soak [cycles] [--agent PATH]\n");
            return 2;
        }
    }

    QTemporaryDir home;
    const QString publicKeyPath = prepareAgentBenchHome(home, "agent_soak", QStringLiteral("soak"));
    if (publicKeyPath.isEmpty()) {
        return 1;
    }

    QProcess agent;
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The load makes the agent log a line for most requests: its log is silenced.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("org.quorvex.osx.velloran.*=false"));
    agent.setProcessEnvironment(environment);
    agent.start(agentPath, {});
    const QString socket = AppPaths::agentSocketPath();
    int status = 0;
    if (!agent.waitForStarted() || !waitForAgentSocket(socket, 20000)) {
        std::fprintf(stderr, "agent_soak: the agent did not start\n");
        status = 1;
    } else {
        const QByteArray blob = OpenSSHPublicKey(QUrl::fromLocalFile(publicKeyPath)).openSSHKeyData();
        std::printf("agent_soak: %d cycles; per cycle %d clients at once (a listing and %d signatures each), one "
                    "client pipelining %d requests, %d clients sending a request in pieces, %d clients leaving in "
                    "the middle of a request, one leaving %d of its %d answers unread, a key made and deleted\n",
            cycles, concurrentClients, signaturesPerClient, 1 + pipelinedSignatures + pipelinedRefusals, splitClients,
            halfMessageClients, unreadRequests - unreadRequests / 2, unreadRequests);
        std::printf("%6s %12s %12s %6s %10s %9s\n", "cycle", "VmRSS KiB", "change KiB", "fds", "seconds", "failures");
        // Listed once before the load: a signature requested before any listing finds no key.
        AgentClient(socket).identities();
        std::vector<long> resident { residentKiB(agent.processId()) };
        std::printf(
            "%6d %12ld %12s %6ld %10s %9s\n", 0, resident.back(), "", openDescriptors(agent.processId()), "", "");
        std::atomic<int> failures { 0 };
        for (int cycle = 1; cycle <= cycles && agent.state() == QProcess::Running; ++cycle) {
            QElapsedTimer timer;
            timer.start();
            const int failuresBefore = failures.load();
            runCycle(socket, blob, cycle, failures);
            // A moment for the agent to close the connections the last clients left.
            QThread::msleep(50);
            resident.push_back(residentKiB(agent.processId()));
            std::printf("%6d %12ld %+12ld %6ld %10.2f %9d\n", cycle, resident.back(),
                resident.back() - resident[resident.size() - 2], openDescriptors(agent.processId()),
                timer.nsecsElapsed() / 1e9, failures.load() - failuresBefore);
            std::fflush(stdout);
        }
        if (agent.state() != QProcess::Running) {
            std::fprintf(stderr, "agent_soak: the agent stopped\n");
            status = 1;
        }
        const int last = static_cast<int>(resident.size()) - 1;
        if (last >= 20) {
            const long growth = resident[last] - resident[20];
            std::printf("growth from cycle 20 to cycle %d: %ld KiB (%.1f KiB per cycle)\n", last, growth,
                double(growth) / (last - 20));
        }
        std::printf("growth from start to cycle %d: %ld KiB\n", last, resident[last] - resident[0]);
        if (failures.load() > 0) {
            std::printf("failed answers: %d\n", failures.load());
            status = 1;
        }
    }
    stop(agent);
    deleteAgentBenchKeys(QStringLiteral("soak"));
    return status;
}
