/*
 * Runs Keychain against a Secret Service through libsecret. Generic passwords and key items are
 * added, read, updated and deleted, and the tests check that each status gets its own message.
 * Further cases are a daemon that hangs, a locked default collection and a session with no usable
 * bus. Tests on the KeychainTest fixture skip themselves unless HOME points away from the user's
 * real home folder. Each test makes fresh random accounts and key ids, so items from earlier runs
 * or from other tests never match.
 */
#include "Platform/Keychain/Keychain.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// True only inside a private test session (scripts/with-test-session.sh gives HOME a temporary folder):
// these tests add and delete keyring items and must never touch the keyring of a real login.
bool inPrivateSession()
{
    // HOME is compared with the home folder of the account's passwd entry; if the two differ, the
    // run is taken to be a private session. If the lookup fails or no session bus address is set,
    // the answer is false.
    const passwd* user = getpwuid(getuid());
    return Keychain::hasSessionBusAddress() && user && user->pw_dir
        && qEnvironmentVariable("HOME") != QString::fromLocal8Bit(user->pw_dir);
}

using S = Keychain::Statuses;

// A new random id for each call, so duplicateItem can only come from the test's own second add.
QString newAccount()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// 16 bytes from the UUID followed by four fixed bytes, 20 bytes in all, used as the
// applicationLabel of key items.
QByteArray newKeyId()
{
    return QUuid::createUuid().toRfc4122() + QByteArray::fromHex("0001feff");
}

class KeychainTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip happens before any keyring call, so every test built on this fixture leaves the
        // keyring alone outside a private session.
        if (!inPrivateSession()) {
            GTEST_SKIP() << "needs a private Secret Service: run through scripts/with-test-session.sh";
        }
    }

    // Every fixture test works on the shared default instance; only the hung-daemon test builds
    // its own.
    Keychain& keychain() { return Keychain::defaultKeychain(); }

    // Builds a password item under Keychain's own schema name. The alias goes into the label, so a
    // test can read back which of two writes was kept.
    Keychain::GenericPassword password(const QString& account, const QString& alias, const QByteArray& secret)
    {
        Keychain::GenericPassword item;
        item.service = QString::fromLatin1(Keychain::genericPasswordSchema);
        item.account = account;
        item.label = QStringLiteral("VELLORAN: ") + alias;
        item.generic = QStringLiteral("{\"a\":true}");
        item.password = secret;
        return item;
    }

    // Builds a key item with fixed tag, type, size and label; only the id, class and stored value
    // vary between calls.
    Keychain::KeyItem key(const QByteArray& keyId, const char* keyClass, const QByteArray& value)
    {
        Keychain::KeyItem item;
        item.keyClass = QString::fromLatin1(keyClass);
        item.keyType = QString::fromLatin1(Keychain::keyTypeECSECPrimeRandom);
        item.sizeInBits = 256;
        item.applicationTag = QStringLiteral("test.tag");
        item.applicationLabel = keyId;
        item.label = QStringLiteral("title");
        item.value = value;
        return item;
    }
};

// A plain TEST rather than the fixture, because errorMessage needs no keyring, so this test also
// runs outside a private session.
TEST(KeychainStatus, OwnMessageForEachStatusWeAnswer)
{
    for (const Keychain::Status status :
        { S::success, S::ioError, S::param, S::userCanceled, S::notAvailable, S::authFailed, S::duplicateItem,
            S::itemNotFound, S::interactionNotAllowed, S::decode, S::internalComponent }) {
        const std::optional<QString> message = Keychain::errorMessage(status);
        ASSERT_TRUE(message.has_value()) << status;
        EXPECT_FALSE(message->isEmpty());
    }
    EXPECT_EQ(Keychain::errorMessage(S::itemNotFound), QStringLiteral("the item could not be found in the keyring"));
    EXPECT_EQ(Keychain::errorMessage(S::notAvailable), QStringLiteral("the keyring is locked or not running"));
    // Codes outside the answered set, negative ones included, give no message at all rather than
    // an empty one.
    EXPECT_FALSE(Keychain::errorMessage(-1).has_value());
    EXPECT_FALSE(Keychain::errorMessage(12345).has_value());
}

