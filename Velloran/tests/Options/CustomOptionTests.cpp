/*
 * Tests the dialog that adds or edits one custom option on a host entry. Each test opens a config
 * through OptionsFixture and builds the dialog with configureForAdding or configureForEditing,
 * given the document and an object id. It then drives the keyword combo box and whatever value
 * control the editor view shows, and accepts. An accepted edit may be queued or wait for ssh's
 * verdict, so tests settle or wait before saving. Results are judged by the saved bytes, by the
 * lines the oracle reports for the host, or by a refusal: OK disabled, a message shown and the
 * file unchanged.
 */
#include "Options/CustomOptionDialog.h"
#include "Options/KeyValueEditorView.h"
#include "OptionsFixture.h"

#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Helpers shared by every test below; all of them reach the dialog only through its public
// accessors.
class CustomOptionTest : public OptionsFixture {
public:
    // Returns a new, unparented dialog set to add an option to the entry with this alias. The
    // entry must exist, because its objectID is read without a null check.
    CustomOptionDialog* addDialog(const QString& alias)
    {
        auto* dialog = new CustomOptionDialog;
        dialog->configureForAdding(document.get(), entry(alias)->objectID());
        return dialog;
    }
    static void typeKey(CustomOptionDialog* dialog, const QString& key)
    {
        // Sets the edit text instead of picking a list item, so keywords that are not in the list
        // (such as "unknownthing" or "NoSuchOption") reach the dialog exactly as typed.
        dialog->keywordsComboBox()->setEditText(key);
    }
    // The value widget the editor view shows at this moment; its class follows the keyword, as the
    // tests check: QLineEdit, QCheckBox or QComboBox.
    static QWidget* control(CustomOptionDialog* dialog) { return dialog->editorView()->editorWidget(); }
    static void typeValue(CustomOptionDialog* dialog, const QString& text)
    {
        // Only line-edit values can be typed. The ASSERT_NE returns from this helper only, not
        // from the calling test.
        auto* field = qobject_cast<QLineEdit*>(control(dialog));
        ASSERT_NE(field, nullptr);
        // Clearing first and then sending key events makes the field hold exactly the given text,
        // entered as a user would type it rather than set with setText.
        field->clear();
        QTest::keyClicks(field, text);
    }
};

