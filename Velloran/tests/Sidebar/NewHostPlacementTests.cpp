/*
 * Checks where a newly made host lands in the file and whether it is refused. Hosts are made by
 * command import, by the scripting createHost, by copying and renaming an entry, and by naming a
 * copy in the detail pane. Each case opens a config through the fixture and makes the host through
 * imported, scripted or EntryEdit directly. It then reads the Result: done, with or without a note
 * naming the shadowing line, or refused with the file text and undo stack untouched. ssh's
 * readings of other hosts are taken before the edit and compared after saving. The GUI cases also
 * require that exactly one message box reports the outcome.
 */
#include "Detail/ConfigEntryDetailView.h"
#include "Scripting/Scriptable.h"
#include "Sidebar/SSHCommandImportDialog.h"
#include "SidebarTestSupport.h"

#include "VelloranCore/Edit/SSHCommandImport.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>

namespace {

// A new host made by a door (the import after the selection, or a script's MakeHost at the end) keeps its
// place where ssh reads its values there, goes before the `Host *` that would give them first, or is
// refused; the installed ssh tells what each host of the saved file comes to.
class NewHostPlacement : public SidebarFixture {
protected:
    void SetUp() override
    {
        SidebarFixture::SetUp();
        // Scripting is allowed for every test of this suite, since several cases make hosts
        // through Scriptable.
        Settings::manager().setAllowAppleScript(true);
    }

    void TearDown() override
    {
        // Closes any message box a test left visible, for example after an assertion stopped it
        // early. Pending events are then processed so the close is handled before the fixture's
        // own teardown.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                box->close();
            }
        }
        QCoreApplication::processEvents();
        SidebarFixture::TearDown();
    }

    // `ssh -G` of the file as saved for each name, but for lines naming the file itself.
    std::map<QString, QString> seen(const QStringList& names) const { return oracle(names); }
};

// Imports one ssh command after the given entry, where nullptr means nothing is selected.
// createHost may return the ssh line it still needs judged. That line is added to judged and the
// import is retried, until no line is asked for or the one asked for is already judged. The repeat
// check stops the loop from running forever. Example: the first call asks for line L, so the
// second call runs with judged = [L]; if it asks for L again, the loop ends with that result.
EntryEdit::Result imported(ConfigFile& document, ConfigEntry* after, const QString& command)
{
    const SSHCommandLineParser parser(command);
    // The lines ssh must judge are taken as it takes them.
    QStringList judged;
    EntryEdit::Result result = SSHCommandImport::createHost(document, after, parser, judged);
    while (result.sshLine && !judged.contains(*result.sshLine)) {
        judged.append(*result.sshLine);
        result = SSHCommandImport::createHost(document, after, parser, judged);
    }
    return result;
}

EntryEdit::Result scripted(ConfigFile& document, const QVariantMap& properties)
{
    // The environment offers only this document as a config file and drops every notification, so
    // the only outcome is what createHost writes into the note or throws.
    Scriptable::Environment environment;
    environment.configFiles = [&document] { return QList<ConfigFile*> { &document }; };
    environment.notify = [](const QString&, const QString&) {};
    EntryEdit::Result result;
    try {
        Scriptable(environment).createHost(properties, &result.note);
    } catch (const Scriptable::Error& error) {
        // A thrown Scriptable::Error becomes the refusal. On success only the note is set.
        result.refusal = error.message();
    }
    return result;
}

// Linear search over all entries for the first whose alias matches exactly; "*" finds the `Host *`
// entry. Returns nullptr when none matches.
ConfigEntry* named(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->alias() == alias) {
            return entry;
        }
    }
    return nullptr;
}

