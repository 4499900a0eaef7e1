/*
 * Tests that LineContext splits one config line as ssh does, using a parameterised table with one
 * test case per row. The keyword is lowercased, one `=` or run of whitespace separates it from the
 * value, and a trailing comment is split off unless the keyword takes the rest of the line. The
 * table also covers disabled markers and lines in commented blocks. A separate test checks the raw
 * text the line keeps.
 */
#include "VelloranCore/Reading/LineContext.h"

#include <gtest/gtest.h>

namespace {

// key and value are nullopt when the line is no option at all; `commented` is the constructor's
// flag for a line inside a commented block, where a leading `#` before an option is dropped.
struct SplitCase {
    const char* name;
    QString line;
    bool commented;
    std::optional<QString> key;
    std::optional<QString> value;
    QString comment;
    bool disabled = false;
    bool lone = false;
};

// Empty fixture whose only role is to supply each SplitCase as the test parameter.
class LineContextSplit : public ::testing::TestWithParam<SplitCase> { };

TEST_P(LineContextSplit, SplitsLikeSsh)
{
    const SplitCase& c = GetParam();
    const LineContext line(c.line, c.commented);
    EXPECT_EQ(line.key, c.key);
    EXPECT_EQ(line.value, c.value);
    EXPECT_EQ(line.trailingComment, c.comment);
    EXPECT_EQ(line.disabled, c.disabled);
    EXPECT_EQ(line.loneKeyword, c.lone);
}

// Converts a UTF-8 literal so each table row stays short.
const QString k(const char* s)
{
    return QString::fromUtf8(s);
}

// The lambda names each instantiated test after its case's `name`, so a failing row reports by
// that name.
INSTANTIATE_TEST_SUITE_P(Lines, LineContextSplit,
    ::testing::Values(SplitCase { "blank", k("  Port 22 "), false, k("port"), k("22"), {} },
        SplitCase { "equals", k("Port=22"), false, k("port"), k("22"), {} },
        SplitCase { "spacedEquals", k("  Port = 22  \r"), false, k("port"), k("22"), {} },
        SplitCase { "tab", k("Port\t22"), false, k("port"), k("22"), {} },
        // ssh skips one "=" only: these keep the rest as ssh sees it.
        SplitCase { "doubleEquals", k("Port==22"), false, k("port"), k("=22"), {} },
        SplitCase { "trailingEquals", k("User=a="), false, k("user"), k("a="), {} },
        SplitCase { "eolComment", k("Port 2200 # note"), false, k("port"), k("2200"), k("# note") },
        SplitCase { "hashInsideWord", k("IdentityFile ~/.ssh/id#1"), false, k("identityfile"), k("~/.ssh/id#1"), {} },
        SplitCase {
            "hashInsideQuotes", k("IdentityFile \"a #b\" #c"), false, k("identityfile"), k("\"a #b\""), k("#c") },
        SplitCase {
            "commandKeepsHash", k("ProxyCommand nc %h 22 # c"), false, k("proxycommand"), k("nc %h 22 # c"), {} },
        SplitCase { "appKeywordKeepsHash", k("#VELLORANPortKnocking 1 # 2"), false, k("#velloranportknocking"),
            k("1 # 2"), {} },
        SplitCase { "comment", k("  # note"), false, std::nullopt, std::nullopt, {} },
        SplitCase { "lowerAppIsComment", k("#velloranicon star"), false, std::nullopt, std::nullopt, {} },
        SplitCase { "lone", k("Compression"), false, k("compression"), k(""), {}, false, true },
        SplitCase { "disabled", k("#VELLORAN_DISABLED:Port 22"), false, k("port"), k("22"), {}, true },
        SplitCase { "uncommented", k("#\tUser x"), true, k("user"), k("x"), {} },
        SplitCase { "handWrittenInBlock", k("User x"), true, k("user"), k("x"), {} },
        SplitCase { "commentInBlock", k("## note"), true, std::nullopt, std::nullopt, {} },
        SplitCase { "markerInBlock", k("#VELLORAN_DISABLED"), true, k("#velloran_disabled"), k(""), {}, false, true }),
    [](const auto& info) { return std::string(info.param.name); });

// raw drops leading whitespace but keeps the comment; `=` with spaces around it becomes one space,
// while in `Port==22` the second `=` belongs to the value and stays.
TEST(LineContext, RawKeepsTheWrittenText)
{
    const LineContext line(QStringLiteral("\tIdentityFile ~/my\\ key # mine"), false);
    EXPECT_EQ(line.raw, QStringLiteral("IdentityFile ~/my\\ key # mine"));
    EXPECT_EQ(LineContext(QStringLiteral("Port  =  22"), false).raw, QStringLiteral("Port 22"));
    EXPECT_EQ(LineContext(QStringLiteral("Port==22"), false).raw, QStringLiteral("Port==22"));
    EXPECT_EQ(line.value, QStringLiteral("~/my\\ key"));
    EXPECT_EQ(line.trailingComment, QStringLiteral("# mine"));
}

} // namespace
