/*
 * Checks that reverting a document while an entry is selected clears that selection everywhere it
 * is held. An AppFixture registers a SelectionReader responder through the main window's responder
 * factory, loads two hosts, selects beta and edits it, then reverts synchronously. Afterwards the
 * controller's context, its selected-entry subject, the responder and the router's validation must
 * all report no entry, and the document must no longer count as edited.
 */
#include "App/ActionRouter.h"
#include "AppTestSupport.h"
#include "MainWindow/MainWindowController.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "tests/support/ModelTestAccess.h"

#include <gtest/gtest.h>

using namespace AppTestSupport;

namespace {

// A responder like those of the later parts: it reads the selected entry on every change, and its
// validation reads it too.
class SelectionReader : public Responder, public SelectedEntryAware {
public:
    explicit SelectionReader(QObject* parent)
        : Responder(parent)
    {
        setObjectName(QStringLiteral("selectionReader"));
        // The validator enables duplicateEntry: only while an entry is selected and its alias is
        // non-empty, so validate flips to false exactly when the responder stops seeing an entry;
        // the action body does nothing.
        addAction(
            QStringLiteral("duplicateEntry:"), [](const ActionSender&) {},
            [this](QAction*) { return selectedEntry() && !selectedEntry()->alias().isEmpty(); });
    }

    QStringList seen;

protected:
    void selectedEntryDidChange() override
    {
        ConfigEntry* entry = selectedEntry();
        seen.append(entry ? entry->alias() : QStringLiteral("<none>"));
    }
};

TEST(Revert, RevertWithAnEntrySelectedLeavesNoFreedObjectInUseAndSelectsNone)
{
    // QPointer is nulled if the window destroys the reader, so ASSERT_TRUE(reader) checks that it
    // was built and still lives.
    QPointer<SelectionReader> reader;
    {
        AppFixture app([&reader](ApplicationServices& services) {
            services.mainWindow.addResponder(
                QStringLiteral("selectionReader"), [&reader](const MainWindowContext&, QObject* parent) {
                    reader = new SelectionReader(parent);
                    return reader.data();
                });
        });
        app.writeConfig("Host alpha\n    HostName alpha.example\nHost beta\n    Port 2222\n");
        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        auto* controller = qobject_cast<MainWindowController*>(app.documents->windowControllers(document).value(0));
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(reader);

        ConfigEntry* beta = nullptr;
        // The loop never stops early, so with a duplicate alias the later beta wins.
        for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            beta = entry->alias() == QLatin1String("beta") ? entry : beta;
        }
        ASSERT_NE(beta, nullptr);
        controller->mainContext().selectEntry(beta->objectID());
        EXPECT_EQ(reader->seen.value(reader->seen.size() - 1), QStringLiteral("beta"));
        EXPECT_TRUE(controller->router()->validate(QStringLiteral("duplicateEntry:")));

        // The edit gives the revert a change to discard; the final isDocumentEdited check relies
        // on it.
        ModelTestAccess::setAlias(beta, QStringLiteral("gamma"));
        app.documents->revertNow(document);

        // Every holder asks again and gets none; nothing reads the freed store (ASan watches).
        EXPECT_EQ(controller->mainContext().selectedEntry(), nullptr);
        EXPECT_FALSE(controller->mainContext().selectedEntrySubject->value().has_value());
        EXPECT_EQ(reader->selectedEntry(), nullptr);
        EXPECT_EQ(reader->seen.value(reader->seen.size() - 1), QStringLiteral("<none>"));
        controller->router()->validateActions();
        EXPECT_FALSE(controller->router()->validate(QStringLiteral("duplicateEntry:")));
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

} // namespace