TEST_F(KeychainTest, ServiceAnswers)
{
    EXPECT_TRUE(keychain().isServiceAvailable());
}

// add → duplicate → update (label, secret and generic change; still one item) → delete → gone.
TEST_F(KeychainTest, GenericPasswordLifecycle)
{
    const QString account = newAccount();
    const QString service = QString::fromLatin1(Keychain::genericPasswordSchema);
    // The secret has non-ASCII bytes, which checks that it is stored and read back as bytes. The
    // second add uses the same service and account but a different label and secret, and it is
    // refused: these two fields identify the item.
    ASSERT_EQ(keychain().addGenericPassword(password(account, QStringLiteral("web1"), "s3cret \xc3\xa9")), S::success);
    EXPECT_EQ(keychain().addGenericPassword(password(account, QStringLiteral("web2"), "other")), S::duplicateItem);

    Keychain::GenericPassword read;
    // With returnData true the secret is read as well; the label still reads "web1", so the
    // refused add changed nothing.
    ASSERT_EQ(keychain().copyGenericPassword(service, account, true, read), S::success);
    EXPECT_EQ(read.account, account);
    EXPECT_EQ(read.label, QStringLiteral("VELLORAN: web1"));
    EXPECT_EQ(read.generic, QStringLiteral("{\"a\":true}"));
    EXPECT_EQ(read.password, QByteArray("s3cret \xc3\xa9"));
    // The creation date is filled in from the store, not from the item the test wrote.
    EXPECT_TRUE(read.creationDate.isValid());
    Keychain::GenericPassword withoutData;
    // With returnData false the attributes are still read, but the password stays empty.
    ASSERT_EQ(keychain().copyGenericPassword(service, account, false, withoutData), S::success);
    EXPECT_TRUE(withoutData.password.isEmpty());

    Keychain::GenericPassword changed = password(account, QStringLiteral("web2"), "new password");
    changed.generic = QStringLiteral("{\"a\":false}");
    // Update changes label, secret and generic of the existing item in place, rather than adding a
    // second item.
    ASSERT_EQ(keychain().updateGenericPassword(changed), S::success);
    ASSERT_EQ(keychain().copyGenericPassword(service, account, true, read), S::success);
    EXPECT_EQ(read.label, QStringLiteral("VELLORAN: web2"));
    EXPECT_EQ(read.password, QByteArray("new password"));
    EXPECT_EQ(read.generic, QStringLiteral("{\"a\":false}"));

    // Still one item: deleting once removes it, the second time finds nothing.
    EXPECT_EQ(keychain().deleteGenericPasswords(service, account), S::success);
    EXPECT_EQ(keychain().copyGenericPassword(service, account, true, read), S::itemNotFound);
    EXPECT_EQ(keychain().deleteGenericPasswords(service, account), S::itemNotFound);
    // Updating an item that no longer exists reports itemNotFound instead of creating it.
    EXPECT_EQ(keychain().updateGenericPassword(changed), S::itemNotFound);
}

// The same account stored under two services gives two separate items, and each read or delete
// touches only the service it names.
TEST_F(KeychainTest, PasswordsOfOtherAccountsAndServicesStayApart)
{
    const QString account = newAccount();
    const QString service = QString::fromLatin1(Keychain::genericPasswordSchema);
    ASSERT_EQ(keychain().addGenericPassword(password(account, QStringLiteral("a"), "one")), S::success);
    Keychain::GenericPassword other = password(account, QStringLiteral("b"), "two");
    other.service = QStringLiteral("another.service");
    ASSERT_EQ(keychain().addGenericPassword(other), S::success);
    Keychain::GenericPassword read;
    ASSERT_EQ(keychain().copyGenericPassword(service, account, true, read), S::success);
    EXPECT_EQ(read.password, QByteArray("one"));
    // A fresh account under a known service matches nothing.
    EXPECT_EQ(keychain().copyGenericPassword(service, newAccount(), true, read), S::itemNotFound);
    EXPECT_EQ(keychain().deleteGenericPasswords(service, account), S::success);
    // The delete in the first service left the item in the second one in place.
    ASSERT_EQ(keychain().copyGenericPassword(other.service, account, true, read), S::success);
    EXPECT_EQ(read.password, QByteArray("two"));
    EXPECT_EQ(keychain().deleteGenericPasswords(other.service, account), S::success);
}

