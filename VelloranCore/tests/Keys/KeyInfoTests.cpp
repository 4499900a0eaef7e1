/*
 * Tests KeyInfo. Equality and hashing follow a per-instance id, while ordering follows the title.
 * The public key comes from a builder that runs at most once, and copies and threads share its
 * result, including a failure. The subtitle is derived from the key's comment.
 */
#include "Vaultine/VaultineError.h"
#include "VelloranCore/Keys/KeyInfo.h"

#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Fixed key data of the ecdsa_256 kind; only the comment varies between calls.
OpenSSHPublicKey p256(const std::optional<QString>& comment)
{
    return OpenSSHPublicKey(std::nullopt, KeyType(KeyType::Kind::ecdsa_256), QByteArray(65, '\x04'), comment);
}

KeyInfo makeKey(
    const QString& title, KeyInfo::KeyBuilder builder = [] { return p256(std::nullopt); })
{
    return KeyInfo(title, QUrl::fromLocalFile(QStringLiteral("/k/") + title + QStringLiteral(".pub")),
        QUrl::fromLocalFile(QStringLiteral("/k/") + title), QDateTime::currentDateTime(),
        KeyInfo::StorageType::fileSystem, std::move(builder));
}

} // namespace

TEST(KeyInfo, IdentityIsTheIdAndOrderIsTheTitle)
{
    const KeyInfo first = makeKey(QStringLiteral("id_rsa"));
    const KeyInfo second = makeKey(QStringLiteral("id_rsa"));
    // Same fields but built separately gives different identities, while a copy keeps its source's
    // identity. The set shows hashing follows the same id.
    EXPECT_FALSE(first == second);
    EXPECT_TRUE(first == KeyInfo(first));
    EXPECT_EQ((QSet<KeyInfo> { first, second }).size(), 2);

    QList<KeyInfo> keys { makeKey(QStringLiteral("alpha")), makeKey(QStringLiteral("Beta")),
        makeKey(QStringLiteral("beta")) };
    // The title comparison is case-sensitive, and upper-case letters come before lower-case ones.
    std::stable_sort(keys.begin(), keys.end());
    EXPECT_EQ(keys[0].title(), QStringLiteral("Beta")) << "upper case sorts before lower case";
    EXPECT_EQ(keys[1].title(), QStringLiteral("alpha"));
    // Strict ordering: a key is never less than itself.
    EXPECT_FALSE(keys[0] < keys[0]);
}

TEST(KeyInfo, FailingBuilderRunsOnceAndGivesNothing)
{
    // The throwing builder is remembered as a failure, so later calls return nothing without
    // running it again.
    int calls = 0;
    const KeyInfo key = makeKey(QStringLiteral("broken"), [&]() -> OpenSSHPublicKey {
        ++calls;
        throw VaultineError::invalidPublicKeyData();
    });
    EXPECT_FALSE(key.publicKey().has_value());
    EXPECT_FALSE(key.publicKey().has_value());
    EXPECT_FALSE(key.subTitle().has_value());
    EXPECT_EQ(calls, 1);
}

TEST(KeyInfo, CopiesShareTheCacheAcrossThreads)
{
    // Atomic because the builder may be reached from several threads at once.
    std::atomic<int> calls = 0;
    const KeyInfo key = makeKey(QStringLiteral("shared"), [&] {
        ++calls;
        return p256(QStringLiteral("c"));
    });
    const KeyInfo copy = key;
    std::vector<std::thread> readers;
    for (int i = 0; i < 8; ++i) {
        // Each thread holds its own copy. calls staying at 1 shows all copies share one cached
        // result.
        readers.emplace_back([copy] { EXPECT_TRUE(copy.publicKey().has_value()); });
    }
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_TRUE(key.publicKey().has_value());
    EXPECT_EQ(calls.load(), 1);
}

TEST(KeyInfo, SubTitleIsTheCommentUnlessItIsTheTitle)
{
    struct Case {
        std::optional<QString> comment;
        std::optional<QString> subTitle;
    };
    // A comment equal to the title "work" is hidden. A missing comment gives no subtitle, and an
    // empty comment stays an empty subtitle.
    const Case cases[] = {
        { QStringLiteral("work"), std::nullopt },
        { QStringLiteral("me@laptop"), QStringLiteral("me@laptop") },
        { std::nullopt, std::nullopt },
        { QString(), QString() },
    };
    for (const Case& c : cases) {
        const KeyInfo key = makeKey(QStringLiteral("work"), [c] { return p256(c.comment); });
        EXPECT_EQ(key.subTitle(), c.subTitle) << c.comment.value_or(QStringLiteral("<none>")).toStdString();
    }
}