TEST_F(NewHostPlacement, ANewHostGoesWhereSshReadsItsValues)
{
    const QByteArray starFirst = "Host *\n    User star\n    Port 2200\n\nHost a\n    HostName a.example\n\nHost b\n"
                                 "    HostName b.example\n";
    const QByteArray starLast = "Host a\n    HostName a.example\n\nHost b\n    HostName b.example\n\nHost *\n"
                                "    User star\n    Port 2200\n";
    const QString command = QStringLiteral("ssh -p 2202 bob@impx.example.com");
    const QVariantMap properties { { QStringLiteral("alias"), QStringLiteral("impx.example.com") },
        { QStringLiteral("user"), QStringLiteral("bob") }, { QStringLiteral("port"), 2202 } };
    // The entry the import follows: above `Host *`, on it, none.
    const auto above = [](ConfigFile& document, bool starFirstInFile) -> ConfigEntry* {
        return starFirstInFile ? static_cast<ConfigEntry*>(document.globalConfigEntry())
                               : named(document, QStringLiteral("b"));
    };
    const struct {
        const char* what;
        bool starFirstInFile;
        std::function<EntryEdit::Result(ConfigFile&)> make;
        // True when the host must be moved before `Host *`, which is then reported in a note
        // naming “User star”.
        bool moves;
    } cases[] = {
        { "first, import with the global section selected", true,
            [&](ConfigFile& d) { return imported(d, above(d, true), command); }, false },
        { "first, import with Host * selected", true,
            [&](ConfigFile& d) { return imported(d, named(d, QStringLiteral("*")), command); }, true },
        { "first, import with nothing selected", true, [&](ConfigFile& d) { return imported(d, nullptr, command); },
            true },
        { "first, MakeHost", true, [&](ConfigFile& d) { return scripted(d, properties); }, true },
        { "last, import with b selected", false, [&](ConfigFile& d) { return imported(d, above(d, false), command); },
            false },
        { "last, import with Host * selected", false,
            [&](ConfigFile& d) { return imported(d, named(d, QStringLiteral("*")), command); }, true },
        { "last, import with nothing selected", false, [&](ConfigFile& d) { return imported(d, nullptr, command); },
            true },
        { "last, MakeHost", false, [&](ConfigFile& d) { return scripted(d, properties); }, true },
    };
    // Eight cases: two files times four ways of making the host. It stays put without a note only
    // when the import follows the entry just above `Host *`, that is the global section when the
    // star comes first, or b when it comes last. Following `Host *` itself, following nothing (the
    // end), or MakeHost each land after the star and must be moved.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = open(c.starFirstInFile ? starFirst : starLast);
        // Readings of a and b taken before the edit; after saving, they must be the same.
        const auto others = seen({ QStringLiteral("a"), QStringLiteral("b") });
        const EntryEdit::Result result = c.make(*document);
        ASSERT_TRUE(result.done()) << result.refusal.toStdString();
        EXPECT_EQ(!result.note.isEmpty(), c.moves) << result.note.toStdString();
        if (c.moves) {
            EXPECT_TRUE(result.note.contains(QStringLiteral("“User star”"))) << result.note.toStdString();
        }
        document->save();
        EXPECT_EQ(oracleValue(QStringLiteral("impx.example.com"), QStringLiteral("user")), QStringLiteral("bob"));
        EXPECT_EQ(oracleValue(QStringLiteral("impx.example.com"), QStringLiteral("port")), QStringLiteral("2202"));
        EXPECT_EQ(seen({ QStringLiteral("a"), QStringLiteral("b") }), others) << "another host reads otherwise";
        // Wherever it was made, it stands before the `Host *` in the end.
        const QByteArray text = read(QStringLiteral("config"));
        // The new host's header must come before the `Host *` header in the saved text, whichever
        // way it was made.
        EXPECT_LT(text.indexOf("Host impx.example.com"), text.indexOf("Host *")) << text.constData();
    }
}

// An IdentityFile beside a `Host *` one is read too (ssh adds them up): made where it was asked for.
TEST_F(NewHostPlacement, AValueSshAddsUpKeepsThePlace)
{
    // Nothing is selected, so the host is made at the end, after `Host *`. Because ssh adds up
    // IdentityFile values, it stays there with no note, and ssh reads both keys for it.
    auto document = open("Host a\n    HostName a.example\n\nHost *\n    IdentityFile ~/.ssh/id_star\n");
    const EntryEdit::Result result
        = imported(*document, nullptr, QStringLiteral("ssh -i ~/.ssh/id_new impy.example.com"));
    ASSERT_TRUE(result.done()) << result.refusal.toStdString();
    EXPECT_TRUE(result.note.isEmpty()) << result.note.toStdString();
    document->save();
    const QByteArray text = read(QStringLiteral("config"));
    // Unlike the cases above, the new host stays after `Host *`.
    EXPECT_GT(text.indexOf("Host impy.example.com"), text.indexOf("Host *")) << text.constData();
    const QString seen = oracle(QStringLiteral("impy.example.com"));
    EXPECT_TRUE(seen.contains(QStringLiteral("identityfile ~/.ssh/id_star"))) << seen.toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("identityfile ~/.ssh/id_new"))) << seen.toStdString();
}

