/*
 * Checks KeyType against expected names and numbers, and how it maps wire names and keyring items
 * to types. A table suite runs one TypeRow per type through every derived getter and the wire-name
 * round trip. The remaining tests cover equality and hashing, exact wire-name matching, ECDSA
 * curve names, and mapping keyring items to types. The parameterized suites take each row's name
 * as the test-name suffix, so row names must be unique identifiers.
 */
#include "Printers.h"

#include "Vaultine/KeyType.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using Kind = KeyType::Kind;

// One row per type; the name both labels the test and gives the expected description.
struct TypeRow {
    const char* name;
    KeyType type;
    const char* wireName;
    // Empty for types the table gives no bit size: both Ed25519 kinds, the security-key ECDSA kind
    // and unknown.
    std::optional<int> size;
    const char* fileName;
    const char* keygenType;
};

class KeyTypeTable : public testing::TestWithParam<TypeRow> { };

TEST_P(KeyTypeTable, DerivedNamesAndNumbers)
{
    const TypeRow& row = GetParam();
    EXPECT_EQ(row.type.sshCurveType(), QString::fromLatin1(row.wireName));
    EXPECT_EQ(row.type.sizeInBits(), row.size);
    EXPECT_EQ(row.type.defaultFileName(), QString::fromLatin1(row.fileName));
    EXPECT_EQ(row.type.sshKeygenType(), QString::fromLatin1(row.keygenType));
    // The expected description is the row name with "_2048" rewritten, so "rsa_2048" expects
    // "rsa(size: 2048)" and other names expect themselves.
    EXPECT_EQ(row.type.description(),
        QString::fromLatin1(row.name).replace(QStringLiteral("_2048"), QStringLiteral("(size: 2048)")));
    // Every wire name but RSA's (whose size lives in the blob) reads back as its own type.
    if (row.type.kind() != Kind::rsa && row.type.kind() != Kind::unknown) {
        EXPECT_EQ(KeyType::fromSshCurveType(QString::fromLatin1(row.wireName)), row.type);
    }
}

// Bare Kind values convert to KeyType here; the unknown row expects empty wire and file names but
// "unknown" as its keygen type.
INSTANTIATE_TEST_SUITE_P(Cases, KeyTypeTable,
    testing::Values(TypeRow { "rsa_2048", KeyType::rsa(2048), "ssh-rsa", 2048, "id_rsa", "rsa" },
        TypeRow { "dsa", Kind::dsa, "ssh-dss", 1024, "id_dsa", "dsa" },
        TypeRow { "ed25519", Kind::ed25519, "ssh-ed25519", std::nullopt, "id_ed25519", "ed25519" },
        TypeRow {
            "ed25519_sk", Kind::ed25519_sk, "sk-ssh-ed25519@openssh.com", std::nullopt, "id_ed25519_sk", "ed25519-sk" },
        TypeRow { "ecdsa_256", Kind::ecdsa_256, "ecdsa-sha2-nistp256", 256, "id_ecdsa", "ecdsa" },
        TypeRow { "ecdsa_384", Kind::ecdsa_384, "ecdsa-sha2-nistp384", 384, "id_ecdsa", "ecdsa" },
        TypeRow { "ecdsa_521", Kind::ecdsa_521, "ecdsa-sha2-nistp521", 521, "id_ecdsa", "ecdsa" },
        TypeRow {
            "ecdsa_sk", Kind::ecdsa_sk, "sk-ecdsa-sha2-nistp256@openssh.com", std::nullopt, "id_ecdsa_sk", "ecdsa-sk" },
        TypeRow { "unknown", Kind::unknown, "", std::nullopt, "", "unknown" }),
    [](const testing::TestParamInfo<TypeRow>& info) { return std::string(info.param.name); });

TEST(KeyType, EqualityAndHashIncludeTheRsaSize)
{
    EXPECT_EQ(KeyType::rsa(2048), KeyType::rsa(2048));
    EXPECT_NE(KeyType::rsa(2048), KeyType::rsa(4096));
    EXPECT_NE(KeyType(Kind::ecdsa_256), KeyType(Kind::ecdsa_384));
    // Four entries with rsa(2048) twice give three, so the hash must separate RSA sizes as
    // equality does.
    const QSet<KeyType> set { KeyType::rsa(2048), KeyType::rsa(2048), KeyType::rsa(4096), Kind::ed25519 };
    EXPECT_EQ(set.size(), 3);
}

TEST(KeyType, WireNamesCompareExactly)
{
    // Case matters, and even the real RSA wire name maps to unknown, so an RSA type can only come
    // from KeyType::rsa with a size.
    EXPECT_EQ(KeyType::fromSshCurveType(QStringLiteral("ECDSA-SHA2-NISTP256")), KeyType(Kind::unknown));
    EXPECT_EQ(KeyType::fromSshCurveType(QStringLiteral("ssh-rsa")), KeyType(Kind::unknown));
    EXPECT_EQ(KeyType::fromSshCurveType(QStringLiteral("ssh-foo")), KeyType(Kind::unknown));
    // An empty name gives unknown, the same type whose own wire name is empty.
    EXPECT_EQ(KeyType::fromSshCurveType(QString()), KeyType(Kind::unknown));
}

TEST(KeyType, CurveNamesOfTheEcdsaCases)
{
    EXPECT_EQ(KeyType(Kind::ecdsa_256).curveName(), QStringLiteral("nistp256"));
    EXPECT_EQ(KeyType(Kind::ecdsa_384).curveName(), QStringLiteral("nistp384"));
    EXPECT_EQ(KeyType(Kind::ecdsa_521).curveName(), QStringLiteral("nistp521"));
}

struct ItemRow {
    const char* name;
    const char* keyType;
    int bits;
    // Empty when fromSecKey must report no type rather than a fallback.
    std::optional<KeyType> expected;
};

class KeyTypeFromItem : public testing::TestWithParam<ItemRow> { };

// Any program of the user can put items into the keyring: an item of a type the store does not make
// has no key type, and nothing stops.
TEST_P(KeyTypeFromItem, OnlyEllipticCurveItemsOfKnownSizes)
{
    // Only the type string and bit size are set, so fromSecKey is checked on these two fields
    // alone.
    Keychain::KeyItem item;
    item.keyType = QString::fromLatin1(GetParam().keyType);
    item.sizeInBits = GetParam().bits;
    EXPECT_EQ(KeyType::fromSecKey(item), GetParam().expected);
}

// Only the elliptic-curve type at 256, 384 or 521 bits gives a type; other sizes, zero bits, other
// or empty type strings all give none.
INSTANTIATE_TEST_SUITE_P(Items, KeyTypeFromItem,
    testing::Values(ItemRow { "p256", Keychain::keyTypeECSECPrimeRandom, 256, KeyType(Kind::ecdsa_256) },
        ItemRow { "p384", Keychain::keyTypeECSECPrimeRandom, 384, KeyType(Kind::ecdsa_384) },
        ItemRow { "p521", Keychain::keyTypeECSECPrimeRandom, 521, KeyType(Kind::ecdsa_521) },
        ItemRow { "ec_1024_bits", Keychain::keyTypeECSECPrimeRandom, 1024, std::nullopt },
        ItemRow { "ec_no_bits", Keychain::keyTypeECSECPrimeRandom, 0, std::nullopt },
        ItemRow { "type_42_2048_bits", "42", 2048, std::nullopt }, ItemRow { "no_type", "", 256, std::nullopt },
        ItemRow { "type_text", "rsa", 256, std::nullopt }),
    [](const testing::TestParamInfo<ItemRow>& info) { return std::string(info.param.name); });

} // namespace