TEST_F(KeychainTest, KeyItemsRoundTrip)
{
    const QByteArray keyId = newKeyId();
    Keychain::KeyItem privateItem = key(keyId, Keychain::keyClassPrivate, QByteArray::fromHex("30818700646572"));
    // Only the private key gets an access-control value, so the read-back below can check that
    // this field is kept per item.
    privateItem.accessControl = 0x40000001;
    ASSERT_EQ(keychain().addKey(privateItem), S::success);
    ASSERT_EQ(keychain().addKey(key(keyId, Keychain::keyClassPublic, QByteArray(65, '\x04'))), S::success);
    // A second public key with the same id is refused even though its value differs: class and id
    // together clash here.
    EXPECT_EQ(keychain().addKey(key(keyId, Keychain::keyClassPublic, QByteArray(65, '\x05'))), S::duplicateItem);

    Keychain::KeyQuery query;
    query.applicationLabel = keyId;
    query.returnData = true;
    QList<Keychain::KeyItem> items;
    // A query by id alone matches both classes. The order of the results is not fixed, so the
    // private item is located by its class below.
    ASSERT_EQ(keychain().copyMatchingKeys(query, items), S::success);
    ASSERT_EQ(items.size(), 2);
    const bool privateFirst = items.at(0).keyClass == QLatin1String("private");
    const Keychain::KeyItem& privateRead = items.at(privateFirst ? 0 : 1);
    const Keychain::KeyItem& publicRead = items.at(privateFirst ? 1 : 0);
    EXPECT_EQ(privateRead.keyClass, QStringLiteral("private"));
    EXPECT_EQ(privateRead.accessControl, 0x40000001u);
    EXPECT_EQ(privateRead.value, privateItem.value);
    EXPECT_EQ(privateRead.applicationLabel, keyId);
    EXPECT_EQ(privateRead.applicationTag, QStringLiteral("test.tag"));
    EXPECT_EQ(privateRead.sizeInBits, 256);
    EXPECT_EQ(privateRead.keyType, QStringLiteral("73"));
    EXPECT_EQ(privateRead.label, QStringLiteral("title"));
    EXPECT_TRUE(privateRead.creationDate.isValid());
    EXPECT_EQ(publicRead.keyClass, QStringLiteral("public"));
    // The public key was written without access control and reads back with none, not with 0.
    EXPECT_FALSE(publicRead.accessControl.has_value());
    EXPECT_EQ(publicRead.value, QByteArray(65, '\x04'));

    // Narrowing the query to one class and turning off returnData gives the public key alone, with
    // its value left empty.
    query.keyClass = QStringLiteral("public");
    query.returnData = false;
    ASSERT_EQ(keychain().copyMatchingKeys(query, items), S::success);
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.first().value.isEmpty());

    Keychain::KeyQuery byId;
    byId.applicationLabel = keyId;
    EXPECT_EQ(keychain().deleteKeys(byId), S::success);
    EXPECT_EQ(keychain().copyMatchingKeys(byId, items), S::itemNotFound);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(keychain().deleteKeys(byId), S::itemNotFound);
    // A query with no field set is refused with param and deletes nothing.
    EXPECT_EQ(keychain().deleteKeys(Keychain::KeyQuery()), S::param);
}

