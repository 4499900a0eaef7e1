/*
 * Checks the keyword vocabulary and related text helpers without a fixture. This covers
 * classifying config keys into Keyword cases, storage in KeyText and OptionalText, and keyword
 * groups, types and help. It also covers definitions read from JSON, value conversions for
 * editors, help-page HTML, Regex helpers with "$" references, and matching ConfigEntryMetaKey
 * comment lines.
 */
#include "VelloranCore/Model/ConfigEntryMetaKey.h"
#include "VelloranCore/Model/KeyText.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/KeywordDefinitions.h"
#include "VelloranCore/Model/OptionalText.h"
#include "VelloranCore/Model/Regex.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// forKey compares the lower-case form, so any spelling of HostName or #VELLORANIcon maps to its
// case. Keys outside the vocabulary, and "VELLORANIcon" without its '#', fall to Unknown.
TEST(KeywordTest, KeysAreClassifiedByTheirLowerCaseForm)
{
    const QList<std::pair<QString, Keyword>> cases = {
        { "HostName", Keyword::Hostname },
        { "hostname", Keyword::Hostname },
        { "HOSTNAME", Keyword::Hostname },
        { "#VELLORANIcon", Keyword::VELLORANIcon },
        { "#velloranicon", Keyword::VELLORANIcon },
        { "IPQoS", Keyword::IPQoS },
        { "Match", Keyword::Unknown },
        { "VELLORANIcon", Keyword::Unknown },
        { "SessionType", Keyword::Unknown },
        { "", Keyword::Unknown },
    };
    for (const auto& [key, keyword] : cases) {
        EXPECT_EQ(Keyword::forKey(key), keyword) << qPrintable(key);
    }
    // fromRawValue needs the exact lower-case raw value and returns an empty optional otherwise.
    EXPECT_FALSE(Keyword::fromRawValue(u"HostName")) << "raw values match exactly";
    EXPECT_EQ(Keyword::fromRawValue(u""), Keyword(Keyword::Unknown));
}

// A key reads back as written whether it points to a keyword's text or holds its own, also through copies
// and assignments between the two kinds; only the case name and the lower-case form are a keyword's.
TEST(KeywordTest, KeyTextsReadBackAsWritten)
{
    // Keyword::spelling yields the stored text only for a keyword's case name or its lower-case
    // form. "IDENTITYFILE" is neither, and "HostName" differs from the name "Hostname".
    const QList<std::pair<QString, bool>> cases = {
        { "IdentityFile", true },
        { "identityfile", true },
        { "#VELLORANIcon", true },
        { "#velloranicon", true },
        { "IDENTITYFILE", false },
        { "HostName", false },
        { "SessionType", false },
        { "", false },
    };
    KeyText assigned(QStringLiteral("ProxyJump"));
    for (const auto& [key, keywords] : cases) {
        const KeyText text(key);
        EXPECT_EQ(text.text(), key);
        EXPECT_EQ(Keyword::spelling(key) != nullptr, keywords) << qPrintable(key);
        if (keywords) {
            // A KeyText built from a keyword spelling points at that stored string instead of
            // holding a copy.
            EXPECT_EQ(&text.text(), Keyword::spelling(key)) << qPrintable(key);
        }
        const KeyText copy(text);
        EXPECT_EQ(copy.text(), key);
        EXPECT_TRUE(copy == text);
        // "previous" is taken before the assignment, so it equals "assigned" only when the texts
        // match. On the first pass, "ProxyJump" against "IdentityFile" gives false.
        const KeyText previous = assigned;
        assigned = text;
        EXPECT_EQ(assigned.text(), key);
        EXPECT_EQ(previous == assigned, previous.text() == key) << qPrintable(key);
    }
}

