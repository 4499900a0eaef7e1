/*
 * Writes a config set the application did not produce, then asks the installed ssh what each alias
 * means. It opens and saves the set as the application does, and asks ssh again. Each alias's
 * output, with exit status and errors, must match. Texts listed for each file must survive the
 * save. A second save must leave every file under ~/.ssh byte-identical.
 */
#include "ConfigFixture.h"

#include "VelloranCore/Foundation/TextCodec.h"

namespace {

// One config (and the files it includes) that the application did not write. Reading and saving it
// must keep what ssh makes of every alias, and a second save must change no byte.
struct RoundTripCase {
    // Also used as the test's name suffix, so it may hold only characters allowed in a test name.
    const char* name;
    // Keys are paths relative to ~/.ssh, and may name subfolders such as conf.d.
    std::map<QString, QByteArray> files;
    // Some aliases match no Host line, such as c, y, or other under Host *. This checks that a
    // save does not change what ssh gives unmatched names.
    QStringList aliases;
    // Texts that must still stand in the named file after the save.
    std::map<QString, QList<QByteArray>> kept;
};

// When a case fails, gtest prints it by this name instead of dumping its bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigRoundTrip : public ConfigFixture, public ::testing::WithParamInterface<RoundTripCase> { };

TEST_P(ConfigRoundTrip, KeepsMeaningAndSecondSaveChangesNothing)
{
    const RoundTripCase& c = GetParam();
    for (const auto& [relative, bytes] : c.files) {
        write(relative, bytes);
    }
    // Taken before any save, so the reference is ssh's own reading of the hand-written text.
    const auto before = oracle(c.aliases);
    // Reads and saves ~/.ssh/config only; included files change only if the save writes them.
    roundTrip();
    const auto after = oracle(c.aliases);
    for (const QString& alias : c.aliases) {
        // Exit status and error text are part of each output, so an error such as a bad port must
        // still be an error after the save.
        EXPECT_EQ(after.at(alias).toStdString(), before.at(alias).toStdString()) << "alias " << alias.toStdString();
    }
    // This first-save snapshot is both what the kept texts are checked in and the baseline for the
    // second save.
    const auto saved = files();
    for (const auto& [relative, texts] : c.kept) {
        for (const QByteArray& text : texts) {
            // map::at throws if a named file vanished from ~/.ssh; gtest reports the throw as a
            // failure.
            EXPECT_TRUE(saved.at(relative).contains(text))
                << relative.toStdString() << " lost " << text.toStdString() << "\n"
                << saved.at(relative).toStdString();
        }
    }
    // Comparing the whole tree catches files created or deleted, not just edited, by a save that
    // is not a fixed point.
    roundTrip();
    // Only the main config is printed, since most cases change nothing else.
    EXPECT_EQ(files(), saved) << "the second save changed bytes:\n" << files()[QStringLiteral("config")].toStdString();
}

// Shorthand for the main file's key in the cases below.
const QString cfg = QStringLiteral("config");

// Each case holds text that is easy to misread or drop: end-of-line comments, port names, and
// later duplicates that ssh ignores because its first value wins. Other cases cover quoting and
// escapes, IgnoreUnknown set before the option it covers, includes with globs or braces, and
// comments beside parts the model does not keep. The rest cover lines refused as invalid, a byte
// order mark, bytes that are not valid UTF-8, "=" separators, and active lines inside disabled or
// template blocks. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Traps, ConfigRoundTrip,
    ::testing::Values(
        RoundTripCase { "endOfLineComments",
            { { cfg,
                "Host a # the a host\n  Port 2200 # note\n  IdentityFile ~/.ssh/id # mine\n  User u # who\n"
                "  HostName h.example.com # where\n  Compression yes # squeeze\nHost b\n  IdentityFile \"~/.ssh/x y\" "
                "# quoted\n  ProxyCommand nc %h %p # shell comment\n" } },
            { "a", "b" },
            { { cfg,
                { "# note", "# mine", "# who", "# where", "# squeeze", "# the a host", "# quoted",
                    "# shell comment" } } } },
        RoundTripCase { "includeWithComment",
            { { cfg, "Include inc.conf # extra words\nHost a\n  User u\n" },
                { QStringLiteral("inc.conf"), "Host i\n  User iu\n" },
                { QStringLiteral("extra"), "Host a\n  User wrong\n" } },
            { "a", "i" },
            { { cfg, { "Include inc.conf # extra words" } }, { QStringLiteral("extra"), { "User wrong" } } } },
        RoundTripCase { "portTexts",
            { { cfg, "Host a\n  Port https\nHost b\n  Port 022\nHost c\n  Port ssh\n  Port 2222\n" } },
            { "a", "b", "c" }, { { cfg, { "Port https", "Port ssh", "Port 2222" } } } },
        RoundTripCase {
            "badPortStaysAnError", { { cfg, "Host a\n  Port -1\n" } }, { "a" }, { { cfg, { "Port -1" } } } },
        RoundTripCase { "repeatedFields",
            { { cfg,
                "User globaluser\nUser second\nHost a\n  User first\n  HostName h1\n  User second\n  HostName h2\n"
                "  Port 1001\n  Port 1002\n#VELLORAN_DISABLED:User disabled\nHost b\n  #VELLORAN_DISABLED:User off\n"
                "  User on\n" } },
            { "a", "b", "c" }, { { cfg, { "User second", "HostName h2", "Port 1002" } } } },
        RoundTripCase { "quoting",
            { { cfg,
                "Host a\n  UserKnownHostsFile ~/.ssh/kh1 ~/.ssh/kh2\n  IdentityFile \"~/.ssh/my key\"\n"
                "  IdentityFile ~/.ssh/other\\ key\n  CertificateFile \"~/.ssh/a\"b\n  IdentityFile\t~/.ssh/tabbed\n"
                "  SendEnv \"LANG LC_*\"\n" } },
            { "a" }, { { cfg, { "~/.ssh/kh1 ~/.ssh/kh2", "other\\ key", "\"~/.ssh/a\"b" } } } },
        RoundTripCase { "orderThatMatters",
            { { cfg,
                  "IgnoreUnknown UseKeychain,Bogus\nUseKeychain yes\nHost a\n  Bogus 1\n  IdentityFile ~/.ssh/a\n"
                  "  IgnoreUnknown UseKeychain\nHost b\n  Include ~/.ssh/inc.conf\n  User afterinclude\n  IdentityFile "
                  "~/.ssh/b\n"
                  "  ProxyCommand nc %h %p\n  ProxyJump jump\n" },
                { QStringLiteral("inc.conf"), "User fromincluded\nPort 2022\n" } },
            { "a", "b" }, {} },
        RoundTripCase { "braceIsNoGlob",
            { { cfg, "Include {a,b}.conf\nHost x\n  User y\n" }, { QStringLiteral("a.conf"), "Host a\n User aa\n" },
                { QStringLiteral("b.conf"), "Host b\n User bb\n" } },
            { "a", "b", "x" }, { { QStringLiteral("a.conf"), { "Host a\n User aa\n" } } } },
        RoundTripCase { "includesKeepTheirLines",
            { { cfg, "Include conf.d/*.conf conf.d/10-work.conf\nHost *\n  ServerAliveInterval 60\n" },
                { QStringLiteral("conf.d/10-work.conf"), "Compression yes\n# work hosts\nHost work-*\n  User jdoe\n" },
                { QStringLiteral("conf.d/20-home.conf"), "# only options here\nForwardAgent yes\n# and a comment\n" } },
            { "work-git", "other" },
            { { QStringLiteral("conf.d/20-home.conf"), { "ForwardAgent yes", "only options here", "and a comment" } },
                { QStringLiteral("conf.d/10-work.conf"), { "Compression yes", "work hosts" } } } },
        RoundTripCase { "commentsThePartsDrop",
            { { cfg,
                "# only includes here\nInclude ~/.ssh/none-*.conf\n# and a note\nHost a\n  User u\n# about the group\n"
                "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000001:::team ops\nHost b\n  User v\n  #VELLORAN_GROUP "
                "6B1E3C0A-0000-4000-8000-000000000001\n# trailing words\n" } },
            { "a", "b" }, { { cfg, { "only includes here", "and a note", "about the group", "trailing words" } } } },
        RoundTripCase { "includeOnlyMain",
            { { cfg, "# my includes\nInclude ~/.ssh/x.conf\n# end\n" },
                { QStringLiteral("x.conf"), "Host x\n  User xu\n" } },
            { "x", "y" }, { { cfg, { "my includes", "end" } } } },
        RoundTripCase { "refusedLinesStay", { { cfg, "Host a\n  Compression\n  User u\n" } }, { "a" },
            { { cfg, { "Compression" } } } },
        RoundTripCase { "byteOrderMark", { { cfg, "\xef\xbb\xbfHost a\n  User u\n" } }, { "a" },
            { { cfg, { "\xef\xbb\xbfHost a" } } } },
        RoundTripCase { "handWrittenLineInDisabledBlock",
            { { cfg,
                "Host a\n  User u\n#VELLORAN_DISABLED\n#Host old\nPort 2201\n#\tUser x\n#VELLORAN_DISABLED\nHost b\n  "
                "User w\n" } },
            { "a", "b", "old" }, { { cfg, { "Port 2201" } } } },
        RoundTripCase { "commentsInAnOpenBlockStayComments",
            { { cfg, "Host a\n  User u\n#VELLORAN_DISABLED\n# comment x\n#ForwardAgent yes\n" } }, { "a" },
            { { cfg, { "comment x", "ForwardAgent yes" } } } },
        RoundTripCase { "activeHostInsideABlock",
            { { cfg,
                "Host a\n  User u\n#VELLORAN_DISABLED\n#Host old\n#\tUser o\nHost d* b\n# comment\n  IdentityFile "
                "~/.ssh/c # mine\n#VELLORAN_DISABLED\n" } },
            { "a", "b", "dx", "old" }, { { cfg, { "IdentityFile ~/.ssh/c # mine" } } } },
        RoundTripCase { "linesAfterABlockBelongToTheSectionBefore",
            { { cfg, "Host b\n  User u\n#VELLORAN_TEMPLATE\n#Host *\n#\tUser t\n#VELLORAN_TEMPLATE\n  Port https\n" } },
            { "b", "x" }, { { cfg, { "Port https" } } } },
        RoundTripCase { "commentsAfterAGroupLine",
            { { cfg, "Host a\n  User u\n#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000009:::g\n# end comment\n" } },
            { "a" }, { { cfg, { "end comment" } } } },
        RoundTripCase { "applicationLinesInTheGlobalSection",
            { { cfg, "#VELLORANTags Red\n#VELLORANIcon star\nInclude inc.conf\nHost a\n  User u\n" },
                { QStringLiteral("inc.conf"), "#VELLORANTags Red,Blue\n#VELLORANTemplate yes\nHost i\n  User iu\n" } },
            { "a", "i" },
            { { cfg, { "#VELLORANTags Red\n", "#VELLORANIcon star" } },
                { QStringLiteral("inc.conf"), { "#VELLORANTags Red,Blue", "#VELLORANTemplate yes" } } } },
        RoundTripCase { "invalidUtf8",
            { { cfg, "# caf\xe9 cr\xe8me\nHost a\n  User \xff\xfeuser\n  HostName h\xe9.example.com\n" } }, { "a" },
            { { cfg, { "caf\xe9 cr\xe8me", "User \xff\xfeuser", "h\xe9.example.com" } } } },
        RoundTripCase { "tags",
            { { cfg,
                "#VELLORAN_TAG:#FF0000:Red\n#VELLORAN_TAG:#0000FF:Blue\n\nHost a\n\tUser u\n\t#VELLORANTags "
                "Blue,Red\n" } },
            { "a" }, { { cfg, { "#VELLORAN_TAG:#FF0000:Red", "#VELLORANTags Blue,Red" } } } },
        RoundTripCase { "equalsForms",
            { { cfg, "Host a\n  Port==22\n  User=x=\n  HostName = h\nHost=b\n  Port\t=\t2222\n" } }, { "a", "b" }, {} },
        RoundTripCase { "matchAndGroupsAndTemplates",
            { { cfg,
                "Host *.example.com\n  User ex\nMatch host a user root # m\n  Port 2\n\n#VELLORAN_TEMPLATE\n#Host "
                "tmpl\n#\tUser t\n"
                "#VELLORAN_TEMPLATE\n\n#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000002::-a-ibook:web\n\nHost w1\n"
                "\tHostName w1.example.com\n\t#VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000002\n\t#VELLORANIcon "
                "star\n" } },
            { "a.example.com", "w1", "tmpl" }, { { cfg, { "-a-ibook:web", "#VELLORANIcon star" } } } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
