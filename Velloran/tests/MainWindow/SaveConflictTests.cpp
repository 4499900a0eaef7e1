/*
 * Tests what a save does when the file on disk no longer matches what the document last read or
 * wrote. Each test builds an AppFixture, writes a config, launches, makes an edit through
 * ModelTestAccess, and then saves through the window's ActionRouter, the document controller or a
 * D-Bus call to the scripting service. A changed main or included file must raise the
 * saveConflictAlert box. Its overwrite, revert and cancel answers are checked against the file
 * bytes, the edited flag and the fetched hosts. An unchanged file, or one last written by this
 * process, must save without asking.
 */
#include "App/ActionRouter.h"
#include "AppTestSupport.h"
#include "Scripting/ScriptingService.h"
#include "Wiring/ScriptingInstaller.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QDBusConnection>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

// One row of the table: the alert button to press, then what the file text, the edited flag and
// the document's hosts must show afterwards.
struct ConflictCase {
    const char* name;
    const char* answer;
    bool expectFileHasEdit;
    bool expectFileHasOtherProgramsText;
    bool expectStillEdited;
    bool expectDocumentHasOtherProgramsHost;
};

// Compares aliases exactly over all fetched entries; an empty document gives false.
bool hasHost(ConfigFile* document, const QString& alias)
{
    for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->alias() == alias) {
            return true;
        }
    }
    return false;
}

TEST(SaveConflict, SavingOverAFileChangedOnDiskAsksAndEachAnswerDoesWhatItSays)
{
    // Overwrite writes mine and drops theirs. Revert loads theirs into the document and clears the
    // edit. Cancel leaves theirs on disk and keeps the document edited, without the theirs host.
    const ConflictCase cases[] = {
        { "overwrite", "overwrite", true, false, false, false },
        { "revert to the file", "revert", false, true, false, true },
        { "cancel", "cancel", false, true, true, false },
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture each pass, so no file or document state from one answer carries into the
        // next case.
        AppFixture app;
        const QString path = app.writeConfig("Host alpha\n    HostName alpha.example\n");
        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("mine"));
        document->undoManager()->endImplicitGroup();

        // Another program rewrites the file (same size would not hide it either: the bytes differ).
        TestSupport::writeFile(path, "Host theirs\n    HostName theirs.example\n");
        // The rewrite must be detected before the save starts; otherwise no alert appears and
        // waitForAlert below finds nothing.
        ASSERT_TRUE(app.documents->fileChangedOnDisk(document));

        ActionRouter* router = ActionRouter::forWindow(app.documents->windowOf(document));
        // send only dispatches the action; the question arrives as a separate message box, found
        // by its object name.
        ASSERT_TRUE(router->send(QStringLiteral("saveDocument:")));
        QMessageBox* box = waitForAlert(QStringLiteral("saveConflictAlert"));
        ASSERT_NE(box, nullptr);
        answer(box, QString::fromLatin1(c.answer));

        const QByteArray onDisk = TestSupport::readFile(path);
        EXPECT_EQ(onDisk.contains("Host mine"), c.expectFileHasEdit) << onDisk.constData();
        EXPECT_EQ(onDisk.contains("Host theirs"), c.expectFileHasOtherProgramsText) << onDisk.constData();
        EXPECT_EQ(document->isDocumentEdited(), c.expectStillEdited);
        EXPECT_EQ(hasHost(document, QStringLiteral("theirs")), c.expectDocumentHasOtherProgramsHost);
        // After overwrite or revert the document and the file agree again: the next save asks nothing.
        EXPECT_EQ(app.documents->fileChangedOnDisk(document), QString::fromLatin1(c.answer) == QLatin1String("cancel"));
    }
}

TEST(SaveConflict, AnUnchangedFileIsSavedWithoutAQuestion)
{
    AppFixture app;
    const QString path = app.writeConfig("Host alpha\n");
    app.delegate->applicationDidFinishLaunching();
    ConfigFile* document = app.documents->configFiles().value(0);
    ASSERT_NE(document, nullptr);
    ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("mine"));
    document->undoManager()->endImplicitGroup();
    bool saved = false;
    // saved is read right after the call, so the test expects the callback to run before
    // saveDocument returns when there is no conflict.
    app.documents->saveDocument(document, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(TestSupport::readFile(path).contains("Host mine"));
    // Our own save is not taken for another program's.
    EXPECT_FALSE(app.documents->fileChangedOnDisk(document));
}

