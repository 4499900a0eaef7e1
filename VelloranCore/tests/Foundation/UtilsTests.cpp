#include "VelloranCore/Foundation/Clipboard.h"
#include "VelloranCore/Foundation/Utils.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

// Sets HOME for one scope and restores it.
class HomeFolder {
public:
    explicit HomeFolder(const QByteArray& value)
        : m_saved(qgetenv("HOME"))
        , m_wasSet(qEnvironmentVariableIsSet("HOME"))
    {
        qputenv("HOME", value);
    }
    ~HomeFolder()
    {
        if (m_wasSet) {
            qputenv("HOME", m_saved);
        } else {
            qunsetenv("HOME");
        }
    }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray m_saved;
    bool m_wasSet;
};

TEST(Utils, HomeIsAnAbsoluteHomeVariableElseThePasswordDatabase)
{
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    {
        HomeFolder home("/home/al/");
        EXPECT_EQ(Utils::homeDir(), QStringLiteral("/home/al"));
        EXPECT_EQ(Utils::sshDir(), QStringLiteral("/home/al/.ssh"));
        EXPECT_EQ(Utils::sshConfigFile(), QStringLiteral("/home/al/.ssh/config"));
        EXPECT_EQ(Utils::knownHostsFile(), QStringLiteral("/home/al/.ssh/known_hosts"));
    }
    {
        HomeFolder home("relative/home");
        EXPECT_EQ(Utils::homeDir(), QString::fromLocal8Bit(entry->pw_dir));
    }
    {
        HomeFolder home("/");
        EXPECT_EQ(Utils::sshDir(), QStringLiteral("/.ssh"));
    }
    EXPECT_EQ(Utils::userShell(), QString::fromLocal8Bit(entry->pw_shell));
}

struct PathCase {
    const char* name;
    QString path;
    std::optional<QString> append;
    QString expected;
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class NormalizePath : public ::testing::TestWithParam<PathCase> { };

TEST_P(NormalizePath, ExpandsOnlyALeadingTildeAndStandardises)
{
    HomeFolder home("/home/al");
    EXPECT_EQ(Utils::normalizePath(GetParam().path, GetParam().append), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, NormalizePath,
    ::testing::Values(PathCase { "tildeWithSuffix", "~/.ssh/id", QString(".pub"), "/home/al/.ssh/id.pub" },
        PathCase { "suffixAlreadyThere", "~/.ssh/id.pub", QString(".pub"), "/home/al/.ssh/id.pub" },
        PathCase { "laterTildeSlashKept", "~/keys/backup~/id", std::nullopt, "/home/al/keys/backup~/id" },
        PathCase { "tildeInsideKept", "/srv/~/id", std::nullopt, "/srv/~/id" },
        PathCase { "otherUsersTildeKept", "~bob/id", std::nullopt, "~bob/id" },
        PathCase { "bareTilde", "~", std::nullopt, "/home/al" },
        PathCase { "foldsSlashesAndDots", "/a//b/./c/../d/", std::nullopt, "/a/b/d" },
        PathCase { "parentOfRootIsRoot", "/../x", std::nullopt, "/x" },
        PathCase { "relativeKeepsParents", "a/../b", std::nullopt, "a/../b" },
        PathCase { "empty", "", std::nullopt, "" }),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(Utils, PathFromUrlShortensOnlyALeadingHomeFolder)
{
    HomeFolder home("/home/al");
    const std::pair<QString, QString> cases[] = {
        { "/home/al/.ssh/id_ed25519", "~/.ssh/id_ed25519" },
        { "/home/al", "~" },
        { "/home/alice/.ssh/id", "/home/alice/.ssh/id" },
        { "/home/al/x/home/al/y", "~/x/home/al/y" },
        { "/etc/ssh/ssh_config", "/etc/ssh/ssh_config" },
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(Utils::path(QUrl::fromLocalFile(path)), expected) << path.toStdString();
    }
}

TEST(Utils, AliasIsTheFirstPattern)
{
    EXPECT_EQ(Utils::normalizeAlias("web db"), QStringLiteral("web"));
    EXPECT_EQ(Utils::normalizeAlias("web"), QStringLiteral("web"));
    EXPECT_EQ(Utils::normalizeAlias(""), QString());
}

// The one check that keeps user text on one line of a file or a command: LF, CR and NUL anywhere
// are caught; tabs and other separators are left to the rules of each field.
TEST(Utils, LineBreakOrNulIsFoundAnywhereInTheText)
{
    for (const QString& text : { QStringLiteral("a\nb"), QStringLiteral("a\r"), QStringLiteral("\r\n"),
             QString(QChar(0)) + QStringLiteral("a"), QStringLiteral("web") + QChar(0) }) {
        EXPECT_TRUE(Utils::hasLineBreakOrNul(text)) << text.toStdString();
    }
    for (const QString& text :
        { QString(), QStringLiteral("web db"), QStringLiteral("a\tb"), QStringLiteral("a\u2028b") }) {
        EXPECT_FALSE(Utils::hasLineBreakOrNul(text)) << text.toStdString();
    }
}

class FakeClipboard : public Clipboard {
public:
    void setContents(const QList<Format>& formats) override { contents = formats; }
    QList<Format> contents;
};

TEST(Utils, CopyPutsTheTextAndTheConcealedHintOnTheInstalledClipboard)
{
    Utils::copyToClipboard("nobody listens", false); // no clipboard installed: dropped, no crash
    auto clipboard = std::make_shared<FakeClipboard>();
    Clipboard::setCurrent(clipboard);
    Utils::copyToClipboard("Host web", false);
    EXPECT_EQ(clipboard->contents, (QList<Clipboard::Format> { { "text/plain;charset=utf-8", "Host web" } }));
    Utils::copyToClipboard("s3cret", true);
    EXPECT_EQ(clipboard->contents,
        (QList<Clipboard::Format> {
            { "text/plain;charset=utf-8", "s3cret" }, { "x-kde-passwordManagerHint", "secret" } }));
    Clipboard::setCurrent(nullptr);
}

} // namespace
