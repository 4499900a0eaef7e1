#include "App/UserEdit.h"
#include "Components/AdaptableTextView.h"
#include "Detail/ConfigEntryDetailView.h"
#include "MainWindow/MainWindowContext.h"
#include "Sidebar/AddIncludePatternDialog.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "SidebarTestSupport.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>

namespace {

class QueuedEdits : public SidebarFixture {
protected:
    void TearDown() override
    {
        settleEdits();
        closeAlerts();
        SidebarFixture::TearDown();
    }

    // An edit of the entry named `alias`, found anew at each try as the window's edits find it.
    static std::function<EntryEdit::Result()> onEntry(
        ConfigFile& document, const QString& alias, std::function<EntryEdit::Result(ConfigEntry&)> edit)
    {
        return [&document, alias, edit = std::move(edit)] {
            ConfigEntry* entry = find(document, alias);
            return entry ? edit(*entry) : EntryEdit::Result::refusedWith(QStringLiteral("gone"));
        };
    }

    // The document ends as `inPlace`, where the edit was made in place with `expected` for its outcome:
    // refused in the same words and leaving nothing, or made as one undo step that takes it back whole.
    static void expectEndsAsInPlace(
        ConfigFile& document, const ConfigFile& inPlace, const QString& original, const EntryEdit::Result& expected)
    {
        EXPECT_EQ(document.mainFileText(), inPlace.mainFileText());
        QMessageBox* shown = openAlert(QStringLiteral("editRefused"));
        ASSERT_EQ(shown != nullptr, expected.refused());
        if (expected.refused()) {
            EXPECT_EQ(shown->informativeText(), expected.refusal);
            EXPECT_EQ(document.mainFileText(), original);
        } else {
            document.undoManager()->undo();
            EXPECT_EQ(document.mainFileText(), original);
        }
        EXPECT_FALSE(document.undoManager()->canUndo());
        closeAlerts();
    }
};

} // namespace

