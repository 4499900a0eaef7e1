/*
 * Tests drive the sidebar model, the detail pane, the import and Include dialogs, and the action
 * responders against a document opened from a config written for the test. They check both the
 * entries in memory and the files as saved, through sshAccepts and oracleValue. Edits are applied
 * as EntryEdit values through edit(), or through widget signals the tests emit by hand, because
 * QLineEdit::setText never emits textEdited. Each step is followed by settleEdits or spin before
 * its checks. Alerts are found by object name with openAlert, and any a test leaves open are
 * closed in TearDown. Judgements made on a worker are polled with TestSupport::waitUntil rather
 * than read at once.
 */
#include "App/ActionRouter.h"
#include "App/AppDelegate.h"
#include "App/Responder.h"
#include "Components/AdaptableTextView.h"
#include "Detail/ConfigEntryDetailView.h"
#include "Icons/EntryPresentation.h"
#include "MainWindow/SidebarServices.h"
#include "Sidebar/AddIncludePatternDialog.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/CreateEntryResponder.h"
#include "Sidebar/EntryActionsMenuResponder.h"
#include "Sidebar/SSHCommandImportDialog.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "Sidebar/SidebarView.h"
#include "Sidebar/SortResponder.h"
#include "SidebarTestSupport.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Clipboard.h"
#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// Clicks the button of a message box whose objectName equals the given name, so a test can answer
// a question without knowing its visible label.
void answer(QMessageBox* box, const QString& button)
{
    for (QAbstractButton* candidate : box->buttons()) {
        if (candidate->objectName() == button) {
            candidate->click();
            return;
        }
    }
    // Reached only when no button matched; ADD_FAILURE marks the test failed but lets it go on, so
    // later checks still report.
    ADD_FAILURE() << "no button " << button.toStdString();
}

// Fixture for every test below; it adds only the cleanup of alerts to the shared sidebar fixture.
class Edits : public SidebarFixture {
protected:
    void TearDown() override
    {
        // Closes message boxes a test left open so that none outlives its test; it runs before the
        // base class tears down its own state.
        closeAlerts();
        SidebarFixture::TearDown();
    }
};

TEST_F(Edits, EverySidebarEditSavedIsWhatSshSees)
{
    // The folder name holds a blank, so the Include added later must quote its pattern for ssh to
    // read it as one word.
    write(QStringLiteral("conf d/inc.conf"), "Host inc\n    HostName inc.example\n");
    // Host * comes last and sets User star, so any host without a User of its own, such as a, gets
    // star, since ssh keeps the first value it finds.
    auto document = open("Host a\n    HostName a.example\nHost b\n    HostName b.example\nHost *\n    User star\n");
    // The tree model is fetched so that its row indexes exist for the drag and drop further down.
    ConfigEntryTreeController model(document.get());
    model.fetch();
    spin();

    // A template, and a host made from it through the create command.
    ConfigEntry* templateEntry = newEntry(*document, find(*document, QStringLiteral("b")));
    // The new entry is named tmpl and filled with user, port and an extra option, so that a host
    // made from it can be checked for each of them.
    edit(EntryEdit::rename(*templateEntry, QStringLiteral("tmpl")));
    edit(EntryEdit::setField(*templateEntry, EntryEdit::Field::user, QStringLiteral("deploy")));
    edit(EntryEdit::setField(*templateEntry, EntryEdit::Field::port, QStringLiteral("2200")));
    // Marking it a template is what lets the create command below take it as the source for a new
    // host.
    edit(EntryEdit::setTemplate(*templateEntry, true));
    edit(EntryEdit::addOption(*templateEntry, QStringLiteral("ServerAliveInterval"), QStringLiteral("30")));
    CreateEntryResponder create(document.get());
    create.setSelectedEntry(document.get(), find(*document, QStringLiteral("b"))->objectID());
    // The second argument is the template's URI; the host made from it is expected to carry
    // deploy, 2200 and ServerAliveInterval 30 (checked after the save).
    create.perform(QStringLiteral("createEntry:"), { nullptr, templateEntry->objectID().uriRepresentation() });
    settleEdits();
    ConfigEntry* made = nullptr;
    // The made host is the only entry with an empty alias that is neither a group nor the global
    // entry, because the template was renamed; the ternary keeps the last such entry seen.
    for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        made = entry->alias().isEmpty() && !entry->isGroup() && !entry->hasFeature(ConfigEntryFeature::global) ? entry
                                                                                                               : made;
    }
    ASSERT_NE(made, nullptr);
    // The host must be named, since a save with an unnamed host is refused (checked at the end of
    // this test).
    edit(EntryEdit::rename(*made, QStringLiteral("fromtmpl")));
    edit(EntryEdit::setField(*made, EntryEdit::Field::hostName, QStringLiteral("f.example")));

    // A command line imported through the dialog.
    {
        // The dialog deletes itself when it closes after the import.
        QPointer<SSHCommandImportDialog> dialog = new SSHCommandImportDialog(document.get());
        // placeAfter tells the dialog which entry the imported host goes after; it is called when
        // the import runs, not when it is set.
        dialog->placeAfter = [&] { return find(*document, QStringLiteral("b")); };
        // The flags give Port 2022 and User imp, and the last word becomes the alias
        // imported.example, as the later oracle checks expect.
        dialog->commandField()->setText(QStringLiteral("ssh -p 2022 -l imp imported.example"));
        EXPECT_TRUE(dialog->importButton()->isEnabled());
        // The import is applied through the edit path, so settleEdits is needed before the new
        // entry can be found.
        dialog->importCommand();
        settleEdits();
        EXPECT_NE(find(*document, QStringLiteral("imported.example")), nullptr);
        // If the dialog already deleted itself, the QPointer is null and deleting a null pointer
        // does nothing; otherwise this closes it.
        delete dialog.data();
    }

    // A move: "a" dropped after "b".
    spin();
    // A drag of the single row a, serialised by the model the way the sidebar would.
    std::unique_ptr<QMimeData> drag(model.mimeData({ model.indexOf(find(*document, QStringLiteral("a"))) }));
    // Row just after b among the top-level rows; the drop places a there.
    const int afterB = int(model.rowEntries({}).indexOf(find(*document, QStringLiteral("b")))) + 1;
    // Drops onto the root (an empty parent index) as a move, so a leaves its old row instead of
    // being copied.
    ASSERT_TRUE(model.dropMimeData(drag.get(), Qt::MoveAction, afterB, 0, {}));
    settleEdits();

    // An Include whose path holds a blank: saved, then read back with its files.
    {
        // The dialog deletes itself when it closes.
        QPointer<AddIncludePatternDialog> dialog = new AddIncludePatternDialog(document.get());
        // Quoted because of the blank in "conf d"; without the quotes the pattern would be two
        // words.
        dialog->patternField()->setText(QStringLiteral("\"~/.ssh/conf d/*.conf\""));
        // Confirmed before the worker has judged the pattern: the dialog waits for its judgement.
        dialog->addIncludePattern();
        // Adding the Include saves the document and reads the matching files, so inc only appears
        // once that work finishes.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return find(*document, QStringLiteral("inc")) != nullptr; }));
        spin();
        delete dialog.data();
    }
    // Not edited any more: the save made by the Include also wrote every earlier edit in this
    // test, which the oracle checks below rely on.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_NE(find(*document, QStringLiteral("inc")), nullptr);

    EXPECT_TRUE(sshAccepts(QStringLiteral("fromtmpl")));
    EXPECT_EQ(oracleValue(QStringLiteral("fromtmpl"), QStringLiteral("user")), QStringLiteral("deploy"));
    EXPECT_EQ(oracleValue(QStringLiteral("fromtmpl"), QStringLiteral("port")), QStringLiteral("2200"));
    EXPECT_EQ(oracleValue(QStringLiteral("fromtmpl"), QStringLiteral("serveraliveinterval")), QStringLiteral("30"));
    EXPECT_EQ(oracleValue(QStringLiteral("fromtmpl"), QStringLiteral("hostname")), QStringLiteral("f.example"));
    EXPECT_EQ(oracleValue(QStringLiteral("imported.example"), QStringLiteral("port")), QStringLiteral("2022"));
    EXPECT_EQ(oracleValue(QStringLiteral("imported.example"), QStringLiteral("user")), QStringLiteral("imp"));
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("hostname")), QStringLiteral("a.example"));
    // a has no User line of its own, so Host *, which comes after it, supplies star.
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("user")), QStringLiteral("star"));
    EXPECT_EQ(oracleValue(QStringLiteral("inc"), QStringLiteral("hostname")), QStringLiteral("inc.example"));
    // The moved host's section now follows b's in the saved file, so its offset is greater.
    const qsizetype aLine = read(QStringLiteral("config")).indexOf("Host a\n");
    const qsizetype bLine = read(QStringLiteral("config")).indexOf("Host b\n");
    EXPECT_GT(aLine, bLine);

    // Delete, then undo the deletion: each saved state is what ssh sees.
    Settings::manager().setDoNotShowEntryDeleteWarning(true);
    // With the warning turned off, no question is asked and the deletion goes straight through the
    // edit path.
    SelectedEntryActionsResponder::deleteWithConfirmation(
        document.get(), find(*document, QStringLiteral("b"))->objectID(), nullptr);
    settleEdits();
    // Pending changes are flushed before the save so the deletion is part of it, and so undo has a
    // recorded step to take back.
    document->managedObjectContext()->processPendingChanges();
    document->save();
    // With no Host b section left, nothing sets a HostName for b, so the expected value is the
    // name given, b.
    EXPECT_EQ(oracleValue(QStringLiteral("b"), QStringLiteral("hostname")), QStringLiteral("b"));
    // Undo restores b with its HostName, and the next save writes it back.
    document->undoManager()->undo();
    document->save();
    EXPECT_EQ(oracleValue(QStringLiteral("b"), QStringLiteral("hostname")), QStringLiteral("b.example"));

    // A host without a name is never written: the save is refused and names the entry.
    const QByteArray before = read(QStringLiteral("config"));
    // An unnamed host placed after a; its save must fail.
    newEntry(*document, find(*document, QStringLiteral("a")));
    try {
        // Expected to throw; reaching the next line means the host was written and the test fails.
        document->save();
        ADD_FAILURE() << "an unnamed host was saved";
    } catch (const AppError& error) {
        // The error kind and a non-empty text let the app tell the user which entry lacks a name.
        EXPECT_EQ(error.kind(), AppError::Case::unnamedEntry);
        EXPECT_FALSE(error.text().isEmpty());
    }
    // A refused save leaves the file byte for byte as it was.
    EXPECT_EQ(read(QStringLiteral("config")), before);
    EXPECT_TRUE(sshAccepts(QStringLiteral("a")));
}

