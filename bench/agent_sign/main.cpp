// agent_sign: how many P-256 sign requests per second one client gets through on one connection,
// from our agent and from OpenSSH's ssh-agent, measured in the same run. Needs a Secret Service:
//
//   scripts/with-test-session.sh build/bench/agent_sign/agent_sign [requests]
//
// Everything happens in a temporary home; both agents are stopped at the end.

#include "AgentBenchHome.h"
#include "AgentClient.h"
#include "TestPaths.h"

#include "Platform/Foundation/AppPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace {

// One measurement: the rate, the mean time per request and the number of requests that got no
// signature.
struct Result {
    double perSecond = 0;
    double microseconds = 0;
    int failures = 0;
};

// Signs `requests` different messages one after another on one connection.
Result measure(const QString& socketPath, int requests)
{
    AgentClient client(socketPath);
    const QList<AgentClient::Identity> identities = client.identities();
    if (identities.isEmpty()) {
        // With no identity listed, every request counts as failed and both rates stay zero.
        return { 0, 0, requests };
    }
    const QByteArray blob = identities.first().blob;
    Result result;
    // 200 signatures come first, outside the timed loop, and their results are ignored.
    for (int i = 0; i < 200; ++i) {
        client.sign(blob, "warm-up " + QByteArray::number(i));
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < requests; ++i) {
        // The signatures are not verified here; only a missing one counts as a failure.
        if (!client.sign(blob, "message " + QByteArray::number(i))) {
            ++result.failures;
        }
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Failed requests still count in the rate: 1000 requests in 0.5 s give 2000/s and 500 us each.
    result.perSecond = requests / seconds;
    result.microseconds = seconds * 1e6 / requests;
    return result;
}

Result measureOpenSSL(int requests)
{
    // Signs in-process with a newly generated key, to show the signing cost without any socket or
    // agent.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < requests; ++i) {
        const QByteArray message = "message " + QByteArray::number(i);
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        // 80 bytes is enough for a DER-encoded P-256 signature, which is at most 72 bytes.
        unsigned char signature[80];
        size_t size = sizeof(signature);
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.constData()),
            message.size());
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    return { requests / seconds, seconds * 1e6 / requests, 0 };
}

void print(const char* name, const Result& result)
{
    std::printf("%-22s %9.0f signatures/s %9.1f us/signature", name, result.perSecond, result.microseconds);
    if (result.failures > 0) {
        std::printf("   (%d failed)", result.failures);
    }
    std::printf("\n");
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // True only when the program exits normally with code 0 within 30 s; its stderr is forwarded
    // to this process.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void stop(QProcess& process)
{
    // SIGTERM first, then a kill after 5 s; the wait after the kill has no limit.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // At least one request: atoi turns a non-number into 0, which becomes 1; without an argument,
    // 5000.
    const int requests = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;

    QTemporaryDir home;
    const QString publicKeyPath = prepareAgentBenchHome(home, "agent_sign", QStringLiteral("bench"));
    if (publicKeyPath.isEmpty()) {
        return 1;
    }

    QProcess ours;
    ours.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Started after prepareAgentBenchHome, so the agent inherits the temporary HOME and XDG
    // folders.
    ours.start(QStringLiteral(VELLORAN_AGENT_PATH), {});
    const QString ourSocket = AppPaths::agentSocketPath();

    const QString openSshSocket = home.filePath(QStringLiteral("openssh.sock"));
    const QString openSshKey = home.filePath(QStringLiteral("id_ecdsa"));
    QProcess openSsh;
    openSsh.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -D keeps ssh-agent in the foreground so QProcess can stop it; -a puts its socket inside the
    // temporary home.
    openSsh.start(QStringLiteral("ssh-agent"), { QStringLiteral("-D"), QStringLiteral("-a"), openSshSocket });

    int status = 0;
    // The checks run in order and stop at the first failure; ssh-keygen makes a 256-bit ECDSA key
    // with an empty passphrase (-N) for the OpenSSH agent.
    if (!waitForAgentSocket(ourSocket, 10000) || !waitForAgentSocket(openSshSocket, 10000)
        || !run(QStringLiteral("ssh-keygen"),
            { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-b"),
                QStringLiteral("256"), QStringLiteral("-N"), QString(), QStringLiteral("-f"), openSshKey })) {
        std::fprintf(stderr, "agent_sign: the agents did not start\n");
        status = 1;
    } else {
        QProcess add;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSH_AUTH_SOCK"), openSshSocket);
        add.setProcessEnvironment(environment);
        // ssh-add reaches the OpenSSH agent through SSH_AUTH_SOCK. Its result is not checked, so a
        // failed add shows up only as failed requests.
        add.start(QStringLiteral("ssh-add"), { QStringLiteral("-q"), openSshKey });
        add.waitForFinished();

        // The two agents take turns, so that other load on the machine falls on both alike.
        constexpr int rounds = 5;
        std::printf("agent_sign: %d P-256 sign requests per agent in %d alternating rounds, one at a time on one "
                    "connection\n",
            requests, rounds);
        Result ourResult;
        Result theirResult;
        for (int round = 0; round < rounds; ++round) {
            // Each round signs requests / rounds messages per agent, so 5000 gives 1000 per round;
            // the remainder of an uneven division is not measured.
            const Result ours = measure(ourSocket, requests / rounds);
            const Result theirs = measure(openSshSocket, requests / rounds);
            std::printf("  round %d: VelloranAgent %7.0f/s   OpenSSH ssh-agent %7.0f/s\n", round + 1, ours.perSecond,
                theirs.perSecond);
            // Mean times are averaged over the rounds, and the overall rate is derived from them:
            // a mean of 50 us gives 20000/s.
            ourResult.microseconds += ours.microseconds / rounds;
            theirResult.microseconds += theirs.microseconds / rounds;
            ourResult.failures += ours.failures;
            theirResult.failures += theirs.failures;
        }
        ourResult.perSecond = 1e6 / ourResult.microseconds;
        theirResult.perSecond = 1e6 / theirResult.microseconds;
        print("VelloranAgent", ourResult);
        print("OpenSSH ssh-agent", theirResult);
        // The OpenSSL baseline runs all requests in one go, not in rounds.
        print("OpenSSL alone", measureOpenSSL(requests));
        if (theirResult.perSecond > 0) {
            std::printf("ratio ours/OpenSSH: %.2f\n", ourResult.perSecond / theirResult.perSecond);
        }
        // The exit status is 1 when any agent request failed.
        status = ourResult.failures + theirResult.failures > 0 ? 1 : 0;
    }
    // Both agents are stopped, and the keys labelled bench are deleted, whether or not startup
    // succeeded.
    stop(ours);
    stop(openSsh);
    deleteAgentBenchKeys(QStringLiteral("bench"));
    return status;
}
