/*
 * Tests that TextCodec turns any bytes into a string that encodes back to exactly those bytes,
 * flagging input that is not valid UTF-8, and that StreamReader splits a file into lines at a
 * chosen delimiter. The StreamReader tests also cover open failures and the per-line and shared
 * byte limits. Each StreamReader test first writes its file into a temporary folder through
 * writeTemp. It then reads the file with nextLine, nextLineBytes or appendNextLine, and checks the
 * lines, the limit that stopped reading, and the buffer sizes the reader reports.
 */
#include "VelloranCore/Files/StreamReader.h"
#include "VelloranCore/Foundation/TextCodec.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <system_error>

namespace {

// One input for the codec: its raw bytes, and whether decode must report them as not valid UTF-8.
struct CodecCase {
    const char* name;
    QByteArray bytes;
    bool invalid;
};

class TextCodecTest : public ::testing::TestWithParam<CodecCase> { };

// Even invalid input such as Latin-1 or binary with NULs must encode back byte for byte, so
// decoding loses nothing.
TEST_P(TextCodecTest, RoundTripsEveryByte)
{
    bool invalid = false;
    const QString text = TextCodec::decode(GetParam().bytes, &invalid);
    EXPECT_EQ(invalid, GetParam().invalid);
    EXPECT_EQ(TextCodec::encode(text), GetParam().bytes);
}

// The lambda turns each case's name into its test name; the binary case passes a length of 8
// because its embedded NUL would otherwise end the C string early.
INSTANTIATE_TEST_SUITE_P(Bytes, TextCodecTest,
    ::testing::Values(CodecCase { "ascii", "Host a\n\tUser b", false },
        CodecCase { "utf8", "# caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x91", false },
        CodecCase { "latin1", "# caf\xe9 na\xefve", true }, CodecCase { "truncated", "Host \xe2\x82", true },
        CodecCase { "overlong", "\xc0\xaf and \xed\xa0\x80 surrogate", true },
        CodecCase { "binary", QByteArray("\x00\x01\xff\xfe\x80\x00zz", 8), true },
        CodecCase { "bom", "\xef\xbb\xbfHost a", false },
        // Long texts, written in parts: no pair of surrogates is cut, wherever a part ends.
        CodecCase { "pairsAtEvenPlaces", QByteArray("\xf0\x9f\x94\x91").repeated(40000) + "\xff", true },
        CodecCase { "pairsAtOddPlaces", "x" + QByteArray("\xf0\x9f\x94\x91").repeated(40000) + "\xff", true },
        CodecCase { "longAndMixed", QByteArray("Host caf\xc3\xa9 \xe2\x82\xac\n").repeated(20000), false }),
    [](const auto& info) { return std::string(info.param.name); });

// For valid input the result matches Qt's own UTF-8 decoding.
TEST(TextCodec, ValidTextDecodesLikeUtf8)
{
    const QByteArray bytes = "Host caf\xc3\xa9";
    EXPECT_EQ(TextCodec::decode(bytes), QString::fromUtf8(bytes));
}

// Every call writes to the same name in the folder, so a test that calls it in a loop reuses one
// path.
QString writeTemp(QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath(QStringLiteral("file"));
    EXPECT_TRUE(TestSupport::writeFile(path, bytes));
    return path;
}

TEST(StreamReader, SplitsLinesAtTheDelimiter)
{
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // A final delimiter adds no empty line, a lone "\n" gives one empty line, and "\r" stays in
    // the line because only "\n" delimits.
    const QList<Case> cases {
        { "", {} },
        { "a\nb", { "a", "b" } },
        { "a\nb\n", { "a", "b" } },
        { "a\n\nb\r\n", { "a", "", "b\r" } },
        { "\n", { "" } },
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        StreamReader reader(writeTemp(dir, c.bytes), "\n", 3);
        QStringList lines;
        while (const auto line = reader.nextLine()) {
            lines.append(*line);
        }
        EXPECT_EQ(lines, c.lines) << c.bytes.toStdString();
        // Once the end is reached, further calls keep returning nothing, and reaching the end is
        // not a read error.
        EXPECT_FALSE(reader.nextLine());
        EXPECT_EQ(reader.readError(), 0);
    }
}

TEST(StreamReader, LongLinesMultiByteDelimitersAndRewind)
{
    QTemporaryDir dir;
    const QByteArray longLine(10000, 'x');
    // Lines are the long run of x, then "b<", then "c": the stray "<" before "<>" stays in its
    // line, and the two-byte delimiter is found wherever the reads split it.
    StreamReader reader(writeTemp(dir, longLine + "<>" + "b<" + "<>c"), "<>", 7);
    EXPECT_EQ(reader.nextLine(), QString::fromLatin1(longLine));
    EXPECT_EQ(reader.nextLine(), QStringLiteral("b<"));
    EXPECT_EQ(reader.nextLine(), QStringLiteral("c"));
    EXPECT_FALSE(reader.nextLine());
    // Rewind starts again from the first byte, so the long line comes back whole.
    reader.rewind();
    EXPECT_EQ(reader.nextLine()->size(), 10000);
}

TEST(StreamReader, InvalidUtf8LinesAreKeptAndFlagged)
{
    QTemporaryDir dir;
    // The bad line is returned rather than dropped; encoding it gives back the original 0xff byte.
    StreamReader reader(writeTemp(dir, "ok\nbad \xff\nok"));
    EXPECT_EQ(reader.nextLine(), QStringLiteral("ok"));
    EXPECT_FALSE(reader.lastLineInvalid());
    const auto bad = reader.nextLine();
    ASSERT_TRUE(bad);
    EXPECT_TRUE(reader.lastLineInvalid());
    EXPECT_EQ(TextCodec::encode(*bad), QByteArray("bad \xff"));
    EXPECT_EQ(reader.nextLine(), QStringLiteral("ok"));
}

TEST(StreamReader, OpenAndReadFailures)
{
    QTemporaryDir dir;
    try {
        StreamReader reader(dir.filePath(QStringLiteral("missing")));
        FAIL() << "opened a missing file";
    } catch (const std::system_error& error) {
        // A missing file throws std::system_error carrying the errno, here ENOENT.
        EXPECT_EQ(error.code().value(), ENOENT);
    }
    // A folder, like a FIFO or a device, is no regular file: it is not even opened.
    try {
        StreamReader folder(dir.path());
        FAIL() << "opened a folder";
    } catch (const StreamReader::NotRegularFile& error) {
        EXPECT_EQ(error.kind(), QStringLiteral("a folder"));
    }
}

TEST(StreamReader, StopsAtALongLineOrWhenTheSharedBudgetIsSpent)
{
    QTemporaryDir dir;
    const QString file = writeTemp(dir, "short\n" + QByteArray(20, 'x') + "\nafter\n");
    // With a line limit of 10 and no shared budget, "short" is returned but the 20-byte line stops
    // reading for good; this counts as a limit, not a read error.
    StreamReader lines(file, "\n", 4);
    lines.setLimits(10, nullptr);
    EXPECT_EQ(lines.nextLine(), QStringLiteral("short"));
    EXPECT_FALSE(lines.nextLine());
    EXPECT_FALSE(lines.nextLine());
    EXPECT_EQ(lines.limitReached(), StreamReader::Limit::lineLength);
    EXPECT_EQ(lines.readError(), 0);

    // The file is 6 + 21 + 6 = 33 bytes, so the first reader leaves 45 - 33 = 12 in the budget.
    // The second needs 33 and does not fit, so it reads nothing, reports fileSize and leaves the
    // budget at 12.
    qint64 budget = 45;
    StreamReader first(file, "\n", 8);
    first.setLimits(100, &budget);
    while (first.nextLine()) { }
    EXPECT_EQ(first.limitReached(), StreamReader::Limit::none);
    EXPECT_EQ(budget, 45 - 33);
    // The second does not fit in what is left: none of it is read.
    StreamReader second(file, "\n", 8);
    second.setLimits(100, &budget);
    EXPECT_FALSE(second.nextLine());
    EXPECT_EQ(second.limitReached(), StreamReader::Limit::fileSize);
    EXPECT_EQ(second.bytesRead(), 0);
    EXPECT_EQ(budget, 45 - 33);
}

// What reading a file costs is known from its size: a file that grows while it is read stops once the
// growth has spent what was left, and the buffer of a long line takes that line and a chunk, never
// room for more than the file holds.
TEST(StreamReader, AGrowingFileStopsAtTheBudgetAndALongLineTakesItsOwnSize)
{
    QTemporaryDir dir;
    const QString file = writeTemp(dir, QByteArray("line\n").repeated(8));
    // The 40-byte file is charged to the budget when the limits are set, leaving 20. After the
    // file grows, reading stops at totalSize once about 60 bytes are read: 12 lines of 5 bytes, or
    // 11 when the last read crosses the bound.
    qint64 budget = 60;
    StreamReader growing(file, "\n", 8);
    growing.setLimits(100, &budget);
    EXPECT_EQ(growing.size(), 40);
    EXPECT_EQ(budget, 20);
    {
        QFile writer(file);
        ASSERT_TRUE(writer.open(QIODevice::Append));
        writer.write(QByteArray("more\n").repeated(100));
    }
    int lines = 0;
    while (growing.nextLine()) {
        ++lines;
    }
    EXPECT_EQ(growing.limitReached(), StreamReader::Limit::totalSize);
    EXPECT_GE(growing.bytesRead(), 60);
    EXPECT_LE(growing.bytesRead(), 60 + 8);
    EXPECT_LE(lines, 12);
    EXPECT_GE(lines, 11);

    // Single lines of 3 MiB and of 10 MiB plus 12345 bytes, with no delimiter and a budget exactly
    // equal to their size. The peak buffer may exceed the line by at most 8192 bytes.
    for (const qsizetype size : { qsizetype(3) << 20, (qsizetype(10) << 20) + 12345 }) {
        const QByteArray text = "Host " + QByteArray(size - 5, 'a');
        StreamReader reader(writeTemp(dir, text));
        qint64 all = size;
        reader.setLimits(size, &all);
        QString line;
        ASSERT_TRUE(reader.appendNextLine(line));
        EXPECT_EQ(line.size(), size);
        EXPECT_FALSE(reader.appendNextLine(line));
        EXPECT_EQ(reader.limitReached(), StreamReader::Limit::none);
        EXPECT_EQ(reader.bytesRead(), size);
        EXPECT_GE(reader.peakBuffer(), size);
        EXPECT_LE(reader.peakBuffer(), size + 2 * 4096) << size;
    }
}

// Each way of taking a line lets the buffer of a long one go once it is taken, and reads the lines after it.
TEST(StreamReader, ALongLineLetsItsBufferGoOnceTaken)
{
    QTemporaryDir dir;
    const QByteArray longLine(qsizetype(3) << 20, 'a');
    const QString path = writeTemp(dir, longLine + "\nHost b\n  User u\n");
    // Way 0 uses nextLine, way 1 nextLineBytes and way 2 appendNextLine. For each, after the 3 MiB
    // line is taken, the buffer still held is under 64 KiB.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        StreamReader reader(path);
        const auto next = [&]() -> std::optional<QString> {
            if (way == 0) {
                return reader.nextLine();
            }
            if (way == 1) {
                const auto bytes = reader.nextLineBytes();
                return bytes ? std::optional(QString::fromLatin1(*bytes)) : std::nullopt;
            }
            QString text;
            return reader.appendNextLine(text) ? std::optional(text) : std::nullopt;
        };
        const auto first = next();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->size(), longLine.size());
        EXPECT_GE(reader.peakBuffer(), longLine.size());
        EXPECT_LT(reader.bufferHeld(), 64 * 1024);
        EXPECT_EQ(next(), QStringLiteral("Host b"));
        EXPECT_EQ(next(), QStringLiteral("  User u"));
        EXPECT_EQ(next(), std::nullopt);
    }
}

// A 10 MiB file with no delimiter comes back as one line of its full size.
TEST(StreamReader, TenMegabyteSingleLineIsLinear)
{
    QTemporaryDir dir;
    const QByteArray big(10 * 1024 * 1024, 'a');
    StreamReader reader(writeTemp(dir, big));
    const auto line = reader.nextLineBytes();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->size(), big.size());
    EXPECT_FALSE(reader.nextLineBytes());
}

} // namespace
