#include "VelloranCore/Files/AtomicFileSet.h"

#include "ConfigFixture.h"

#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/FileWriteFailures.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat statOf(const QString& path)
{
    struct stat st { };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

unsigned modeOf(const QString& path)
{
    return statOf(path).st_mode & 07777;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Sets or clears the immutable attribute (chattr +i); false where the file system or the process's
// privileges do not allow it.
bool setImmutable(const QString& path, bool immutable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// An immutable file for the lifetime of the object, so that the temporary home can be removed.
class ImmutableFile {
public:
    explicit ImmutableFile(QString path)
        : m_path(std::move(path))
        , m_set(setImmutable(m_path, true))
    {
    }
    ~ImmutableFile()
    {
        if (m_set) {
            setImmutable(m_path, false);
        }
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool isSet() const { return m_set; }

private:
    QString m_path;
    bool m_set;
};

class AtomicFileSetTest : public ::testing::Test {
protected:
    void TearDown() override { FileWriteFailures::set({}); }
    TestSupport::TempHome home;
    QString path(const char* name) const { return home.filePath(QString::fromLatin1(name)); }
};

TEST_F(AtomicFileSetTest, WritesModesAndFollowsLinks)
{
    ASSERT_TRUE(TestSupport::writeFile(path("kept"), "old"));
    ::chmod(QFile::encodeName(path("kept")).constData(), 0640);
    ASSERT_TRUE(QFile::link(path("kept"), path("link")));
    ASSERT_TRUE(TestSupport::writeFile(path("own"), "older own"));

    AtomicFileSet files;
    files.add(path("own"), "own", 0600);
    files.add(path("link"), "through the link", std::nullopt);
    files.add(path("new"), "new", std::nullopt);
    files.commit();

    EXPECT_EQ(TestSupport::readFile(path("own")), "own");
    EXPECT_EQ(modeOf(path("own")), 0600u);
    EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(TestSupport::readFile(path("kept")), "through the link");
    EXPECT_EQ(modeOf(path("kept")), 0640u);
    EXPECT_EQ(modeOf(path("new")), 0600u);
    // No temporary and no copy of an old file is left behind, and the replaced files have no second name.
    EXPECT_EQ(entriesOf(home.path()), (QStringList { "kept", "link", "new", "own" }));
    EXPECT_EQ(statOf(path("own")).st_nlink, 1u);
    EXPECT_EQ(statOf(path("kept")).st_nlink, 1u);
}

TEST_F(AtomicFileSetTest, AFailureHalfwayLeavesEveryFileOld)
{
    ASSERT_TRUE(TestSupport::writeFile(path("a"), "old a"));
    ASSERT_TRUE(TestSupport::writeFile(path("b"), "old b"));
    FileWriteFailures::set([&](const QString& target) { return target.endsWith(u"/b"); });

    AtomicFileSet files;
    files.add(path("a"), "new a", 0600);
    files.add(path("b"), "new b", std::nullopt);
    EXPECT_THROW(files.commit(), AtomicFileSet::Error);

    EXPECT_EQ(TestSupport::readFile(path("a")), "old a");
    EXPECT_EQ(TestSupport::readFile(path("b")), "old b");
    // No temporary is left behind.
    EXPECT_EQ(entriesOf(home.path()), (QStringList { "a", "b" }));
}

// What stands where the last file of a set should go. `make` returns false when this machine cannot
// make it (the immutable attribute needs the privilege and a file system that has it).
struct Blocker {
    const char* name;
    std::function<bool(const QString& path, std::optional<ImmutableFile>& immutable)> make;
};

class AFailedReplacement : public AtomicFileSetTest, public ::testing::WithParamInterface<Blocker> { };

// The last file of the set cannot be replaced, so the files before it were already renamed into
// place when the failure shows: each must get its old file back (the same file, not a copy), a file
// the set created must go, and nothing of the attempt may stay in the folder.
TEST_P(AFailedReplacement, PutsBackEveryFileAlreadyReplaced)
{
    ASSERT_TRUE(TestSupport::writeFile(path("first"), "old first\n"));
    ::chmod(QFile::encodeName(path("first")).constData(), 0640);
    ASSERT_TRUE(TestSupport::writeFile(path("target"), "old target\n"));
    ASSERT_TRUE(QFile::link(path("target"), path("link")));
    std::optional<ImmutableFile> immutable;
    if (!GetParam().make(path("blocked"), immutable)) {
        GTEST_SKIP() << "cannot make " << GetParam().name << " here";
    }
    const QStringList entriesBefore = entriesOf(home.path());
    const ino_t firstInode = statOf(path("first")).st_ino;
    const ino_t targetInode = statOf(path("target")).st_ino;
    const QByteArray blockedBefore = TestSupport::readFile(path("blocked"));

    AtomicFileSet files;
    files.add(path("first"), "new first\n", 0600);
    files.add(path("created"), "created\n", std::nullopt);
    files.add(path("link"), "new target\n", std::nullopt);
    files.add(path("blocked"), "new blocked\n", std::nullopt);
    try {
        files.commit();
        ADD_FAILURE() << "the set should fail";
    } catch (const AtomicFileSet::Error& error) {
        EXPECT_EQ(error.path(), path("blocked"));
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot write ") + path("blocked"))) << error.what();
        EXPECT_TRUE(error.message().endsWith(QStringLiteral("No file was changed."))) << error.what();
    }

    EXPECT_EQ(TestSupport::readFile(path("first")), "old first\n");
    EXPECT_EQ(statOf(path("first")).st_ino, firstInode);
    EXPECT_EQ(modeOf(path("first")), 0640u);
    EXPECT_EQ(statOf(path("first")).st_nlink, 1u);
    EXPECT_TRUE(QFileInfo(path("link")).isSymLink());
    EXPECT_EQ(TestSupport::readFile(path("target")), "old target\n");
    EXPECT_EQ(statOf(path("target")).st_ino, targetInode);
    EXPECT_EQ(TestSupport::readFile(path("blocked")), blockedBefore);
    EXPECT_EQ(entriesOf(home.path()), entriesBefore) << "stray files or a created file left behind";
}

INSTANTIATE_TEST_SUITE_P(Blockers, AFailedReplacement,
    ::testing::Values(Blocker { "folder",
                          [](const QString& path, std::optional<ImmutableFile>&) {
                              return QDir().mkpath(path)
                                  && TestSupport::writeFile(path + QStringLiteral("/inside"), "inside");
                          } },
        Blocker { "immutable",
            [](const QString& path, std::optional<ImmutableFile>& immutable) {
                return TestSupport::writeFile(path, "old blocked") && immutable.emplace(path).isSet();
            } }),
    [](const ::testing::TestParamInfo<Blocker>& info) { return std::string(info.param.name); });

// Writing through a link whose target is not there yet creates the target and keeps the link, as
// ssh reads the file through it; a loop of links leads to no file and is never replaced.
TEST_F(AtomicFileSetTest, ALinkIsWrittenThroughAndNeverReplaced)
{
    ASSERT_TRUE(QFile::link(path("target"), path("dangling")));
    ASSERT_TRUE(QFile::link(path("loop-b"), path("loop-a")));
    ASSERT_TRUE(QFile::link(path("loop-a"), path("loop-b")));

    AtomicFileSet through;
    through.add(path("dangling"), "written", std::nullopt);
    EXPECT_EQ(
        through.targets(), QStringList { QFileInfo(home.path()).canonicalFilePath() + QStringLiteral("/target") });
    through.commit();
    EXPECT_TRUE(QFileInfo(path("dangling")).isSymLink());
    EXPECT_EQ(TestSupport::readFile(path("target")), "written");
    EXPECT_EQ(modeOf(path("target")), 0600u);

    const QStringList before = entriesOf(home.path());
    AtomicFileSet loop;
    loop.add(path("loop-a"), "lost", std::nullopt);
    try {
        loop.commit();
        ADD_FAILURE() << "a loop of links was replaced";
    } catch (const AtomicFileSet::Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("symbolic link"))) << error.message().toStdString();
    }
    EXPECT_TRUE(QFileInfo(path("loop-a")).isSymLink());
    EXPECT_TRUE(QFileInfo(path("loop-b")).isSymLink());
    EXPECT_EQ(entriesOf(home.path()), before) << "stray files left behind";
}

class AtomicConfigSaveTest : public ConfigFixture { };

// The main config and the included files are one set: when an included file cannot be replaced, the
// main config and the included file that were already renamed into place go back to their old files.
TEST_F(AtomicConfigSaveTest, AnIncludedFileThatCannotBeReplacedKeepsEveryFileOld)
{
    write(QStringLiteral("config"), "Include a.conf b.conf\nHost main\n  User m\n");
    write(QStringLiteral("a.conf"), "Host a\n    User a\n");
    write(QStringLiteral("b.conf"), "Host b\n    User b\n");
    const ImmutableFile immutable(path(QStringLiteral("b.conf")));
    if (!immutable.isSet()) {
        GTEST_SKIP() << "the immutable attribute cannot be set here";
    }
    auto document = open();
    ASSERT_TRUE(document->readProblems().isEmpty());
    for (ConfigEntry* entry : document->fetch(FetchRequest<ConfigEntry> {})) {
        if (QStringList { "main", "a", "b" }.contains(entry->alias())) {
            ModelTestAccess::setUser(entry, QStringLiteral("changed"));
        }
    }
    const auto before = files();
    const QStringList entriesBefore = entriesOf(ssh());
    const ino_t configInode = statOf(config()).st_ino;

    try {
        document->save();
        ADD_FAILURE() << "the save should fail";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(path(QStringLiteral("b.conf")))) << error.what();
    }
    EXPECT_EQ(files(), before);
    EXPECT_EQ(entriesOf(ssh()), entriesBefore);
    EXPECT_EQ(statOf(config()).st_ino, configInode);
    EXPECT_TRUE(document->isDocumentEdited());
}

} // namespace