// One case per kind of value control. Each case drives its control, and the oracle must then
// report exactly one line for the keyword, in lower case with the value ssh parsed; for example,
// typing "3" for ConnectionAttempts gives "connectionattempts 3".
TEST_F(CustomOptionTest, EveryKindOfValueIsWhatSshReads)
{
    struct Case {
        const char* key;
        std::function<void(CustomOptionDialog*)> drive;
        const char* expected;
    };
    const std::vector<Case> cases = {
        { "ConnectionAttempts", [](CustomOptionDialog* d) { typeValue(d, QStringLiteral("3")); },
            "connectionattempts 3" },
        { "compression", [](CustomOptionDialog* d) { qobject_cast<QCheckBox*>(control(d))->setChecked(true); },
            "compression yes" },
        { "StrictHostKeyChecking",
            [](CustomOptionDialog* d) {
                auto* box = qobject_cast<QComboBox*>(control(d));
                // findText returns -1 when the text is missing, and index -1 leaves the box with
                // no choice, so this case depends on "accept-new" being among the box's items.
                box->setCurrentIndex(box->findText(QStringLiteral("accept-new")));
            },
            "stricthostkeychecking accept-new" },
        { "ServerAliveInterval", [](CustomOptionDialog* d) { typeValue(d, QStringLiteral("30")); },
            "serveraliveinterval 30" },
        { "ProxyCommand", [](CustomOptionDialog* d) { typeValue(d, QStringLiteral("ssh -W %h:%p 'jump host'")); },
            "proxycommand ssh -W %h:%p 'jump host'" },
        { "EscapeChar", [](CustomOptionDialog* d) { typeValue(d, QStringLiteral("^]")); }, "escapechar \\^]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case reopens the config, so options added by earlier cases do not show up in this
        // host's lines.
        openConfig("Host web\n\tHostName web.example.org\n");
        CustomOptionDialog* dialog = addDialog(QStringLiteral("web"));
        typeKey(dialog, QString::fromLatin1(c.key));
        ASSERT_NE(control(dialog), nullptr);
        c.drive(dialog);
        // On failure the message label is printed, so the log shows why OK was off.
        ASSERT_TRUE(dialog->doneButton()->isEnabled()) << dialog->messageLabel()->text().toStdString();
        dialog->accept();
        // The accepted edit may still be queued; settling first makes the save include it.
        settleEdits();
        save();
        // The keyword is the first word of the expected line. The trailing space added below
        // keeps, for example, "compression " from matching a longer keyword that starts the same
        // way.
        const QString key = QString::fromLatin1(c.expected).section(u' ', 0, 0);
        EXPECT_EQ(oracleLines(QStringLiteral("web"), { key + u' ' }), QStringList { QString::fromLatin1(c.expected) });
    }
}

// Each pair is one that must leave OK disabled. The list covers keywords that open or pull in
// sections (Host, Match, Include), a key starting with '#', keywords kept out of the list, keys
// holding a space or '=', counts that are zero, negative or not numbers, and values with a quote,
// an apostrophe, a leading '#' or nothing at all.
TEST_F(CustomOptionTest, KeysAndValuesThatWouldBreakTheFileAreRefused)
{
    openConfig("Host web\n\tHostName web.example.org\n");
    save();
    // The bytes are taken after a first save, so the final comparison measures only what the
    // dialogs wrote.
    const QByteArray before = read(QStringLiteral("config"));
    struct Case {
        const char* key;
        const char* value;
    };
    const Case refused[] = {
        { "Host", "x" },
        { "Match", "all" },
        { "Include", "other" },
        { "#VELLORANIcon", "x" },
        { "UseKeychain", "yes" },
        { "NoSuchOption", "1" },
        { "User Name", "x" },
        { "User=x", "y" },
        { "ConnectionAttempts", "0" },
        { "ConnectionAttempts", "-5" },
        { "ConnectionAttempts", "abc" },
        { "HostKeyAlias", "abc\"def" },
        { "HostKeyAlias", "it's" },
        { "HostKeyAlias", "#x" },
        { "HostKeyAlias", "" },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        CustomOptionDialog* dialog = addDialog(QStringLiteral("web"));
        typeKey(dialog, QString::fromLatin1(c.key));
        // When the key brings up a control that is not a line edit, no value is set and the key
        // alone must be refused.
        if (auto* field = qobject_cast<QLineEdit*>(control(dialog))) {
            field->setText(QString::fromLatin1(c.value));
        }
        EXPECT_FALSE(dialog->doneButton()->isEnabled());
        // Accepting while OK is disabled must write nothing, and reject then closes the dialog.
        // The byte comparison at the end proves that nothing was written.
        dialog->accept();
        dialog->reject();
    }
    // Line breaks never reach the model, also when set from code.
    CustomOptionDialog* dialog = addDialog(QStringLiteral("web"));
    typeKey(dialog, QStringLiteral("HostKeyAlias"));
    // setText from code skips key events, yet a text with a line break must still turn OK off.
    qobject_cast<QLineEdit*>(control(dialog))->setText(QStringLiteral("a\nb"));
    EXPECT_FALSE(dialog->doneButton()->isEnabled());
    dialog->reject();
    save();
    // After every refused attempt the saved file must match the bytes taken before.
    EXPECT_EQ(read(QStringLiteral("config")), before);
}

// The sheet's values pass the one value check: refused with OK disabled and the file unchanged, or
// written so that ssh reads what was typed. HostName, User and Port go to the entry's own fields.
TEST_F(CustomOptionTest, HostileValuesAreRefusedOrWrittenAsMeant)
{
    openConfig("Host web\n\tHostName web.example.org\n");
    save();
    const QByteArray before = read(QStringLiteral("config"));
    // Each entry pairs a keyword with a value the value check refuses, such as a SetEnv value with
    // a bare space, a cipher list with a space after its comma, a text where a number is expected,
    // or a port above 65535.
    const struct {
        const char* key;
        const char* value;
    } refused[] = {
        { "SetEnv", "FOO=bar baz" },
        { "Ciphers", "aes128-ctr, aes256-ctr" },
        { "ConnectTimeout", "abc" },
        { "ServerAliveInterval", "abc" },
        { "User", "a\"b" },
        { "HostName", "#h" },
        { "Port", "70000" },
        { "ProxyCommand", "nc %h %p \"" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        CustomOptionDialog* dialog = addDialog(QStringLiteral("web"));
        typeKey(dialog, QString::fromLatin1(c.key));
        auto* field = qobject_cast<QLineEdit*>(control(dialog));
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromUtf8(c.value));
        EXPECT_FALSE(dialog->doneButton()->isEnabled());
        // Every refusal must explain itself in the message label, not only disable OK.
        EXPECT_FALSE(dialog->messageLabel()->text().isEmpty());
        dialog->accept();
        dialog->reject();
    }
    save();
    EXPECT_EQ(read(QStringLiteral("config")), before);

    // Each entry pairs a typed value with the line the oracle must report for it. These are all
    // written into the same document, with no reopening between them.
    const struct {
        const char* key;
        const char* value;
        const char* reading;
    } written[] = {
        { "HostKeyAlias", "a b", "hostkeyalias a b" },
        { "SetEnv", "FOO=\"bar baz\"", "setenv FOO=bar baz" },
        { "User", "john doe", "user john doe" },
        { "HostName", "10.0.0.7", "hostname 10.0.0.7" },
        { "Port", "2222", "port 2222" },
        { "ConnectionAttempts", " 3", "connectionattempts 3" },
        // ssh reads a sign before a number; the option's one line changes.
        { "ConnectionAttempts", "+3", "connectionattempts 3" },
    };
    // Every accept adds to "web" in turn, and one settleEdits after the loop waits for all of
    // them.
    for (const auto& c : written) {
        SCOPED_TRACE(c.key);
        CustomOptionDialog* dialog = addDialog(QStringLiteral("web"));
        typeKey(dialog, QString::fromLatin1(c.key));
        auto* field = qobject_cast<QLineEdit*>(control(dialog));
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromUtf8(c.value));
        ASSERT_TRUE(dialog->doneButton()->isEnabled()) << dialog->messageLabel()->text().toStdString();
        dialog->accept();
    }
    settleEdits();
    EXPECT_TRUE(document->isDocumentEdited());
    // User and Port land in the entry's own fields. "john doe" is kept with quotes so that ssh
    // reads both words, and Port is held as the number 2222.
    EXPECT_EQ(entry(QStringLiteral("web"))->user(), QStringLiteral("\"john doe\""));
    EXPECT_EQ(entry(QStringLiteral("web"))->port(), 2222);
    save();
    // ConnectionAttempts is written twice (" 3", then "+3"), yet exactly one "connectionattempts
    // 3" line is expected, so the second write replaced the first line instead of adding another.
    for (const auto& c : written) {
        const QString reading = QString::fromUtf8(c.reading);
        EXPECT_EQ(oracleLines(QStringLiteral("web"), { reading.section(u' ', 0, 0) + u' ' }), QStringList { reading });
    }
}

