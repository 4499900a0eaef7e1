// Feeds arbitrary bytes to the agent's request parser and answers (as one framed request) and to the
// conversion of DER signatures into the SSH form. Nothing may crash, hang or leak; every answer must
// be framed. The keyring is out of reach on purpose: no session bus, so listing fails at once.

#include "agent/SSHAgent.h"
#include "agent/SecretsCache.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

void discardMessages(QtMsgType, const QMessageLogContext&, const QString&) { }

QByteArray framed(const QByteArray& body)
{
    const auto size = static_cast<std::uint32_t>(body.size());
    const char length[4] = { char(size >> 24), char(size >> 16), char(size >> 8), char(size) };
    return QByteArray(length, 4) + body;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath() + QStringLiteral("/velloran-fuzz-no-bus")));
    qInstallMessageHandler(discardMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static SecretsCache cache(KeyStoreService::shared(), Keychain::defaultKeychain(), false);
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 4) {
    case 0: {
        try {
            SSHAgent agent(cache, framed(input));
            const QByteArray answer = agent.response();
            if (answer.size() < 5
                || answer.size() - 4
                    != static_cast<qsizetype>(static_cast<std::uint8_t>(answer[3])
                        | static_cast<std::uint8_t>(answer[2]) << 8 | static_cast<std::uint8_t>(answer[1]) << 16
                        | static_cast<std::uint32_t>(static_cast<std::uint8_t>(answer[0])) << 24)) {
                std::abort();
            }
        } catch (const SSHAgent::Error&) {
        }
        break;
    }
    default: {
        const KeyType types[] = { KeyType::Kind::ecdsa_256, KeyType::Kind::ecdsa_384, KeyType::Kind::ecdsa_521 };
        try {
            SSHAgent::signatureBlob(types[data[0] % 4 - 1], input);
        } catch (const SSHAgent::Error&) {
        }
        break;
    }
    }
    return 0;
}