// Where no place lets ssh read a value given, or the only one would change another host, nothing is made
// and the refusal names the line ssh reads first.
TEST_F(NewHostPlacement, ANewHostWhoseValuesSshWouldNeverReadIsRefused)
{
    const struct {
        const char* what;
        QByteArray file;
        std::function<EntryEdit::Result(ConfigFile&)> make;
        const char* named;
    } cases[] = {
        { "import below a global User", "User star\n\nHost a\n    HostName a.example\n",
            [](ConfigFile& d) { return imported(d, named(d, QStringLiteral("a")), QStringLiteral("ssh bob@impz")); },
            "line 1 of ~/.ssh/config (“User star”)" },
        { "MakeHost below a global Port", "Port 2200\n\nHost a\n    HostName a.example\n",
            [](ConfigFile& d) {
                return scripted(
                    d, { { QStringLiteral("alias"), QStringLiteral("impz") }, { QStringLiteral("port"), 2202 } });
            },
            "line 1 of ~/.ssh/config (“Port 2200”)" },
        { "MakeHost of a pattern that would give another host its User",
            "Host a.new0.corp.example\n    HostName 10.0.0.1\n\nHost *\n    User star\n",
            [](ConfigFile& d) {
                return scripted(d,
                    { { QStringLiteral("alias"), QStringLiteral("*.new0.corp.example") },
                        { QStringLiteral("user"), QStringLiteral("bob") } });
            },
            "a.new0.corp.example" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = open(c.file);
        // Captured so a refusal can be checked to leave the main file and the undo stack exactly
        // as they were.
        const QString before = document->mainFileText();
        const EntryEdit::Result result = c.make(*document);
        EXPECT_TRUE(result.refused());
        EXPECT_TRUE(result.refusal.contains(QString::fromUtf8(c.named))) << result.refusal.toStdString();
        EXPECT_EQ(document->mainFileText(), before);
        EXPECT_FALSE(document->undoManager()->canUndo());
    }
}

// A new host is judged for each of its names and in both of ssh's passes; the other hosts are judged by
// what ssh reads for them. Each row: the files, the MakeHost, whether it is made (with a note) or refused
// (naming `named`), what ssh reads for the new host's names, and names whose reading must not change.
TEST_F(NewHostPlacement, EachNameOfANewHostIsJudgedInBothPasses)
{
    const struct {
        const char* what;
        QByteArray config;
        QByteArray included;
        const char* alias;
        bool made;
        const char* named;
        QStringList bob;
        // Names whose ssh reading, taken before the edit, must be the same after saving.
        QStringList unchanged;
    } cases[] = {
        { "a second pass brings the hosts of a pattern to the section that shadows it",
            "Match final\n\nHost b\n    User u1\n\nHost *.example\n    HostName b\n", "", "b", false, "*.example", {},
            { "b", "q.example" } },
        { "a second pass brings the hosts of a pattern, which read the same before a Host *",
            "Match final\n\nHost *.example\n    HostName b\n\nHost *\n    User star\n", "", "b", true, "“User star”",
            { "b" }, { "q.example", "other" } },
        { "a negation spares one name of two", "Host * !n1\n    User star\n", "", "n1 n2", true, "“User star”",
            { "n1", "n2" }, { "other" } },
        { "a negation spares one name, whose other is shadowed before any section",
            "Include inc.conf\n\nHost a\n    HostName a.example\n", "Host * !n1\n    User star\n", "n1 n2", false,
            "“User star”", {}, { "n1", "n2", "a" } },
        { "the shadowing line stands in a file included under Host *",
            "Host a\n    HostName a.example\n\nHost *\n    Include inc.conf\n", "User star\n", "impz", true,
            "“User star”", { "impz" }, { "a", "other" } },
        { "another host reads the same value from the new host after the move",
            "Host a.new.example\n    HostName 10.0.0.1\n\nHost *\n    User bob\n", "", "*.new.example", true,
            "“User bob”", { "a.new.example", "q.new.example" }, { "a.new.example", "other" } },
        { "a pattern's own hosts read the value given after the move, in a second pass too",
            "Match final\n\nHost *\n    User star\n", "", "*.new.example", true, "“User star”",
            { "q.new.example", "web.new.example" }, { "other", "q.example" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written to disk first, so ssh and the document see the same Include
        // target, then the main file is opened. An empty included text is still written.
        writeConfigAndIncluded(c.config, c.included);
        auto document = open(c.config);
        const auto others = seen(c.unchanged);
        const QString before = document->mainFileText();
        // Every row makes the host with User bob, so c.bob lists the names for which ssh must then
        // read bob.
        const EntryEdit::Result result = scripted(*document,
            { { QStringLiteral("alias"), QString::fromLatin1(c.alias) },
                { QStringLiteral("user"), QStringLiteral("bob") } });
        EXPECT_EQ(result.done(), c.made) << result.refusal.toStdString();
        // A made host reports through its note and a refused one through its refusal. Both must
        // contain c.named, e.g. "“User star”" when the host moved before `Host * !n1`.
        const QString told = c.made ? result.note : result.refusal;
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.named))) << told.toStdString();
        // Only a refusal promises an untouched file; a made host has changed it.
        if (!c.made) {
            EXPECT_EQ(document->mainFileText(), before);
        }
        document->save();
        for (const QString& name : c.bob) {
            EXPECT_EQ(oracleValue(name, QStringLiteral("user")), QStringLiteral("bob")) << name.toStdString();
        }
        EXPECT_EQ(seen(c.unchanged), others) << "another host reads otherwise";
    }
}

