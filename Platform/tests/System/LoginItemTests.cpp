/*
 * Tests LoginItem inside a temporary home. They check the path of the autostart entry and its
 * exact desktop-file text, that enabling twice is harmless and disabling removes the file, how
 * Exec arguments are quoted, and that a blocked autostart folder is reported as an error.
 */
#include "Platform/System/LoginItem.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(LoginItem, AgentEntryIsWrittenToTheAutostartFolderAndRemoved)
{
    TestSupport::TempHome home;
    const LoginItem item = LoginItem::agent(QStringLiteral("/opt/velloran/bin/VelloranAgent"));
    // The path is built from the temporary home, so the file lands under that home's
    // .config/autostart and never under the real one.
    EXPECT_EQ(
        item.filePath(), home.path() + QStringLiteral("/.config/autostart/org.quorvex.osx.velloran.agent.desktop"));
    EXPECT_FALSE(item.isEnabled());

    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(item.isEnabled());
    EXPECT_EQ(TestSupport::readFile(item.filePath()),
        "[Desktop Entry]\nType=Application\nName=VelloranAgent\nExec=/opt/velloran/bin/VelloranAgent\n"
        "NoDisplay=true\n");
    // Enabling again rewrites the same single entry.
    ASSERT_TRUE(item.setEnabled(true));

    // Disabling deletes the file. Disabling again, with no file left, still returns true.
    ASSERT_TRUE(item.setEnabled(false, &error));
    EXPECT_FALSE(QFileInfo::exists(item.filePath()));
    EXPECT_TRUE(item.setEnabled(false)) << "removing a missing entry succeeds";
}

TEST(LoginItem, ApplicationEntryMarksTheLaunchAndQuotesThePath)
{
    TestSupport::TempHome home;
    // The path contains a space, so the Exec line must quote it. The application entry also puts
    // env launch-helper=true in front of the program.
    const LoginItem item = LoginItem::application(QStringLiteral("/home/me/My Apps/velloran"));
    EXPECT_TRUE(item.filePath().endsWith(QStringLiteral("/autostart/org.quorvex.osx.velloran.helper.desktop")));
    EXPECT_TRUE(item.desktopEntry().contains("\nExec=env launch-helper=true \"/home/me/My Apps/velloran\"\n"));
    EXPECT_FALSE(item.desktopEntry().contains("NoDisplay"));
}

TEST(LoginItem, ExecArgumentsAreQuotedByTheDesktopEntryRules)
{
    struct Case {
        const char* argument;
        const char* quoted;
    };
    // Inside quotes a double quote or $ gets a backslash, and that backslash is itself doubled by
    // the desktop file's string escaping, so /a"b becomes "/a\\"b". A % is doubled without quotes,
    // and an empty argument becomes "".
    const Case cases[] = {
        { "/usr/bin/agent", "/usr/bin/agent" },
        { "/a b/c", "\"/a b/c\"" },
        { "/a\"b", "\"/a\\\\\"b\"" },
        { "/a$b", "\"/a\\\\$b\"" },
        { "/100%", "/100%%" },
        { "", "\"\"" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoginItem::quoteExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted))
            << c.argument;
    }
}

TEST(LoginItem, UnwritableFolderIsReported)
{
    TestSupport::TempHome home;
    // A file where the autostart folder should be.
    ASSERT_TRUE(TestSupport::writeFile(home.path() + QStringLiteral("/.config/autostart"), "x"));
    QString error;
    EXPECT_FALSE(LoginItem::agent(QStringLiteral("/bin/true")).setEnabled(true, &error));
    EXPECT_FALSE(error.isEmpty());
}
