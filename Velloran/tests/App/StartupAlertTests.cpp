#include "RealProgram.h"

namespace {

using RealStart = RealProgram;

TEST_F(RealStart, QuitAndEscapeEndWithStatusOne)
{
    for (const QString& key : { QStringLiteral("alt+q"), QStringLiteral("Escape") }) {
        SCOPED_TRACE(key.toStdString());
        startApplication();
        const QString question = waitForQuestion();
        ASSERT_FALSE(question.isEmpty()) << "no start-up question";
        press(question, { key });
        EXPECT_EQ(exitCode(), std::optional<int>(1));
    }
}

TEST_F(RealStart, OpenShowsTheChooserAndTheChosenConfigOpensNextTime)
{
    const QString chosen = m_home.filePath(QStringLiteral("elsewhere/config"));
    ASSERT_TRUE(TestSupport::writeFile(chosen, "Host chosen\n    HostName chosen.example\n"));
    startApplication();
    const QString question = waitForQuestion();
    ASSERT_FALSE(question.isEmpty());
    press(question, { QStringLiteral("Return") });
    const QString chooser = waitForWindow(QStringLiteral("^Open"));
    ASSERT_FALSE(chooser.isEmpty()) << "no file chooser; running: " << (m_app.state() == QProcess::Running);
    type(chooser, chosen);
    press(chooser, { QStringLiteral("Return") });
    ASSERT_FALSE(waitForMainWindow().isEmpty()) << "the chosen config is not shown";
    EXPECT_EQ(m_app.state(), QProcess::Running);
    stopApplication();

    startApplication();
    ASSERT_FALSE(waitForMainWindow().isEmpty());
    EXPECT_TRUE(windows(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "asked again";
    stopApplication();
}

TEST_F(RealStart, CreateMakesAnUntitledConfigAndWhereItIsSavedOpensNextTime)
{
    startApplication();
    const QString question = waitForQuestion();
    ASSERT_FALSE(question.isEmpty());
    press(question, { QStringLiteral("alt+c") });
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no untitled config; running: " << (m_app.state() == QProcess::Running);
    press(window, { QStringLiteral("ctrl+s") });
    const QString panel = waitForWindow(QStringLiteral("^Save"));
    ASSERT_FALSE(panel.isEmpty());
    const QString made = m_home.filePath(QStringLiteral("made/config"));
    QDir().mkpath(QFileInfo(made).path());
    type(panel, made);
    press(panel, { QStringLiteral("Return") });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(made); }));
    // The settings remember it at once.
    const QString settings
        = m_home.filePath(QStringLiteral(".config/org.quorvex.osx.velloran/org.quorvex.osx.velloran.conf"));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(settings).contains(made.toUtf8()); }))
        << TestSupport::readFile(settings).constData();
    stopApplication();

    startApplication();
    ASSERT_FALSE(waitForMainWindow().isEmpty());
    EXPECT_TRUE(windows(QStringLiteral("^Velloran$"), Size::small).isEmpty()) << "asked again";
    stopApplication();
}

// Under a window manager that frames windows, a window comes back where it was: its frame, not its
// client area, is put at the kept place (which would move it a title bar lower at every opening).
TEST_F(RealStart, WindowsOpenWhereTheyWereClosed)
{
    if (!startWindowManager()) {
        GTEST_SKIP() << "needs openbox (scripts/deps.sh test)";
    }
    const QString config = m_home.filePath(QStringLiteral(".ssh/config"));
    ASSERT_TRUE(TestSupport::writeFile(config, "Host alpha\n    HostName alpha.example\n"));
    useConfig(config);

    QStringList mainWindow;
    QStringList tags;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        startApplication();
        const QString window = waitForMainWindow();
        ASSERT_FALSE(window.isEmpty()) << "no main window";
        mainWindow.append(origin(window));
        for (int opening = 0; opening < 2; ++opening) {
            press(window, { QStringLiteral("ctrl+shift+t") });
            const QString tagsWindow = waitForWindow(QStringLiteral("^Tags$"));
            ASSERT_FALSE(tagsWindow.isEmpty()) << "no tags window";
            tags.append(origin(tagsWindow));
            press(tagsWindow, { QStringLiteral("Escape") });
            ASSERT_TRUE(TestSupport::waitUntil([&] { return windows(QStringLiteral("^Tags$"), Size::any).isEmpty(); }));
        }
        press(window, { QStringLiteral("ctrl+q") });
        ASSERT_TRUE(exitCode().has_value()) << "did not quit";
    }
    EXPECT_EQ(mainWindow, QStringList(mainWindow.size(), mainWindow.front()));
    EXPECT_EQ(tags, QStringList(tags.size(), tags.front()));
}

// The Delete question shows every time, whole, over its window and with the keyboard's focus, also
// under a window manager that frames and focuses windows; the window's keys work as soon as it is
// answered. A question hidden and shown again at once (to add its check box) raced with the window
// manager's handling of the hidden window: now and then it was never mapped, yet took the Return key,
// and the window it left had no active window for Qt, so Ctrl+S and Ctrl+Z did nothing.
TEST_F(RealStart, TheDeleteQuestionShowsWithTheFocusEveryTime)
{
    if (!startWindowManager()) {
        GTEST_SKIP() << "needs openbox (scripts/deps.sh test)";
    }
    const QString config = m_home.filePath(QStringLiteral(".ssh/config"));
    ASSERT_TRUE(TestSupport::writeFile(config,
        "Host alpha\n    HostName alpha.example\n\nHost beta\n    HostName beta.example\n\nHost gamma\n"
        "    HostName gamma.example\n"));
    useConfig(config);
    startApplication();
    const QString window = waitForMainWindow();
    ASSERT_FALSE(window.isEmpty()) << "no main window";
    const auto saved = [&](bool withAlpha) {
        return TestSupport::waitUntil(
            [&] { return TestSupport::readFile(config).contains("Host alpha") == withAlpha; });
    };
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        // Return in the empty search field goes to the tree's first row, the global section; alpha is next.
        press(window, { QStringLiteral("ctrl+f") });
        press(window, { QStringLiteral("Return") });
        press(window, { QStringLiteral("Down") });
        press(window, { QStringLiteral("Delete") });
        // Only a viewable window is found.
        const QString question = waitForWindow(QStringLiteral("^Velloran$"), Size::small);
        ASSERT_FALSE(question.isEmpty()) << "the question is not shown";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return xdotool({ QStringLiteral("getwindowfocus") }) == question; }))
            << "the question has not the focus";
        // Answered as a user does, with Return to whatever has the focus.
        xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Return") });
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            return windows(QStringLiteral("^Velloran$"), Size::small).isEmpty();
        })) << "the question stays";
        press(window, { QStringLiteral("ctrl+s") });
        ASSERT_TRUE(saved(false)) << "Ctrl+S did not save the deletion";
        press(window, { QStringLiteral("ctrl+z") });
        press(window, { QStringLiteral("ctrl+s") });
        ASSERT_TRUE(saved(true)) << "Ctrl+Z did not bring alpha back";
    }
    press(window, { QStringLiteral("ctrl+q") });
    EXPECT_TRUE(exitCode().has_value()) << "did not quit";
}

} // namespace