// A value typed into the detail pane ends as the same edit made in place: made or refused in the same
// words, one undo step when made and none when refused. Until its verdict comes the field keeps the text
// typed; then it shows the value stored.
TEST_F(QueuedEdits, AFieldEditEndsAsTheEditMadeInPlace)
{
    const struct {
        const char* what;
        QByteArray config;
        const char* typed;
        bool refused;
    } cases[] = {
        { "a value made", "Host web\n  HostName w.example\nHost *\n  User star\n", "me", false },
        { "a value ssh never uses", "Host *\n  User star\nHost web\n  HostName w.example\n", "me", true },
        { "a value the rules refuse", "Host web\n  HostName w.example\n", "a\"b", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto inPlace = open(c.config);
        const EntryEdit::Result expected
            = EntryEdit::setField(*find(*inPlace, QStringLiteral("web")), EntryEdit::Field::user, c.typed);
        ASSERT_EQ(expected.refused(), c.refused);

        const auto document = open(c.config);
        const QString original = document->mainFileText();
        ConfigEntry* web = find(*document, QStringLiteral("web"));
        MainWindowContext context;
        context.document = document.get();
        context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(web->objectID());
        ConfigEntryDetailView view;
        view.setContext(context);
        view.userField()->setText(QString::fromLatin1(c.typed));
        emit view.userField()->textEdited(view.userField()->text());
        emit view.userField()->editingFinished();
        if (!EditQueue::shared().idle()) {
            EXPECT_EQ(view.userField()->text(), QString::fromLatin1(c.typed));
        }
        settleEdits();

        EXPECT_EQ(view.userField()->text(), web->user().value_or(QString()));
        expectEndsAsInPlace(*document, *inPlace, original, expected);
    }
}

// A name or a note typed into the detail pane ends as the same edit made in place, also when keys come while
// the text typed before them waits for its verdict: made or refused in the same words, one undo step when
// made and none when refused. The field keeps what was typed while it waits, though the document shows the
// edit taken back meanwhile; the keys typed then are written with the rest. Renaming the section "*" takes
// away the IgnoreUnknown the host "mac" needs.
TEST_F(QueuedEdits, ANameOrANoteTypedEndsAsTheEditMadeInPlace)
{
    const QByteArray config = "Host *\n  IgnoreUnknown UseKeychain\nHost mac\n  HostName m.example\n  UseKeychain yes\n"
                              "Host web\n  HostName w.example\n";
    const auto typeAlias = [](ConfigEntryDetailView& view, const QString& text) {
        view.aliasField()->setText(text);
        view.aliasField()->setModified(true);
        emit view.aliasField()->textEdited(text);
    };
    const auto typeNotes
        = [](ConfigEntryDetailView& view, const QString& text) { view.notesView()->setPlainText(text); };
    const struct {
        const char* what;
        const char* alias;
        std::function<void(ConfigEntryDetailView&, const QString&)> type;
        // Typed in two parts, the second while the first waits.
        const char* first;
        const char* whole;
        std::function<EntryEdit::Result(ConfigEntry&, const QString&)> inPlace;
        bool refused;
    } cases[] = {
        { "a name made", "web", typeAlias, "we", "web2", EntryEdit::rename, false },
        { "a name that leaves a host without the line it needs", "*", typeAlias, "m", "m*", EntryEdit::rename, true },
        { "a note made", "web", typeNotes, "the fir", "the first line\nand the second", EntryEdit::setComment, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString whole = QString::fromLatin1(c.whole);
        const auto inPlace = open(config);
        const EntryEdit::Result expected = c.inPlace(*find(*inPlace, QString::fromLatin1(c.alias)), whole);
        ASSERT_EQ(expected.refused(), c.refused) << expected.refusal.toStdString();

        const auto document = open(config);
        const QString original = document->mainFileText();
        const ObjectID id = find(*document, QString::fromLatin1(c.alias))->objectID();
        MainWindowContext context;
        context.document = document.get();
        context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(id);
        ConfigEntryDetailView view;
        view.setContext(context);
        // A host's User in another document first, which waits for its verdict: what is typed queues behind it.
        const auto other = open(config);
        QObject first;
        UserEdit::submit(&first,
            onEntry(*other, QStringLiteral("mac"),
                [](ConfigEntry& mac) { return EntryEdit::setField(mac, EntryEdit::Field::user, QStringLiteral("u")); }),
            {});
        ASSERT_FALSE(EditQueue::shared().idle()) << "the User did not wait for its verdict";
        c.type(view, QString::fromLatin1(c.first));
        // The document's changes are shown while the first part waits, the second typed meanwhile.
        spin();
        c.type(view, whole);
        spin();
        emit view.aliasField()->editingFinished();
        settleEdits();
        spin();

        EXPECT_EQ(view.aliasField()->text(), document->configEntry(id)->alias());
        EXPECT_EQ(view.notesView()->toPlainText(), document->configEntry(id)->comment().value_or(QString()));
        // The typing ends with the entry shown.
        context.selectEntry(std::nullopt);
        expectEndsAsInPlace(*document, *inPlace, original, expected);
    }
}

// The Include line its dialog adds ends as the same edit made in place, in its turn after an edit asked
// for before it: added (then saved and read again, with the included host), or refused in the same words,
// leaving nothing. Meanwhile the dialog keeps the pattern.
TEST_F(QueuedEdits, AnIncludeAddedThroughItsDialogEndsAsTheEditMadeInPlace)
{
    const QByteArray config = "Host web\n  HostName w.example\n";
    write(QStringLiteral("good.conf"), "Host inc\n  HostName inc.example\n");
    write(QStringLiteral("bad.conf"), "Host inc\n  NoSuchOption yes\n");
    Settings::manager().setDoNotShowIncludePatternWarning(true);
    const struct {
        const char* what;
        const char* pattern;
        bool refused;
    } cases[] = {
        { "a file ssh reads", "~/.ssh/good.conf", false },
        { "a file ssh stops at", "~/.ssh/bad.conf", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString pattern = QString::fromLatin1(c.pattern);
        const auto inPlace = open(config);
        const auto addInPlace = [&](const EntryEdit::Judged& judged) {
            return EntryEdit::addOption(*inPlace->globalConfigEntry(), QStringLiteral("Include"), pattern, judged);
        };
        EntryEdit::Result expected = addInPlace(std::nullopt);
        if (expected.sshLine) {
            expected = addInPlace(*expected.sshLine);
        }
        ASSERT_EQ(expected.refused(), c.refused) << expected.refusal.toStdString();

        const auto other = open(config);
        // Opened last: the file on disk is the one it read, which the dialog saves over.
        const auto document = open(config);
        const QString original = document->mainFileText();
        QObject first;
        UserEdit::submit(&first,
            onEntry(*other, QStringLiteral("web"),
                [](ConfigEntry& web) { return EntryEdit::setField(web, EntryEdit::Field::user, QStringLiteral("u")); }),
            {});
        ASSERT_FALSE(EditQueue::shared().idle()) << "the User did not wait for its verdict";
        QPointer<AddIncludePatternDialog> dialog = new AddIncludePatternDialog(document.get());
        dialog->patternField()->setText(pattern);
        dialog->addIncludePattern();
        EXPECT_EQ(dialog->patternField()->text(), pattern);
        settleEdits();
        spin();

        if (c.refused) {
            QMessageBox* shown = openAlert(QStringLiteral("editRefused"));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->informativeText(), expected.refusal);
            EXPECT_EQ(document->mainFileText(), original);
            EXPECT_FALSE(document->undoManager()->canUndo());
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->patternField()->isEnabled());
            EXPECT_EQ(dialog->patternField()->text(), pattern);
        } else {
            EXPECT_EQ(QString::fromUtf8(read(QStringLiteral("config"))), inPlace->mainFileText());
            EXPECT_NE(find(*document, QStringLiteral("inc")), nullptr);
        }
        closeAlerts();
        delete dialog.data();
    }
}

// Edits asked for one after another are made in that order, each judged against the document as the edit
// before it left it, never against a reading made before that edit was made. The Delete takes away the
// IgnoreUnknown the host's line needs: made once the line is gone, refused while it stands.
TEST_F(QueuedEdits, EditsAreJudgedInTheOrderTheyWereAskedFor)
{
    const QByteArray config
        = "Host *\n  IgnoreUnknown UseKeychain\nHost mac\n  HostName m.example\n  UseKeychain yes\nHost web\n"
          "  HostName w.example\n";
    const auto removeLine = [](ConfigEntry& mac) {
        KeyValue* keychain = optionOf(mac, QStringLiteral("UseKeychain"));
        return keychain ? EntryEdit::removeOption(*keychain) : EntryEdit::Result::refusedWith(QStringLiteral("gone"));
    };
    const auto removeStar = [](ConfigEntry& star) { return EntryEdit::remove(star); };
    QObject context;
    const struct {
        const char* what;
        bool lineFirst;
    } orders[] = { { "the line, then the Delete", true }, { "the Delete, then the line", false } };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        const auto document = open(config);
        std::vector<std::pair<QString, EntryEdit::Result>> outcomes;
        const auto ask
            = [&](const QString& name, const QString& alias, std::function<EntryEdit::Result(ConfigEntry&)> edit) {
                  UserEdit::submit(&context, onEntry(*document, alias, std::move(edit)),
                      [&outcomes, name](const EntryEdit::Result& result) { outcomes.emplace_back(name, result); });
              };
        // A host's User first, which waits for its verdict: the other two queue behind it.
        ask(QStringLiteral("user"), QStringLiteral("web"),
            [](ConfigEntry& web) { return EntryEdit::setField(web, EntryEdit::Field::user, QStringLiteral("u")); });
        if (order.lineFirst) {
            ask(QStringLiteral("line"), QStringLiteral("mac"), removeLine);
            ask(QStringLiteral("delete"), QStringLiteral("*"), removeStar);
        } else {
            ask(QStringLiteral("delete"), QStringLiteral("*"), removeStar);
            ask(QStringLiteral("line"), QStringLiteral("mac"), removeLine);
        }
        settleEdits();

        ASSERT_EQ(outcomes.size(), 3U);
        EXPECT_EQ(outcomes[0].first, QStringLiteral("user"));
        EXPECT_TRUE(outcomes[0].second.done());
        EXPECT_EQ(outcomes[1].first, order.lineFirst ? QStringLiteral("line") : QStringLiteral("delete"));
        EXPECT_EQ(outcomes[2].first, order.lineFirst ? QStringLiteral("delete") : QStringLiteral("line"));
        const EntryEdit::Result& deleted = order.lineFirst ? outcomes[2].second : outcomes[1].second;
        EXPECT_EQ(deleted.refused(), !order.lineFirst) << deleted.refusal.toStdString();
        EXPECT_EQ(document->mainFileText().contains(QStringLiteral("IgnoreUnknown")), !order.lineFirst);
        EXPECT_FALSE(document->mainFileText().contains(QStringLiteral("UseKeychain yes")));

        // Each edit made is one undo step; the refused one left none.
        int steps = 0;
        while (document->undoManager()->canUndo()) {
            document->undoManager()->undo();
            ++steps;
        }
        EXPECT_EQ(steps, order.lineFirst ? 3 : 2);
        EXPECT_EQ(document->mainFileText(), open(config)->mainFileText());
    }
}