// For keywords ssh reads with parsers of its own, OK asks ssh about the one line before writing it,
// after the rules, which refuse what they know ssh refuses at once.
TEST_F(CustomOptionTest, ValuesTheRulesCannotJudgeAreAskedOfSsh)
{
    // Opens and saves first so that the later byte comparison covers only what the dialogs did.
    openConfig("Host web\n\tHostName web.example.org\n");
    save();
    const QByteArray before = read(QStringLiteral("config"));

    // QPointer because the dialog can delete itself once it finishes.
    QPointer<CustomOptionDialog> judged = addDialog(QStringLiteral("web"));
    typeKey(judged, QStringLiteral("RekeyLimit"));
    qobject_cast<QLineEdit*>(control(judged))->setText(QStringLiteral("lots"));
    // "lots" is refused by the rules at once, before ssh is asked, and the message quotes the
    // value.
    EXPECT_FALSE(judged->doneButton()->isEnabled());
    EXPECT_TRUE(judged->messageLabel()->text().contains(QStringLiteral("lots")))
        << judged->messageLabel()->text().toStdString();
    judged->reject();

    // ssh joins a forwarding's two words in a buffer of 256 bytes, which the rules do not follow.
    QPointer<CustomOptionDialog> refused = addDialog(QStringLiteral("web"));
    typeKey(refused, QStringLiteral("LocalForward"));
    auto* field = qobject_cast<QLineEdit*>(control(refused));
    ASSERT_NE(field, nullptr);
    // The host part is 260 'h' characters, giving "8080 hhh…h:80". The rules accept it, so only
    // ssh's check can refuse it.
    field->setText(QStringLiteral("8080 %1:80").arg(QString(260, u'h')));
    ASSERT_TRUE(refused->doneButton()->isEnabled()) << refused->messageLabel()->text().toStdString();
    refused->accept();
    // The verdict comes later; until the message starts with "ssh refuses" nothing is decided.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return refused->messageLabel()->text().startsWith(QStringLiteral("ssh refuses")); }));
    EXPECT_FALSE(refused->doneButton()->isEnabled());
    // A refusal from ssh leaves the document unedited and the sheet open with OK disabled.
    EXPECT_FALSE(document->isDocumentEdited());
    refused->reject();
    save();
    EXPECT_EQ(read(QStringLiteral("config")), before);

    QPointer<CustomOptionDialog> taken = addDialog(QStringLiteral("web"));
    typeKey(taken, QStringLiteral("RekeyLimit"));
    qobject_cast<QLineEdit*>(control(taken))->setText(QStringLiteral("1G 1h"));
    taken->accept();
    // The option shows up only after ssh has answered, so the test waits for it instead of
    // settling.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return option(QStringLiteral("web"), QStringLiteral("RekeyLimit")) != nullptr; }));
    save();
    // ssh reports the parsed sizes as plain numbers: 1G as 1073741824 and 1h as 3600.
    EXPECT_EQ(oracleLines(QStringLiteral("web"), { QStringLiteral("rekeylimit ") }),
        QStringList { QStringLiteral("rekeylimit 1073741824 3600") });
}

