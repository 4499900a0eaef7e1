/*
 * Tests KnownHost, one line of a known_hosts file. KnownHost::parse returns no value for a line it
 * does not take as an entry, and assign loads a parsed line into an object held by a Store. The
 * accessors are checked against the fields of the line. lineText is checked as the form written
 * back: single blanks between fields, "# " before a commented entry, and no trailing CR. Further
 * tests cover hashed names split into salt and hash, host and port pairs, pattern and hashed-name
 * matching, and a creation order shared across stores.
 */
#include "VelloranCore/Files/KnownHost.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/KnownHostsFile.h"

#include <gtest/gtest.h>

namespace {

// entry false means parse must return no value and the remaining fields are not read. The defaults
// let the short rows below list rejected lines by name and text alone.
struct LineCase {
    const char* name;
    const char* line;
    bool entry = false;
    bool comment = false;
    bool certAuthority = false;
    bool revoked = false;
    const char* hostNames = nullptr;
    const char* keyComment = nullptr;
    const char* written = nullptr;
};

// gtest calls this PrintTo when it prints a parameter, so reports show the case name instead of
// the struct's raw bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

// Wraps a host-names field into a full entry line with a fixed key type and key.
QString withKey(const char* field)
{
    return QString::fromUtf8(field) + QStringLiteral(" ssh-rsa AAAAkey");
}

class KnownHostLineTest : public ::testing::TestWithParam<LineCase> { };

TEST_P(KnownHostLineTest, ReadsAndWritesLine)
{
    const LineCase& c = GetParam();
    const auto line = KnownHost::parse(QString::fromUtf8(c.line));
    ASSERT_EQ(line.has_value(), c.entry);
    if (!c.entry) {
        return;
    }
    Store store;
    // Each KnownHost is created by its Store, and the returned pointer is used only while that
    // Store lives.
    KnownHost* host = store.insert<KnownHost>();
    host->assign(*line);
    EXPECT_EQ(host->comment(), c.comment);
    EXPECT_EQ(host->certAuthority(), c.certAuthority);
    EXPECT_EQ(host->revoked(), c.revoked);
    EXPECT_EQ(host->hostNames(), QString::fromUtf8(c.hostNames));
    // A null keyComment in the row means the entry has no comment at all, not an empty one.
    EXPECT_EQ(host->keyComment(), c.keyComment ? std::optional(QString::fromUtf8(c.keyComment)) : std::nullopt);
    EXPECT_EQ(host->lineText(), QString::fromUtf8(c.written));
}

// Examples of the rules: "a   b" after the key is kept as the comment "a b", "#host1" is a
// commented entry written back as "# host1", and "\r" at the end is dropped. Rejected lines
// include a tab right after a marker, two markers, an unknown marker, a no-break space or form
// feed first, "#" where the key type or key stands, an unknown key type, the listed hashed fields,
// and lines with fewer than three fields.
INSTANTIATE_TEST_SUITE_P(Lines, KnownHostLineTest,
    ::testing::Values(
        LineCase { "CertAuthorityWithWildcard", "@cert-authority *.example.com ssh-ed25519 AAAAkey word", true, false,
            true, false, "*.example.com", "word", "@cert-authority *.example.com ssh-ed25519 AAAAkey word" },
        LineCase { "CommentedWithoutBlank", "#host1 ssh-rsa AAAAkey", true, true, false, false, "host1", nullptr,
            "# host1 ssh-rsa AAAAkey" },
        LineCase { "RevokedCommented", "  # @revoked host1 ssh-rsa AAAAkey", true, true, false, true, "host1", nullptr,
            "# @revoked host1 ssh-rsa AAAAkey" },
        LineCase { "RunsOfBlanks", "host1    ssh-rsa   AAAAkey  a   b", true, false, false, false, "host1", "a b",
            "host1 ssh-rsa AAAAkey a b" },
        LineCase { "TabsSeparate", "host1\tssh-rsa\tAAAAkey\tcomment words", true, false, false, false, "host1",
            "comment words", "host1 ssh-rsa AAAAkey comment words" },
        LineCase { "BlanksAndTabsAfterMarker", "@revoked \t host1 ssh-rsa AAAAkey", true, false, false, true, "host1",
            nullptr, "@revoked host1 ssh-rsa AAAAkey" },
        LineCase { "CarriageReturnTrimmed", "host1 ssh-rsa AAAAkey\r", true, false, false, false, "host1", nullptr,
            "host1 ssh-rsa AAAAkey" },
        LineCase { "ShortKeyTypeName", "host1 ED25519 AAAAkey", true, false, false, false, "host1", nullptr,
            "host1 ED25519 AAAAkey" },
        LineCase { "MarkerAndHostWithoutKey", "@revoked host1 ssh-rsa" }, LineCase { "LoneMarker", "@revoked" },
        LineCase { "UnknownMarker", "@future host1 ssh-rsa AAAAkey" },
        LineCase { "TabAfterMarker", "@revoked\thost1 ssh-rsa AAAAkey" },
        LineCase { "TwoMarkers", "@revoked @cert-authority host1 ssh-rsa AAAAkey" },
        LineCase { "NoBreakSpaceFirst", "\u00a0host1 ssh-rsa AAAAkey" },
        LineCase { "FormFeedFirst", "\fhost1 ssh-rsa AAAAkey" },
        LineCase { "CommentWhereKeyTypeStands", "host1 #comment word" },
        LineCase { "CommentWhereKeyStands", "host1 ssh-rsa #comment" }, LineCase { "UnknownKeyType", "host1 is down" },
        LineCase { "CommentedFreeText", "# servers of the lab" },
        LineCase { "CommentedTabAfterMarker", "#@revoked\thost1 ssh-rsa AAAAkey" },
        LineCase { "HashedWithShortSalt", "|1|c2FsdA==|aGFzaA== ssh-rsa AAAAkey" },
        LineCase { "HashedWithoutHash", "|1|c2FsdA== ssh-rsa AAAAkey" }, LineCase { "SingleWord", "host1" },
        LineCase { "HostAndTypeOnly", "host1 ssh-rsa" }, LineCase { "ShortComment", "# just words" },
        LineCase { "Empty", "" }),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(KnownHostTest, HashedFieldSplitsIntoSaltAndHash)
{
    Store store;
    KnownHost* hashed = store.insert<KnownHost>();
    const QString line = QStringLiteral("|1|FOfmbZ/IFDAbyy4D5f4gkywqEug=|HG31A2KURbAaMJNkw8HnG/oTqpU= ssh-rsa AAAAkey");
    hashed->assign(*KnownHost::parse(line));
    EXPECT_TRUE(hashed->hashed());
    EXPECT_EQ(hashed->hashSalt(), QStringLiteral("FOfmbZ/IFDAbyy4D5f4gkywqEug="));
    EXPECT_EQ(hashed->hashEncoded(), QStringLiteral("HG31A2KURbAaMJNkw8HnG/oTqpU="));
    // A hashed entry gives no host-and-port pairs, since its names cannot be read back from the
    // hash.
    EXPECT_TRUE(hashed->hostsWithPort().isEmpty());
    EXPECT_EQ(hashed->lineText(), line);
}

TEST(KnownHostTest, HostsWithPort)
{
    using Pair = KnownHost::HostWithPort;
    // "[host1]:2222" gives port 2222. A port that is not a number, or an empty one, gives the host
    // with no port. Brackets not followed by a colon stay part of the name, as "[host1]" in the
    // last row shows.
    const struct {
        const char* field;
        QList<Pair> pairs;
    } cases[] = {
        { "[host1]:2222,10.0.0.1", { { "host1", 2222 }, { "10.0.0.1", std::nullopt } } },
        { "[host1]:ssh", { { "host1", std::nullopt } } },
        { "[host1]:", { { "host1", std::nullopt } } },
        { "[host1],host2", { { "[host1]", std::nullopt }, { "host2", std::nullopt } } },
    };
    Store store;
    for (const auto& c : cases) {
        KnownHost* host = store.insert<KnownHost>();
        host->assign(*KnownHost::parse(withKey(c.field)));
        EXPECT_EQ(host->hostsWithPort(), c.pairs) << c.field;
    }
    // Revoked and certificate-authority lines give no pairs, even though their names are plain.
    for (const char* line : { "@revoked host1 ssh-rsa AAAAkey", "@cert-authority host1 ssh-rsa AAAAkey" }) {
        KnownHost* host = store.insert<KnownHost>();
        host->assign(*KnownHost::parse(QString::fromUtf8(line)));
        EXPECT_TRUE(host->hostsWithPort().isEmpty()) << line;
    }
}

TEST(KnownHostTest, KeyJoinsKeyAndComment)
{
    Store store;
    KnownHost* host = store.insert<KnownHost>();
    host->assign(*KnownHost::parse(u"host1 ssh-rsa AAAAkey my laptop"));
    // key() joins the key and its comment with one blank. Clearing the comment leaves the key
    // alone.
    EXPECT_EQ(host->key(), QStringLiteral("AAAAkey my laptop"));
    host->setKeyComment(std::nullopt);
    EXPECT_EQ(host->key(), QStringLiteral("AAAAkey"));
}

TEST(KnownHostTest, OrdersFollowCreationAcrossStores)
{
    Store first;
    Store second;
    KnownHost* a = first.insert<KnownHost>();
    KnownHost* b = second.insert<KnownHost>();
    KnownHost* c = first.insert<KnownHost>();
    // order is counted across all stores, so objects from different stores still sort by creation:
    // a from the first store, then b from the second, then c from the first again.
    EXPECT_LT(a->order(), b->order());
    EXPECT_LT(b->order(), c->order());
}

TEST(KnownHostTest, EncodeNeedsStrictBase64Salt)
{
    // The reference hash is the one `ssh-keygen -H` wrote for "hosta" with this salt.
    EXPECT_EQ(KnownHostsFile::encode(QStringLiteral("hosta"), QStringLiteral("FOfmbZ/IFDAbyy4D5f4gkywqEug=")),
        QStringLiteral("HG31A2KURbAaMJNkw8HnG/oTqpU="));
    // Each salt is refused by strict base64 decoding: bad characters, missing padding, an inner
    // blank, padding in the middle, or a trailing newline. encode then gives an empty optional
    // instead of a hash.
    for (const char* salt : { "not base64!", "FOfmbZ/IFDAbyy4D5f4gkywqEug",
             "FOfmbZ/I FDAbyy4D5f4gkywqEug=", "FOfmbZ/IFDAbyy4D5f4gkyw=qEug", "FOfmbZ/IFDAbyy4D5f4gkywqEug=\n" }) {
        EXPECT_FALSE(KnownHostsFile::encode(QStringLiteral("hosta"), QString::fromUtf8(salt))) << salt;
    }
}

TEST(KnownHostTest, MatchesPlainPatterns)
{
    const struct {
        const char* field;
        const char* host;
        bool matches;
    } cases[] = {
        { "host1,host2", "host2", true },
        { "Host1", "HOST1", true },
        { "host1", "host10", false },
        { "[host1]:2222", "[host1]:2222", true },
        { "[host1]:2222", "host1", false },
        { "*.example.com", "a.example.com", true },
        { "host?", "host1", true },
        { "host?", "host10", false },
        { "host*,!host2", "host2", false },
        { "host*,!host2", "host3", true },
    };
    Store store;
    for (const auto& c : cases) {
        KnownHost* host = store.insert<KnownHost>();
        host->assign(*KnownHost::parse(withKey(c.field)));
        EXPECT_EQ(host->matches(QString::fromUtf8(c.host)), c.matches) << c.field << " " << c.host;
    }
    KnownHost* commented = store.insert<KnownHost>();
    commented->assign(*KnownHost::parse(u"# host1 ssh-rsa AAAAkey"));
    // A commented entry matches no name, even its own.
    EXPECT_FALSE(commented->matches(QStringLiteral("host1")));
}

TEST(KnownHostTest, MatchesHashedNameExactly)
{
    Store store;
    KnownHost* host = store.insert<KnownHost>();
    host->assign(*KnownHost::parse(u"|1|FOfmbZ/IFDAbyy4D5f4gkywqEug=|HG31A2KURbAaMJNkw8HnG/oTqpU= ssh-rsa AAAAkey"));
    EXPECT_TRUE(host->matches(QStringLiteral("hosta")));
    // The hash covers the exact bytes of the name, so a hashed entry matches case-sensitively,
    // unlike the plain names above.
    EXPECT_FALSE(host->matches(QStringLiteral("HOSTA")));
    EXPECT_FALSE(host->matches(QStringLiteral("hostb")));
    // A changed salt is taken into account at the next match.
    host->setHashSalt(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
    EXPECT_FALSE(host->matches(QStringLiteral("hosta")));
    host->setHashSalt(QStringLiteral("not base64"));
    EXPECT_FALSE(host->matches(QStringLiteral("hosta")));
}

} // namespace