// An optional text holds the empty text for a null one, which reads back not null, and tells none from it;
// it reads the same once shared within a larger text.
TEST(KeywordTest, OptionalTextsTellNoneFromTheEmptyText)
{
    // Pins the object's size to 16 bytes.
    EXPECT_EQ(sizeof(OptionalText), std::size_t(16));
    const QList<std::pair<const char*, std::optional<QString>>> cases = {
        { "none", std::nullopt },
        { "null", QString() },
        { "empty", QStringLiteral("") },
        { "literal", QStringLiteral("yes") },
    };
    for (const auto& [name, given] : cases) {
        // A null QString is expected to read back as the empty text, while nullopt stays none.
        const std::optional<QString> expected
            = given ? std::optional(given->isNull() ? QStringLiteral("") : *given) : std::nullopt;
        OptionalText text(given);
        EXPECT_EQ(text.has_value(), expected.has_value()) << name;
        ASSERT_EQ(text.value(), expected) << name;
        EXPECT_FALSE(text.value() && text.value()->isNull()) << name;
        EXPECT_TRUE(text == OptionalText(expected)) << name;
        // Sharing storage with a larger text must leave the value unchanged.
        text.shareWithin(QStringLiteral("anything yes"));
        EXPECT_EQ(text.value(), expected) << name;
    }
    EXPECT_FALSE(OptionalText(std::nullopt) == OptionalText(QString())) << "none is not the empty text";
}

TEST(KeywordTest, AllCasesAreTheVocabularyInItsOrder)
{
    const auto& all = Keyword::allCases();
    // The 104 cases run from the app options (indices 0 to 8), to Host and
    // HostbasedAcceptedAlgorithms at 9 and 10, to AddKeysToAgent at 11, with Unknown last.
    ASSERT_EQ(all.size(), 104u);
    EXPECT_EQ(all[0], Keyword::VELLORANTemplate);
    EXPECT_EQ(all[8], Keyword::VELLORANTags);
    EXPECT_EQ(all[9], Keyword::Host);
    EXPECT_EQ(all[10], Keyword::HostbasedAcceptedAlgorithms);
    EXPECT_EQ(all[11], Keyword::AddKeysToAgent);
    EXPECT_EQ(all[102], Keyword::XAuthLocation);
    EXPECT_EQ(all[103], Keyword::Unknown);

    // name keeps the capitals, and rawValue is the lower-case form; Unknown's raw value is a null
    // QString.
    EXPECT_EQ(Keyword(Keyword::VELLORANIcon).name(), QStringLiteral("#VELLORANIcon"));
    EXPECT_EQ(Keyword(Keyword::VELLORANIcon).rawValue(), QStringLiteral("#velloranicon"));
    EXPECT_EQ(Keyword(Keyword::Hostname).name(), QStringLiteral("Hostname"));
    EXPECT_EQ(Keyword(Keyword::HostbasedAcceptedAlgorithms).rawValue(), QStringLiteral("hostbasedacceptedalgorithms"));
    EXPECT_EQ(Keyword(Keyword::Unknown).name(), QStringLiteral("Unknown"));
    EXPECT_EQ(Keyword(Keyword::Unknown).rawValue(), QString());
    // Every keyword's name leads back to it, and every one but the catch-all has a definition.
    for (const Keyword keyword : all) {
        if (keyword != Keyword::Unknown) {
            EXPECT_EQ(Keyword::forKey(keyword.name()), keyword) << qPrintable(keyword.name());
            EXPECT_NE(keyword.group(), KeywordGroup::unknown) << qPrintable(keyword.name());
        }
    }
}

TEST(KeywordTest, DefinitionsGiveGroupsTypesAndDefaults)
{
    // Unknown belongs to "others", not the unknown group, and has no help text.
    EXPECT_EQ(Keyword(Keyword::Unknown).group(), KeywordGroup::others) << "unknown keys must survive a save";
    EXPECT_FALSE(Keyword(Keyword::Unknown).help());
    for (const auto keyword : { Keyword::Host, Keyword::Hostname, Keyword::User, Keyword::Port }) {
        EXPECT_EQ(Keyword(keyword).group(), KeywordGroup::main);
    }
    // This walks the integer values 0 to VELLORANTags as cases, so it depends on Case numbering
    // the app options first, as allCases lists them.
    for (int i = 0; i <= Keyword::VELLORANTags; ++i) {
        EXPECT_EQ(Keyword(Keyword::Case(i)).group(), KeywordGroup::appOptions);
    }
    EXPECT_EQ(Keyword(Keyword::Include).group(), KeywordGroup::others);
    EXPECT_EQ(Keyword(Keyword::LocalForward).group(), KeywordGroup::forwarding);
    // Port is an integer bounded to 1..65535. The other keys here accept values their plain kind
    // would reject, so they must not get that kind.
    EXPECT_EQ(Keyword(Keyword::Port).type(), KeywordType::integer(1, 65535));
    EXPECT_NE(Keyword(Keyword::ForwardAgent).type().kind(), KeywordType::Kind::boolean) << "takes a socket path too";
    EXPECT_NE(Keyword(Keyword::UserKnownHostsFile).type().kind(), KeywordType::Kind::path) << "a list of files";
    EXPECT_NE(Keyword(Keyword::ProxyCommand).type().kind(), KeywordType::Kind::path);
    EXPECT_NE(Keyword(Keyword::ConnectTimeout).type().kind(), KeywordType::Kind::integer) << "accepts 1m";
    ASSERT_TRUE(Keyword(Keyword::UseKeychain).help());
    EXPECT_TRUE(Keyword(Keyword::UseKeychain).help()->contains(QStringLiteral("IgnoreUnknown")));
}