// A copy is made without a name, and ssh's reading of its values depends on the name it gets: it is
// placed once it is named.
TEST_F(NewHostPlacement, ACopyIsPlacedWhenItIsNamed)
{
    const struct {
        const char* what;
        QByteArray file;
        const char* name;
        const char* shadowing;
    } cases[] = {
        { "a duplicate after Host *", "Host *\n    User star\n\nHost web\n    HostName web.example\n    User alice\n",
            "dup1", "“User star”" },
        { "a duplicate named into a pattern before it",
            "Host *.corp\n    User corp\n\nHost web\n    HostName web.example\n    User alice\n", "dup1.corp",
            "“User corp”" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = open(c.file);
        const auto others = seen({ QStringLiteral("web") });
        ConfigEntry* copy = nullptr;
        // The copy of web is made with no name, so there is nothing yet to place and no note.
        const EntryEdit::Result made = EntryEdit::createEntry(
            *document, named(*document, QStringLiteral("web")), named(*document, QStringLiteral("web")), &copy);
        ASSERT_TRUE(made.done()) << made.refusal.toStdString();
        EXPECT_TRUE(made.note.isEmpty()) << made.note.toStdString();
        // Naming the copy is when it is judged. "dup1" would read “User star” after `Host *`;
        // "dup1.corp" would read “User corp” from the pattern before it. Either way the note names
        // that line and the copy is moved so that it reads alice.
        const EntryEdit::Result renamed = EntryEdit::rename(*copy, QString::fromLatin1(c.name));
        ASSERT_TRUE(renamed.done()) << renamed.refusal.toStdString();
        EXPECT_TRUE(renamed.note.contains(QString::fromUtf8(c.shadowing))) << renamed.note.toStdString();
        document->save();
        EXPECT_EQ(oracleValue(QString::fromLatin1(c.name), QStringLiteral("user")), QStringLiteral("alice"));
        // web's reading must not change because its copy was placed.
        EXPECT_EQ(seen({ QStringLiteral("web") }), others);
    }
}

// A copy named in the detail pane, a key at a time: nothing is told while it is typed; when the name is
// finished, where the copy went is told once, as what was done, and a name no place suits is refused
// with a warning, the copy left without a name. So too when the keys and the end come faster than the
// names are made (each name waits its turn among the edits, its verdict worked out off the GUI thread).
TEST_F(NewHostPlacement, ACopyNamedInThePaneIsToldOnceWhenTheNameIsFinished)
{
    const struct {
        const char* what;
        QByteArray file;
        const char* box;
        QMessageBox::Icon icon;
        const char* told;
        const char* alias;
    } cases[] = {
        { "moved before the pattern",
            "Host dup*\n    User dupstar\n\nHost web\n    HostName web.example\n"
            "    User webuser\n",
            "editNote", QMessageBox::Information, "“User dupstar”", "dup1" },
        { "refused below a global User", "User star\n\nHost web\n    HostName web.example\n    User webuser\n",
            "editRefused", QMessageBox::Warning, "“User star”", "" },
    };
    for (const auto& c : cases) {
        // Each case runs twice: settling the edits after every key, or sending all keys and Return
        // with no wait, so the names queue up.
        for (const bool keysWait : { true, false }) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(keysWait ? "each key named before the next" : "the keys and the end typed at once");
            auto document = open(c.file);
            ConfigEntry* web = named(*document, QStringLiteral("web"));
            ConfigEntry* copy = nullptr;
            // edit is the fixture helper that applies the result; the pane then shows the unnamed
            // copy through the selected-entry subject.
            edit(EntryEdit::createEntry(*document, web, web, &copy));
            QMainWindow window;
            MainWindowContext context;
            context.document = document.get();
            context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(copy->objectID());
            auto* view = new ConfigEntryDetailView({}, &window);
            window.setCentralWidget(view);
            view->setContext(context);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::hangCapMs));
            // Key clicks go to the alias field, so it must hold focus before typing starts.
            view->aliasField()->setFocus();
            ASSERT_TRUE(TestSupport::waitUntil([&] { return view->aliasField()->hasFocus(); }));
            // Lists the visible top-level message boxes; used to prove none appears while typing
            // and exactly one after.
            const auto boxes = [] {
                QList<QMessageBox*> shown;
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                        shown.append(box);
                    }
                }
                return shown;
            };
            // Types "dup1" one key at a time; only the keysWait run lets each partial name settle
            // before the next key.
            for (const QChar letter : QStringLiteral("dup1")) {
                QTest::keyClick(view->aliasField(), letter.toLatin1());
                if (keysWait) {
                    settleEdits();
                }
                EXPECT_TRUE(boxes().isEmpty()) << "told while typing";
            }
            // Return finishes the name, and only then may a box appear.
            QTest::keyClick(view->aliasField(), Qt::Key_Return);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !boxes().isEmpty(); })) << "not told";
            // Events are spun after the first box shows, so a second box would appear before the
            // count is checked.
            spin();
            const QList<QMessageBox*> told = boxes();
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.front()->objectName(), QLatin1String(c.box));
            EXPECT_EQ(told.front()->icon(), c.icon);
            EXPECT_TRUE(told.front()->informativeText().contains(QString::fromUtf8(c.told)))
                << told.front()->informativeText().toStdString();
            // In the refused case both the copy and the field end with an empty alias.
            EXPECT_EQ(copy->alias(), QLatin1String(c.alias));
            EXPECT_EQ(view->aliasField()->text(), QLatin1String(c.alias));
            told.front()->close();
            // Closing the box and spinning again must not bring up another.
            spin();
            EXPECT_TRUE(boxes().isEmpty()) << "told twice";
            // Only a name that was kept is saved and checked: the moved copy reads the webuser it
            // was copied with.
            if (*c.alias) {
                document->save();
                EXPECT_EQ(oracleValue(QString::fromLatin1(c.alias), QStringLiteral("user")), QStringLiteral("webuser"));
            }
        }
    }
}

