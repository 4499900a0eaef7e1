/*
 * Checks that KeyStoreKeysProvider creates, lists, mirrors and deletes keys kept in the Secret
 * Service keyring, with public-key files under a temporary home. The fixture skips every test when
 * the key store is unavailable and gives each run a random title. It finds a listed key by that
 * title. Each test that creates a key deletes it again at its end, so the shared keyring is left
 * as it was found.
 */
#include "Platform/Keychain/Keychain.h"
#include "VelloranCore/Keys/FingerprintHashFunction.h"
#include "VelloranCore/Keys/KeyStoreKeysProvider.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class KeyStoreKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!KeyStoreService::shared().isAvailable()) {
            GTEST_SKIP() << "no Secret Service: run through scripts/with-test-session.sh";
        }
        // A title of this run only, so runs in one keyring never meet.
        title = QStringLiteral("work-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    }

    // Searches the provider's current list in order and returns empty when no listed key has
    // exactly this run's title.
    std::optional<KeyInfo> keyTitled(const KeyStoreKeysProvider& provider) const
    {
        for (const KeyInfo& key : provider.keys()) {
            if (key.title() == title) {
                return key;
            }
        }
        return std::nullopt;
    }

    // Temporary home folder; the expected public-key path is built from its path.
    TestSupport::TempHome home;
    QString title;
};

} // namespace

TEST_F(KeyStoreKeys, CreateListRewritePublicKeyAndDelete)
{
    KeyStoreKeysProvider provider(true);
    EXPECT_TRUE(provider.isAvailable());
    EXPECT_EQ(provider.title(), QStringLiteral("Key Store"));
    provider.create(title, false);
    ASSERT_TRUE(provider.containsKey(title));
    // Titles compare case-sensitively.
    EXPECT_FALSE(provider.containsKey(title.toUpper()));

    const std::optional<KeyInfo> key = keyTitled(provider);
    ASSERT_TRUE(key.has_value());
    const QString publicPath = home.path() + QStringLiteral("/.ssh/velloran/") + title + QStringLiteral(".pub");
    EXPECT_EQ(key->publicKeyURL(), QUrl::fromLocalFile(publicPath));
    // A key-store key has a public-key file but no private-key file.
    EXPECT_FALSE(key->privateKeyURL().has_value());
    EXPECT_EQ(key->storageType(), KeyInfo::StorageType::keyStore);
    ASSERT_TRUE(key->publicKey().has_value());
    // 43 characters is the length of a 32-byte SHA-256 digest in base64 without its padding.
    EXPECT_EQ(fingerprint(*key->publicKey(), FingerprintHashFunction::sha256, false).size(), 43);
    const QByteArray line = TestSupport::readFile(publicPath);
    // The file holds, byte for byte, the key's OpenSSH string.
    EXPECT_EQ(line, key->publicKey()->openSSHString().toUtf8());

    // A public-key file that went missing is written again in the background after a listing.
    ASSERT_TRUE(QFile::remove(publicPath));
    provider.loadKeys();
    // The rewrite is asynchronous, so the test polls first for the file and then for its full
    // content.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(publicPath); }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(publicPath) == line; }));

    // Deleting works also when the file is already gone, and the list follows.
    ASSERT_TRUE(QFile::remove(publicPath));
    provider.deleteKey(*keyTitled(provider), {});
    EXPECT_FALSE(provider.containsKey(title));
}

TEST_F(KeyStoreKeys, KeyWithoutIdIsNotDeleted)
{
    KeyStoreKeysProvider provider(false);
    const QString publicPath = home.filePath(QStringLiteral("orphan.pub"));
    // This key is built by hand rather than listed, and the leading field of its lazily built
    // public key is empty; deleting it must leave the file in place.
    const KeyInfo orphan(QStringLiteral("orphan"), QUrl::fromLocalFile(publicPath), std::nullopt,
        QDateTime::currentDateTime(), KeyInfo::StorageType::keyStore, [] {
            return OpenSSHPublicKey(
                std::nullopt, KeyType(KeyType::Kind::ecdsa_256), QByteArray(65, '\x04'), QStringLiteral("orphan"));
        });
    ASSERT_TRUE(TestSupport::writeFile(publicPath, "x"));
    provider.deleteKey(orphan, {});
    EXPECT_TRUE(QFileInfo::exists(publicPath));
}

TEST_F(KeyStoreKeys, CreatingTheSameTitleTwiceFailsAndKeepsTheFirst)
{
    KeyStoreKeysProvider provider(false);
    provider.create(title, false);
    // A second create with a taken title throws, and the first key stays listed.
    EXPECT_ANY_THROW(provider.create(title, false));
    ASSERT_TRUE(provider.containsKey(title));
    provider.deleteKey(*keyTitled(provider), {});
    EXPECT_FALSE(provider.containsKey(title));
}

TEST_F(KeyStoreKeys, ItemWhoseTitleLeavesTheKeyFolderIsSkipped)
{
    KeyStoreKeysProvider provider(false);
    provider.create(title, false);
    ASSERT_TRUE(provider.containsKey(title));

    // Another program of the user plants a copy of the public item titled as a path outside the folder.
    Keychain::KeyQuery query;
    query.keyClass = QString::fromLatin1(Keychain::keyClassPublic);
    query.returnData = true;
    QList<Keychain::KeyItem> items;
    ASSERT_EQ(Keychain::defaultKeychain().copyMatchingKeys(query, items), Keychain::Statuses::success);
    // Our item is found among all public items by its label.
    const auto ours = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.label == title; });
    ASSERT_NE(ours, items.end());
    Keychain::KeyItem planted = *ours;
    planted.label = QStringLiteral("../") + title;
    // The copy gets its own application label, which is also used below to delete it.
    planted.applicationLabel = QByteArray(20, '\x5a');
    ASSERT_EQ(Keychain::defaultKeychain().addKey(planted), Keychain::Statuses::success);

    provider.loadKeys();
    EXPECT_TRUE(provider.containsKey(title));
    // Listing keeps our key and drops the item whose title would put its public-key file outside
    // the key folder.
    EXPECT_FALSE(provider.containsKey(planted.label));

    Keychain::KeyQuery plantedQuery;
    plantedQuery.applicationLabel = planted.applicationLabel;
    // The planted copy is removed by its application label, which leaves our item for deleteKey.
    Keychain::defaultKeychain().deleteKeys(plantedQuery);
    provider.deleteKey(*keyTitled(provider), {});
}