// The unnamed host added first makes any save fail, so the Include the dialog adds has to be taken
// back.
TEST_F(Edits, AFailedSaveTakesTheIncludeBackAndKeepsTheDialogOpen)
{
    auto document = open("Host a\n");
    newEntry(*document, find(*document, QStringLiteral("a")));
    const QByteArray before = read(QStringLiteral("config"));
    // Turns off the Include warning so that no question comes between the dialog and the save.
    Settings::manager().setDoNotShowIncludePatternWarning(true);
    AddIncludePatternDialog dialog(document.get());
    // The pattern names a folder that does not exist and has a blank; it still reaches the save,
    // which fails for the unnamed host.
    dialog.patternField()->setText(QStringLiteral("~/.ssh/nothing here/*"));
    dialog.addIncludePattern();
    settleEdits();
    spin();
    // The failure is shown as an alert named saveFailed.
    EXPECT_NE(openAlert(QStringLiteral("saveFailed")), nullptr);
    EXPECT_EQ(read(QStringLiteral("config")), before);
    // The global entry holds the main file's top lines; no Include in its text means the added
    // line was removed again after the failed save.
    const QString content = document->entryText(*document->globalConfigEntry());
    EXPECT_FALSE(content.contains(QStringLiteral("Include")));
    // The field stays enabled and keeps the typed pattern, so the user can correct the document
    // and try again.
    EXPECT_TRUE(dialog.patternField()->isEnabled());
    EXPECT_EQ(dialog.patternField()->text(), QStringLiteral("~/.ssh/nothing here/*"));
}

// Each pattern is judged off the main thread, so the checks wait until an evaluation is present.
TEST_F(Edits, IncludePatternsAreJudgedOnAWorker)
{
    write(QStringLiteral("conf.d/one"), "Host one\n");
    write(QStringLiteral("conf.d/two"), "Host two\n");
    QDir().mkpath(path(QStringLiteral("conf.d/sub")));
    QDir().mkpath(path(QStringLiteral("many")));
    // Creates maxMatches + 1 empty files, one more than the limit; with a limit of 100, files 0
    // through 100 give 101.
    for (qsizetype i = 0; i <= GlobParser::maxMatches; ++i) {
        // Opening a QFile for writing creates the file; the temporary is closed when the statement
        // ends.
        QFile(path(QStringLiteral("many/%1").arg(i))).open(QIODevice::WriteOnly);
    }
    auto document = open("Host a\n");
    AddIncludePatternDialog dialog(document.get());
    // One pattern with the evaluation kind, file count and confirm-button state expected for it.
    struct Case {
        const char* pattern;
        AddIncludePatternDialog::Evaluation::Kind kind;
        int files;
        bool okEnabled;
    };
    using Kind = AddIncludePatternDialog::Evaluation::Kind;
    for (const Case& test : { Case { "conf.d/*", Kind::files, 2, true },
             Case { "~/.ssh/conf.d", Kind::directory, 0, false }, Case { "no-such-file", Kind::unresolved, 0, true },
             Case { "many/*", Kind::tooMany, 0, true }, Case { "", Kind::empty, 0, false } }) {
        SCOPED_TRACE(test.pattern);
        // The wait below only proves a fresh judgement if setting new text clears the previous
        // evaluation at once.
        dialog.patternField()->setText(QString::fromLatin1(test.pattern));
        // ASSERT, not EXPECT: without an evaluation the checks below would read an empty optional.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog.evaluation().has_value(); }));
        EXPECT_EQ(dialog.evaluation()->kind, test.kind);
        EXPECT_EQ(dialog.evaluation()->files, test.files);
        EXPECT_EQ(dialog.confirmButton()->isEnabled(), test.okEnabled);
    }
}