// The import's note is told over the window once its dialog has closed, and stays.
TEST_F(NewHostPlacement, TheImportsNoteOutlivesItsDialog)
{
    auto document = open("Host a\n    HostName a.example\n\nHost *\n    User star\n");
    QMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::hangCapMs));
    QPointer<SSHCommandImportDialog> dialog = new SSHCommandImportDialog(document.get(), &window);
    // Returning nullptr places the import as if nothing were selected, that is at the end, after
    // `Host *`, so the host is moved and a note is due.
    dialog->placeAfter = [] { return nullptr; };
    dialog->open();
    dialog->commandField()->setText(QStringLiteral("ssh bob@impx.example.com"));
    dialog->importButton()->click();
    // The dialog deletes itself after importing, which the QPointer shows by turning null.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !dialog; })) << "the dialog stays";
    QMessageBox* note = nullptr;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Keeps the last visible box named editNote among the top-level widgets, or leaves
            // note unchanged when none is found.
            note = box && box->isVisible() && box->objectName() == QLatin1String("editNote") ? box : note;
        }
        return note != nullptr;
    }));
    // The note belongs to the window rather than the dialog, so it survives the dialog's deletion.
    EXPECT_EQ(note->parentWidget(), &window);
    EXPECT_EQ(note->icon(), QMessageBox::Information);
    EXPECT_TRUE(note->informativeText().contains(QStringLiteral("“User star”")))
        << note->informativeText().toStdString();
    // After pending events run, the note must still be visible rather than closed with the dialog.
    spin();
    EXPECT_TRUE(note->isVisible());
}

} // namespace
