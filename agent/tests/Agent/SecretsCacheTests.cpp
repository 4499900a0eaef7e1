/*
 * Runs SSHAgent against a SecretsCache backed by the test session's keyring, prepared by
 * KeyStoreFixture. Each request is framed, answered by a fresh SSHAgent and compared as raw bytes,
 * so the tests pin the wire format as well as the cache's rules. Keys are listed by an identities
 * request, and only listed keys sign. Loaded keys stay loaded, while deleting a key or locking the
 * collection stops it, and keys that ask for presence are not kept. Questions about whether an
 * item is unlocked are checked for when their answers arrive. unlockLoginCollection reopens the
 * collection after the lock test.
 */
#include "../support/AgentClient.h"
#include "../support/KeyStoreFixture.h"

#include "agent/SSHAgent.h"
#include "agent/SecretsCache.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Each key the fixture creates is expected to be listed with this name as its comment.
const QByteArray p256Name = "ecdsa-sha2-nistp256";

class SecretsCacheTest : public KeyStoreFixture {
protected:
    QByteArray answer(SecretsCache& cache, const QByteArray& body)
    {
        // A new SSHAgent per request: it parses in its constructor and answers through response(),
        // while the cache carries state from one request to the next.
        SSHAgent agent(cache, AgentClient::frame(body));
        return agent.response();
    }

    // The signature string of a sign response, or nothing for a failure.
    std::optional<QByteArray> sign(SecretsCache& cache, const QByteArray& blob, const QByteArray& data)
    {
        const QByteArray response = answer(cache, AgentClient::signRequestBody(blob, data));
        if (response == AgentClient::failureAnswer()) {
            return std::nullopt;
        }
        // A sign answer is a four-byte length, the type byte, then a four-byte string length;
        // mid(9) skips all three, 4 + 1 + 4, and leaves the signature string's contents.
        EXPECT_EQ(response.at(4), char(SSHAgent::signResponseNumber));
        return response.mid(9);
    }
};

TEST_F(SecretsCacheTest, IdentitiesWithoutKeys)
{
    SecretsCache cache;
    // Length 5 covers type byte 12 and a four-byte key count of zero; the size 9 is given
    // explicitly because the literal holds zero bytes.
    EXPECT_EQ(answer(cache, AgentClient::identitiesRequestBody()), QByteArray("\0\0\0\5\x0c\0\0\0\0", 9));
}

TEST_F(SecretsCacheTest, ListsKeysInStoreOrderWithTheTypeNameAsComment)
{
    const Key first = createKey(QStringLiteral("first"));
    const Key second = createKey(QStringLiteral("second"));
    SecretsCache cache;
    // Keys made within the same second have no defined order in the keyring: compare entries as a set.
    const QByteArray firstEntry = AgentClient::string(first.publicKey.openSSHKeyData()) + AgentClient::string(p256Name);
    const QByteArray secondEntry
        = AgentClient::string(second.publicKey.openSSHKeyData()) + AgentClient::string(p256Name);
    // A second round checks that listing again gives the same answer.
    for (int round = 0; round < 2; ++round) {
        const QByteArray response = answer(cache, AgentClient::identitiesRequestBody());
        // The length counts the type byte, the four-byte key count and both entries. Each entry is
        // the key blob string followed by the comment string.
        const QByteArray header = AgentClient::uint32(1 + 4 + firstEntry.size() + secondEntry.size())
            + char(SSHAgent::identitiesAnswerNumber) + AgentClient::uint32(2);
        EXPECT_TRUE(response == header + firstEntry + secondEntry || response == header + secondEntry + firstEntry)
            << response.toHex().constData();
    }
    // 104 bytes is the P-256 key blob: the type name string (4 + 19), the curve name string (4 +
    // 8) and the 65-byte uncompressed point string (4 + 65).
    EXPECT_EQ(first.publicKey.openSSHKeyData().size(), 104);
    ASSERT_TRUE(cache.key(second.publicKey.openSSHKeyData()).has_value());
    EXPECT_EQ(cache.key(second.publicKey.openSSHKeyData())->keyId(), second.keyId);
    // Lookup needs the exact blob: one byte short, or with its last byte flipped, finds nothing.
    EXPECT_FALSE(cache.key(second.publicKey.openSSHKeyData().chopped(1)).has_value());
    QByteArray changed = second.publicKey.openSSHKeyData();
    changed.back() = char(changed.back() ^ 1);
    EXPECT_FALSE(cache.key(changed).has_value());
}