// "Select Path…" picks a file as it is, and a folder as all the files in it.
TEST_F(Edits, SelectPathTakesAFileOrAFolder)
{
    // A single file in conf.d, so that choosing the folder and choosing the file both lead to a
    // pattern that matches it.
    write(QStringLiteral("conf.d/one"), "Host one\n");
    auto document = open("Host a\n");
    QWidget window;
    // Parented to the window, so the dialog is destroyed with it when the test ends.
    auto* dialog = new AddIncludePatternDialog(document.get(), &window);
    window.show();
    dialog->show();
    struct Case {
        const char* picked;
        const char* pattern;
    };
    for (const Case& test : { Case { "conf.d", "~/.ssh/conf.d/*" }, Case { "conf.d/one", "~/.ssh/conf.d/one" } }) {
        SCOPED_TRACE(test.picked);
        // Opens the panel; it is found by its objectName, since it is created anew on each click.
        dialog->findChild<QPushButton*>(QStringLiteral("selectPathButton"))->click();
        auto* panel = dialog->findChild<QFileDialog*>(QStringLiteral("includeOpenPanel"));
        ASSERT_NE(panel, nullptr);
        // Waits, up to the hang cap, for the panel window to be shown before its widgets are used.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, TestSupport::hangCapMs));
        const QString picked = path(QString::fromLatin1(test.picked));
        // Opens the folder that holds the picked path so that the path shows as a row in the list.
        panel->setDirectory(QFileInfo(picked).path());
        // The Open button of the panel's own button box; this lookup only works because the panel
        // is a widget dialog, not a native one.
        QPushButton* accept = panel->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        ASSERT_NE(accept, nullptr);
        // Clicked in the panel's list, once the panel has read the folder.
        auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        QModelIndex item;
        // Scans the rows under the list's root for the picked name, keeping the last match, until
        // the model has loaded the folder.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QModelIndex candidate = list->model()->index(row, 0, root);
                item = candidate.data().toString() == QFileInfo(picked).fileName() ? candidate : item;
            }
            return item.isValid();
        })) << "the panel's model reads the folder on a thread of its own";
        // Scrolls first so that the item's visual rectangle lies inside the viewport before the
        // click lands on it.
        list->scrollTo(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
        ASSERT_TRUE(accept->isEnabled());
        // Lets the panel relabel its button after the selection changed.
        QCoreApplication::processEvents();
        // For a folder, a standard Open would enter it; the button reads Get Path so that it picks
        // the folder instead.
        EXPECT_EQ(accept->text(), QStringLiteral("Get Path")) << "the button chooses, it does not enter";
        accept->click();
        // The picked path is written into the field as a pattern starting with ~/.ssh.
        EXPECT_EQ(dialog->patternField()->text(), QString::fromLatin1(test.pattern));
        // Deletes the closed panel, queued with deleteLater, so the next round's findChild finds
        // only the new panel.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The last pattern, ~/.ssh/conf.d/one, names one existing file, so it is judged as files.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return dialog->evaluation().has_value(); }));
    EXPECT_EQ(dialog->evaluation()->kind, AddIncludePatternDialog::Evaluation::Kind::files);
}

