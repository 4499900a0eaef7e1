/*
 * Tests the command-line engine that the ssh import is built on. Options are made by the option
 * helper and registered with addOptions; parse then fills each option's _value and leaves what it
 * did not take in unparsedArguments. A failed parse throws CommandLine::ParseError, which
 * parseError turns into text so that tests compare messages. The cases cover counters, grouped
 * short flags, values attached to a flag, "--", stopping at the first operand, the locale's
 * decimal separator and the full qint64 range.
 */
#include "VelloranCore/Files/CommandLine.h"

#include <gtest/gtest.h>

namespace {

template <class O>
std::shared_ptr<O> option(const char* shortFlag, const char* longFlag = nullptr, bool required = false)
{
    // A null flag becomes nullopt, so an option can have only a short or only a long form; the
    // last argument is an empty QString.
    return std::make_shared<O>(shortFlag ? std::optional(QString::fromLatin1(shortFlag)) : std::nullopt,
        longFlag ? std::optional(QString::fromLatin1(longFlag)) : std::nullopt, required, QString());
}

// Returns the empty string when parse succeeds, so comparing the result with QString() asserts
// that no error was thrown.
QString parseError(CommandLine& engine, bool strict = false)
{
    try {
        engine.parse(strict);
    } catch (const CommandLine::ParseError& error) {
        return error.text();
    }
    return {};
}

TEST(CommandLineTest, CountersSeparateAndGrouped)
{
    // Three separate -v and one group -vvv must both count to 3.
    for (const QStringList& arguments : { QStringList { "prog", "-v", "-v", "-v" }, QStringList { "prog", "-vvv" } }) {
        auto v = option<CounterOption>("v");
        CommandLine engine(arguments);
        engine.addOptions({ v });
        engine.parse();
        EXPECT_EQ(v->_value, 3);
        EXPECT_TRUE(engine.unparsedArguments.isEmpty());
    }
}

TEST(CommandLineTest, IntegerValuesAndNegativeNumbers)
{
    auto n = option<IntOption>("n");
    CommandLine engine({ "prog", "-n", "5", "file" });
    engine.addOptions({ n });
    engine.parse();
    EXPECT_EQ(n->_value, 5);
    EXPECT_EQ(engine.unparsedArguments, QStringList { "file" });

    auto negative = option<IntOption>("n");
    // In strict mode an unknown flag is an error, so the expected empty error shows that "-5" was
    // taken as the value of -n.
    CommandLine strict({ "prog", "-n", "-5" });
    strict.addOptions({ negative });
    // The negative number is the value, and is not read again as a flag.
    EXPECT_EQ(parseError(strict, true), QString());
    EXPECT_EQ(negative->_value, -5);
}

TEST(CommandLineTest, UnknownFlags)
{
    // Without strict mode an unknown flag is not an error: it is kept in unparsedArguments.
    CommandLine lenient({ "prog", "-x" });
    lenient.parse();
    EXPECT_EQ(lenient.unparsedArguments, QStringList { "-x" });
    CommandLine strict({ "prog", "-x" });
    EXPECT_EQ(parseError(strict, true), QStringLiteral("Invalid argument: -x"));
}

TEST(CommandLineTest, LongFlagWithAttachedValue)
{
    auto name = option<StringOption>(nullptr, "name");
    // Only the first '=' splits the flag from its value, so the value is "a=b".
    CommandLine engine({ "prog", "--name=a=b" });
    engine.addOptions({ name });
    engine.parse();
    EXPECT_EQ(name->_value, QStringLiteral("a=b"));
    EXPECT_TRUE(engine.unparsedArguments.isEmpty());
}

TEST(CommandLineTest, MissingValueAndRequiredOptions)
{
    auto n = option<IntOption>("n");
    CommandLine engine({ "prog", "-n" });
    engine.addOptions({ n });
    // With no value after -n the message ends in ": " followed by an empty list of values.
    EXPECT_EQ(parseError(engine), QStringLiteral("Invalid value(s) for option -n: "));

    auto file = option<StringOption>("f", "file", true);
    CommandLine required({ "prog" });
    required.addOptions({ file });
    // A required option that is missing is listed with both of its forms, "-f, --file".
    EXPECT_EQ(parseError(required), QStringLiteral("Missing required options: [\"-f, --file\"]"));
}

// A letter that needs a value takes the rest of its group, as getopt does.
TEST(CommandLineTest, ValueAttachedToShortFlag)
{
    auto a = option<StringOption>("a");
    auto b = option<BoolOption>("b");
    auto p = option<IntOption>("p");
    // "-ab" gives a the value "b", so b is not set there. "-p2222" sets p to 2222. In "-bp" b is
    // set and p takes the next argument, "22", so p ends at 22.
    CommandLine engine({ "prog", "-ab", "-p2222", "-bp", "22" });
    engine.addOptions({ a, b, p });
    engine.parse();
    EXPECT_EQ(a->_value, QStringLiteral("b"));
    EXPECT_TRUE(b->_value);
    EXPECT_EQ(p->_value, 22);
    EXPECT_TRUE(engine.unparsedArguments.isEmpty());
}

TEST(CommandLineTest, DoubleDashEndsFlags)
{
    auto v = option<BoolOption>("v");
    CommandLine engine({ "prog", "--", "-v" });
    engine.addOptions({ v });
    engine.parse();
    EXPECT_FALSE(v->_value);
    // "--" stops the reading of flags, and it stays in unparsedArguments together with everything
    // after it.
    EXPECT_EQ(engine.unparsedArguments, (QStringList { "--", "-v" }));
}

TEST(CommandLineTest, StopAtOperand)
{
    auto a = option<BoolOption>("a");
    auto b = option<BoolOption>("b");
    auto i = option<StringOption>("i");
    CommandLine engine({ "prog", "-a", "-i", "key", "host", "-b" });
    engine.addOptions({ a, b, i });
    // The second argument stops parsing at the first operand. stoppedAt 4 is the index of "host",
    // counting "prog" as 0, and "-b" after it stays unread.
    engine.parse(false, true);
    EXPECT_TRUE(a->_value);
    EXPECT_EQ(i->_value, QStringLiteral("key"));
    EXPECT_FALSE(b->_value);
    EXPECT_EQ(engine.stoppedAt, 4);
    EXPECT_EQ(engine.unparsedArguments, (QStringList { "host", "-b" }));
}

TEST(CommandLineTest, DecimalSeparatorOfTheLocale)
{
    auto comma = std::make_shared<DoubleOption>(QStringLiteral("d"), std::nullopt, false, QString(), u',');
    CommandLine engine({ "prog", "-d", "2,5" }, u',');
    engine.addOptions({ comma });
    engine.parse();
    EXPECT_EQ(comma->_value, 2.5);

    auto rejecting = std::make_shared<DoubleOption>(QStringLiteral("d"), std::nullopt, false, QString(), u',');
    CommandLine dotted({ "prog", "-d", "2.5" }, u',');
    dotted.addOptions({ rejecting });
    // Once ',' is the separator, "2.5" is refused, and the message quotes the value.
    EXPECT_EQ(parseError(dotted), QStringLiteral("Invalid value(s) for option -d: 2.5"));

    // Empty text, a blank on either side and trailing characters all fail to parse.
    for (const char* text : { "", " 1", "1 ", "1x" }) {
        EXPECT_FALSE(parseLocalizedDouble(QString::fromLatin1(text), u'.')) << text;
    }
}

TEST(CommandLineTest, IntegerRange)
{
    // Both ends of the qint64 range are read, and an explicit '+' is allowed.
    EXPECT_EQ(parseDecimalInteger(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min());
    EXPECT_EQ(parseDecimalInteger(QStringLiteral("+9223372036854775807")), std::numeric_limits<qint64>::max());
    // One past the maximum, empty text, a lone sign, a decimal point, a leading blank and a hex
    // prefix are all refused.
    for (const char* text : { "9223372036854775808", "", "+", "1.0", " 1", "0x10" }) {
        EXPECT_FALSE(parseDecimalInteger(QString::fromLatin1(text))) << text;
    }
}

} // namespace