// While ssh judges a value the document goes on: the sheet finds its host again by id before it writes,
// and writes nothing when the host is gone.
TEST_F(CustomOptionTest, AHostDeletedWhileSshJudgesGetsNothingWritten)
{
    // Two hosts, so that a write that lost its own host and fell to another one would be caught.
    openConfig("Host web\n\tHostName web.example.org\nHost other\n\tHostName other.example.org\n");
    QPointer<CustomOptionDialog> sheet = addDialog(QStringLiteral("web"));
    typeKey(sheet, QStringLiteral("RekeyLimit"));
    qobject_cast<QLineEdit*>(control(sheet))->setText(QStringLiteral("1G 1h"));
    sheet->accept();
    // The sheet still exists right after accept, so the verdict is still pending when the host is
    // removed.
    ASSERT_TRUE(sheet);
    // The removal is made directly through EntryEdit while the sheet waits.
    ASSERT_TRUE(EntryEdit::remove(*entry(QStringLiteral("web"))).done());
    // The sheet ends either deleted or rejected; it must not be accepted once its host is gone.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !sheet || sheet->result() == QDialog::Rejected; }));
    // Finding the host again by id must not land on "other".
    EXPECT_EQ(option(QStringLiteral("other"), QStringLiteral("RekeyLimit")), nullptr);
    save();
    EXPECT_FALSE(read(QStringLiteral("config")).contains("RekeyLimit"));
}

TEST_F(CustomOptionTest, EditingKeepsTheKeyAndValuesTheBoxDidNotChange)
{
    // "true" is not among the values the box lists, which is what lets the no-change pass below
    // check that such a value is kept.
    openConfig("Host web\n\tBatchMode true\n\tStrictHostKeyChecking true\n\tConnectionAttempts 2\n");
    save();
    const QByteArray before = read(QStringLiteral("config"));

    // OK without a change writes the same bytes: "true" stays, and so does a value outside the list.
    for (const char* key : { "BatchMode", "StrictHostKeyChecking", "ConnectionAttempts" }) {
        auto* dialog = new CustomOptionDialog;
        dialog->configureForEditing(
            document.get(), option(QStringLiteral("web"), QString::fromLatin1(key))->objectID());
        // In edit mode the keyword is fixed and its combo box is disabled.
        EXPECT_FALSE(dialog->keywordsComboBox()->isEnabled());
        // The button names the action, e.g. "Change BatchMode Value".
        EXPECT_EQ(dialog->doneButton()->text(), QStringLiteral("Change %1 Value").arg(QString::fromLatin1(key)));
        ASSERT_TRUE(dialog->doneButton()->isEnabled()) << key;
        dialog->accept();
    }
    save();
    // Confirming unchanged values must write the very same bytes; "true" is not turned into "yes".
    EXPECT_EQ(read(QStringLiteral("config")), before);

    auto* dialog = new CustomOptionDialog;
    dialog->configureForEditing(document.get(), option(QStringLiteral("web"), QStringLiteral("BatchMode"))->objectID());
    auto* box = qobject_cast<QCheckBox*>(control(dialog));
    ASSERT_NE(box, nullptr);
    // Checking and then unchecking counts as a real change, so BatchMode "true" is written as
    // "no".
    box->setChecked(true);
    box->setChecked(false);
    dialog->accept();
    dialog = new CustomOptionDialog;
    dialog->configureForEditing(
        document.get(), option(QStringLiteral("web"), QStringLiteral("ConnectionAttempts"))->objectID());
    typeValue(dialog, QStringLiteral("5"));
    dialog->accept();
    settleEdits();
    save();
    EXPECT_EQ(
        oracleLines(QStringLiteral("web"), { QStringLiteral("batchmode "), QStringLiteral("connectionattempts ") }),
        (QStringList { QStringLiteral("batchmode no"), QStringLiteral("connectionattempts 5") }));
    // Two edits, two undo steps.
    document->undoManager()->undo();
    EXPECT_EQ(option(QStringLiteral("web"), QStringLiteral("ConnectionAttempts"))->value(), QStringLiteral("2"));
    EXPECT_EQ(option(QStringLiteral("web"), QStringLiteral("BatchMode"))->value(), QStringLiteral("no"));
}

