/*
 * Tests SSHAgent with a cache that never reaches the keyring. It covers parsing of the four-byte
 * length and the type byte, and refusal of request types the agent does not serve. Sign requests
 * that name no listed key or are cut short must fail. It also covers turning a DER ECDSA signature
 * into a pair of SSH mpint strings. The tables run through gtest value parameters, each case named
 * after its name field. derSignature builds inputs with OpenSSL, so the conversion is checked
 * against real DER encodings.
 */
#include "../support/AgentClient.h"

#include "agent/SSHAgent.h"
#include "agent/SecretsCache.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <memory>

namespace {

// Each integer is truncated to one char, so 255 becomes the byte 0xff.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values) {
        result.append(char(value));
    }
    return result;
}

// A key list that never reaches the keyring; enough for requests that do not list or sign.
SecretsCache& detachedCache()
{
    // A function-local static is built on first use and lives to program exit, so every test here
    // shares this one cache.
    static SecretsCache cache(KeyStoreService::shared(), Keychain::defaultKeychain(), false);
    return cache;
}

struct ParseCase {
    const char* name;
    QByteArray data;
    const char* error; // nullptr: parses
};

class SSHAgentParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(SSHAgentParse, ParsesOrNamesTheFault)
{
    const ParseCase& c = GetParam();
    // A case with an expected error must throw from the constructor, and the message is compared
    // exactly, including the size or type number it names.
    if (c.error != nullptr) {
        try {
            SSHAgent agent(detachedCache(), c.data);
            FAIL() << "parsed";
        } catch (const SSHAgent::Error& error) {
            EXPECT_EQ(error.message, QString::fromLatin1(c.error));
        }
        return;
    }
    SSHAgent agent(detachedCache(), c.data);
    // The fifth byte is the type, read as unsigned so it compares with the int; everything after
    // it is the request data. For {0,0,0,4,13,1,2,3} that gives type 13 and data {1,2,3}.
    EXPECT_EQ(int(agent.requestType()), static_cast<unsigned char>(c.data.at(4)));
    EXPECT_EQ(agent.requestData(), c.data.mid(5));
}

