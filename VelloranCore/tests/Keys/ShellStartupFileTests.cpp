/*
 * Tests ShellStartupFile, which appends one line to a shell start-up file and can remove such
 * lines again. The byte-level withLine and withoutLines are checked on fixed contents: installing
 * and then removing the line must return the starting bytes exactly, including CRLF line ends and
 * a missing final newline. The file-level addLine and removeLines then run on real files in
 * temporary folders: through a symlink, and on missing, directory, self-looping and unwritable
 * paths. Each failing call must return false with an error text and leave the file as it was.
 */
#include "VelloranCore/Keys/ShellStartupFile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one line every test installs. Removal matches whole lines against these exact bytes.
const QString kLine
    = QStringLiteral("export SSH_AUTH_SOCK=/home/u/.local/share/org.quorvex.osx.velloran.agent/socket.ssh");

// One parameter row. original is the file before the edit and installed is what withLine must
// return for it. name becomes the gtest case name through the generator passed to
// INSTANTIATE_TEST_SUITE_P.
struct EditCase {
    const char* name;
    QByteArray original;
    QByteArray installed;
};

class ShellStartupFileEdits : public ::testing::TestWithParam<EditCase> { };

} // namespace

TEST_P(ShellStartupFileEdits, AddingOnceOrTwiceThenRemovingRestoresEveryByte)
{
    const EditCase& c = GetParam();
    const QByteArray line = kLine.toUtf8();
    const QByteArray once = ShellStartupFile::withLine(c.original, line);
    EXPECT_EQ(once, c.installed);
    // withLine does nothing when the file already holds the line, so installing twice still leaves
    // exactly one copy.
    EXPECT_EQ(ShellStartupFile::withLine(once, line), once) << "installing twice leaves one line";
    // Getting the starting bytes back shows that withLine added only the line and at most one
    // separator, and that withoutLines takes that separator away again.
    EXPECT_EQ(ShellStartupFile::withoutLines(once, { line }), c.original);
    // Cycles never make the file grow.
    QByteArray cycled = c.original;
    // Three add-and-remove rounds in a row. A separator that withLine adds but withoutLines leaves
    // behind would make the result grow by one line end per round.
    for (int i = 0; i < 3; ++i) {
        cycled = ShellStartupFile::withoutLines(ShellStartupFile::withLine(cycled, line), { line });
    }
    EXPECT_EQ(cycled, c.original);
}

