#include "AppTestSupport.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

struct BadConfigCase {
    const char* name;
    std::function<QString(AppFixture&)> make; // returns the config path, set in the settings
};

TEST(ReadProblems, AConfigReadIncompletelyIsShownWithItsProblemsAndNeverOverwritten)
{
    const BadConfigCase cases[] = {
        { "a folder",
            [](AppFixture& app) {
                const QString path = app.home.filePath(QStringLiteral("folder-config"));
                QDir().mkpath(path);
                return path;
            } },
        { "no permission to read it",
            [](AppFixture& app) {
                const QString path = app.writeConfig("Host alpha\n");
                QFile::setPermissions(path, {});
                return path;
            } },
        { "a NUL character in a host name",
            [](AppFixture& app) {
                static const char text[] = "Host alpha\n    HostName alpha.example\nHost be\0ta\n    Port 22\n";
                return app.writeConfig(QByteArray(text, sizeof text - 1));
            } },
    };
    for (const BadConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app;
        const QString path = c.make(app);
        if (QFileInfo(path).isFile() && QFile(path).open(QIODevice::ReadOnly)) {
            continue; // running with the right to read every file
        }
        Settings::manager().setConfigFilePath(path);
        const QFileInfo before(path);
        const QByteArray bytesBefore = before.isFile() ? TestSupport::readFile(path) : QByteArray();

        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        ASSERT_FALSE(document->readProblems().isEmpty());
        QMessageBox* problems = waitForAlert(QStringLiteral("readProblemsAlert"));
        ASSERT_NE(problems, nullptr);
        EXPECT_TRUE(problems->detailedText().contains(document->readProblems().first()));
        answer(problems, QStringLiteral("ok"));

        // An edit, then a save: refused with a message, the file stays as it was.
        ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("mine"));
        document->undoManager()->endImplicitGroup();
        bool saved = true;
        app.documents->saveDocument(document, [&](bool ok) { saved = ok; });
        EXPECT_FALSE(saved);
        QMessageBox* failure = waitForAlert(QStringLiteral("saveFailedAlert"));
        ASSERT_NE(failure, nullptr);
        EXPECT_FALSE(failure->informativeText().isEmpty());
        answer(failure, QStringLiteral("ok"));
        EXPECT_EQ(QFileInfo(path).isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(TestSupport::readFile(path), bytesBefore);
        }
        // Nothing of it can ever be saved: it is not marked edited, and quitting does not stop at it.
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_FALSE(app.documents->windowOf(document)->isWindowModified());
        EXPECT_FALSE(app.quitCode.has_value());
        app.delegate->terminate(0);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return app.quitCode.has_value(); }));
        if (QFileInfo(path).isFile()) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
}

} // namespace
