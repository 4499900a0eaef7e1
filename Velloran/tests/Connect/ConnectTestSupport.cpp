/*
 * Helpers the connection tests share: whether the session keyring answers, storing and removing a
 * password through the app's keychain accessor, and a Unix-socket client that talks to a port the
 * way the askpass helper does. The helper and script paths are taken from the build folder, fixed
 * at compile time.
 */
#include "ConnectTestSupport.h"

#include "TestPaths.h"

#include "Platform/Keychain/Keychain.h"
#include "VelloranCore/Keys/KeychainAccessor.h"

#include <QFile>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ConnectTest {

bool keyringAvailable()
{
    return Keychain::hasSessionBusAddress() && Keychain::defaultKeychain().isServiceAvailable();
}

QString storePassword(const QString& alias, const QString& password)
{
    KeychainItem item;
    item.alias = alias;
    item.password = password;
    item.requireAuthentication = false;
    // The accessor gets an authenticator that denies every question. The item asks for no
    // authentication, so the stored password can later be read without one; the returned account
    // is what removePassword takes.
    KeychainAccessor(nullptr, std::make_shared<FakeAuthenticator>(OwnerAuthenticator::Outcome::denied)).store(item);
    return item.account();
}

void removePassword(const QString& account)
{
    Keychain::defaultKeychain().deleteGenericPasswords(QString::fromLatin1(KeychainAccessor::service), account);
}

std::optional<QByteArray> request(const QString& path, const QByteArray& bytes, bool shutdownWrite, bool* closedByPort)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A port that cannot be reached gives nullopt, which callers tell apart from an empty answer.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    // Closing the writing side is how the port learns the request is complete; callers pass false
    // to test a request that never ends.
    if (shutdownWrite) {
        ::shutdown(fd, SHUT_WR);
    }
    QByteArray answer;
    char buffer[1024];
    for (;;) {
        pollfd pfd = { fd, POLLIN, 0 };
        // A timeout or poll error ends the reading with whatever has arrived and leaves
        // closedByPort untouched.
        if (::poll(&pfd, 1, 60000) <= 0) {
            break;
        }
        const ssize_t count = ::recv(fd, buffer, sizeof(buffer), 0);
        // recv returns 0 on an orderly close and a negative value on an error; both count as the
        // port ending the exchange.
        if (count <= 0) {
            if (closedByPort) {
                *closedByPort = true;
            }
            break;
        }
        answer.append(buffer, count);
    }
    ::close(fd);
    return answer;
}

QString askpassPath()
{
    return QStringLiteral(VELLORAN_BINARY_DIR "/Velloran/velloran-askpass");
}

QString scriptsFolder()
{
    return QStringLiteral(VELLORAN_BINARY_DIR "/Velloran");
}

} // namespace ConnectTest