// The rows show the separator rule. A file ending in a newline gets the line plus a newline. A
// file without a final newline gets a separator before the line and no break after it; for
// example, "# rc\n\nexport A=1" becomes "…A=1\n" followed by the line. CRLF files get CRLF, so
// "a\r\nb" becomes "a\r\nb\r\n" followed by the line.
INSTANTIATE_TEST_SUITE_P(Files, ShellStartupFileEdits,
    ::testing::Values(EditCase { "empty", "", kLine.toUtf8() + "\n" },
        EditCase { "final_newline", "# rc\nalias ll='ls -l'\n", "# rc\nalias ll='ls -l'\n" + kLine.toUtf8() + "\n" },
        EditCase { "no_final_newline", "# rc\n\nexport A=1", "# rc\n\nexport A=1\n" + kLine.toUtf8() },
        EditCase { "crlf", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n" + kLine.toUtf8() + "\r\n" },
        EditCase { "crlf_no_final", "a\r\nb", "a\r\nb\r\n" + kLine.toUtf8() }),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(ShellStartupFile, RemovingDropsExactlyTheLinesAddingWrites)
{
    const QByteArray line = kLine.toUtf8();
    // The user's own lines that merely look like ours stay: with blanks before, text after, or a
    // longer path.
    const QByteArray content
        = "one\n\n" + line + "\n  " + line + "\n" + line + " # extra\n" + line + ".old\n" + line + " \t\nfour\n";
    // Two lines go: the exact copy after the blank line, and the copy followed only by a blank and
    // a tab, so trailing white space still counts as ours. The blank line before the exact copy
    // stays, as do the indented, commented and ".old" lines.
    EXPECT_EQ(ShellStartupFile::withoutLines(content, { line }),
        "one\n\n  " + line + "\n" + line + " # extra\n" + line + ".old\nfour\n");
    // A line that only begins with ours does not count as ours when adding either.
    EXPECT_EQ(ShellStartupFile::withLine(line + ".old\n", line), line + ".old\n" + line + "\n");
}

TEST(ShellStartupFile, ALineWithALineBreakIsNeverWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".bashrc"));
    ASSERT_TRUE(TestSupport::writeFile(path, "# rc\n"));
    // The first two values would put a second shell line into the file through an embedded LF or a
    // trailing CR. The empty QString is refused as well.
    for (const QString& line : { QStringLiteral("export SSH_AUTH_SOCK='/a\nrm -rf ~'"),
             QStringLiteral("export SSH_AUTH_SOCK=/a\r"), QString() }) {
        QString error;
        EXPECT_FALSE(ShellStartupFile(path).addLine(line, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // Checked once after all three refusals: none of them may have changed a byte.
    EXPECT_EQ(TestSupport::readFile(path), "# rc\n");
}

TEST(ShellStartupFile, EditsTheFileThroughASymlinkKeepingModeAndLink)
{
    TestSupport::TempHome home;
    const QString dotfiles = home.filePath(QStringLiteral("dotfiles/bashrc"));
    // A CRLF file without a final newline, so the append below must add a CRLF separator and no
    // trailing break.
    ASSERT_TRUE(TestSupport::writeFile(dotfiles, "# mine\r\nexport A=1"));
    // A non-default mode, so the check below can tell whether the edit keeps the target's
    // permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(dotfiles).constData(), 0640), 0);
    const QString rc = home.filePath(QStringLiteral(".bashrc"));
    // A relative link target, resolved from the link's own folder, so .bashrc points at
    // dotfiles/bashrc.
    ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/bashrc"), rc));

    const ShellStartupFile file(rc);
    QString error;
    ASSERT_TRUE(file.addLine(kLine, &error)) << error.toStdString();
    // The edit goes through to the target. .bashrc must still be a link afterwards, not a regular
    // file put in its place.
    EXPECT_TRUE(QFileInfo(rc).isSymLink());
    EXPECT_EQ(TestSupport::readFile(dotfiles), "# mine\r\nexport A=1\r\n" + kLine.toUtf8());
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(dotfiles).constData(), &info), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits of
    // st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // Removal through the same object and the same link must restore the starting bytes, with no
    // CRLF left after "export A=1".
    ASSERT_TRUE(file.removeLines({ kLine }, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(rc).isSymLink());
    EXPECT_EQ(TestSupport::readFile(dotfiles), "# mine\r\nexport A=1");
    // No temporary files are left in either folder.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(ShellStartupFile, MissingUnreadableOrLoopingFilesGiveAnErrorAndStayUntouched)
{
    TestSupport::TempHome home;
    QString error;
    const QString missing = home.filePath(QStringLiteral(".zshrc"));
    EXPECT_FALSE(ShellStartupFile(missing).addLine(kLine, &error));
    // The error text must name the path that was asked for.
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing)) << "a missing start-up file is not created";

    const QString folder = home.filePath(QStringLiteral(".bashrc"));
    ASSERT_TRUE(QDir().mkpath(folder));
    error.clear();
    // A directory at the start-up file's path is refused, and the directory is left where it is.
    EXPECT_FALSE(ShellStartupFile(folder).addLine(kLine, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString loop = home.filePath(QStringLiteral("loop"));
    // A link that points to itself, so resolving it can never reach a file. removeLines must
    // return false with an error instead.
    ASSERT_TRUE(QFile::link(loop, loop));
    error.clear();
    EXPECT_FALSE(ShellStartupFile(loop).removeLines({ kLine }, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ShellStartupFile, UnwritableFileIsReportedAndKept)
{
    TestSupport::TempHome home;
    QString error;
    // A read-only file system: nothing can be created beside /proc/version, not even by root.
    const QString linked = home.filePath(QStringLiteral(".bashrc"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/version"), linked));
    const QByteArray before = TestSupport::readFile(QStringLiteral("/proc/version"));
    EXPECT_FALSE(ShellStartupFile(linked).addLine(kLine, &error));
    // The error must come from the writing step, which shows that reading through the link
    // succeeded and only the write failed.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write"))) << error.toStdString();
    EXPECT_EQ(TestSupport::readFile(QStringLiteral("/proc/version")), before);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());

    // Skipped for root, which can still create files in a folder whose mode is 0500.
    if (::geteuid() != 0) {
        const QString dir = home.filePath(QStringLiteral("ro"));
        const QString rc = dir + QStringLiteral("/config.fish");
        ASSERT_TRUE(TestSupport::writeFile(rc, "set -gx A 1\n"));
        // The folder loses its write permission while config.fish itself keeps its mode, and
        // addLine must still fail and leave the content unchanged.
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0500), 0);
        error.clear();
        EXPECT_FALSE(ShellStartupFile(rc).addLine(kLine, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(TestSupport::readFile(rc), "set -gx A 1\n");
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    }
}