TEST_F(CustomOptionTest, CompletionAndHelpFollowTheTypedKey)
{
    openConfig("Host web\n");
    CustomOptionDialog* dialog = addDialog(QStringLiteral("web"));
    // findText gives -1 for items missing from the list; UseKeychain and Host are left out, while
    // ConnectTimeout is offered.
    EXPECT_EQ(dialog->keywordsComboBox()->findText(QStringLiteral("UseKeychain")), -1);
    EXPECT_EQ(dialog->keywordsComboBox()->findText(QStringLiteral("Host")), -1);
    EXPECT_GE(dialog->keywordsComboBox()->findText(QStringLiteral("ConnectTimeout")), 0);
    // The keyword is matched regardless of case: lower-case "compression" still brings up the
    // yes/no checkbox.
    typeKey(dialog, QStringLiteral("compression"));
    EXPECT_NE(qobject_cast<QCheckBox*>(control(dialog)), nullptr);
    // "ompress" matches "Compress" and "compress" alike, so the help check does not depend on
    // case.
    EXPECT_TRUE(dialog->helpLabel()->text().contains(QLatin1String("ompress")));
    typeKey(dialog, QStringLiteral("unknownthing"));
    // An unknown keyword falls back to a plain line edit.
    EXPECT_NE(qobject_cast<QLineEdit*>(control(dialog)), nullptr);
    delete dialog;
}

} // namespace

namespace {

// A keyword chosen with Return, typed in full or completed from its start, hands the keys that follow to
// its value: Space ticks a yes/no box, digits fill a number, and Return then adds the option ssh reads.
TEST_F(CustomOptionTest, AKeywordChosenByKeyboardHandsTheNextKeysToItsValue)
{
    // Each case gives the typed text (in full or as a prefix), the class of control expected after
    // Return, the keys that set the value, and the line the oracle must report.
    struct Case {
        const char* typed;
        const char* control;
        std::function<void(QWidget*)> setValue;
        const char* expected;
    };
    const Case cases[] = {
        { "Compression", "QCheckBox", [](QWidget* value) { QTest::keyClick(value, Qt::Key_Space); },
            "compression yes" },
        { "compr", "QCheckBox", [](QWidget* value) { QTest::keyClick(value, Qt::Key_Space); }, "compression yes" },
        { "ServerAliveInt", "QLineEdit", [](QWidget* value) { QTest::keyClicks(value, QStringLiteral("30")); },
            "serveraliveinterval 30" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        openConfig("Host web\n\tHostName web.example.org\n");
        // The sheet deletes itself when it closes once its edit is made.
        QPointer<CustomOptionDialog> dialog = addDialog(QStringLiteral("web"));
        // The window must be shown and active, or focus changes and key events would not behave as
        // they do for a user.
        dialog->show();
        QApplication::setActiveWindow(dialog.data());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.data(), TestSupport::hangCapMs));
        dialog->keywordsComboBox()->setFocus();
        ASSERT_TRUE(dialog->keywordsComboBox()->hasFocus());
        // Keys go to whichever widget has focus, so they land where a user's keys would.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        // Return picks the typed or completed keyword, e.g. "compr" becomes Compression.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget* value = control(dialog.data());
        ASSERT_NE(value, nullptr);
        ASSERT_TRUE(value->inherits(c.control)) << value->metaObject()->className();
        // After Return, focus must already sit on the value's control.
        EXPECT_EQ(QApplication::focusWidget(), value)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        // The value keys go to the focus widget, which proves focus moved and not only that the
        // control exists.
        c.setValue(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Accepted at once, or once ssh has judged the line.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !dialog || dialog->result() == QDialog::Accepted; }))
            << dialog->messageLabel()->text().toStdString();
        save();
        // The keyword is the first word of the expected line, followed by a space so that only
        // that keyword's line matches.
        const QString key = QString::fromLatin1(c.expected).section(u' ', 0, 0);
        EXPECT_EQ(oracleLines(QStringLiteral("web"), { key + u' ' }), QStringList { QString::fromLatin1(c.expected) });
    }
}

