#include "Components/TokenField.h"
#include "ConnectionCommands/ConnectionCommandController.h"
#include "ConnectionCommands/ConnectionCommandTokenMenuView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Option = ConnectionCommand::Part::Option;
using Part = ConnectionCommand::Part;

class ConnectionCommandEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType::setCurrent(AppType::directDownload);
        Settings::setManager(
            std::make_shared<Settings>(std::make_shared<UserDefaults>(home.filePath(QStringLiteral("settings.conf")))));
    }
    void TearDown() override { Settings::setManager(nullptr); }

    static ConnectionCommandToken tokenAt(TokenField* field, int index)
    {
        return field->objects().value(index).value<ConnectionCommandToken>();
    }
    static QStringList texts(TokenField* field)
    {
        QStringList result;
        for (const QVariant& object : field->objects()) {
            result << object.value<ConnectionCommandToken>().displayString();
        }
        return result;
    }
    // Drags data over the field and drops it at its end, as from another field or program; the drop
    // reaches only a field that accepted the drag.
    static void drop(TokenField* field, const QMimeData& data)
    {
        const QPoint end(field->width() - 5, field->height() - 5);
        QDragEnterEvent enter(end, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        QDropEvent event(QPointF(end), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &event);
    }
    // Opens the menu of the row's token, edits its prefix and presses Update (or Close).
    static void editPrefix(TokenField* field, int index, const QString& prefix, bool update = true)
    {
        std::unique_ptr<QMenu> menu(field->makeMenu(index, nullptr));
        ASSERT_TRUE(menu);
        auto* view = menu->findChild<ConnectionCommandTokenMenuView*>();
        ASSERT_TRUE(view);
        view->prefixTextField()->setText(prefix);
        if (update) {
            view->updateToken();
        } else {
            view->close();
        }
    }

    TestSupport::TempHome home;
};

TEST_F(ConnectionCommandEditor, SaveNeedsANameAndADefinitionAndTheCheckBoxOnlyRenamesTheDefinition)
{
    ConnectionCommandController sheet(ConnectionCommandDraft::newCommand());
    sheet.show();
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(sheet.definitionLabel()->text(), QStringLiteral("Command Line Definition"));
    EXPECT_TRUE(sheet.isURLCheckBox()->isEnabled());
    QTest::keyClicks(sheet.nameTextField(), QStringLiteral("n"));
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    QTest::keyClicks(sheet.commandTokenField()->lineEdit(), QStringLiteral("s"));
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.isURLCheckBox()->click();
    EXPECT_EQ(sheet.definitionLabel()->text(), QStringLiteral("URL Definition"));
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.isURLCheckBox()->click();
    EXPECT_EQ(sheet.definitionLabel()->text(), QStringLiteral("Command Line Definition"));

    // The sandboxed variant keeps the kind a command came with; a new one is a URL command.
    AppType::setCurrent(AppType::appStore);
    ConnectionCommandController sandboxed(ConnectionCommandDraft::newCommand());
    EXPECT_FALSE(sandboxed.isURLCheckBox()->isEnabled());
    EXPECT_TRUE(sandboxed.isURLCheckBox()->isChecked());
}

TEST_F(ConnectionCommandEditor, TemplatesDraggedIntoTheRowAreIndependentValues)
{
    ConnectionCommandController sheet(ConnectionCommand(
        QStringLiteral("drag"), QStringLiteral("d"), { Part::string(QStringLiteral("ssh ")) }, false));
    sheet.show();
    TokenField* palette = sheet.paletteTokenField();
    TokenField* row = sheet.commandTokenField();
    ASSERT_EQ(texts(palette), QStringList({ "alias", "user", "hostname", "port", "passwordID" }));
    EXPECT_FALSE(palette->isEditable());
    EXPECT_EQ(palette->makeMenu(3, nullptr), nullptr) << "templates offer no menu";

    std::unique_ptr<QMimeData> dragged(palette->mimeData({ palette->objects().at(3) }));
    EXPECT_EQ(dragged->text(), QStringLiteral("port"));
    drop(row, *dragged);
    ASSERT_EQ(texts(row), QStringList({ "ssh ", "port" }));
    EXPECT_FALSE(tokenAt(row, 1).isTemplate);

    // The token's menu changes the row's token only, never the palette's template.
    editPrefix(row, 1, QStringLiteral("-p "));
    EXPECT_EQ(texts(row), QStringList({ "ssh ", "-p {port}" }));
    EXPECT_EQ(tokenAt(palette, 3), ConnectionCommandToken(Part(Option::port, QString(), QString()), true));
    editPrefix(row, 1, QStringLiteral("--port="), false);
    EXPECT_EQ(texts(row), QStringList({ "ssh ", "-p {port}" })) << "Close leaves the token as it was";

    // A second drop of the same template is another value; dropping onto the palette does nothing.
    drop(row, *dragged);
    editPrefix(row, 2, QStringLiteral("-P "));
    EXPECT_EQ(texts(row), QStringList({ "ssh ", "-p {port}", "-P {port}" }));
    drop(palette, *dragged);
    EXPECT_EQ(palette->objects().size(), 5);
}