TEST_F(Edits, TextsWithLineBreaksAreRefusedAndTheFieldsShowTheStoredValue)
{
    auto document = open("Host a\n    HostName a.example\n");
    ConfigEntry* a = find(*document, QStringLiteral("a"));
    MainWindowContext context;
    context.document = document.get();
    // The view follows the selection through this shared subject; sending another ID later
    // switches the entry it shows.
    context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(a->objectID());
    ConfigEntryDetailView view;
    view.setContext(context);
    // setContext has already loaded the selected entry and filled the alias field.
    ASSERT_EQ(view.configEntry(), a);
    EXPECT_EQ(view.aliasField()->text(), QStringLiteral("a"));

    // A line break in the alias would make the rest a directive line of its own in the file, so
    // the edit must be refused.
    view.aliasField()->setText(QStringLiteral("a\nProxyCommand touch /tmp/owned"));
    // setText does not emit textEdited, so the signal is sent by hand as if the user had typed.
    emit view.aliasField()->textEdited(view.aliasField()->text());
    // The alias is judged on each textEdited, so the refusal comes before editing ends.
    EXPECT_NE(openAlert(QStringLiteral("editRefused")), nullptr);
    EXPECT_EQ(a->alias(), QStringLiteral("a"));
    // After the refusal the field shows the stored alias again.
    EXPECT_EQ(view.aliasField()->text(), QStringLiteral("a"));
    closeAlerts();

    // A valid alias is applied while typing, without waiting for editingFinished.
    view.aliasField()->setText(QStringLiteral("renamed"));
    emit view.aliasField()->textEdited(view.aliasField()->text());
    settleEdits();
    EXPECT_EQ(a->alias(), QStringLiteral("renamed"));
    emit view.aliasField()->editingFinished();

    // Notes are stored with CRLF changed to LF, so the comment reads with a plain line break.
    view.notesView()->setPlainText(QStringLiteral("first line\r\nsecond line"));
    settleEdits();
    EXPECT_EQ(a->comment().value_or(QString()), QStringLiteral("first line\nsecond line"));
    // A NUL character inside the note is refused: the stored comment stays and the view shows it
    // again.
    view.notesView()->setPlainText(QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"));
    settleEdits();
    EXPECT_NE(openAlert(QStringLiteral("editRefused")), nullptr);
    EXPECT_EQ(a->comment().value_or(QString()), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(view.notesView()->toPlainText(), QStringLiteral("first line\nsecond line"));
}

TEST_F(Edits, HostNameUserAndPortFieldsWriteWhatSshReads)
{
    // The marker comment line makes g a group, used at the end to check that a group shows no host
    // fields.
    auto document = open("Host a\n    HostName a.example\n    User alice\n    Port 2201\n"
                         "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n");
    ConfigEntry* a = find(*document, QStringLiteral("a"));
    MainWindowContext context;
    context.document = document.get();
    context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(a->objectID());
    ConfigEntryDetailView view;
    view.setContext(context);
    EXPECT_EQ(view.hostNameField()->text(), QStringLiteral("a.example"));
    EXPECT_EQ(view.userField()->text(), QStringLiteral("alice"));
    EXPECT_EQ(view.portField()->text(), QStringLiteral("2201"));

    // Imitates typing: set the text, then emit the signal the widget sends only for user input.
    const auto type = [](QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
    };
    // Imitates leaving the field, the point at which HostName, User and Port are judged.
    const auto finish = [](QLineEdit* field) {
        emit field->editingFinished();
        settleEdits();
    };
    type(view.hostNameField(), QStringLiteral("10.1.2.3"));
    finish(view.hostNameField());
    // An empty User removes the line, so ssh no longer reads alice (checked after the save).
    type(view.userField(), QString());
    finish(view.userField());
    // Text that is no port number leaves the stored port: refused when editing ends, and the field
    // shows the stored port again.
    for (const QString& text : { QStringLiteral("0"), QStringLiteral("70000") }) {
        type(view.portField(), text);
        // While typing, the stored port is untouched; the port is judged only when editing ends.
        EXPECT_EQ(a->port(), 2201) << text.toStdString();
        finish(view.portField());
        EXPECT_NE(openAlert(QStringLiteral("editRefused")), nullptr) << text.toStdString();
        closeAlerts();
        EXPECT_EQ(a->port(), 2201) << text.toStdString();
        // After the refusal the field shows the stored 2201 again.
        EXPECT_EQ(view.portField()->text(), QStringLiteral("2201"));
    }
    type(view.portField(), QStringLiteral("2022"));
    finish(view.portField());

    // A line break in the host name would add a second directive line; it is refused when editing
    // ends.
    type(view.hostNameField(), QStringLiteral("h\nProxyCommand touch /tmp/owned"));
    finish(view.hostNameField());
    EXPECT_NE(openAlert(QStringLiteral("editRefused")), nullptr);
    closeAlerts();
    EXPECT_EQ(a->hostName(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(view.hostNameField()->text(), QStringLiteral("10.1.2.3"));

    document->save();
    EXPECT_TRUE(sshAccepts(QStringLiteral("a")));
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("hostname")), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("port")), QStringLiteral("2022"));
    // Only checks that alice is gone; the value ssh falls back to is not fixed by the file.
    EXPECT_NE(oracleValue(QStringLiteral("a"), QStringLiteral("user")), QStringLiteral("alice"));

    // An edit made elsewhere shows at once; a group has no such fields.
    edit(EntryEdit::setField(*a, EntryEdit::Field::user, QStringLiteral("bob")));
    spin();
    EXPECT_EQ(view.userField()->text(), QStringLiteral("bob"));
    ConfigEntry* group = find(*document, QStringLiteral("g"));
    ASSERT_NE(group, nullptr);
    // Selecting a group through the shared subject hides the host fields; isVisibleTo works
    // although the view was never shown.
    context.selectedEntrySubject->send(group->objectID());
    EXPECT_FALSE(view.hostNameField()->isVisibleTo(&view));
}

// What is typed in the detail pane is judged when editing ends: refused with the file unchanged and
// the stored value shown, or saved so that ssh reads what was typed.
TEST_F(Edits, HostileDetailValuesAreRefusedOrSavedAsMeant)
{
    // Values written in quotes of their own are shown and kept as the file spells them.
    auto document = open("Host a\n    HostName 'a.example'\n    User \"alice\"\n    Port 2201\n");
    // Saved once first, so before holds the file as the app writes it and later comparisons are
    // byte for byte.
    document->save();
    const QByteArray before = read(QStringLiteral("config"));
    // The quotes written in the file are kept, not stripped by the parser.
    ASSERT_TRUE(before.contains("User \"alice\"\n"));
    ConfigEntry* a = find(*document, QStringLiteral("a"));
    MainWindowContext context;
    context.document = document.get();
    context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(a->objectID());
    ConfigEntryDetailView view;
    view.setContext(context);
    // Types and finishes in one step, then waits for the edit to settle.
    const auto enter = [](QLineEdit* field, const QString& text) {
        field->setText(text);
        emit field->textEdited(text);
        emit field->editingFinished();
        settleEdits();
    };
    // Each refused text with what the field should show afterwards: the stored value as the file
    // spells it, quotes included.
    const struct {
        QLineEdit* field;
        const char* text;
        const char* shown;
    } refused[] = {
        { view.userField(), "a\"b", "\"alice\"" },
        { view.userField(), "#root", "\"alice\"" },
        { view.hostNameField(), "=h", "'a.example'" },
        { view.hostNameField(), "'", "'a.example'" },
        { view.portField(), "70000", "2201" },
        { view.portField(), "abc", "2201" },
        { view.aliasField(), "my\"host", "a" },
        { view.aliasField(), "a #b", "a" },
    };
    // Nothing has been edited yet, so every later undo step would have come from this test.
    ASSERT_FALSE(document->undoManager()->canUndo());
    // Left untouched, or retyped as shown: nothing changes.
    const struct {
        // A null text means the field is only left, never typed in.
        QLineEdit* field;
        const char* text;
        const char* shown;
    } unchanged[] = {
        { view.userField(), nullptr, "\"alice\"" },
        { view.userField(), "\"alice\"", "\"alice\"" },
        { view.userField(), " \"alice\" ", "\"alice\"" },
        { view.hostNameField(), nullptr, "'a.example'" },
        { view.hostNameField(), "'a.example'", "'a.example'" },
        { view.portField(), "2201", "2201" },
    };
    // Untouched fields, the shown text retyped, and the shown text with blanks around it are all
    // treated as no change: no alert, no undo step.
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.text ? c.text : "untouched");
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.shown));
        if (c.text) {
            enter(c.field, QString::fromUtf8(c.text));
        } else {
            emit c.field->editingFinished();
        }
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(openAlert(QStringLiteral("editRefused")), nullptr);
    }
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    // Covers an open quote, a leading # that would start a comment, a leading = that ssh could
    // read as the key's separator, a lone quote, an out-of-range port, a non-number, a quote
    // inside the alias, and a comment inside it.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        enter(c.field, QString::fromUtf8(c.text));
        EXPECT_NE(openAlert(QStringLiteral("editRefused")), nullptr);
        closeAlerts();
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.shown));
    }
    // A refused edit leaves nothing to undo and nothing to save.
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    document->save();
    // A refused edit writes nothing, so saving reproduces the earlier file.
    EXPECT_EQ(read(QStringLiteral("config")), before);

    // Saved: a one-word value typed with blanks is quoted, the field shows the value as the file spells
    // it, and retyping what the field shows changes nothing.
    const struct {
        // Each typed value with the text shown afterwards, the line expected in the file, and what
        // the oracle reads for sshKey.
        QLineEdit* field;
        const char* typed;
        const char* shown;
        QByteArray line;
        const char* sshKey;
        const char* reads;
    } saved[] = {
        { view.userField(), "john doe", "\"john doe\"", "User \"john doe\"\n", "user", "john doe" },
        { view.userField(), "bob", "bob", "User bob\n", "user", "bob" },
        { view.userField(), "\"john doe\"", "\"john doe\"", "User \"john doe\"\n", "user", "john doe" },
        { view.hostNameField(), "\"my host\"", "\"my host\"", "HostName \"my host\"\n", "hostname", "my host" },
        { view.hostNameField(), "b.example", "b.example", "HostName b.example\n", "hostname", "b.example" },
    };
    for (const auto& c : saved) {
        SCOPED_TRACE(c.typed);
        enter(c.field, QString::fromUtf8(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(openAlert(QStringLiteral("editRefused")), nullptr);
        document->save();
        const QByteArray written = read(QStringLiteral("config"));
        EXPECT_TRUE(written.contains(c.line)) << written.constData();
        EXPECT_TRUE(sshAccepts(QStringLiteral("a")));
        EXPECT_EQ(oracleValue(QStringLiteral("a"), QLatin1String(c.sshKey)), QString::fromUtf8(c.reads));
        // Retyping exactly what the field shows must not mark the document or change the saved
        // file.
        enter(c.field, c.field->text());
        EXPECT_FALSE(document->isDocumentEdited());
        EXPECT_EQ(read(QStringLiteral("config")), written);
    }
    // The table left b.example as the host name; this restores the quoted value before the final
    // checks.
    enter(view.hostNameField(), QStringLiteral("\"my host\""));
    document->save();
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("user")), QStringLiteral("john doe"));
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("hostname")), QStringLiteral("my host"));
    // Port was never touched in the saved table, so 2201 remains.
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("port")), QStringLiteral("2201"));

    // Text still being typed when another entry is chosen is judged for the entry it was typed for.
    newEntry(*document, nullptr, QStringLiteral("b"));
    view.show();
    QApplication::setActiveWindow(&view);
    view.userField()->setFocus();
    // The field needs real focus, so the view is shown and made active first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.userField()->hasFocus(); }));
    // Set without textEdited or editingFinished: the value is still being typed when the selection
    // changes.
    view.userField()->setText(QStringLiteral("carol"));
    // Switching entries ends the edit; the pending text must go to a, the entry it was typed for.
    context.selectedEntrySubject->send(find(*document, QStringLiteral("b"))->objectID());
    settleEdits();
    EXPECT_EQ(a->user(), QStringLiteral("carol"));
    // b gets no User, and the field is cleared to show b's empty value.
    EXPECT_EQ(find(*document, QStringLiteral("b"))->user(), std::nullopt);
    EXPECT_EQ(view.userField()->text(), QString());
}

