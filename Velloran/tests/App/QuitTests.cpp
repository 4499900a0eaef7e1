/*
 * Checks how quitting and the cannot-open alert treat edited documents. Each case builds a fresh
 * application fixture and opens documents. It makes an edit through the model, then asks the
 * delegate to terminate or to open the main document. It finds the alert by object name and
 * answers it by button name. The assertions then look at the recorded quit code, whether the
 * document is still open and edited, and what reached the file on disk.
 */
#include "AppTestSupport.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

struct QuitCase {
    const char* name;
    const char* answer; // to the unsaved-changes question
    bool expectQuit;
    bool expectSaved;
};

TEST(Quit, EditedDocumentIsAskedAboutAndEachAnswerDoesWhatItSays)
{
    const QuitCase cases[] = {
        { "cancel keeps running and edited", "cancel", false, false },
        { "don't save quits without writing", "dontSave", true, false },
        { "save writes, then quits", "save", true, true },
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh application per case, so one case's quit or pending question never reaches the
        // next.
        AppFixture app;
        const QByteArray original = "Host alpha\n    HostName alpha.example\n";
        const QString path = app.writeConfig(original);
        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("beta"));
        // Ends the undo group, which leaves the document edited and triggers the unsaved-changes
        // question.
        document->undoManager()->endImplicitGroup();

        // With an edited document terminate does not quit at once; it raises a question.
        app.delegate->terminate(0);
        QMessageBox* box = waitForAlert(QStringLiteral("unsavedChangesAlert"));
        ASSERT_NE(box, nullptr);
        // No quit code before the answer: quitting waits for the user.
        EXPECT_FALSE(app.quitCode.has_value());
        answer(box, QString::fromLatin1(c.answer));

        EXPECT_EQ(app.quitCode.has_value(), c.expectQuit);
        // "Host beta" only reaches the file if the answer saved the new entry.
        EXPECT_EQ(TestSupport::readFile(path).contains("Host beta"), c.expectSaved);
        if (!c.expectQuit) {
            ASSERT_EQ(app.documents->configFiles().size(), 1);
            EXPECT_TRUE(document->isDocumentEdited());
            EXPECT_TRUE(app.documents->windowOf(document)->isVisible());
            // Asking again works: the first question did not leave the application half-quit.
            app.delegate->terminate(0);
            answer(waitForAlert(QStringLiteral("unsavedChangesAlert")), QStringLiteral("dontSave"));
            EXPECT_EQ(app.quitCode.value_or(-1), 0);
        } else {
            EXPECT_TRUE(app.documents->documents().isEmpty());
        }
    }
}

TEST(Quit, CannotOpenAlertQuitsThroughTheSameRoad)
{
    for (const bool edited : { false, true }) {
        SCOPED_TRACE(edited ? "with an edited document" : "nothing open");
        AppFixture app;
        // A chosen file that no longer exists cannot be reached, and nothing is made in its place.
        Settings::manager().setConfigFilePath(app.home.filePath(QStringLiteral("gone/config")));
        // An edited document of the other kind (any config document would become the main one).
        InMemoryDocument* other = nullptr;
        if (edited) {
            const QString knownHosts = app.home.filePath(QStringLiteral("known_hosts"));
            TestSupport::writeFile(knownHosts,
                "example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIE1Yh4+o2Ygu1R6FHJJkWjYpiAvRZ8fVJRDqUOpIwMYZ\n");
            other = app.documents->openDocument(knownHosts, false).document;
            ASSERT_NE(other, nullptr);
            // Counting one done change is enough to make the document edited without touching its
            // content.
            other->updateChangeCount(InMemoryDocument::ChangeType::done);
            ASSERT_TRUE(other->isDocumentEdited());
        }
        // The configured path has a missing folder, so opening it fails and raises the cannot-open
        // alert.
        app.delegate->openMainDocument();
        QMessageBox* box = waitForAlert(QStringLiteral("cannotOpenConfigAlert"));
        ASSERT_NE(box, nullptr);
        // The failed open records no bookmark for the missing path.
        EXPECT_FALSE(Settings::manager().bookmarkData().has_value());
        answer(box, QStringLiteral("quit"));
        if (edited) {
            QMessageBox* question = waitForAlert(QStringLiteral("unsavedChangesAlert"));
            ASSERT_NE(question, nullptr);
            EXPECT_FALSE(app.quitCode.has_value());
            answer(question, QStringLiteral("cancel"));
            // Cancelling the unsaved-changes question stops the quit begun from the cannot-open
            // alert.
            EXPECT_FALSE(app.quitCode.has_value());
            EXPECT_TRUE(other->isDocumentEdited());
        } else {
            // With nothing edited, quitting from this alert ends with status 1, not 0.
            EXPECT_EQ(app.quitCode.value_or(-1), 1);
        }
    }
}

TEST(Quit, CannotOpenAlertCreateMakesAnUntitledConfig)
{
    AppFixture app;
    Settings::manager().setConfigFilePath(app.home.filePath(QStringLiteral("gone/config")));
    app.delegate->openMainDocument();
    answer(waitForAlert(QStringLiteral("cannotOpenConfigAlert")), QStringLiteral("create"));
    ASSERT_EQ(app.documents->configFiles().size(), 1);
    // The untitled document takes the name "config", though nothing was written at the missing
    // path.
    EXPECT_EQ(DocumentsController::displayName(app.documents->configFiles().first()), QStringLiteral("config"));
    // Creating keeps the application running in its initialized state.
    EXPECT_EQ(app.delegate->runStatus(), AppDelegate::AppRunStatus::initialized);
}

} // namespace
