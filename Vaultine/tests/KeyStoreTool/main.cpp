// vaultine-keystore-tool: lists, creates, deletes and uses keys of the key store.
//
//   list                             one line per key: hex key id, tab, title, tab, public-key line
//   create TITLE PUBFILE [--auth]    makes a key and writes its public-key line to PUBFILE
//   delete KEYID                     removes the key with this hex id
//   sign KEYID HEXDATA               prints the hex DER signature of the data
//
// Exit status: 0 on success, 1 when the operation fails (message on standard error), 2 on bad usage.
// Private key bytes are never printed.

#include "Vaultine/KeyStoreService.h"
#include "Vaultine/KeyType.h"
#include "Vaultine/OpenSSHPublicKey.h"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <exception>

namespace {

int usage()
{
    std::fputs(
        "usage: vaultine-keystore-tool list | create TITLE PUBFILE [--auth] | delete KEYID | sign KEYID HEXDATA\n",
        stderr);
    return 2;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "vaultine-keystore-tool: %s\n", qPrintable(message));
    return 1;
}

int list(const KeyStoreService& service)
{
    for (const KeyStoreService::Secret& secret : service.getSecrets()) {
        const std::optional<KeyType> type = KeyType::fromSecKey(secret);
        if (!type) {
            std::fprintf(stderr, "skipping item %s: not a key type of the store\n", qPrintable(secret.label));
            continue;
        }
        const OpenSSHPublicKey key(secret.applicationLabel, *type, secret.value, secret.label);
        std::printf("%s\t%s\t%s\n", secret.applicationLabel.toHex().constData(), qPrintable(secret.label),
            qPrintable(key.openSSHString()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        return usage();
    }
    const KeyStoreService& service = KeyStoreService::shared();
    const QString& command = arguments.first();
    try {
        if (command == QLatin1String("list") && arguments.size() == 1) {
            return list(service);
        }
        if (command == QLatin1String("create") && (arguments.size() == 3 || arguments.size() == 4)) {
            const bool authentication = arguments.size() == 4;
            if (authentication && arguments.at(3) != QLatin1String("--auth")) {
                return usage();
            }
            service.create(arguments.at(1), authentication, QUrl::fromLocalFile(arguments.at(2)));
            return 0;
        }
        if (command == QLatin1String("delete") && arguments.size() == 2) {
            service.deleteKey(QByteArray::fromHex(arguments.at(1).toLatin1()));
            return 0;
        }
        if (command == QLatin1String("sign") && arguments.size() == 3) {
            const QByteArray signature = service.sign(
                QByteArray::fromHex(arguments.at(2).toLatin1()), QByteArray::fromHex(arguments.at(1).toLatin1()));
            std::printf("%s\n", signature.toHex().constData());
            return 0;
        }
    } catch (const KeyStoreService::Error& error) {
        return fail(error.message());
    } catch (const std::exception& error) {
        return fail(QString::fromLocal8Bit(error.what()));
    }
    return usage();
}