// A group's note has no place in the file, and a HostName, User or Port of the global entry applies to
// every host: the pane offers a group no note, and the global entry only the fields it has lines for.
TEST_F(Edits, GroupsHaveNoNoteAndTheGlobalEntryShowsOnlyTheBaseOptionsItHas)
{
    // One config per case, with the entry to show and which parts of the pane should be visible
    // for it.
    const struct {
        const char* name;
        QByteArray config;
        const char* select; // alias; none for the global entry
        bool notes, hostName, user, port, globalNote;
    } cases[] = {
        { "a host", "Host a\n", "a", true, true, true, true, false },
        { "a group", "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\nHost m\n", "g", false, false, false,
            false, false },
        { "the global entry without such lines", "ForwardAgent no\nHost a\n", nullptr, false, false, false, false,
            false },
        { "the global entry with a User line", "User everyone\nHost a\n", nullptr, false, false, true, false, true },
        { "the global entry with HostName and Port", "HostName all.example\nPort 2222\nHost a\n", nullptr, false, true,
            false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document each time, so one case's state never leaks into the next.
        auto document = open(c.config);
        // A null alias selects the global entry, which is fetched separately because it has no
        // alias to find it by.
        ConfigEntry* entry = c.select ? find(*document, QString::fromLatin1(c.select))
                                      : static_cast<ConfigEntry*>(document->globalConfigEntry());
        ASSERT_NE(entry, nullptr);
        MainWindowContext context;
        context.document = document.get();
        context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(entry->objectID());
        ConfigEntryDetailView view;
        view.setContext(context);
        ASSERT_EQ(view.configEntry(), entry);
        EXPECT_EQ(view.notesView()->isVisibleTo(&view), c.notes);
        EXPECT_EQ(view.hostNameField()->isVisibleTo(&view), c.hostName);
        EXPECT_EQ(view.userField()->isVisibleTo(&view), c.user);
        EXPECT_EQ(view.portField()->isVisibleTo(&view), c.port);
        EXPECT_EQ(view.globalNote()->isVisibleTo(&view), c.globalNote);
        // Merely showing an entry must not mark the document as edited.
        EXPECT_FALSE(document->isDocumentEdited());
    }
}

// Copy Configuration and a dragged entry's text are the entry's lines as the saved file has them:
// values keep their quotes, backslashes and blanks, read or typed, in the main file, in a group and in
// an included file.
TEST_F(Edits, CopiedAndDraggedTextIsTheEntrysLinesInTheSavedFile)
{
    // The backslash keeps the blank inside one word for ssh; the copied text of this included host
    // must keep it too.
    write(QStringLiteral("inc.conf"), "Host inc\n    IdentityFile ~/inc\\ keys/id\n");
    // The member's group comment repeats the identifier of the marker line, which places member
    // inside g; values are spelled with backslashes, quotes and a trailing comment.
    auto document = open("Include inc.conf\n"
                         "Host spelled\n"
                         "    IdentityFile ~/my\\ keys/id\n"
                         "    IdentityFile \"~/.ssh/my key\"\n"
                         "    User \"john doe\"\n"
                         "    ProxyCommand ssh -W '%h:%p' \"jump host\"\n"
                         "    HostName a.example # where it lives\n"
                         "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n"
                         "Host member\n"
                         "    CertificateFile ~/c\\ d\n"
                         "    #VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n");
    ConfigEntryTreeController model(document.get());
    model.fetch();
    spin();
    // A value typed with a backslash; the saved file should hold it as typed, after a tab.
    edit(EntryEdit::addOption(
        *find(*document, QStringLiteral("spelled")), QStringLiteral("IdentityFile"), QStringLiteral("~/typed\\ key")));
    // A value made of two words, kept as typed.
    edit(EntryEdit::addOption(
        *find(*document, QStringLiteral("member")), QStringLiteral("UserKnownHostsFile"), QStringLiteral("~/a ~/b")));
    // An included file is written when one of its hosts changed.
    edit(EntryEdit::addOption(
        *find(*document, QStringLiteral("inc")), QStringLiteral("Compression"), QStringLiteral("yes")));
    // Saving writes inc.conf too, because one of its hosts changed; both files are then read for
    // comparison.
    document->save();
    const QString main = QString::fromUtf8(read(QStringLiteral("config")));
    const QString included = QString::fromUtf8(read(QStringLiteral("inc.conf")));
    // New option lines are written with a leading tab, which the table below expects.
    ASSERT_TRUE(main.contains(QStringLiteral("\tIdentityFile ~/typed\\ key\n"))) << main.toStdString();

    QString copied;
    // Stands in as the clipboard and records the first format's bytes, read as UTF-8, into the
    // given string.
    class Recorder : public Clipboard {
    public:
        explicit Recorder(QString& target)
            : m_target(target)
        {
        }
        void setContents(const QList<Format>& formats) override
        {
            m_target = QString::fromUtf8(formats.first().second);
        }

    private:
        // A reference: copied must outlive the recorder, which is why the clipboard is reset at
        // the end of the test.
        QString& m_target;
    };
    Clipboard::setCurrent(std::make_shared<Recorder>(copied));
    // No connect or other callbacks are needed to copy.
    SelectedEntryActionsResponder responder(document.get(), {}, {});
    const struct {
        const char* alias;
        // A reference to main or included, the saved file that holds the entry.
        const QString& file;
        const char* line;
        bool dragged; // an included file's host is not dragged
    } cases[] = {
        { "spelled", main, "\tIdentityFile ~/my\\ keys/id\n", true },
        { "spelled", main, "\tIdentityFile \"~/.ssh/my key\"\n", true },
        { "spelled", main, "\tProxyCommand ssh -W '%h:%p' \"jump host\"\n", true },
        { "spelled", main, "# where it lives\n", true },
        { "g", main, "\tCertificateFile ~/c\\ d\n", true },
        { "member", main, "\tUserKnownHostsFile ~/a ~/b\n", true },
        { "inc", included, "IdentityFile ~/inc\\ keys/id\n", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        ConfigEntry* entry = find(*document, QString::fromLatin1(c.alias));
        ASSERT_NE(entry, nullptr);
        copied.clear();
        responder.setSelectedEntry(document.get(), entry->objectID());
        // Copy Configuration puts the entry's text on the clipboard through the recorder.
        responder.perform(QStringLiteral("copyConfiguration:"), {});
        // The text starts with a line break and holds more than that.
        EXPECT_TRUE(copied.startsWith(u'\n')) << copied.toStdString();
        EXPECT_GT(copied.size(), 1);
        // The file holds the text whole, at a line start, and the text holds the line as spelled.
        EXPECT_TRUE(c.file.contains(copied) || c.file.startsWith(copied.mid(1))) << copied.toStdString();
        EXPECT_TRUE(copied.contains(QLatin1String(c.line))) << copied.toStdString();
        std::unique_ptr<QMimeData> drag(model.mimeData({ model.indexOf(entry) }));
        // Rows in the main file drag the same text as the copy; an included host yields no mime
        // data at all.
        EXPECT_EQ(drag ? std::optional(drag->text()) : std::nullopt, c.dragged ? std::optional(copied) : std::nullopt);
    }
    Clipboard::setCurrent(nullptr);
}

TEST_F(Edits, ConnectAfterUnsavedEditsSavesAndConnectsTheEntryChosenBefore)
{
    auto document = open("Host a\n    HostName a.example\nHost b\n    HostName b.example\n");
    QStringList connected;
    // The connect callback records each alias it is asked to connect.
    SelectedEntryActionsResponder responder(
        document.get(), [&](const ConfigEntry& entry, bool) { connected.append(entry.alias()); }, {});
    responder.setSelectedEntry(document.get(), find(*document, QStringLiteral("a"))->objectID());

    // Not edited: connects at once.
    responder.perform(QStringLiteral("connectToServer:"), {});
    // An unedited document connects at once, with no question.
    EXPECT_EQ(connected, QStringList { QStringLiteral("a") });

    // An option edit marks the document only; the question comes, the selection moves meanwhile.
    edit(EntryEdit::addOption(
        *find(*document, QStringLiteral("a")), QStringLiteral("Compression"), QStringLiteral("yes")));
    // Adding an option marks the document edited without saving it.
    ASSERT_TRUE(document->isDocumentEdited());
    responder.perform(QStringLiteral("connectToServer:"), {});
    // The question before connecting is an alert named saveBeforeConnect.
    QMessageBox* box = openAlert(QStringLiteral("saveBeforeConnect"));
    ASSERT_NE(box, nullptr);
    // The selection moves to b while the question is open.
    responder.setSelectedEntry(document.get(), find(*document, QStringLiteral("b"))->objectID());
    answer(box, QStringLiteral("save"));
    spin();
    // The save goes through and a connects again: the entry chosen when the question was asked,
    // not b.
    EXPECT_EQ(connected, (QStringList { QStringLiteral("a"), QStringLiteral("a") }));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(oracleValue(QStringLiteral("a"), QStringLiteral("compression")), QStringLiteral("yes"));

    // A save that fails connects nothing.
    responder.setSelectedEntry(document.get(), find(*document, QStringLiteral("a"))->objectID());
    // An unnamed host makes the next save fail.
    newEntry(*document, nullptr);
    // With auto-save the connect saves without asking, so the failure shows as saveFailed rather
    // than as a question.
    Settings::manager().setAutoSaveForConnections(true);
    responder.perform(QStringLiteral("connectToServer:"), {});
    spin();
    // Still two: a failed save connects nothing.
    EXPECT_EQ(connected.size(), 2);
    EXPECT_NE(openAlert(QStringLiteral("saveFailed")), nullptr);
}

TEST_F(Edits, KeyCommandsQuoteThePathAndReadOnlySmallRegularFiles)
{
    auto document = open("Host a\n    HostName a.example\n    User root\n    Port 2200\n");
    // The key path holds a single quote and a command substitution; both must reach ssh-copy-id as
    // literal text.
    const QString keyPath = QStringLiteral("~/.ssh/it's $(touch pwned)");
    const std::optional<QString> command
        = EntryActionsMenuResponder::sshCopyIdCommand(*find(*document, QStringLiteral("a")), keyPath);
    ASSERT_TRUE(command.has_value());
    ASSERT_TRUE(command->startsWith(QStringLiteral("ssh-copy-id ")));
    // The shell reads the line word by word; a function stands in for ssh-copy-id.
    const QString line = QStringLiteral("words") + command->mid(int(qstrlen("ssh-copy-id")));
    QProcess shell;
    // sh -c defines words, which prints each argument in brackets, then evals $1; the extra sh
    // fills $0 so the line lands in $1.
    shell.start(QStringLiteral("sh"),
        { QStringLiteral("-c"),
            QStringLiteral("words() { for w in \"$@\"; do printf '[%s]\\n' \"$w\"; done; }; eval \"$1\""),
            QStringLiteral("sh"), line });
    ASSERT_TRUE(shell.waitForFinished(TestSupport::hangCapMs));
    const QString words = QString::fromUtf8(shell.readAllStandardOutput());
    // The tilde becomes the home path and the rest stays one word, quote and $( ) included.
    EXPECT_TRUE(words.contains(u'[' + home.path() + QStringLiteral("/.ssh/it's $(touch pwned)]\n")))
        << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("[2200]")));
    EXPECT_TRUE(words.contains(QStringLiteral("[root@a.example]")));
    // pwned does not exist, so the substitution was never run.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));

    write(QStringLiteral("id_test.pub"), "ssh-ed25519 AAAA test\n");
    // The path is given without .pub, and the key is read from id_test.pub.
    EXPECT_EQ(EntryActionsMenuResponder::readPublicKey(QStringLiteral("~/.ssh/id_test")),
        std::optional<QString>(QStringLiteral("ssh-ed25519 AAAA test\n")));
    // A FIFO named fifo.pub, which is not a regular file, so the read is refused with an error
    // text instead of blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.pub"))).constData(), 0600), 0);
    QString error;
    EXPECT_FALSE(EntryActionsMenuResponder::readPublicKey(QStringLiteral("~/.ssh/fifo"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    // One byte over maxPublicKeySize; no key is returned for it.
    write(QStringLiteral("big.pub"), QByteArray(EntryActionsMenuResponder::maxPublicKeySize + 1, 'a'));
    EXPECT_FALSE(EntryActionsMenuResponder::readPublicKey(QStringLiteral("~/.ssh/big.pub")).has_value());
    EXPECT_FALSE(EntryActionsMenuResponder::readPublicKey(QStringLiteral("~/.ssh/missing")).has_value());
}

TEST_F(Edits, TheImportDialogRefusesLineBreaksAndCreatesNothingUntilImport)
{
    // before counts every entry, so any entry the dialog created would show in the size.
    auto document = open("Host a\n");
    const qsizetype before = document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size();
    SSHCommandImportDialog dialog(document.get());
    // A line break would add a second command; the import stays off while the preview still shows
    // what was parsed.
    dialog.commandField()->setText(QStringLiteral("ssh host.example\nrm -rf ~"));
    EXPECT_FALSE(dialog.importButton()->isEnabled());
    EXPECT_FALSE(dialog.preview()->toPlainText().isEmpty());
    // An empty command clears the preview and disables the import.
    dialog.commandField()->setText(QString());
    EXPECT_FALSE(dialog.importButton()->isEnabled());
    EXPECT_TRUE(dialog.preview()->toPlainText().isEmpty());
    // ssh -v names no host, so there is nothing to import.
    dialog.commandField()->setText(QStringLiteral("ssh -v"));
    EXPECT_FALSE(dialog.importButton()->isEnabled());
    EXPECT_FALSE(document->isDocumentEdited());
    // Typing alone creates no entry and does not mark the document.
    EXPECT_EQ(document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size(), before);
}

// A pasted command passes the checks every typed value passes: refused with nothing made (options the
// rules cannot judge in full are asked of ssh at the import), or made into an entry ssh reads as meant.
TEST_F(Edits, HostileImportsAreRefusedOrImportedAsMeant)
{
    auto document = open("Host a\n    HostName a.example\n");
    // Saved first, so before is the file the later comparison expects unchanged.
    document->save();
    const QByteArray before = read(QStringLiteral("config"));
    // Counts every entry, to show that a refused import made none.
    const auto entries = [&] { return document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size(); };
    const qsizetype existing = entries();
    // Refused while typed (the import stays off), or at the import by the edit or by ssh.
    for (const char* command :
        { "ssh -o Include=/etc/passwd host", "ssh -o UseKeychain=yes host", "ssh -o 'User=\"a' host",
            "ssh -o ServerAliveInterval=abc host", "ssh -p 0 host", "ssh -p 65536 host", "ssh -D nowhere host" }) {
        // Each command is refused either while typed, with the import off, or at the import, by
        // the edit or by ssh.
        SCOPED_TRACE(command);
        QPointer<SSHCommandImportDialog> dialog = new SSHCommandImportDialog(document.get());
        dialog->commandField()->setText(QString::fromUtf8(command));
        // Only commands the dialog accepts while typed go on to the import, where they are
        // refused.
        if (dialog->importButton()->isEnabled()) {
            const QString preview = dialog->preview()->toPlainText();
            dialog->importCommand();
            // The reason is told below the preview, which keeps the command's options; the dialog stays open.
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !dialog || !dialog->message()->text().isEmpty(); }));
            ASSERT_TRUE(dialog);
            EXPECT_FALSE(dialog->message()->isHidden());
            EXPECT_EQ(dialog->preview()->toPlainText(), preview);
            // After the refusal the import stays off until the command is changed.
            EXPECT_FALSE(dialog->importButton()->isEnabled());
            closeAlerts();
        }
        // The preview and the command field keep what was typed.
        EXPECT_FALSE(dialog->preview()->toPlainText().isEmpty());
        EXPECT_EQ(dialog->commandField()->text(), QString::fromUtf8(command));
        EXPECT_EQ(entries(), existing);
        EXPECT_FALSE(document->isDocumentEdited());
        // delete on a null QPointer does nothing, so this is harmless if the dialog closed itself.
        delete dialog.data();
    }
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")), before);

    // -n and -f set no option, -J becomes ProxyJump, the quoted tail becomes RemoteCommand, and a
    // quoted -l gives a user with a blank.
    for (const char* command : { "ssh -n -f -J jump@gw:2222 forked 'uptime; df -h'", "ssh -l 'john doe' spaced" }) {
        // The dialog deletes itself when it closes after the import.
        QPointer<SSHCommandImportDialog> dialog = new SSHCommandImportDialog(document.get());
        dialog->commandField()->setText(QString::fromUtf8(command));
        const qsizetype earlier = entries();
        dialog->importCommand();
        // The import runs asynchronously, so the test waits until exactly one new entry exists.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return entries() == earlier + 1; })) << command;
        delete dialog.data();
    }
    document->save();
    EXPECT_TRUE(sshAccepts(QStringLiteral("forked")));
    // RemoteCommand holds the text as one value, with its semicolon kept.
    EXPECT_EQ(oracleValue(QStringLiteral("forked"), QStringLiteral("remotecommand")), QStringLiteral("uptime; df -h"));
    EXPECT_EQ(oracleValue(QStringLiteral("forked"), QStringLiteral("proxyjump")), QStringLiteral("jump@gw:2222"));
    EXPECT_EQ(oracleValue(QStringLiteral("spaced"), QStringLiteral("user")), QStringLiteral("john doe"));
}