// Invalid JSON gives an empty object, because a null QJsonDocument has no object.
QJsonObject definition(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// A field of the wrong shape falls back. An enum without string values becomes text. An integer
// bound that is not a whole number is dropped, while a valid "max" is kept alone. A type name in
// the wrong case, or one that is not a string, becomes text. A group that is not an exact raw
// value becomes unknown.
TEST(KeywordTest, DefinitionFieldsOfTheWrongShapeFallBack)
{
    using Kind = KeywordType::Kind;
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":"enum"})")), KeywordType(Kind::text));
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":"enum","values":["a",1]})")), KeywordType(Kind::text));
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":"multiEnum","values":["a","b"]})")),
        KeywordType::multiEnum({ "a", "b" }));
    EXPECT_EQ(
        KeywordDefinitions::typeOf(definition(R"({"type":"integer","max":9})")), KeywordType::integer(std::nullopt, 9));
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":"integer","min":"1","max":2.5})")),
        KeywordType::integer(std::nullopt, std::nullopt));
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":"Boolean"})")), KeywordType(Kind::text));
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":true})")), KeywordType(Kind::text));
    EXPECT_EQ(KeywordDefinitions::typeOf(definition(R"({"type":"character"})")), KeywordType(Kind::character));
    EXPECT_EQ(KeywordDefinitions::groupOf(definition(R"({"group":"appOptions"})")), KeywordGroup::unknown);
    EXPECT_EQ(KeywordDefinitions::groupOf(definition(R"({"group":5})")), KeywordGroup::unknown);
    EXPECT_EQ(KeywordDefinitions::groupOf(definition("{}")), KeywordGroup::unknown);
    // Equality compares both bounds and the kind, so a missing max differs from 2, and an
    // enumeration differs from a multiEnum with the same values.
    EXPECT_FALSE(KeywordType::integer(1, std::nullopt) == KeywordType::integer(1, 2));
    EXPECT_FALSE(KeywordType::enumeration({ "a" }) == KeywordType::multiEnum({ "a" }));
}

TEST(KeywordTest, ValueConversionsOfEditors)
{
    const KeywordType boolean(KeywordType::Kind::boolean);
    // A boolean editor stores "yes" only for "1", and anything else, even empty, becomes "no".
    // Going back, only an exact "yes" shows as "1".
    EXPECT_EQ(boolean.valueForString("1"), "yes");
    EXPECT_EQ(boolean.valueForString("0"), "no");
    EXPECT_EQ(boolean.valueForString(""), "no");
    EXPECT_EQ(boolean.stringForValue("yes"), "1");
    EXPECT_EQ(boolean.stringForValue("no"), "0");
    EXPECT_EQ(boolean.stringForValue("Yes"), "0");
    EXPECT_EQ(boolean.stringForValue("true"), "0");
    const KeywordType character(KeywordType::Kind::character);
    // A character editor keeps just the first character when storing, but shows a stored value
    // unchanged. A path passes through as typed.
    EXPECT_EQ(character.valueForString("~x"), "~");
    EXPECT_EQ(character.valueForString(""), "");
    EXPECT_EQ(character.stringForValue("~x"), "~x");
    EXPECT_EQ(KeywordType(KeywordType::Kind::path).valueForString("1"), "1");
}