// An edit whose context went before its turn came is dropped untold, and the edits after it go on.
TEST_F(QueuedEdits, AnEditWhoseContextIsGoneIsDropped)
{
    const auto document = open("Host web\n  HostName w.example\nHost *\n  User star\n");
    QObject owner;
    bool told = false;
    bool after = false;
    {
        QObject gone;
        UserEdit::submit(&owner,
            onEntry(*document, QStringLiteral("web"),
                [](ConfigEntry& web) {
                    return EntryEdit::setField(web, EntryEdit::Field::user, QStringLiteral("first"));
                }),
            [](const EntryEdit::Result&) {});
        UserEdit::submit(&gone,
            onEntry(*document, QStringLiteral("web"),
                [](ConfigEntry& web) {
                    return EntryEdit::setField(web, EntryEdit::Field::port, QStringLiteral("2200"));
                }),
            [&told](const EntryEdit::Result&) { told = true; });
    }
    UserEdit::submit(&owner,
        onEntry(*document, QStringLiteral("web"),
            [](ConfigEntry& web) {
                return EntryEdit::setField(web, EntryEdit::Field::hostName, QStringLiteral("h.example"));
            }),
        [&after](const EntryEdit::Result& result) { after = result.done(); });
    settleEdits();
    EXPECT_FALSE(told);
    EXPECT_TRUE(after);
    EXPECT_FALSE(document->mainFileText().contains(QStringLiteral("2200")));
}