// A host asked for from outside (a host and a port handed to the application) is made only with a port
// ssh takes; its name is a literal word.
TEST_F(Edits, AHostAskedForFromOutsideIsMadeOnlyWithAPortSshTakes)
{
    auto document = open("Host a\n    HostName a.example\n");
    document->save();
    const QByteArray before = read(QStringLiteral("config"));
    const auto entries = [&] { return document->fetch(FetchConfiguration<>::allEntries().fetchRequest).size(); };
    const qsizetype existing = entries();
    CreateEntryResponder create(document.get());
    create.setSelectedEntry(document.get(), find(*document, QStringLiteral("a"))->objectID());
    // 0 and 65536 fall just outside 1 to 65535, and a negative number is never a port.
    for (const int port : { 0, 65536, -22 }) {
        SCOPED_TRACE(port);
        // The second argument carries a host request instead of a template URI; createEntry builds
        // a new host from it.
        create.perform(QStringLiteral("createEntry:"),
            { nullptr, QVariant::fromValue(AppDelegate::HostRequest { "new.example", port }) });
        settleEdits();
        // An out-of-range port is refused, with no entry made and nothing marked edited.
        EXPECT_NE(openAlert(QStringLiteral("editRefused")), nullptr);
        closeAlerts();
        EXPECT_EQ(entries(), existing);
        EXPECT_FALSE(document->isDocumentEdited());
    }
    create.perform(QStringLiteral("createEntry:"),
        { nullptr, QVariant::fromValue(AppDelegate::HostRequest { "new.example", 2222 }) });
    settleEdits();
    EXPECT_EQ(openAlert(QStringLiteral("editRefused")), nullptr);
    document->save();
    // The requested name becomes both alias and HostName, and the port is written as given.
    EXPECT_EQ(oracleValue(QStringLiteral("new.example"), QStringLiteral("port")), QStringLiteral("2222"));
    EXPECT_EQ(oracleValue(QStringLiteral("new.example"), QStringLiteral("hostname")), QStringLiteral("new.example"));
    // The new host is appended: the earlier file is kept whole as a prefix.
    EXPECT_TRUE(read(QStringLiteral("config")).startsWith(before));
}

