/*
 * Tests that URLAccessor::configFile().requestAccess uses and remembers an existing file, creates
 * a missing standard file with private permissions, and reports a chosen file that has gone
 * missing. They also check that app store builds go through the open panel. FakePrompter counts
 * panels, answers the open panel with openAnswer, and records reported paths. Each test runs in a
 * temporary home whose .ssh/config is the standard path; SetUp and TearDown reset defaults,
 * settings, app type and prompter around it.
 */
#include "VelloranCore/Files/URLAccessor.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Masks off the file type bits, leaving the permission and special bits, such as 0600.
unsigned modeOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

class FakePrompter : public URLAccessPrompter {
public:
    std::optional<QString> runOpenPanel(const QString&, CheckConfigFileOpenSavePanelDelegate& delegate) override
    {
        ++panels;
        if (openAnswer) {
            // The answer goes through delegate.validate before it is returned, so a path the
            // delegate rejects throws out of the panel.
            delegate.validate(*openAnswer);
        }
        return openAnswer;
    }
    std::optional<QString> runSavePanel(const QString&, CheckConfigFileOpenSavePanelDelegate&) override
    {
        ++panels;
        return std::nullopt;
    }
    // Non-standard files are always confirmed, and each missing path is recorded for the tests to
    // check.
    bool confirmNonStandardFile(const AccessorConfig&, const QString&) override { return true; }
    void reportMissingFile(const AccessorConfig&, const QString& path) override { missing.append(path); }

    std::optional<QString> openAnswer;
    int panels = 0;
    QStringList missing;
};

class URLAccessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        AppType::setCurrent(AppType::directDownload);
        URLAccessor::setPrompter(prompter);
    }
    void TearDown() override
    {
        URLAccessor::setPrompter(nullptr);
        AppType::setCurrent(std::nullopt);
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }
    QString standard() const { return home.filePath(QStringLiteral(".ssh/config")); }

    TestSupport::TempHome home;
    std::shared_ptr<FakePrompter> prompter = std::make_shared<FakePrompter>();
};

TEST_F(URLAccessorTest, NothingToOpenGivesNothing)
{
    EXPECT_FALSE(URLAccessor::configFile().requestAccess(std::nullopt));
    EXPECT_EQ(prompter->panels, 0);
}

TEST_F(URLAccessorTest, AnExistingFileIsUsedAndRemembered)
{
    ASSERT_TRUE(TestSupport::writeFile(standard(), "Host a\n"));
    EXPECT_EQ(URLAccessor::configFile().requestAccess(standard()), standard());
    EXPECT_EQ(Settings::manager().configFilePath(), standard());
    // The stored bookmark data resolves back to the same path.
    EXPECT_EQ(URLAccessor::resolveBookmark(*Settings::manager().bookmarkData()), standard());
    EXPECT_EQ(prompter->panels, 0);
}

TEST_F(URLAccessorTest, AMissingStandardFileIsCreatedPrivately)
{
    EXPECT_EQ(URLAccessor::configFile().requestAccess(standard()), standard());
    EXPECT_TRUE(QFileInfo::exists(standard()));
    // The new file is empty, with mode 0600, and its .ssh folder gets mode 0700.
    EXPECT_EQ(modeOf(standard()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(standard()).absolutePath()), 0700u);
    EXPECT_EQ(TestSupport::readFile(standard()), QByteArray());
}

TEST_F(URLAccessorTest, AMissingChosenFileIsReportedNotReplaced)
{
    const QString custom = home.filePath(QStringLiteral("elsewhere/config"));
    ASSERT_TRUE(TestSupport::writeFile(custom, "Host a\n"));
    ASSERT_EQ(URLAccessor::configFile().requestAccess(custom), custom);
    QFile::remove(custom);

    // The remembered custom path is reported missing and kept, and the standard file is not
    // created in its place.
    EXPECT_FALSE(URLAccessor::configFile().requestAccess(standard()));
    EXPECT_EQ(prompter->missing, QStringList({ custom }));
    EXPECT_EQ(Settings::manager().configFilePath(), custom);
    EXPECT_FALSE(QFileInfo::exists(standard()));
}

TEST_F(URLAccessorTest, SandboxedBuildsAskThroughThePanel)
{
    AppType::setCurrent(AppType::appStore);
    ASSERT_TRUE(TestSupport::writeFile(standard(), ""));
    // With no openAnswer the single panel is declined and access fails; once an answer is set,
    // access succeeds.
    EXPECT_FALSE(URLAccessor::configFile().requestAccess(standard()));
    EXPECT_EQ(prompter->panels, 1);
    prompter->openAnswer = standard();
    EXPECT_EQ(URLAccessor::configFile().requestAccess(standard()), standard());

    CheckConfigFileOpenSavePanelDelegate delegate(URLAccessor::configFile().config());
    EXPECT_TRUE(delegate.shouldEnable(standard()));
    // Matching is case-sensitive, so ".ssh/Config" is not enabled, and validate throws for any
    // other file name.
    EXPECT_FALSE(delegate.shouldEnable(home.filePath(QStringLiteral(".ssh/Config"))));
    EXPECT_ANY_THROW(delegate.validate(home.filePath(QStringLiteral(".ssh/other"))));
}

} // namespace