// Fewer than five bytes cannot hold length and type, and the error names the size. Types 0, 12 and
// 255 are rejected by number. Five bytes with type 11 is the smallest accepted request.
INSTANTIATE_TEST_SUITE_P(Requests, SSHAgentParse,
    ::testing::Values(ParseCase { "empty", QByteArray(), "Data is too small 0" },
        ParseCase { "fourBytes", bytes({ 0, 0, 0, 0 }), "Data is too small 4" },
        ParseCase { "answerNumberTwelve", bytes({ 0, 0, 0, 1, 12 }), "Unknown request type 12" },
        ParseCase { "numberZero", bytes({ 0, 0, 0, 1, 0 }), "Unknown request type 0" },
        ParseCase { "number255", bytes({ 0, 0, 0, 1, 255 }), "Unknown request type 255" },
        ParseCase { "identitiesExactlyFiveBytes", bytes({ 0, 0, 0, 1, 11 }), nullptr },
        ParseCase { "signWithContents", bytes({ 0, 0, 0, 4, 13, 1, 2, 3 }), nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

class SSHAgentRefuses : public ::testing::TestWithParam<int> { };

TEST_P(SSHAgentRefuses, AnswersFailure)
{
    // The type byte is followed by eight bytes of text, so each request parses and is then
    // answered with the failure message.
    SSHAgent agent(detachedCache(), AgentClient::frame(QByteArray(1, char(GetParam())) + "contents"));
    EXPECT_EQ(agent.response(), AgentClient::failureAnswer());
}

// add, remove, remove all, add smart card, remove smart card, lock, unlock, add constrained,
// add smart card constrained, extension.
INSTANTIATE_TEST_SUITE_P(RequestTypes, SSHAgentRefuses, ::testing::Values(17, 18, 19, 20, 21, 22, 23, 25, 26, 27));

TEST(SSHAgent, SignRequestWithoutListedKeyFails)
{
    const QByteArray request = AgentClient::frame(AgentClient::signRequestBody("no such key", "data"));
    SSHAgent agent(detachedCache(), request);
    EXPECT_EQ(agent.response(), AgentClient::failureAnswer());
}

TEST(SSHAgent, TruncatedSignRequestFails)
{
    // Type 13 followed only by 0,0,1,0, a string length of 256 with nothing after it, so the key
    // blob cannot be read.
    const QByteArray request = AgentClient::frame(bytes({ 13, 0, 0, 1, 0 }));
    SSHAgent agent(detachedCache(), request);
    EXPECT_EQ(agent.response(), AgentClient::failureAnswer());
}

// The DER signature of two numbers given as big-endian bytes.
QByteArray derSignature(const QByteArray& r, const QByteArray& s)
{
    // ECDSA_SIG_set0 hands both numbers to the pair, so the unique_ptr frees them with it on
    // return.
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> pair(ECDSA_SIG_new(), ECDSA_SIG_free);
    ECDSA_SIG_set0(pair.get(), BN_bin2bn(reinterpret_cast<const unsigned char*>(r.constData()), r.size(), nullptr),
        BN_bin2bn(reinterpret_cast<const unsigned char*>(s.constData()), s.size(), nullptr));
    // With der null, i2d_ECDSA_SIG allocates the output itself, which is why it is copied and then
    // released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(pair.get(), &der);
    QByteArray result(reinterpret_cast<const char*>(der), size);
    OPENSSL_free(der);
    return result;
}

struct MpintCase {
    const char* name;
    QByteArray value; // 32 bytes, as a fixed-size raw signature half
    QByteArray mpint;
};

class SSHAgentMpint : public ::testing::TestWithParam<MpintCase> { };

TEST_P(SSHAgentMpint, WritesMinimalMpints)
{
    const MpintCase& c = GetParam();
    // The partner half starts with 0x11, top bit clear, so it is expected unchanged in either
    // position.
    const QByteArray other = QByteArray(31, '\x11') + '\x22';
    // Each value is tried as r and then as s, so both halves pass through the same trimming.
    const QByteArray blobR = SSHAgent::signatureBlob(KeyType::Kind::ecdsa_256, derSignature(c.value, other));
    EXPECT_EQ(blobR, AgentClient::string(c.mpint) + AgentClient::string(other));
    const QByteArray blobS = SSHAgent::signatureBlob(KeyType::Kind::ecdsa_256, derSignature(other, c.value));
    EXPECT_EQ(blobS, AgentClient::string(other) + AgentClient::string(c.mpint));
}

// Each half is expected in its shortest big-endian form: leading zero bytes go, and one zero byte
// is put back when the top bit is set so the number reads as positive. So 80 01… gains a zero, 00
// 7f… loses it, 00 ff… keeps it and 00 00 05… loses both.
INSTANTIATE_TEST_SUITE_P(Values, SSHAgentMpint,
    ::testing::Values(MpintCase { "topBitClear", QByteArray(1, '\x7f') + QByteArray(31, '\x01'),
                          QByteArray(1, '\x7f') + QByteArray(31, '\x01') },
        MpintCase { "topBitSet", QByteArray(1, '\x80') + QByteArray(31, '\x01'),
            QByteArray(1, '\0') + QByteArray(1, '\x80') + QByteArray(31, '\x01') },
        MpintCase { "leadingZeroByte", QByteArray(1, '\0') + QByteArray(1, '\x7f') + QByteArray(30, '\x01'),
            QByteArray(1, '\x7f') + QByteArray(30, '\x01') },
        MpintCase { "leadingZeroThenTopBit", QByteArray(1, '\0') + QByteArray(1, '\xff') + QByteArray(30, '\x01'),
            QByteArray(1, '\0') + QByteArray(1, '\xff') + QByteArray(30, '\x01') },
        MpintCase { "twoLeadingZeroBytes", QByteArray(2, '\0') + QByteArray(30, '\x05'), QByteArray(30, '\x05') }),
    [](const auto& info) { return std::string(info.param.name); });

struct BadSignatureCase {
    const char* name;
    KeyType type;
    QByteArray der;
};

class SSHAgentBadSignature : public ::testing::TestWithParam<BadSignatureCase> { };

TEST_P(SSHAgentBadSignature, IsRefused)
{
    // Every row must throw SSHAgent::Error rather than return a blob.
    EXPECT_THROW(SSHAgent::signatureBlob(GetParam().type, GetParam().der), SSHAgent::Error);
}

// Two 32-byte numbers that fit the 256-bit curve; the truncated, trailing-byte and wrong-key-type
// rows are built from this signature.
const QByteArray goodDer = derSignature(QByteArray(32, '\x01'), QByteArray(32, '\x02'));

// Refused: text that is not DER, empty input, a good signature with an extra byte or missing its
// last one, a 33-byte r, an r of zero, and a good signature given for an ed25519 key.
INSTANTIATE_TEST_SUITE_P(Cases, SSHAgentBadSignature,
    ::testing::Values(BadSignatureCase { "notDer", KeyType::Kind::ecdsa_256, "garbage" },
        BadSignatureCase { "empty", KeyType::Kind::ecdsa_256, QByteArray() },
        BadSignatureCase { "trailingBytes", KeyType::Kind::ecdsa_256, goodDer + "x" },
        BadSignatureCase { "truncated", KeyType::Kind::ecdsa_256, goodDer.left(goodDer.size() - 1) },
        BadSignatureCase { "numberTooLongForCurve", KeyType::Kind::ecdsa_256,
            derSignature(QByteArray(33, '\x01'), QByteArray(32, '\x02')) },
        BadSignatureCase {
            "zeroNumber", KeyType::Kind::ecdsa_256, derSignature(QByteArray(1, '\0'), QByteArray(32, '\x02')) },
        BadSignatureCase { "notEcdsa", KeyType::Kind::ed25519, goodDer }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SSHAgent, LargerCurvesTakeLargerNumbers)
{
    // r has 66 bytes, more than the 48 a 384-bit curve allows but within the 66 of the 521-bit
    // curve. Its leading 0x01 keeps the top bit clear, so no zero byte is added.
    const QByteArray der = derSignature(QByteArray(1, '\x01') + QByteArray(65, '\x80'), QByteArray(48, '\x02'));
    EXPECT_THROW(SSHAgent::signatureBlob(KeyType::Kind::ecdsa_384, der), SSHAgent::Error);
    EXPECT_EQ(SSHAgent::signatureBlob(KeyType::Kind::ecdsa_521, der),
        AgentClient::string(QByteArray(1, '\x01') + QByteArray(65, '\x80'))
            + AgentClient::string(QByteArray(48, '\x02')));
}

} // namespace