// A section whose IgnoreUnknown line another host depends on is not deleted or disabled from the sidebar:
// ssh would then refuse the whole file. The refusal names the host.
TEST_F(Edits, DeletingOrDisablingASectionOtherHostsDependOnIsRefused)
{
    auto document
        = open("Host *\n    IgnoreUnknown UseKeychain\nHost mac\n    HostName m.example\n    UseKeychain yes\n");
    document->save();
    const QByteArray before = read(QStringLiteral("config"));
    ASSERT_TRUE(sshAccepts(QStringLiteral("mac")));
    Settings::manager().setDoNotShowEntryDeleteWarning(true);
    // Deleting the * section is refused, and the informative text names mac as the host that needs
    // it.
    SelectedEntryActionsResponder::deleteWithConfirmation(
        document.get(), find(*document, QStringLiteral("*"))->objectID(), nullptr);
    settleEdits();
    QMessageBox* box = openAlert(QStringLiteral("editRefused"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("mac"))) << box->informativeText().toStdString();
    closeAlerts();
    SelectedEntryActionsResponder responder(document.get(), {}, {});
    responder.setSelectedEntry(document.get(), find(*document, QStringLiteral("*"))->objectID());
    // Disabling the section is refused just as deleting is.
    responder.perform(QStringLiteral("disableOrEnableConfiguration:"), {});
    settleEdits();
    box = openAlert(QStringLiteral("editRefused"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("mac"))) << box->informativeText().toStdString();
    closeAlerts();
    // The section is still present and active, and the file is unchanged after a save.
    EXPECT_FALSE(find(*document, QStringLiteral("*"))->isInactive());
    EXPECT_NE(find(*document, QStringLiteral("*")), nullptr);
    EXPECT_FALSE(document->isDocumentEdited());
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")), before);

    // Without the dependent option the section goes.
    SelectedEntryActionsResponder::deleteWithConfirmation(
        document.get(), find(*document, QStringLiteral("mac"))->objectID(), nullptr);
    // With mac gone, nothing depends on the IgnoreUnknown line, so deleting * goes through.
    SelectedEntryActionsResponder::deleteWithConfirmation(
        document.get(), find(*document, QStringLiteral("*"))->objectID(), nullptr);
    settleEdits();
    EXPECT_EQ(openAlert(QStringLiteral("editRefused")), nullptr);
    EXPECT_EQ(find(*document, QStringLiteral("*")), nullptr);
}

