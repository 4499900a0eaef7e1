#include "App/ActionRouter.h"
#include "AppTestSupport.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

struct ConflictCase {
    const char* name;
    const char* answer;
    bool expectFileHasEdit;
    bool expectFileHasOtherProgramsText;
    bool expectStillEdited;
    bool expectDocumentHasOtherProgramsHost;
};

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
    const ConflictCase cases[] = {
        { "overwrite", "overwrite", true, false, false, false },
        { "revert to the file", "revert", false, true, false, true },
        { "cancel", "cancel", false, true, true, false },
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppFixture app;
        const QString path = app.writeConfig("Host alpha\n    HostName alpha.example\n");
        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        document->createConfigEntry(nullptr)->setAlias(QStringLiteral("mine"));
        document->undoManager()->endImplicitGroup();

        // Another program rewrites the file (same size would not hide it either: the bytes differ).
        TestSupport::writeFile(path, "Host theirs\n    HostName theirs.example\n");
        ASSERT_TRUE(app.documents->fileChangedOnDisk(document));

        ActionRouter* router = ActionRouter::forWindow(app.documents->windowOf(document));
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
    document->createConfigEntry(nullptr)->setAlias(QStringLiteral("mine"));
    document->undoManager()->endImplicitGroup();
    bool saved = false;
    app.documents->saveDocument(document, [&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(TestSupport::readFile(path).contains("Host mine"));
    // Our own save is not taken for another program's.
    EXPECT_FALSE(app.documents->fileChangedOnDisk(document));
}

} // namespace