// Items of our schema written by another program: attribute text that does not parse reads as absent.
TEST_F(KeychainTest, ForeignKeyItemAttributes)
{
    // The tag is unique to this run, so the query below finds only the item this test writes.
    const QString tag = QStringLiteral("foreign.") + newAccount();
    GError* error = nullptr;
    // A schema built by hand, with the name and attribute names of Keychain's key schema and every
    // attribute a plain string. This lets the test store values that Keychain itself would never
    // write.
    SecretSchema* schema
        = secret_schema_new(Keychain::keySchema, SECRET_SCHEMA_NONE, "class", SECRET_SCHEMA_ATTRIBUTE_STRING,
            "applabel", SECRET_SCHEMA_ATTRIBUTE_STRING, "access", SECRET_SCHEMA_ATTRIBUTE_STRING, "bits",
            SECRET_SCHEMA_ATTRIBUTE_STRING, "tag", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    // The label is not hex, and access and bits are not numbers, so each of these three attributes
    // fails to parse on reading.
    ASSERT_TRUE(secret_password_store_sync(schema, SECRET_COLLECTION_DEFAULT, "foreign", "secret", nullptr, &error,
        "class", "public", "applabel", "not hex!", "access", "lots", "bits", "many", "tag", tag.toUtf8().constData(),
        nullptr));
    Keychain::KeyQuery query;
    query.applicationTag = tag;
    QList<Keychain::KeyItem> items;
    ASSERT_EQ(keychain().copyMatchingKeys(query, items), S::success);
    ASSERT_EQ(items.size(), 1);
    // The label that fails to parse reads as empty, the access value as no value and the bit count
    // as 0; the item itself is still returned.
    EXPECT_TRUE(items.first().applicationLabel.isEmpty());
    EXPECT_FALSE(items.first().accessControl.has_value());
    EXPECT_EQ(items.first().sizeInBits, 0);
    EXPECT_EQ(keychain().deleteKeys(query), S::success);
    secret_schema_unref(schema);
}

// The process that owns the Secret Service's name on the session bus, or 0.
pid_t keyringDaemonPid()
{
    // Any failure to reach the bus or the bus daemon gives 0, which StoppedProcess treats as
    // "nothing to stop".
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_error_free(error);
        return 0;
    }
    // Asks the bus daemon which process owns the well-known Secret Service name, waiting at most
    // 5000 ms for the answer.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_error_free(error);
        return 0;
    }
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

// A process stopped with SIGSTOP for the guard's lifetime.
class StoppedProcess {
public:
    // The pid is kept only if SIGSTOP was delivered. Otherwise it is 0, so isStopped is false and
    // the destructor sends nothing.
    explicit StoppedProcess(pid_t pid)
        : m_pid(pid > 0 && ::kill(pid, SIGSTOP) == 0 ? pid : 0)
    {
    }
    // SIGCONT is sent on every way out of the scope, early returns from failed assertions or
    // GTEST_SKIP included, so the daemon never stays stopped after the test.
    ~StoppedProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
        }
    }
    // Copies are deleted, so that only one guard can ever send SIGCONT to a given stopped process.
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    bool isStopped() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