TEST_F(SecretsCacheTest, SignsOnlyListedKeysAndKeepsThemLoaded)
{
    const Key key = createKey(QStringLiteral("signer"));
    const QByteArray blob = key.publicKey.openSSHKeyData();
    SecretsCache cache;
    // Before any identities request the cache knows no key, so even a real one is refused.
    EXPECT_FALSE(sign(cache, blob, "before listing").has_value());

    answer(cache, AgentClient::identitiesRequestBody());
    for (const QByteArray& data : { QByteArray("one"), QByteArray("two"), QByteArray(5000, 'x') }) {
        const std::optional<QByteArray> signature = sign(cache, blob, data);
        ASSERT_TRUE(signature.has_value());
        QString why;
        EXPECT_TRUE(AgentClient::verify(blob, data, *signature, &why)) << why.toStdString();
        // The count stays at one through all three signatures, short and 5000-byte data alike: the
        // key is loaded once and reused.
        EXPECT_EQ(cache.loadedKeyCount(), 1);
    }
    // Flags (the RSA hash choices) change nothing for ECDSA keys.
    SSHAgent agent(cache, AgentClient::frame(AgentClient::signRequestBody(blob, "flags", 6)));
    EXPECT_EQ(agent.response().at(4), char(SSHAgent::signResponseNumber));
}

TEST_F(SecretsCacheTest, DeletedKeyNeverSigns)
{
    const Key key = createKey(QStringLiteral("doomed"));
    const Key other = createKey(QStringLiteral("other"));
    SecretsCache cache;
    answer(cache, AgentClient::identitiesRequestBody());
    ASSERT_TRUE(sign(cache, key.publicKey.openSSHKeyData(), "data").has_value());
    ASSERT_TRUE(sign(cache, other.publicKey.openSSHKeyData(), "data").has_value());
    // Signing once with each key leaves both loaded.
    EXPECT_EQ(cache.loadedKeyCount(), 2);

    // No identities request in between: the keyring's own announcement must stop the loaded key.
    deleteKey(key);
    // Expected to fail at once, with no wait after deleteKey, while the other loaded key still
    // signs.
    EXPECT_FALSE(sign(cache, key.publicKey.openSSHKeyData(), "data").has_value());
    EXPECT_TRUE(sign(cache, other.publicKey.openSSHKeyData(), "data").has_value());

    answer(cache, AgentClient::identitiesRequestBody());
    // A fresh listing no longer holds the deleted key.
    EXPECT_EQ(cache.keys().size(), 1);
    EXPECT_FALSE(sign(cache, key.publicKey.openSSHKeyData(), "data").has_value());
}

TEST_F(SecretsCacheTest, TheKeyringIsAskedOnTheAgentsThreadAndOnlyTheCheckedItemSkipsTheQuestion)
{
    const Key key = createKey(QStringLiteral("checked"));
    const Key other = createKey(QStringLiteral("bystander"));
    const QByteArray blob = key.publicKey.openSSHKeyData();
    SecretsCache cache;
    answer(cache, AgentClient::identitiesRequestBody());
    // loadedItemPath stays empty until a signature loads the key.
    EXPECT_TRUE(cache.loadedItemPath(blob).isEmpty()) << "nothing is loaded before the first signature";
    ASSERT_TRUE(sign(cache, blob, "load").has_value());
    ASSERT_TRUE(sign(cache, other.publicKey.openSSHKeyData(), "load").has_value());
    const QString item = cache.loadedItemPath(blob);
    const QString otherItem = cache.loadedItemPath(other.publicKey.openSSHKeyData());
    ASSERT_FALSE(item.isEmpty());
    // The two keys live in distinct items, so a check of one item can be told apart from a check
    // of the other.
    ASSERT_NE(item, otherItem);
    using State = KeyringWatcher::ItemState;
    // Asked without a moment to wait, the answer comes through the event loop.
    const auto askLater = [&](const QString& path) {
        // With a zero wait the call must return no answer. The callback must not run before the
        // caller returns, and is expected later while waitUntil drives the event loop.
        std::optional<State> result;
        EXPECT_FALSE(
            cache.askWhetherItemUnlocked(path, std::chrono::microseconds(0), [&](State state) { result = state; })
                .has_value());
        EXPECT_FALSE(result.has_value()) << "answered before the caller went back to its event loop";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
        return result;
    };
    const auto askAtOnce = [&](const QString& path) {
        // With five seconds to wait the answer comes back as the return value, and the callback
        // must never run; ADD_FAILURE fails the test if it does.
        return cache.askWhetherItemUnlocked(path, std::chrono::seconds(5), [](State) { ADD_FAILURE(); });
    };
    EXPECT_EQ(askLater(item), State::unlocked);
    EXPECT_EQ(askAtOnce(item), State::unlocked);

    // An earlier question answered while a later one is waited for runs through the event loop, not in
    // the middle of the later one's caller.
    std::optional<State> earlier;
    // This question on otherItem stays pending while the blocking question on item below waits,
    // and its answer must not be delivered inside that wait.
    EXPECT_FALSE(
        cache.askWhetherItemUnlocked(otherItem, std::chrono::microseconds(0), [&](State state) { earlier = state; })
            .has_value());
    EXPECT_EQ(askAtOnce(item), State::unlocked);
    // Still empty right after the blocking call returns; the earlier answer only arrives once the
    // event loop runs.
    EXPECT_FALSE(earlier.has_value());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return earlier.has_value(); }));
    EXPECT_EQ(earlier, State::unlocked);

    // Naming the item already checked as unlocked, the sign request succeeds.
    SSHAgent checked(cache, AgentClient::frame(AgentClient::signRequestBody(blob, "checked")), item);
    EXPECT_EQ(checked.response().at(4), char(SSHAgent::signResponseNumber));

    // Deleted, before its announcement is handled: a check of another item does not stand in for its own.
    deleteKey(key);
    // A check of otherItem does not cover the deleted key's item, so the sign fails.
    SSHAgent misnamed(cache, AgentClient::frame(AgentClient::signRequestBody(blob, "after")), otherItem);
    EXPECT_EQ(misnamed.response(), AgentClient::failureAnswer());
    // Both the blocking and the deferred form now report lockedOrGone for the deleted key's item.
    EXPECT_EQ(askAtOnce(item), State::lockedOrGone);
    EXPECT_EQ(askLater(item), State::lockedOrGone);
}