// ssh takes the first value it finds: sorting a group that holds host patterns warns and names them
// (only the group's own hosts; a subgroup keeps its order); the sorted file is still one ssh reads.
TEST_F(Edits, SortingAGroupWithHostPatternsWarnsAndNamesThem)
{
    // Four of the hosts carry patterns (*, db? with a negation, deep*) and two are plain names.
    auto document = open("Host web\nHost *\nHost db? !db9\nHost deep*\nHost plain\n");
    // newGroup with no anchor; the group is renamed so that it can be found and shown in the
    // warning.
    ConfigEntryGroup* group = newGroup(*document, nullptr);
    edit(EntryEdit::rename(*group, QStringLiteral("servers")));
    ConfigEntryGroup* inner = newGroup(*document, nullptr);
    edit(EntryEdit::rename(*inner, QStringLiteral("inner")));
    // inner becomes a subgroup of servers; its order value is passed unchanged.
    edit(EntryEdit::move(*inner, group, inner->order()));
    // web, * and the db? host move into servers; deep* goes into inner below.
    for (const char* alias : { "web", "*", "db? !db9" }) {
        edit(EntryEdit::move(
            *find(*document, QString::fromLatin1(alias)), group, find(*document, QString::fromLatin1(alias))->order()));
    }
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("deep*")), inner, find(*document, QStringLiteral("deep*"))->order()));
    // Only the group's own members are listed, in typographic quotes; deep* in the subgroup is
    // left out of the parent's list.
    EXPECT_EQ(SortResponder::wildcardMembers(*group), QStringList({ "“*”", "“db? !db9”" }));
    EXPECT_EQ(SortResponder::wildcardMembers(*inner), QStringList { "“deep*”" });

    SortResponder sort(document.get());
    sort.setSelectedEntry(document.get(), group->objectID());
    // The first sortByAlias turns auto-sorting on and warns about the patterns it reorders.
    sort.perform(QStringLiteral("sortByAlias:"), {});
    settleEdits();
    spin();
    EXPECT_TRUE(group->autoSort());
    QMessageBox* box = openAlert(QStringLiteral("sortedWildcards"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("“*”, “db? !db9”")));
    // The warning names only the pattern hosts, not web.
    EXPECT_FALSE(box->informativeText().contains(QStringLiteral("web")));
    closeAlerts();

    // Turning sorting off, or sorting a group without patterns, says nothing.
    sort.perform(QStringLiteral("sortByAlias:"), {});
    settleEdits();
    spin();
    EXPECT_FALSE(group->autoSort());
    EXPECT_EQ(openAlert(QStringLiteral("sortedWildcards")), nullptr);
    // deep* moves back to the top level, leaving inner without patterns.
    edit(EntryEdit::move(
        *find(*document, QStringLiteral("deep*")), nullptr, find(*document, QStringLiteral("deep*"))->order()));
    sort.setSelectedEntry(document.get(), inner->objectID());
    sort.perform(QStringLiteral("sortByAlias:"), {});
    settleEdits();
    spin();
    EXPECT_TRUE(inner->autoSort());
    // Sorting a group without patterns gives no warning.
    EXPECT_EQ(openAlert(QStringLiteral("sortedWildcards")), nullptr);

    document->save();
    // The sorted file is still one ssh accepts.
    EXPECT_TRUE(sshAccepts(QStringLiteral("web")));
}

// Icon names come from the config file: only plain names pick an image; a name that could be read as
// a path gives the entry's default image.
TEST_F(Edits, OnlyPlainIconNamesPickAnImage)
{
    // b followed by 63 a's is 64 characters and passes, while 65 a's fails; the rest fail because
    // of a slash, a dot start or a double dot, a dash start, a blank, a line break, a tilde, or
    // the Qt resource prefix.
    const std::pair<QString, bool> cases[] = {
        { QStringLiteral("free-bsd"), true },
        { QStringLiteral("user_secret.2"), true },
        { QString(63, u'a').prepend(u'b'), true },
        { QString(65, u'a'), false },
        { QString(), false },
        { QStringLiteral("../../etc/passwd"), false },
        { QStringLiteral("/etc/passwd"), false },
        { QStringLiteral("a/b"), false },
        { QStringLiteral("a..b"), false },
        { QStringLiteral(".hidden"), false },
        { QStringLiteral("-rf"), false },
        { QStringLiteral("two words"), false },
        { QStringLiteral("line\nbreak"), false },
        { QStringLiteral("~/icon"), false },
        { QStringLiteral(":/icons/x"), false },
    };
    for (const auto& [name, safe] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(EntryPresentation::isSafeIconName(name), safe);
        // A custom icon is produced exactly when the name passes the check.
        EXPECT_EQ(EntryPresentation::customIcon(name, QApplication::palette()).isNull(), !safe);
    }
    // The icon comment holds a path-like name read from the file.
    auto document = open("Host web\n  #VELLORANIcon ../../etc/passwd\n");
    ConfigEntry* web = find(*document, QStringLiteral("web"));
    // The name is stored as the file spells it; only its use is checked.
    ASSERT_EQ(web->icon(), QStringLiteral("../../etc/passwd"));
    // The entry still gets an image, its default one, so the sidebar never shows none.
    EXPECT_FALSE(EntryPresentation::icon(*web, QApplication::palette()).isNull());
    // The menu gets no image for the unsafe name.
    EXPECT_TRUE(EntryPresentation::menuIconImage(*web, QApplication::palette()).isNull());
}

TEST_F(Edits, DeleteReachesTheSidebarOnlyWhileItHasTheFocus)
{
    auto document = open("Host a\nHost b\n");
    QMainWindow window;
    // The router decides which responder gets each action, based on where focus is.
    auto* router = new ActionRouter(&window);
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* sidebar = new SidebarView(central);
    auto* notes = new QLineEdit(central);
    layout->addWidget(sidebar);
    layout->addWidget(notes);
    window.setCentralWidget(central);
    MainWindowContext context;
    context.document = document.get();
    // Starts with nothing selected; reveal below selects a.
    context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(std::nullopt);
    sidebar->setContext(context);
    window.show();
    QApplication::setActiveWindow(&window);
    spin();
    sidebar->outlineView()->reveal(find(*document, QStringLiteral("a")));
    // The selection reaches the shared context.
    EXPECT_EQ(context.selectedEntry(), find(*document, QStringLiteral("a")));

    notes->setFocus();
    spin();
    ASSERT_TRUE(notes->hasFocus());
    Responder* target = router->target(QStringLiteral("delete:"));
    // With focus in the other field, delete: does not go to the sidebar's responder, so deleting
    // text there cannot remove a host.
    EXPECT_TRUE(target == nullptr || target->objectName() != QStringLiteral("sidebarResponder"));
    sidebar->outlineView()->setFocus();
    spin();
    // Once the outline has focus, delete: is routed to the responder named sidebarResponder.
    target = router->target(QStringLiteral("delete:"));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->objectName(), QStringLiteral("sidebarResponder"));
}

} // namespace

namespace {

// The Delete item is one action in the Host menu and in the row menus: it names the selected row's
// kind, and each kind's question reads cleanly.
TEST_F(Edits, DeleteNamesWhatItDeletesAndAsksPlainly)
{
    write(QStringLiteral("inc.d/one.conf"), "Host one\n");
    // The Include line gives an include entry whose alias is its pattern, used in the expected
    // question.
    auto document = open("Include ~/.ssh/inc.d/*.conf\nHost a\n");
    ConfigEntryGroup* group = newGroup(*document, find(*document, QStringLiteral("a")));
    edit(EntryEdit::rename(*group, QStringLiteral("servers")));
    ConfigEntry* include = nullptr;
    // The include entry is found by its group-mode feature; the last match is kept.
    for (ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
            include = entry;
        }
    }
    ASSERT_NE(include, nullptr);

    struct Case {
        ConfigEntry* entry;
        QString title;
        QString question;
    };
    // For each kind of row, the title the Delete item should take and the question the
    // confirmation should ask.
    const Case cases[] = {
        { find(*document, QStringLiteral("a")), QStringLiteral("Delete Host"),
            QStringLiteral("Are you sure you want to delete the configuration for “a”?") },
        { group, QStringLiteral("Delete Group"),
            QStringLiteral("Are you sure you want to delete the group “servers”?") },
        { include, QStringLiteral("Delete Include"),
            QStringLiteral("Are you sure you want to delete the include for pattern “%1”?\n\nOnly the Include keyword "
                           "will be removed from main config file. The configuration files will not be removed.")
                .arg(include->alias()) },
    };
    SelectedEntryActionsResponder responder(document.get(), {}, {});
    // The action starts labelled for a host; validate relabels it for the selected row's kind.
    QAction item(QStringLiteral("Delete Host"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        responder.setSelectedEntry(document.get(), c.entry->objectID());
        // Validating the action for the selected entry enables it and sets its text.
        EXPECT_TRUE(responder.validate(QStringLiteral("deleteConfigEntry:"), &item));
        EXPECT_EQ(item.text(), c.title);
        // The confirmation's informative text is checked apart from any dialog being shown.
        EXPECT_EQ(SelectedEntryActionsResponder::deleteConfirmation(*c.entry).informativeText, c.question);
    }
}

} // namespace