// A stopped keyring daemon looks like a hung one: its name stays owned and nothing answers. Every call
// ends at the keychain's time limit with notAvailable, and the keychain works again once it runs.
TEST_F(KeychainTest, HungKeyringEndsEveryCallAtTheTimeLimit)
{
    const QString service = QString::fromLatin1(Keychain::genericPasswordSchema);
    const QString account = newAccount();
    ASSERT_EQ(keychain().addGenericPassword(password(account, QStringLiteral("patient"), "pw")), S::success);
    // A separate instance, so that its shorter time limit does not change the default keychain the
    // other tests use.
    Keychain bounded;
    constexpr std::chrono::milliseconds limit(1500);
    bounded.setCallTimeLimit(limit);
    EXPECT_EQ(bounded.callTimeLimit(), limit);

    Keychain::KeyItem key;
    key.keyClass = QString::fromLatin1(Keychain::keyClassPublic);
    key.applicationTag = QStringLiteral("test.tag");
    key.applicationLabel = newKeyId();
    key.value = "point";
    Keychain::KeyQuery query;
    query.applicationLabel = key.applicationLabel;
    query.returnData = true;
    Keychain::GenericPassword read;
    QList<Keychain::KeyItem> items;
    // Each of the seven calls that can reach the daemon is run once while it is stopped. All of
    // them share the same key, query and read targets.
    const std::pair<const char*, std::function<Keychain::Status()>> calls[] = {
        { "copyGenericPassword", [&] { return bounded.copyGenericPassword(service, account, true, read); } },
        { "addGenericPassword",
            [&] { return bounded.addGenericPassword(password(newAccount(), QStringLiteral("new"), "pw")); } },
        { "updateGenericPassword",
            [&] { return bounded.updateGenericPassword(password(account, QStringLiteral("changed"), "new")); } },
        { "deleteGenericPasswords", [&] { return bounded.deleteGenericPasswords(service, account); } },
        { "addKey", [&] { return bounded.addKey(key); } },
        { "copyMatchingKeys", [&] { return bounded.copyMatchingKeys(query, items); } },
        { "deleteKeys", [&] { return bounded.deleteKeys(query); } },
    };
    {
        // The inner block ends the guard's life, so the daemon is running again before the checks
        // that follow it.
        const StoppedProcess stopped(keyringDaemonPid());
        ASSERT_TRUE(stopped.isStopped()) << "the keyring daemon cannot be found or stopped";
        for (const auto& [name, call] : calls) {
            QElapsedTimer timer;
            timer.start();
            const Keychain::Status status = call();
            const qint64 elapsed = timer.elapsed();
            // On a machine short of time the bus may give up on the stopped daemon and start another:
            // then no hung keyring is left to test against.
            if (status != S::notAvailable && keyringDaemonPid() != stopped.pid()) {
                GTEST_SKIP() << "the session bus replaced the stopped keyring daemon during " << name;
            }
            EXPECT_EQ(status, S::notAvailable) << name;
            // The 100 ms slack allows for the time measurement starting a little after the call's
            // own timer does.
            EXPECT_GE(elapsed, limit.count() - 100) << name << ": ended before the time limit";
            // Without the limit a call waits for D-Bus's own time-out of 25 s.
            EXPECT_LT(elapsed, limit.count() + 15000) << name << ": not ended by the time limit";
        }
    }
    // The delete made while the daemon was stopped returned notAvailable, so the item added before
    // is still there and can be read.
    EXPECT_EQ(bounded.copyGenericPassword(service, account, true, read), S::success);
    EXPECT_EQ(read.password, "pw");
    EXPECT_EQ(bounded.deleteGenericPasswords(service, account), S::success);
    // The key added while the daemon was stopped is expected not to be stored.
    EXPECT_EQ(bounded.copyMatchingKeys(query, items), S::itemNotFound);
}

