/*
 * Tests the length-prefixed fields of the SSH wire format. dataWithLength and appendWithLength
 * write a 4-byte big-endian length followed by the bytes. OpenSSHDataReader reads such fields back
 * in order and throws VaultineError with invalidPublicKeyData when a length does not fit what
 * remains. A failed read leaves the reader's position unchanged. A string that is not valid UTF-8
 * is still consumed before its error is thrown.
 */
#include "Printers.h"

#include "Vaultine/OpenSSHData.h"
#include "Vaultine/OpenSSHDataReader.h"
#include "Vaultine/VaultineError.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Takes unsigned values so bytes of 0x80 and above can be listed without casts.
QByteArray bytes(std::initializer_list<unsigned char> values)
{
    QByteArray result;
    for (const unsigned char value : values) {
        result.append(static_cast<char>(value));
    }
    return result;
}

TEST(WireField, LengthPrefixIsBigEndian)
{
    EXPECT_EQ(dataWithLength(QByteArray()), bytes({ 0, 0, 0, 0 }));
    EXPECT_EQ(dataWithLength("abc"), bytes({ 0, 0, 0, 3, 'a', 'b', 'c' }));
    // 0x1234 is 4660 bytes, so the prefix reads 00 00 12 34.
    EXPECT_EQ(dataWithLength(QByteArray(0x1234, 'x')).left(4), bytes({ 0, 0, 0x12, 0x34 }));
    EXPECT_EQ(byteWidth<std::uint32_t>(), 4);
    EXPECT_EQ(byteWidth<std::uint8_t>(), 1);
}

TEST(WireField, AppendedFieldsReadBackInOrder)
{
    QByteArray buffer;
    appendWithLength(buffer, "first");
    appendWithLength(buffer, QByteArray());
    appendWithLength(buffer, QByteArray(300, '\xff'));
    OpenSSHDataReader reader(buffer);
    EXPECT_EQ(reader.nextData(), "first");
    EXPECT_EQ(reader.nextData(), QByteArray());
    EXPECT_EQ(reader.nextData(), QByteArray(300, '\xff'));
    EXPECT_TRUE(reader.remainingData().isEmpty());
}

TEST(WireField, InvalidUtf8StringIsConsumedAndRejected)
{
    // The first field is consumed even though its bytes are refused as UTF-8, so the following
    // field still reads as "next".
    QByteArray buffer = dataWithLength(bytes({ 0xc3, 0x28 }));
    appendWithLength(buffer, "next");
    OpenSSHDataReader reader(buffer);
    EXPECT_THROW(reader.nextString(), VaultineError);
    EXPECT_EQ(reader.nextString(), QStringLiteral("next"));
}

struct BadField {
    const char* name;
    QByteArray data;
};

class BadFieldTest : public testing::TestWithParam<BadField> { };

// A field that does not fit in what remains never reads past the buffer and leaves the reader as it was.
TEST_P(BadFieldTest, FailsWithoutConsuming)
{
    OpenSSHDataReader reader(GetParam().data);
    try {
        reader.nextData();
        FAIL() << "no error";
    } catch (const VaultineError& error) {
        EXPECT_EQ(error.errorCase(), VaultineError::Case::invalidPublicKeyData);
    }
    EXPECT_EQ(reader.remainingData(), GetParam().data);
    // A fresh reader checks that nextString fails the same way nextData does.
    EXPECT_THROW(OpenSSHDataReader(GetParam().data).nextString(), VaultineError);
}

// The last row's length 0xfffffffc plus the 4 prefix bytes wraps to 0 in 32-bit arithmetic. It
// must still be refused.
INSTANTIATE_TEST_SUITE_P(Reader, BadFieldTest,
    testing::Values(BadField { "empty", QByteArray() }, BadField { "three_length_bytes", bytes({ 0, 0, 0 }) },
        BadField { "length_one_past_the_end", bytes({ 0, 0, 0, 3, 'a', 'b' }) },
        BadField { "length_without_bytes", bytes({ 0, 0, 0, 1 }) },
        BadField { "length_2_32_minus_1", bytes({ 0xff, 0xff, 0xff, 0xff, 'a', 'b', 'c', 'd' }) },
        BadField { "length_2_31", bytes({ 0x80, 0, 0, 0, 'a' }) },
        BadField { "length_wrapping_when_added_to_4", bytes({ 0xff, 0xff, 0xff, 0xfc, 'a', 'b' }) }),
    [](const testing::TestParamInfo<BadField>& info) { return std::string(info.param.name); });

} // namespace