// The sheet warns beside the definition while a placeholder sits where a second interpreter reads it
// again, and only for a command line.
TEST_F(ConnectionCommandEditor, APlaceholderThatASecondShellRunsIsWarnedAbout)
{
    ConnectionCommandController sheet(ConnectionCommand(
        QStringLiteral("nested"), QStringLiteral("n"), { Part::string(QStringLiteral("sh -c 'ssh ")) }, false));
    sheet.show();
    QLabel* warning = sheet.shellWarningLabel();
    EXPECT_FALSE(warning->isVisibleTo(&sheet));

    TokenField* row = sheet.commandTokenField();
    std::unique_ptr<QMimeData> alias(
        sheet.paletteTokenField()->mimeData({ sheet.paletteTokenField()->objects().at(0) }));
    drop(row, *alias);
    ASSERT_EQ(texts(row), QStringList({ "sh -c 'ssh ", "alias" }));
    EXPECT_TRUE(warning->isVisibleTo(&sheet));
    EXPECT_TRUE(warning->text().contains(QStringLiteral("sh -c"))) << warning->text().toStdString();

    // A URL is never run by a shell.
    sheet.isURLCheckBox()->click();
    EXPECT_FALSE(warning->isVisibleTo(&sheet));
    sheet.isURLCheckBox()->click();
    EXPECT_TRUE(warning->isVisibleTo(&sheet));

    // As a user's edit would, with the row telling of its change.
    const auto setRow = [&](const std::vector<Part>& parts) {
        QVariantList objects;
        for (const Part& part : parts) {
            objects.append(QVariant::fromValue(ConnectionCommandToken(part)));
        }
        row->setObjects(objects);
        emit row->objectsChanged();
    };
    // Passed as the script's argument, the value stays one word.
    setRow({ Part::string(QStringLiteral("sh -c 'ssh \"$1\"' sh ")), Part(Option::alias, QString(), QString()) });
    EXPECT_FALSE(warning->isVisibleTo(&sheet));
    // ssh joins a remote command for the host's shell to read again.
    setRow({ Part::string(QStringLiteral("ssh web 'eval ")), Part(Option::user, QString(), QString()),
        Part::string(QStringLiteral("'")) });
    EXPECT_TRUE(warning->isVisibleTo(&sheet));
    EXPECT_TRUE(warning->text().contains(QStringLiteral("remote command"))) << warning->text().toStdString();
    // Quoted text is written for its program to read, whichever program it is.
    setRow({ Part::string(QStringLiteral("perl -e 'system(\"ssh ")), Part(Option::alias, QString(), QString()),
        Part::string(QStringLiteral("\")'")) });
    EXPECT_TRUE(warning->isVisibleTo(&sheet));
    EXPECT_TRUE(warning->text().contains(QStringLiteral("perl"))) << warning->text().toStdString();
    setRow({ Part::string(QStringLiteral("ssh \"")), Part(Option::alias, QString(), QString()),
        Part::string(QStringLiteral("\"")) });
    EXPECT_FALSE(warning->isVisibleTo(&sheet));
    setRow({ Part::string(QStringLiteral("ssh -o ProxyCommand='nc ")), Part(Option::hostname, QString(), QString()),
        Part::string(QStringLiteral(" 22' web")) });
    EXPECT_TRUE(warning->isVisibleTo(&sheet));
    EXPECT_TRUE(warning->text().contains(QStringLiteral("ProxyCommand"))) << warning->text().toStdString();
}