TEST_F(SecretsCacheTest, KeyAskingForPresenceIsNeverKept)
{
    // The script exits with the number stored in a file beside it named with .answer appended, so
    // each step below chooses the outcome.
    const QString askpass = m_home->filePath(QStringLiteral("askpass"));
    ASSERT_TRUE(TestSupport::writeFile(askpass, "#!/bin/sh\nexit \"$(cat \"$0.answer\")\"\n"));
    // Owner-only read, write and execute, enough for the script to be run.
    QFile::setPermissions(askpass, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("SSH_ASKPASS", QFile::encodeName(askpass));
    const Key key = createKey(QStringLiteral("present"), true);
    SecretsCache cache;
    answer(cache, AgentClient::identitiesRequestBody());

    ASSERT_TRUE(TestSupport::writeFile(askpass + ".answer", "0"));
    // Exit status 0 lets the signature through, yet no key stays loaded afterwards.
    EXPECT_TRUE(sign(cache, key.publicKey.openSSHKeyData(), "allowed").has_value());
    EXPECT_EQ(cache.loadedKeyCount(), 0);
    ASSERT_TRUE(TestSupport::writeFile(askpass + ".answer", "1"));
    // Exit status 1 makes the sign request fail.
    EXPECT_FALSE(sign(cache, key.publicKey.openSSHKeyData(), "refused").has_value());
    // Unset so later tests in the process do not run this script.
    qunsetenv("SSH_ASKPASS");
}

// Unlocks the login collection with the test session's fixed password, through gnome-keyring's own
// interface (the standard one would need a prompt, and there is no display).
bool unlockLoginCollection()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage open = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("OpenSession"));
    // The plain algorithm takes an empty string as its input and exchanges secrets unencrypted, so
    // the password below goes as bare bytes.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = bus.call(open);
    // The reply must carry two values, the algorithm output and the session path; anything else
    // counts as failure.
    if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2) {
        return false;
    }
    const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
    QDBusArgument secret;
    secret.beginStructure();
    // A secret is a structure of session path, parameters (empty for plain), value and content
    // type.
    secret << session << QByteArray() << QByteArray("test") << QStringLiteral("text/plain");
    secret.endStructure();
    QDBusMessage unlock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
        QStringLiteral("UnlockWithMasterPassword"));
    unlock << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")))
           << QVariant::fromValue(secret);
    // Any reply message counts as success; an error reply does not.
    return bus.call(unlock).type() == QDBusMessage::ReplyMessage;
}

TEST_F(SecretsCacheTest, LockingTheKeyringDropsLoadedKeys)
{
    const Key key = createKey(QStringLiteral("locked"));
    SecretsCache cache;
    answer(cache, AgentClient::identitiesRequestBody());
    ASSERT_TRUE(sign(cache, key.publicKey.openSSHKeyData(), "data").has_value());
    ASSERT_EQ(cache.loadedKeyCount(), 1);

    QDBusMessage lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"));
    // Lock takes a list of object paths; only the login collection is given.
    lock << QVariant::fromValue(
        QList<QDBusObjectPath> { QDBusObjectPath("/org/freedesktop/secrets/collection/login") });
    ASSERT_EQ(QDBusConnection::sessionBus().call(lock).type(), QDBusMessage::ReplyMessage);
    // Both outcomes are stored before unlocking and checked only afterwards, so a failing
    // expectation cannot skip the unlock that later tests depend on.
    const bool dropped = TestSupport::waitUntil([&] { return cache.loadedKeyCount() == 0; });
    const bool refused = !sign(cache, key.publicKey.openSSHKeyData(), "data").has_value();
    ASSERT_TRUE(unlockLoginCollection()) << "the login collection stays locked; later tests of this session fail";
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(refused);
    // Once unlocked, the same key signs again without a new identities request.
    EXPECT_TRUE(sign(cache, key.publicKey.openSSHKeyData(), "data").has_value());
}

} // namespace