// The sidebar's commands end as the same edit made in place: made or refused in the same words, one undo
// step when made and none when refused. The section "*" holds the IgnoreUnknown the host "mac" needs.
TEST_F(QueuedEdits, ACommandEndsAsTheEditMadeInPlace)
{
    const QByteArray config = "Host *\n  IgnoreUnknown UseKeychain\nHost mac\n  HostName m.example\n  UseKeychain yes\n"
                              "Host web\n  HostName w.example\n";
    const auto disable = [](ConfigFile& document, const QString& alias) {
        SelectedEntryActionsResponder responder(&document, {}, {});
        responder.setSelectedEntry(&document, find(document, alias)->objectID());
        responder.perform(QStringLiteral("disableOrEnableConfiguration:"), {});
        settleEdits();
    };
    const auto remove = [](ConfigFile& document, const QString& alias) {
        SelectedEntryActionsResponder::deleteWithConfirmation(&document, find(document, alias)->objectID(), nullptr);
        settleEdits();
    };
    const auto drop = [](ConfigFile& document, const QString& alias) {
        // Dropped at the end of the top level.
        ConfigEntryTreeController model(&document);
        model.fetch();
        spin();
        std::unique_ptr<QMimeData> dragged(model.mimeData({ model.indexOf(find(document, alias)) }));
        ASSERT_NE(dragged, nullptr);
        EXPECT_TRUE(model.dropMimeData(dragged.get(), Qt::MoveAction, model.rowCount(), 0, {}));
        settleEdits();
    };
    const struct {
        const char* what;
        const char* alias;
        std::function<void(ConfigFile&, const QString&)> door;
        std::function<EntryEdit::Result(ConfigEntry&)> inPlace;
        bool refused;
    } cases[] = {
        { "disabling a host", "mac", disable, [](ConfigEntry& e) { return EntryEdit::setInactive(e, true); }, false },
        { "disabling the section a host needs", "*", disable,
            [](ConfigEntry& e) { return EntryEdit::setInactive(e, true); }, true },
        { "deleting a host", "mac", remove, [](ConfigEntry& e) { return EntryEdit::remove(e); }, false },
        { "deleting the section a host needs", "*", remove, [](ConfigEntry& e) { return EntryEdit::remove(e); }, true },
        { "moving the section a host needs after it", "*", drop,
            [](ConfigEntry& e) { return EntryEdit::move(e, nullptr, 100); }, true },
    };
    Settings::manager().setDoNotShowEntryDeleteWarning(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto inPlace = open(config);
        const EntryEdit::Result expected = c.inPlace(*find(*inPlace, QString::fromLatin1(c.alias)));
        ASSERT_EQ(expected.refused(), c.refused) << expected.refusal.toStdString();

        const auto document = open(config);
        const QString original = document->mainFileText();
        c.door(*document, QString::fromLatin1(c.alias));
        expectEndsAsInPlace(*document, *inPlace, original, expected);
    }
}