TEST_F(ConnectionCommandEditor, LineBreaksNeverReachACommand)
{
    ConnectionCommandController sheet(ConnectionCommand(QStringLiteral("breaks"), QStringLiteral("b"),
        { Part::string(QStringLiteral("ssh ")), Part(Option::alias, QString(), QString()) }, false));
    sheet.show();
    TokenField* row = sheet.commandTokenField();

    // Pasted or dropped: refused with a message.
    QMimeData text;
    text.setText(QStringLiteral("x; touch /tmp/marker\nssh "));
    drop(row, text);
    EXPECT_TRUE(sheet.problemLabel()->isVisibleTo(&sheet));
    sheet.problemLabel()->hide();
    QMimeData token;
    ConnectionCommandToken::write(
        { ConnectionCommandToken(Part(Option::user, QStringLiteral("\r"), QString())) }, &token);
    drop(row, token);
    EXPECT_TRUE(sheet.problemLabel()->isVisibleTo(&sheet));
    sheet.problemLabel()->hide();
    QApplication::clipboard()->setText(QStringLiteral("a\nb"));
    QTest::keyClick(row->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(sheet.problemLabel()->isVisibleTo(&sheet));
    EXPECT_EQ(texts(row), QStringList({ "ssh ", "alias" }));
    // The same text without the line break is one literal.
    QApplication::clipboard()->setText(QStringLiteral(" -v"));
    QTest::keyClick(row->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(row), QStringList({ "ssh ", "alias", " -v" }));
    row->removeObject(2);

    // A prefix typed into a token's menu: refused, the menu says why.
    std::unique_ptr<QMenu> menu(row->makeMenu(1, nullptr));
    auto* view = menu->findChild<ConnectionCommandTokenMenuView*>();
    view->suffixTextField()->setText(QStringLiteral("\n"));
    view->updateToken();
    EXPECT_EQ(texts(row), QStringList({ "ssh ", "alias" }));
    EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("problemLabel"))->isVisibleTo(view));

    // A stored command that already holds one is not saved again as it is.
    row->setObjects({ QVariant::fromValue(ConnectionCommandToken(Part::string(QStringLiteral("ssh\nrm ")))) });
    EXPECT_FALSE(sheet.saveCommand());
    EXPECT_FALSE(ConnectionCommandsProvider::service().command(QStringLiteral("breaks")));
    EXPECT_TRUE(sheet.isVisible());
}