// Tab from the keyword goes to the value's control, whichever control the keyword shows.
TEST_F(CustomOptionTest, TabFromTheKeywordReachesTheValue)
{
    // One config serves every case, since nothing is written.
    openConfig("Host web\n\tHostName web.example.org\n");
    struct Case {
        const char* key;
        const char* control;
    };
    const Case cases[] = {
        { "StrictHostKeyChecking", "QComboBox" },
        { "ConnectionAttempts", "QLineEdit" },
        { "Compression", "QCheckBox" },
        { "ProxyCommand", "QLineEdit" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // unique_ptr deletes each dialog at the end of its iteration.
        std::unique_ptr<CustomOptionDialog> dialog(addDialog(QStringLiteral("web")));
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get(), TestSupport::hangCapMs));
        typeKey(dialog.get(), QString::fromLatin1(c.key));
        QWidget* value = control(dialog.get());
        ASSERT_NE(value, nullptr);
        ASSERT_TRUE(value->inherits(c.control));
        // typeKey changes the control; focus is put back on the combo box so that Tab starts from
        // the keyword.
        dialog->keywordsComboBox()->setFocus();
        ASSERT_TRUE(dialog->keywordsComboBox()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), value)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    }
}

} // namespace

namespace {

// A message that appears while the sheet is open (a value whose word starts with "#") gets its room:
// the sheet grows and the fields keep their height.
TEST_F(CustomOptionTest, AMessageThatAppearsLeavesTheFieldsTheirRoom)
{
    // Heights are measured before the message appears, then compared after it appears.
    openConfig("Host web\n\tHostName web.example.org\n");
    std::unique_ptr<CustomOptionDialog> dialog(addDialog(QStringLiteral("web")));
    typeKey(dialog.get(), QStringLiteral("HostKeyAlias"));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), TestSupport::hangCapMs));
    // Pending layout events are processed so that the measured heights are the settled ones.
    QCoreApplication::processEvents();
    auto* field = qobject_cast<QLineEdit*>(control(dialog.get()));
    ASSERT_NE(field, nullptr);
    const int fieldHeight = field->height();
    const int boxHeight = dialog->keywordsComboBox()->height();

    // A value starting with '#' is refused, which makes the message appear.
    typeValue(dialog.get(), QStringLiteral("#jump"));
    QLabel* message = dialog->messageLabel();
    ASSERT_TRUE(message->isVisibleTo(dialog.get()));
    ASSERT_FALSE(message->text().isEmpty());
    // The wait's result is ignored; the EXPECT that follows reports any shortfall.
    TestSupport::waitUntil([&] { return message->height() >= message->heightForWidth(message->width()); });
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    // The fields keep the height they had before the message appeared.
    EXPECT_EQ(field->height(), fieldHeight);
    EXPECT_EQ(dialog->keywordsComboBox()->height(), boxHeight);
    EXPECT_GE(dialog->helpLabel()->height(), dialog->helpLabel()->heightForWidth(dialog->helpLabel()->width()));
}

} // namespace