TEST(SaveConflict, AnIncludedFileChangedOnDiskIsAskedAboutAndReturnLosesNothing)
{
    AppFixture app;
    const QString path = app.writeConfig("Include inc.conf\nHost alpha\n    HostName alpha.example\n");
    // The included file sits next to the main config, matching the relative path on the Include
    // line.
    const QString included = QFileInfo(path).dir().filePath(QStringLiteral("inc.conf"));
    TestSupport::writeFile(included, "Host inc\n    User before\n");
    app.delegate->applicationDidFinishLaunching();
    ConfigFile* document = app.documents->configFiles().value(0);
    ASSERT_NE(document, nullptr);
    ConfigEntry* inc = nullptr;
    for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->alias() == QLatin1String("inc")) {
            inc = entry;
        }
    }
    ASSERT_NE(inc, nullptr);
    // Only the host read from inc.conf is edited, so the save must write that file, and it is the
    // one that conflicts.
    ModelTestAccess::setUser(inc, QStringLiteral("mine"));
    document->undoManager()->endImplicitGroup();
    // Another program adds a host to the included file; the main file is untouched.
    const QByteArray theirs = "Host inc\n    User before\nHost added\n    User theirs\n";
    TestSupport::writeFile(included, theirs);
    // Snapshot used to prove that the cancelled save leaves the main file byte for byte.
    const QByteArray mainBefore = TestSupport::readFile(path);

    ActionRouter* router = ActionRouter::forWindow(app.documents->windowOf(document));
    ASSERT_TRUE(router->send(QStringLiteral("saveDocument:")));
    QMessageBox* box = waitForAlert(QStringLiteral("saveConflictAlert"));
    ASSERT_NE(box, nullptr);
    // The alert must name the included file's path, not only the main one.
    EXPECT_TRUE(box->text().contains(included)) << box->text().toStdString();
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("cancel"));
    // Return takes the default button: both versions are kept.
    QPointer<QMessageBox> guard(box);
    QTest::keyClick(box, Qt::Key_Return);
    TestSupport::waitUntil([&] { return !guard || !guard->isVisible(); });
    // Lets queued handling of the answer run before the files and the model are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(TestSupport::readFile(included), theirs);
    EXPECT_EQ(TestSupport::readFile(path), mainBefore);
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(inc->user(), QStringLiteral("mine"));

    // Overwrite, asked for, writes both files; then the next save asks nothing.
    ASSERT_TRUE(router->send(QStringLiteral("saveDocument:")));
    // Cancel did not reconcile document and disk, so the second save asks again.
    answer(waitForAlert(QStringLiteral("saveConflictAlert")), QStringLiteral("overwrite"));
    EXPECT_TRUE(TestSupport::readFile(included).contains("User mine"));
    EXPECT_FALSE(document->isDocumentEdited());
    bool saved = false;
    app.documents->saveDocument(document, [&](bool ok) { saved = ok; });
    // The callback is again expected before saveDocument returns, so no question can have been
    // posed.
    EXPECT_TRUE(saved) << "saved at once, without a question";
}

// `gdbus call` of the scripting interface's Save, served by this process meanwhile: its success and
// the error text.
std::pair<bool, QString> dbusSave()
{
    // The call targets this connection's unique bus name, so no well-known name has to be owned;
    // the timeout uses the test suite's hang cap.
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
        { QStringLiteral("call"), QStringLiteral("--session"),
            QStringLiteral("--timeout=%1").arg(TestSupport::hangCapSeconds), QStringLiteral("--dest"),
            QDBusConnection::sessionBus().baseService(), QStringLiteral("--object-path"),
            QString::fromLatin1(ScriptingService::objectPath), QStringLiteral("--method"),
            QString::fromLatin1(ScriptingService::interfaceName) + QStringLiteral(".Save") });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
    // gdbus exits with 0 when the method returns; on a D-Bus error it writes the error name and
    // message to stderr, which callers match against.
    return { gdbus.exitCode() == 0, QString::fromUtf8(gdbus.readAllStandardError()) };
}

TEST(SaveConflict, TheDBusSaveNeverOverwritesAnotherProgramsChangeAndCtrlSTrustsItsWrites)
{
    // Skipped rather than failed when no session bus is connected.
    if (!QDBusConnection::sessionBus().isConnected()) {
        GTEST_SKIP() << "no session bus: run through scripts/with-test-session.sh";
    }
    AppFixture app;
    const QString path = app.writeConfig("Host alpha\n    HostName alpha.example\n");
    Settings::manager().setAllowAppleScript(true);
    app.delegate->applicationDidFinishLaunching();
    ScriptingInstaller::install(*app.delegate, *app.documents, app.services.connector, true);
    ConfigFile* document = app.documents->configFiles().value(0);
    ASSERT_NE(document, nullptr);
    ActionRouter* router = ActionRouter::forWindow(app.documents->windowOf(document));

    ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("first"));
    document->undoManager()->endImplicitGroup();
    // No other program has touched the file yet, so this first save must succeed and write the new
    // host.
    const auto [saved, error] = dbusSave();
    EXPECT_TRUE(saved) << error.toStdString();
    EXPECT_TRUE(TestSupport::readFile(path).contains("Host first"));
    EXPECT_FALSE(document->isDocumentEdited());

    // Ctrl+S right after: the D-Bus save's own write is not taken for another program's.
    ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("second"));
    document->undoManager()->endImplicitGroup();
    ASSERT_TRUE(router->send(QStringLiteral("saveDocument:")));
    EXPECT_TRUE(TestSupport::readFile(path).contains("Host second")) << "saved at once, without a question";
    EXPECT_FALSE(document->isDocumentEdited());

    // Another program adds a host: the D-Bus save is refused, names the file and writes nothing.
    ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("third"));
    document->undoManager()->endImplicitGroup();
    // Built from the bytes just saved plus one host, so the only difference from our last write is
    // the other program's addition.
    QByteArray theirs = TestSupport::readFile(path);
    theirs.append("Host theirs\n    HostName theirs.example\n");
    TestSupport::writeFile(path, theirs);
    const auto [refused, why] = dbusSave();
    EXPECT_FALSE(refused);
    // The refusal must come back as the scripting service's failure error and name the file's
    // path.
    EXPECT_TRUE(why.contains(QStringLiteral("org.quorvex.osx.velloran.Error.Failed"))) << why.toStdString();
    EXPECT_TRUE(why.contains(path)) << why.toStdString();
    EXPECT_EQ(TestSupport::readFile(path), theirs);
    // The refused save keeps the edit for third unsaved in the document.
    EXPECT_TRUE(document->isDocumentEdited());

    // Removes the scripting object from the shared session bus so later tests do not find it
    // registered.
    QDBusConnection::sessionBus().unregisterObject(QString::fromLatin1(ScriptingService::objectPath));
}

} // namespace