TEST_F(ConnectionCommandEditor, SaveStoresUnderItsIdAndRefusesAUrlCommandWithoutAUrl)
{
    ConnectionCommandsProvider& provider = ConnectionCommandsProvider::service();
    const QString original = QStringLiteral("9F1C2D7E-0000-4000-8000-000000000001");
    provider.addCommand(ConnectionCommand(original, QStringLiteral("mine"),
        { Part::string(QStringLiteral("ssh ")), Part(Option::alias, QString(), QString()) }, false));
    const size_t before = provider.commands().size();

    // A URL command whose definition gives no URL: refused, nothing stored, the sheet stays open.
    bool closed = false;
    const ConnectionCommand copy = *provider.duplicateCommand(original);
    auto* sheet = ConnectionCommandController::present(copy, nullptr, [&closed] { closed = true; });
    sheet->isURLCheckBox()->setChecked(true);
    sheet->saveButton()->click();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(sheet->problemLabel()->text().contains(QStringLiteral("ssh example")))
        << sheet->problemLabel()->text().toStdString();
    EXPECT_FALSE(provider.command(copy.id()));

    // Saving the copy adds a second command.
    sheet->isURLCheckBox()->setChecked(false);
    sheet->nameTextField()->setText(QStringLiteral("mine too"));
    sheet->saveButton()->click();
    EXPECT_TRUE(closed);
    EXPECT_EQ(provider.commands().size(), before + 1);
    EXPECT_EQ(provider.command(copy.id())->name(), QStringLiteral("mine too"));

    // Saving an edit replaces the stored command; the user's commands reach the settings.
    ConnectionCommandController edit(*provider.command(original));
    edit.commandTokenField()->removeObject(1);
    QTest::keyClicks(edit.commandTokenField()->lineEdit(), QStringLiteral("web"));
    ASSERT_TRUE(edit.saveCommand());
    EXPECT_EQ(provider.command(original)->parts(), std::vector<Part>({ Part::string("ssh "), Part::string("web") }));
    EXPECT_EQ(provider.commands().size(), before + 1);
    EXPECT_EQ(ConnectionCommandsProvider().command(original), provider.command(original));

    // Closing without Save stores nothing and still tells the opener.
    closed = false;
    auto* cancelled = ConnectionCommandController::present(
        ConnectionCommandDraft::newCommand(), nullptr, [&closed] { closed = true; });
    cancelled->nameTextField()->setText(QStringLiteral("never"));
    QTest::keyClicks(cancelled->commandTokenField()->lineEdit(), QStringLiteral("ssh"));
    cancelled->reject();
    EXPECT_TRUE(closed);
    EXPECT_EQ(provider.commands().size(), before + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ConnectionCommandEditor, TypedTextKeepsEveryCharacterAsPastedTextDoes)
{
    const QString text = QStringLiteral("ssh -c aes128-ctr,aes256-ctr -o A=b,c web");
    ConnectionCommandController typed(ConnectionCommand(QStringLiteral("typed"), QStringLiteral("t"), {}, false));
    typed.show();
    QTest::keyClicks(typed.commandTokenField()->lineEdit(), text);
    QTest::keyClick(typed.commandTokenField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(texts(typed.commandTokenField()), QStringList { text });

    ConnectionCommandController pasted(ConnectionCommand(QStringLiteral("pasted"), QStringLiteral("p"), {}, false));
    pasted.show();
    QApplication::clipboard()->setText(text);
    QTest::keyClick(pasted.commandTokenField()->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(texts(pasted.commandTokenField()), QStringList { text });

    // Typed beside a value and saved: stored with every comma.
    ConnectionCommandController beside(ConnectionCommand(
        QStringLiteral("beside"), QStringLiteral("b"), { Part(Option::alias, QString(), QString()) }, false));
    beside.show();
    QTest::keyClicks(beside.commandTokenField()->lineEdit(), QStringLiteral(" -c a,b"));
    ASSERT_TRUE(beside.saveCommand());
    EXPECT_EQ(ConnectionCommandsProvider::service().command(QStringLiteral("beside"))->parts(),
        std::vector<Part>({ Part(Option::alias, QString(), QString()), Part::string(QStringLiteral(" -c a,b")) }));
}

TEST_F(ConnectionCommandEditor, ALiteralIsEditedInPlace)
{
    ConnectionCommandController sheet(ConnectionCommand(QStringLiteral("inplace"), QStringLiteral("i"),
        { Part::string(QStringLiteral("ssh ")), Part(Option::alias, QString(), QString()),
            Part::string(QStringLiteral(" -v")) },
        false));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, TestSupport::hangCapMs));
    TokenField* row = sheet.commandTokenField();

    // A double-click opens the literal's text for editing; Return keeps the new text, in its place,
    // and leaves the sheet open.
    QTest::mouseDClick(row->chip(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, row->chip(0)->height() / 2));
    ASSERT_NE(row->tokenEditor(), nullptr);
    EXPECT_EQ(row->tokenEditor()->text(), QStringLiteral("ssh "));
    EXPECT_TRUE(row->tokenEditor()->hasSelectedText());
    QTest::keyClicks(row->tokenEditor(), QStringLiteral("mosh, -x "));
    QTest::keyClick(row->tokenEditor(), Qt::Key_Return);
    EXPECT_EQ(row->tokenEditor(), nullptr);
    EXPECT_EQ(texts(row), QStringList({ "mosh, -x ", "alias", " -v" }));
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(tokenAt(row, 0).isLiteral());

    // Return on the selected literal opens it too; Escape keeps it as it was.
    row->setSelectedIndex(2);
    QTest::keyClick(row->lineEdit(), Qt::Key_Return);
    ASSERT_NE(row->tokenEditor(), nullptr);
    EXPECT_EQ(row->tokenEditor()->text(), QStringLiteral(" -v"));
    QTest::keyClicks(row->tokenEditor(), QStringLiteral("-q"));
    QTest::keyClick(row->tokenEditor(), Qt::Key_Escape);
    EXPECT_EQ(texts(row), QStringList({ "mosh, -x ", "alias", " -v" }));
    EXPECT_TRUE(sheet.isVisible());

    // A value is edited through its menu, never as text; an emptied literal goes.
    EXPECT_FALSE(row->editToken(1));
    ASSERT_TRUE(row->editToken(2));
    row->tokenEditor()->clear();
    QTest::keyClick(row->tokenEditor(), Qt::Key_Enter);
    EXPECT_EQ(texts(row), QStringList({ "mosh, -x ", "alias" }));

    // Leaving the editor keeps what was typed; the palette's templates are never edited.
    ASSERT_TRUE(row->editToken(0));
    row->tokenEditor()->setText(QStringLiteral("ssh -A "));
    sheet.nameTextField()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(row), QStringList({ "ssh -A ", "alias" }));
    EXPECT_FALSE(sheet.paletteTokenField()->editToken(0));
    ASSERT_TRUE(sheet.saveCommand());
    EXPECT_EQ(ConnectionCommandsProvider::service().command(QStringLiteral("inplace"))->parts(),
        std::vector<Part>({ Part::string(QStringLiteral("ssh -A ")), Part(Option::alias, QString(), QString()) }));
}

} // namespace
