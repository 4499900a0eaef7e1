#include "VelloranCore/Foundation/Clipboard.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
// A value held where a kept text holds it takes no buffer of its own; one that holds a part of a text
// nobody needs any more lets go of the rest. It reads the same in every case.
TEST(Utils, AValueSharesTheTextThatHoldsItElseKeepsOnlyItsOwnCharacters)
{
    const QString text = QString::fromLatin1("Host web-1\n\tHostName web-1.example.com\n");
    const QString line = QString::fromLatin1("\tHostName web-1.example.org\n");
    // Where the value's characters end: in `text`'s buffer, in a copy that holds them alone, or where they were.
    enum class Held { inText, copied, asBefore };
    struct Case {
        const char* name;
        QString value;
        Held held;
    };
    const Case cases[] = {
        { "held by the text", QString::fromLatin1("web-1.example.com"), Held::inText },
        { "held there twice", QString::fromLatin1("web-1"), Held::inText },
        { "a part of a larger text the text does not hold", Utils::sharedPart(line, QStringView(line).sliced(10, 17)),
            Held::copied },
        { "a buffer of its own the text does not hold", QString::fromLatin1("elsewhere"), Held::asBefore },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString value = c.value;
        const QString before = value;
        Utils::shareWithin(value, text);
        EXPECT_EQ(value, before);
        EXPECT_EQ(value.data_ptr().d == text.data_ptr().d, c.held == Held::inText);
        EXPECT_EQ(value.constData() == before.constData(), c.held == Held::asBefore);
        if (c.held == Held::copied) {
            EXPECT_EQ(value.data_ptr().freeSpaceAtBegin(), 0);
            EXPECT_EQ(value.data_ptr().freeSpaceAtEnd(), 0);
        }
    }
    // None and the empty text stay what they are.
    QString none;
    Utils::shareWithin(none, text);
    EXPECT_TRUE(none.isNull());
    QString empty(QLatin1StringView(""));
    Utils::shareWithin(empty, text);
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
}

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

// One rule says which file a path names, for comparing paths and for where a save writes: every
// link is followed as opening the path follows it, also a last one that leads to nothing yet, and a
// ".." after a link leaves the link's target.
TEST(Utils, ResolvedPathFollowsEveryLinkAsOpeningThePathDoes)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString root = QFileInfo(scratch.path()).canonicalFilePath();
    const auto at = [&](const char* name) { return root + u'/' + QString::fromLatin1(name); };
    const auto link = [&](const char* target, const char* name) {
        ASSERT_TRUE(QFile::link(QString::fromLatin1(target), at(name))) << name;
    };
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("real/sub")));
    QFile file(at("real/config"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    link("real", "folder-link"); // relative targets, as dotfile managers make them
    link("real/config", "file-link");
    link("file-link", "chain");
    link("real/missing", "dangling");
    link("dangling", "dangling-chain");
    link("folder-link/missing", "dangling-through-folder-link");
    link("loop-b", "loop-a");
    link("loop-a", "loop-b");
    // A dotfiles layout: ~/.ssh a link to a folder, its config a link out of it by "..".
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("data/ssh")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("data/dotfiles")));
    QFile dotfile(at("data/dotfiles/ssh_config"));
    ASSERT_TRUE(dotfile.open(QIODevice::WriteOnly));
    dotfile.close();
    link("data/ssh", "dot-ssh");
    link("../dotfiles/ssh_config", "data/ssh/config");
    link("../dotfiles/new_config", "data/ssh/new"); // not there yet
    link("real/sub", "sub-link");
    link("../config", "real/sub/up");
    link("sub-link/../config", "dotdot-after-link"); // ".." inside a target, after a link
    link(qPrintable(at("sub-link/../config")), "absolute-dotdot-after-link");

    const std::pair<QString, QString> cases[] = {
        { at("real/config"), at("real/config") },
        { at("real/sub/../config"), at("real/config") },
        { at("real/new"), at("real/new") }, // not there yet
        { at("folder-link/new"), at("real/new") }, // not there yet, in a linked folder
        { at("folder-link/config"), at("real/config") },
        { at("file-link"), at("real/config") },
        { at("chain"), at("real/config") },
        { at("dangling"), at("real/missing") }, // a save creates the target; ssh reads it through the link
        { at("dangling-chain"), at("real/missing") },
        { at("dangling-through-folder-link"), at("real/missing") },
        { at("no-folder/new"), at("no-folder/new") },
        { at("loop-a"), at("loop-a") }, // a loop leads to no file: it stays at a link, which no save replaces
        // ".." after a link leaves the link's target, not the folder the path names.
        { at("dot-ssh/config"), at("data/dotfiles/ssh_config") },
        { at("dot-ssh/new"), at("data/dotfiles/new_config") },
        { at("dot-ssh/../dotfiles/ssh_config"), at("data/dotfiles/ssh_config") },
        { at("sub-link/../config"), at("real/config") },
        { at("sub-link/up"), at("real/config") },
        { at("dotdot-after-link"), at("real/config") },
        { at("absolute-dotdot-after-link"), at("real/config") },
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(Utils::resolvedPath(path), expected) << path.toStdString();
    }
    // Relative to the working folder.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root));
    EXPECT_EQ(Utils::resolvedPath(QStringLiteral("dangling")), at("real/missing"));
    QDir::setCurrent(saved);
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