// Commands given one after another through the sidebar are made in that order, each judged against the
// document as the one before it left it: the section "*" can be disabled once the host that needs its
// IgnoreUnknown is deleted, not before. A host's User typed first waits for its verdict, so that both
// commands queue behind it.
TEST_F(QueuedEdits, CommandsAreJudgedInTheOrderTheyWereGiven)
{
    const QByteArray config = "Host *\n  IgnoreUnknown UseKeychain\nHost mac\n  HostName m.example\n  UseKeychain yes\n"
                              "Host web\n  HostName w.example\n";
    Settings::manager().setDoNotShowEntryDeleteWarning(true);
    QObject context;
    for (const bool deleteFirst : { true, false }) {
        SCOPED_TRACE(deleteFirst ? "the delete, then the disable" : "the disable, then the delete");
        const auto document = open(config);
        SelectedEntryActionsResponder responder(document.get(), {}, {});
        responder.setSelectedEntry(document.get(), find(*document, QStringLiteral("*"))->objectID());
        UserEdit::submit(&context,
            onEntry(*document, QStringLiteral("web"),
                [](ConfigEntry& web) { return EntryEdit::setField(web, EntryEdit::Field::user, QStringLiteral("u")); }),
            {});
        const auto deleteMac = [&] {
            SelectedEntryActionsResponder::deleteWithConfirmation(
                document.get(), find(*document, QStringLiteral("mac"))->objectID(), nullptr);
        };
        if (deleteFirst) {
            deleteMac();
            responder.perform(QStringLiteral("disableOrEnableConfiguration:"), {});
        } else {
            responder.perform(QStringLiteral("disableOrEnableConfiguration:"), {});
            deleteMac();
        }
        settleEdits();

        EXPECT_EQ(find(*document, QStringLiteral("mac")), nullptr);
        EXPECT_EQ(find(*document, QStringLiteral("*"))->isInactive(), deleteFirst);
        EXPECT_EQ(openAlert(QStringLiteral("editRefused")) != nullptr, !deleteFirst);
        closeAlerts();
        // Each edit made is one undo step; the refused one left none.
        int steps = 0;
        while (document->undoManager()->canUndo()) {
            document->undoManager()->undo();
            ++steps;
        }
        EXPECT_EQ(steps, deleteFirst ? 3 : 2);
        EXPECT_EQ(document->mainFileText(), open(config)->mainFileText());
    }
}
