// The facts of each keyword live in its row of KeywordFacts; what is derived from them elsewhere, or
// kept beside them, must agree with the rows.
#include "VelloranCore/Model/KeywordFacts.h"

#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/JumpHost.h"
#include "VelloranCore/Reading/SshTokenizer.h"

#include <gtest/gtest.h>

TEST(KeywordFactsTest, KeywordsThatDecideEveryPartChangeVerdicts)
{
    int deciding = 0;
    for (const QString& name : KeywordFacts::names()) {
        const KeywordFacts& facts = *KeywordFacts::of(name);
        if (facts.decidesEveryPart) {
            ++deciding;
            EXPECT_TRUE(facts.changesVerdict) << name.toStdString();
        }
        if (facts.maxValues != INT_MAX) {
            EXPECT_EQ(facts.reading, KeywordFacts::Reading::addsUp) << name.toStdString();
            EXPECT_NE(facts.readingSlot, KeywordFacts::ReadingSlot::none) << name.toStdString();
        }
    }
    EXPECT_GT(deciding, 0);
    for (const char* name : { "host", "match", "include", "canonicalizehostname" }) {
        EXPECT_TRUE(KeywordFacts::of(QString::fromLatin1(name))->decidesEveryPart) << name;
    }
}

// The values the editors offer (the vocabulary's lists) are values the keyword's row takes.
TEST(KeywordFactsTest, TheVocabularysValuesAreTakenByTheRows)
{
    int checked = 0;
    for (const Keyword keyword : Keyword::allCases()) {
        const QStringList values = keyword.type().values();
        if (values.isEmpty()) {
            continue;
        }
        const QString key = keyword.rawValue();
        const KeywordFacts* facts = KeywordFacts::of(key);
        ASSERT_NE(facts, nullptr) << key.toStdString();
        for (const QString& value : values) {
            ++checked;
            if (facts->value.form == KeywordFacts::Form::choice) {
                EXPECT_TRUE(facts->value.choices.contains(value, Qt::CaseInsensitive))
                    << key.toStdString() << ' ' << value.toStdString();
            }
            EXPECT_TRUE(ConfigValueCheck::option(key, value).admitted())
                << key.toStdString() << ' ' << value.toStdString();
        }
    }
    EXPECT_GT(checked, 20);
}

// Every Match criterion is named in one table, which the tokenizer reads and the reading takes its
// kinds from.
TEST(KeywordFactsTest, MatchCriteriaAreNamedOnce)
{
    using Attribute = SshTokenizer::Attribute;
    const struct {
        const char* name;
        Attribute attribute;
        bool argument;
    } cases[] = { { "all", Attribute::all, false }, { "canonical", Attribute::canonical, false },
        { "final", Attribute::final, false }, { "exec", Attribute::exec, true }, { "host", Attribute::host, true },
        { "originalhost", Attribute::originalHost, true }, { "User", Attribute::user, true },
        { "LOCALUSER", Attribute::localUser, true } };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(SshTokenizer::attributeNamed(name), c.attribute) << c.name;
        EXPECT_EQ(SshTokenizer::takesArgument(c.attribute), c.argument) << c.name;
        const QString line = c.attribute == Attribute::all ? name
            : c.argument                                   ? QStringLiteral("!") + name + QStringLiteral(" x")
                                                           : name;
        const SshTokenizer::Criteria read = SshTokenizer::matchCriteria(line);
        ASSERT_TRUE(read.refusal.isEmpty()) << c.name << ": " << read.refusal.toStdString();
        ASSERT_EQ(read.criteria.size(), 1) << c.name;
        EXPECT_EQ(read.criteria.front().kind, c.attribute) << c.name;
        EXPECT_EQ(read.criteria.front().argument, c.argument ? QStringLiteral("x") : QString()) << c.name;
    }
    EXPECT_EQ(SshTokenizer::attributeNamed(u"address"), std::nullopt);
    EXPECT_FALSE(SshTokenizer::matchCriteria(u"address 10.0.0.1").refusal.isEmpty());
}

// A Match line's criteria are read over its characters: a list written without quotes is not copied to
// be read (one of megabytes would be held again), a quoted one is built. What ssh refuses stays refused.
TEST(KeywordFactsTest, MatchCriteriaStandOverTheLinesCharacters)
{
    const struct {
        const char* arguments;
        // The first criterion's argument, and whether it stands over the line's characters.
        const char* argument;
        bool over;
        const char* refusal;
    } cases[] = {
        { "host a,b*,c", "a,b*,c", true, "" },
        { "!host=a exec \"x y\"", "a", true, "" },
        { "host \"a,b\"", "a,b", false, "" },
        { "host a \"\" b", "a", true, "keyword match extra arguments at end of line" },
        { "host \"a", "", false, "invalid quotes" },
        { "host", "", false, "Missing Match criteria for host" },
        { "all # \"open", "", false, "" },
        { "  # only a comment", "", false, "One or more attributes required for Match" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const QString arguments = QString::fromUtf8(c.arguments);
        const SshTokenizer::Criteria read = SshTokenizer::matchCriteria(arguments);
        EXPECT_EQ(read.refusal, QString::fromUtf8(c.refusal));
        if (!read.refusal.isEmpty()) {
            continue;
        }
        ASSERT_FALSE(read.criteria.isEmpty());
        const QString& argument = read.criteria.front().argument;
        EXPECT_EQ(argument, QString::fromUtf8(c.argument));
        const QChar* at = argument.constData();
        EXPECT_EQ(at >= arguments.constData() && at < arguments.constData() + arguments.size(), c.over);
    }
}

// The tokens the reading fills in a jump host are those the row says ssh takes there.
TEST(KeywordFactsTest, JumpHostTokensAreTheRowsTokens)
{
    const QString letters = KeywordFacts::of(u"proxyjump")->tokenLetters;
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
        const QString token = QStringLiteral("%") + QChar(letter);
        EXPECT_EQ(JumpHost::filled(token, {}).has_value(), letters.contains(QChar(letter))) << char(letter);
    }
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        EXPECT_FALSE(JumpHost::filled(QStringLiteral("%") + QChar(letter), {}).has_value()) << char(letter);
    }
}