// With the default collection locked and nobody to answer the unlock prompt, reading a secret fails
// with the locked status instead of answering with an empty secret.
TEST_F(KeychainTest, LockedKeyring)
{
    const QString account = newAccount();
    const QString service = QString::fromLatin1(Keychain::genericPasswordSchema);
    ASSERT_EQ(keychain().addGenericPassword(password(account, QStringLiteral("locked"), "pw")), S::success);

    GError* error = nullptr;
    // The test talks to the service directly, because Keychain offers no way to lock a collection.
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    ASSERT_TRUE(secretService);
    SecretCollection* collection = secret_collection_for_alias_sync(
        secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_TRUE(collection);
    GList* objects = g_list_append(nullptr, collection);
    // The call returns how many objects it locked; 0 would mean the collection was not locked, and
    // the test would then prove nothing.
    ASSERT_GT(secret_service_lock_sync(secretService, objects, nullptr, nullptr, &error), 0);

    Keychain::GenericPassword read;
    // No prompt can be answered here. The read reports interactionNotAllowed, and the output
    // password is left empty rather than filled with an empty secret.
    EXPECT_EQ(keychain().copyGenericPassword(service, account, true, read), S::interactionNotAllowed);
    EXPECT_TRUE(read.password.isEmpty());
    Keychain::KeyQuery query;
    query.applicationTag = QStringLiteral("test.tag");
    query.returnData = true;
    QList<Keychain::KeyItem> items;
    const Keychain::Status keyStatus = keychain().copyMatchingKeys(query, items);
    // Either status is accepted for keys, since key items with this tag may or may not be present
    // at this point.
    EXPECT_TRUE(keyStatus == S::interactionNotAllowed || keyStatus == S::itemNotFound) << keyStatus;

    // The list and both object references are released, but the collection is left locked.
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(secretService);
}

// Each test gets a fresh m_withoutBus, which lives for that test only. While it lives,
// hasSessionBusAddress is expected to be false, as the tests check, and it supplies the folder
// where runtimeFilePath makes its files.
class NoSessionBus : public testing::Test {
protected:
    TestSupport::WithoutSessionBus m_withoutBus;
};

// Without a bus, every operation returns notAvailable, whatever its input; this fixture does not
// skip outside a private session.
TEST_F(NoSessionBus, EveryCallIsNotAvailable)
{
    Keychain& keychain = Keychain::defaultKeychain();
    EXPECT_FALSE(Keychain::hasSessionBusAddress());
    EXPECT_FALSE(keychain.isServiceAvailable());
    Keychain::GenericPassword item;
    item.service = QStringLiteral("s");
    item.account = QStringLiteral("a");
    EXPECT_EQ(keychain.addGenericPassword(item), S::notAvailable);
    EXPECT_EQ(keychain.updateGenericPassword(item), S::notAvailable);
    EXPECT_EQ(keychain.copyGenericPassword(item.service, item.account, true, item), S::notAvailable);
    EXPECT_EQ(keychain.deleteGenericPasswords(item.service, item.account), S::notAvailable);
    Keychain::KeyItem keyItem;
    keyItem.keyClass = QStringLiteral("public");
    keyItem.applicationLabel = "id";
    EXPECT_EQ(keychain.addKey(keyItem), S::notAvailable);
    Keychain::KeyQuery query;
    query.applicationLabel = QByteArray("id");
    QList<Keychain::KeyItem> items;
    EXPECT_EQ(keychain.copyMatchingKeys(query, items), S::notAvailable);
    EXPECT_EQ(keychain.deleteKeys(query), S::notAvailable);
}

// A bus whose daemon accepts the connection but never answers: the check still ends, with false.
TEST_F(NoSessionBus, SilentBusIsNotAvailable)
{
    // The socket path lies in the runtime folder given by m_withoutBus, so the socket disappears
    // with that folder.
    const QByteArray path = m_withoutBus.runtimeFilePath(QStringLiteral("silent")).toLocal8Bit();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The strict less-than leaves at least one zero byte from the zero-initialised address after
    // the copied path, which ends the name.
    ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The socket listens but never accepts or answers, so a client's connection gets queued and
    // then waits without a reply.
    ASSERT_EQ(::listen(listener, 4), 0);
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);

    EXPECT_TRUE(Keychain::hasSessionBusAddress());
    // The 300 ms limit bounds the availability check; without it the check would wait on the
    // silent socket.
    EXPECT_FALSE(Keychain::defaultKeychain().isServiceAvailable(std::chrono::milliseconds(300)));
    // Closing the socket ends the connection attempt still waiting for an answer.
    ::close(listener);
}

// A plain file named "bus" in the runtime folder does not make hasSessionBusAddress true; only a
// socket does.
TEST_F(NoSessionBus, OnlyASocketNamedBusCountsAsTheUserBus)
{
    EXPECT_FALSE(Keychain::hasSessionBusAddress());
    ASSERT_TRUE(TestSupport::writeFile(m_withoutBus.runtimeFilePath(QStringLiteral("bus")), "x"));
    EXPECT_FALSE(Keychain::hasSessionBusAddress());
}

} // namespace