TEST(KeywordTest, EscapeCharKeepsEveryFormSshTakes)
{
    // EscapeChar keeps "none", a single character, or "^" plus one character, and cuts any extra
    // text. A character outside the basic plane, which takes two UTF-16 units, still counts as
    // one.
    const KeywordType type = Keyword(Keyword::EscapeChar).type();
    ASSERT_EQ(type.kind(), KeywordType::Kind::character);
    const struct {
        QString typed;
        QString stored;
    } cases[] = {
        { "~", "~" },
        { "^]", "^]" },
        { "^", "^" },
        { "none", "none" },
        { "^]x", "^]" },
        { "%x", "%" },
        { "^\U0001F511", "^\U0001F511" },
        { "\U0001F511x", "\U0001F511" },
        { "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(type.valueForString(c.typed), c.stored) << c.typed.toStdString();
    }
}

TEST(KeywordTest, GroupsMatchTheirRawValuesExactly)
{
    // Group raw values are dashed names like "keyword-group-app-options", matched exactly; the
    // case name "appOptions" or a capitalised "Main" fails.
    EXPECT_FALSE(KeywordGroup::fromRawValue(u"appOptions"));
    EXPECT_EQ(KeywordGroup::fromRawValue(u"keyword-group-app-options"), KeywordGroup(KeywordGroup::appOptions));
    EXPECT_FALSE(KeywordGroup::fromRawValue(u"Main"));
    EXPECT_EQ(KeywordGroup(KeywordGroup::unknown).rawValue(), QStringLiteral("unknown"));
}

TEST(KeywordTest, OtherOptionsAreKnownKeywordsOfOthersInLowerCaseOrder)
{
    // The list holds the names of known "others" keywords. Each must map back through its
    // lower-case form, and the strictly increasing lower-case order rules out duplicates. Unknown
    // is left out even though its group is "others".
    const QStringList& options = Keyword::otherOptions();
    ASSERT_FALSE(options.isEmpty());
    EXPECT_LT(options.indexOf("ServerAliveCountMax"), options.indexOf("ServerAliveInterval"));
    EXPECT_FALSE(options.contains("Unknown"));
    for (qsizetype i = 0; i < options.size(); ++i) {
        const auto keyword = Keyword::fromRawValue(options[i].toLower());
        ASSERT_TRUE(keyword) << qPrintable(options[i]);
        EXPECT_EQ(keyword->group(), KeywordGroup::others);
        if (i > 0) {
            EXPECT_LT(options[i - 1].toLower(), options[i].toLower());
        }
    }
}

TEST(KeywordTest, HelpPagesLinkManualPagesForTheChosenViewer)
{
    // "{man:section/page}" becomes a link; a section that is not a number, like "x", is left as
    // written.
    const QString help = QStringLiteral("See {man:5/ssh_config} and {man:1/ssh}; not {man:x/ssh}.");
    const QString terminal = Keyword::helpPage(help, false, Settings::ManViewer::terminal);
    EXPECT_TRUE(terminal.contains(R"x(<a href="x-man-page://5/ssh_config">ssh_config(5)</a>)x"))
        << qPrintable(terminal);
    EXPECT_TRUE(terminal.contains(R"x(<a href="x-man-page://1/ssh">ssh(1)</a>)x"));
    EXPECT_TRUE(terminal.contains("{man:x/ssh}"));
    EXPECT_TRUE(terminal.contains("color: #000000D8"));
    const QString dash = Keyword::helpPage(help, true, Settings::ManViewer::dash);
    EXPECT_TRUE(dash.contains(R"x(<a href="dash://manpages:ssh_config(5)">ssh_config(5)</a>)x")) << qPrintable(dash);
    EXPECT_TRUE(dash.contains("color: #FFFFFFD8"));

    // Without help text, the page shows a fixed italic notice.
    const QString missing = Keyword::helpPage(std::nullopt, false, Settings::ManViewer::terminal);
    EXPECT_TRUE(missing.endsWith("Help for current config option is not available."));
    EXPECT_TRUE(missing.contains("*{font-style: italic; color: #0000008C}"));
}

TEST(RegexTest, TemplatesUseDollarGroupReferences)
{
    // Group 3 is optional and stays empty in "a@b", so "$3" adds nothing there.
    const QRegularExpression pattern(QStringLiteral("(\\w+)@(\\w+)(!)?"));
    EXPECT_EQ(Regex::replacingMatches(pattern, "a@b, c@d!", "$2 at $1$3"), "b at a, d at c!");
    // "$0" is the whole match, and a backslash makes the next character literal.
    EXPECT_EQ(Regex::replacingMatches(pattern, "a@b", "\\$1 costs $0"), "$1 costs a@b");
    EXPECT_EQ(Regex::replacingMatches(pattern, "a@b", "\\1"), "1") << "a backslash quotes, it is no reference";
    // "$12" names a group that does not exist, so it reads as "$1" followed by "2", giving "a2".
    EXPECT_EQ(Regex::replacingMatches(pattern, "a@b", "$12"), "a2") << "group 12 does not exist";
    EXPECT_EQ(Regex::replacingMatches(pattern, "none here", "$1"), "none here");

    const auto match = Regex::firstMatch(pattern, "x y@z");
    ASSERT_TRUE(match);
    // The whole match comes first, and a group that did not take part reads as the empty text.
    EXPECT_EQ(Regex::captureGroups(*match), QStringList({ "y@z", "y", "z", "" }));
    EXPECT_FALSE(Regex::firstMatch(pattern, "!!"));
}

// The prefixes are tried in the order the keys are declared. "#VELLORAN_DISABLED:" with its colon
// must come before the bare "#VELLORAN_DISABLED", which also takes "#VELLORAN_DISABLEDX" as a
// prefix. The value is whatever follows the colon, with spaces kept. Template ignores trailing
// text, and lower-case or unknown prefixes match nothing.
TEST(MetaKeyTest, LinesAreMatchedInDeclarationOrder)
{
    struct Case {
        QString line;
        std::optional<ConfigEntryMetaKey> key;
        QString value;
    };
    const QList<Case> cases = {
        { "#VELLORAN_DISABLED:User bob", ConfigEntryMetaKey::disabled, "User bob" },
        { "#VELLORAN_DISABLED", ConfigEntryMetaKey::disabledConfigEntry, "" },
        { "#VELLORAN_DISABLEDX", ConfigEntryMetaKey::disabledConfigEntry, "" },
        { "#VELLORAN_TEMPLATE", ConfigEntryMetaKey::template_, "" },
        { "#VELLORAN_TEMPLATE trailing", ConfigEntryMetaKey::template_, "" },
        { "#VELLORAN_TAG:", ConfigEntryMetaKey::tag, "" },
        { "#VELLORAN_TAG:#B60205:Red", ConfigEntryMetaKey::tag, "#B60205:Red" },
        { "#VELLORAN_GROUP:id::-a:a:b", ConfigEntryMetaKey::group, "id::-a:a:b" },
        { "#VELLORAN_SHORTCUT: 3", ConfigEntryMetaKey::shortcut, " 3" },
        { "#velloran_tag:#B60205:Red", std::nullopt, "" },
        { "#VELLORANTags Red", std::nullopt, "" },
        { "#VELLORAN_FOO:1", std::nullopt, "" },
    };
    for (const Case& c : cases) {
        const auto match = ConfigEntryMetaKey::match(c.line);
        ASSERT_EQ(match.has_value(), c.key.has_value()) << qPrintable(c.line);
        if (match) {
            EXPECT_EQ(match->first, *c.key) << qPrintable(c.line);
            EXPECT_EQ(match->second, c.value) << qPrintable(c.line);
        }
    }
    // There are 11 meta keys, and fromRawValue refuses one with a trailing space.
    EXPECT_EQ(ConfigEntryMetaKey::allCases().size(), 11u);
    EXPECT_EQ(ConfigEntryMetaKey::fromRawValue(u"#VELLORAN_AUTOSORT"),
        ConfigEntryMetaKey(ConfigEntryMetaKey::automaticSorting));
    EXPECT_FALSE(ConfigEntryMetaKey::fromRawValue(u"#VELLORAN_AUTOSORT "));
}

} // namespace