namespace {

// The sheet is as high as what it shows: a keyword whose help is shorter than the last one's leaves no
// blank room under it, and a longer one gets all the room it needs.
TEST_F(CustomOptionTest, TheSheetFitsTheHelpOfEachKeyword)
{
    // Checks after each keyword that the sheet's content fits its help exactly.
    openConfig("Host web\n\tHostName web.example.org\n");
    std::unique_ptr<CustomOptionDialog> dialog(addDialog(QStringLiteral("web")));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), TestSupport::hangCapMs));
    QLabel* help = dialog->helpLabel();
    // The content widget is the help's parent; the help must be its last widget.
    QWidget* content = help->parentWidget();
    // From no keyword to a long help, a short one, no help, and a long one again.
    for (const char* key : { "ProxyCommand", "ConnectTimeout", "unknownthing", "ProxyCommand", "Port" }) {
        SCOPED_TRACE(key);
        typeKey(dialog.get(), QString::fromLatin1(key));
        // Laid out on the next turns; the help is the last thing of the sheet's content.
        const auto fitted = [&] {
            return help->height() >= help->heightForWidth(help->width())
                && content->height() == help->geometry().bottom() + 1;
        };
        TestSupport::waitUntil(fitted);
        EXPECT_GE(help->height(), help->heightForWidth(help->width())) << "the help is cut short";
        EXPECT_EQ(content->height() - help->geometry().bottom() - 1, 0) << "blank room under the help";
    }
}

} // namespace

// OK ends as the same edit made in place: made or refused in the same words, one undo step when made and
// none when refused. Until its verdict comes the sheet keeps what was typed, its fields and OK off; a
// refusal shows in the sheet, which stays open.
TEST_F(CustomOptionTest, OkEndsAsTheEditMadeInPlace)
{
    // Each case runs the same Compression edit twice, once directly through EntryEdit and once
    // through the sheet. In the second case Host * sets Compression earlier, and ssh keeps the
    // first value it gets, so the later value for web is refused.
    const struct {
        const char* what;
        QByteArray config;
        bool refused;
    } cases[] = {
        { "a value made", "Host web\n\tHostName web.example.org\nHost *\n\tUser star\n", false },
        { "a value ssh never uses", "Host *\n\tCompression no\nHost web\n\tHostName web.example.org\n", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openConfig(c.config);
        const EntryEdit::Result expected
            = EntryEdit::addOption(*entry(QStringLiteral("web")), QStringLiteral("Compression"), QStringLiteral("yes"));
        // The direct edit sets the expectation: whether it is refused, its refusal text, and the
        // resulting file text.
        ASSERT_EQ(expected.refused(), c.refused) << expected.refusal.toStdString();
        const QString inPlace = document->mainFileText();

        // Reopening gives the sheet the same starting document that the direct edit had.
        openConfig(c.config);
        const QString original = document->mainFileText();
        QPointer<CustomOptionDialog> dialog = addDialog(QStringLiteral("web"));
        typeKey(dialog, QStringLiteral("Compression"));
        auto* box = qobject_cast<QCheckBox*>(control(dialog));
        ASSERT_NE(box, nullptr);
        box->setChecked(true);
        dialog->accept();
        // The pending phase can only be seen while the queue is busy. During it, OK and the
        // checkbox are off, and the box keeps its tick.
        if (!EditQueue::shared().idle()) {
            EXPECT_FALSE(dialog->doneButton()->isEnabled());
            EXPECT_FALSE(box->isEnabled());
            EXPECT_TRUE(box->isChecked());
        }
        settleEdits();

        if (c.refused) {
            ASSERT_TRUE(dialog);
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            // The sheet's refusal must use the same words as the direct edit's.
            EXPECT_EQ(dialog->messageLabel()->text(), expected.refusal);
            EXPECT_TRUE(dialog->doneButton()->isEnabled());
            EXPECT_TRUE(box->isEnabled());
            EXPECT_EQ(document->mainFileText(), original);
            EXPECT_FALSE(document->undoManager()->canUndo());
            // A refused sheet stays open, so the test deletes it itself.
            delete dialog.data();
        } else {
            EXPECT_TRUE(!dialog || dialog->result() == QDialog::Accepted);
            // When made, the sheet's edit yields the same text as the direct edit, and exactly one
            // undo step restores the original.
            EXPECT_EQ(document->mainFileText(), inPlace);
            document->undoManager()->undo();
            EXPECT_EQ(document->mainFileText(), original);
            EXPECT_FALSE(document->undoManager()->canUndo());
        }
    }
}
