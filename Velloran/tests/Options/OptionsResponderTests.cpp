/*
 * Tests the option commands of a window, sent as selectors through an ActionRouter to its
 * responders, together with the context menus, hover buttons, dialogs and help pages that lead to
 * them. build() opens the config, registers EntryActionsMenuResponder, OptionsResponder and
 * AddOptionMenuResponder in that order on the chosen entry, and shows an OptionsPane for it.
 * Options are addressed by the value OptionLookup gives for a KeyValue. Edits are queued, so tests
 * wait with settleEdits, then save and read the file or ask ssh -G what it now reads. Clipboard
 * and terminal are replaced by MemoryClipboard and a recording runner, so their effects can be
 * checked.
 */
#include "App/ActionRouter.h"
#include "MainWindow/SidebarServices.h"
#include "Options/AddOptionMenu.h"
#include "Options/AddOptionMenuResponder.h"
#include "Options/CustomOptionDialog.h"
#include "Options/ForwardingDialog.h"
#include "Options/OptionCellDelegate.h"
#include "Options/OptionContextMenu.h"
#include "Options/OptionHelp.h"
#include "Options/OptionLookup.h"
#include "Options/OptionsOutlineView.h"
#include "Options/OptionsPane.h"
#include "Options/OptionsResponder.h"
#include "Options/OptionsTreeModel.h"
#include "OptionsFixture.h"
#include "Sidebar/EntryActionsMenuResponder.h"

#include "Velloran/tests/Gallery/OptionsGallery.h"
#include "VelloranCore/Foundation/Clipboard.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The clipboard as the core sees it, kept in memory.
class MemoryClipboard final : public Clipboard {
public:
    // Keeps the formats of the last call; the tests read contents.first().second as the copied
    // bytes.
    void setContents(const QList<Format>& formats) override { contents = formats; }
    QList<Format> contents;
};

class OptionsResponderTest : public OptionsFixture {
protected:
    // terminalRunner: what runs ssh-copy-id; none: no terminal.
    void build(const QByteArray& config, const QString& alias, OptionsServices::TerminalRunner terminalRunner = {})
    {
        // Calling build again, as some tests do, replaces the document and the window, and with
        // the old window every responder and the pane created as its children.
        openConfig(config);
        window = std::make_unique<QWidget>();
        router = new ActionRouter(window.get());
        // In the window's order: the entry actions (which copy public keys) come before the options.
        entryActions = new EntryActionsMenuResponder(document.get(), terminalRunner, window.get());
        // The options responder gets the same runner as the entry actions, so both see the same
        // terminal, or none.
        OptionsServices services;
        services.terminalRunner = terminalRunner;
        options = new OptionsResponder(document.get(), window.get(), services, window.get());
        // Default options services: this responder works without the keys manager installed.
        adding = new AddOptionMenuResponder(document.get(), window.get(), {}, window.get());
        entryActions->setSelectedEntry(document.get(), entry(alias)->objectID());
        options->setSelectedEntry(document.get(), entry(alias)->objectID());
        adding->setSelectedEntry(document.get(), entry(alias)->objectID());
        router->addWindowResponder(entryActions);
        router->addWindowResponder(options);
        router->addWindowResponder(adding);
        // The pane has its own default services and shows the same entry, so the tests can watch
        // its outline follow the edits.
        pane = new OptionsPane(OptionsServices(), window.get());
        pane->setEntry(document.get(), entry(alias)->objectID());
        window->resize(700, 500);
        window->show();
    }
    // The first visible dialog of type T among the window's descendants, or nullptr; hidden
    // dialogs left by earlier cases are skipped.
    template <class T> T* openDialog() const
    {
        for (T* dialog : window->findChildren<T*>()) {
            if (dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }
    void closeDialogs() const
    {
        // Every dialog is rejected, visible or not, and events are then processed so each
        // rejection takes effect before the next case.
        for (QDialog* dialog : window->findChildren<QDialog*>()) {
            dialog->reject();
        }
        QCoreApplication::processEvents();
    }
    // The identifier of the n-th matching option, used as a command's argument; it dereferences
    // option(), so the option must exist.
    QVariant uri(const QString& alias, const QString& key, int n = 0) const
    {
        return OptionLookup::value(*option(alias, key, n));
    }

    // The item of an option's context menu with that selector, validated as opening the menu does.
    static QAction* menuItem(RoutedMenu& menu, const QString& selector)
    {
        // validate() sets each item's enabled state as opening the menu would, so the isEnabled()
        // checks below reflect the responders' verdicts.
        menu.validate();
        for (QAction* action : menu.actions()) {
            // Items are matched by the selector the router sends, not by their text.
            if (action->property(ActionRouter::selectorProperty).toString() == selector) {
                return action;
            }
        }
        return nullptr;
    }
    // The open message box with that object name; none when there is none.
    static QMessageBox* messageBox(const QString& name)
    {
        // Processing events first lets a box opened by a queued action show before the search.
        QCoreApplication::processEvents();
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->objectName() == name && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    std::unique_ptr<QWidget> window;
    ActionRouter* router = nullptr;
    EntryActionsMenuResponder* entryActions = nullptr;
    OptionsResponder* options = nullptr;
    AddOptionMenuResponder* adding = nullptr;
    OptionsPane* pane = nullptr;
};

TEST_F(OptionsResponderTest, EditOpensTheEditorThatFitsTheKeyword)
{
    build("Host web\n\tLocalForward 8080 localhost:80\n\tLocalForward /tmp/web.sock localhost:80\n"
          "\tRemoteForward 1080\n\tForwardAgent yes\n\tIdentitiesOnly yes\n\tCertificateFile ~/.ssh/c.pub\n"
          "\tIdentityFile ~/.ssh/id\n",
        QStringLiteral("web"));
    struct Case {
        const char* key;
        int n;
        const char* editor;
    };
    // Only the port-numbered LocalForward gets the forwarding dialog; the socket-path
    // LocalForward, the one-argument RemoteForward and the other keywords get the custom editor,
    // and IdentityFile gets the file chooser.
    const Case cases[] = {
        { "LocalForward", 0, "forwarding" },
        { "LocalForward", 1, "custom" },
        { "RemoteForward", 0, "custom" },
        { "ForwardAgent", 0, "custom" },
        { "IdentitiesOnly", 0, "custom" },
        { "CertificateFile", 0, "custom" },
        { "IdentityFile", 0, "chooser" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.n));
        ASSERT_TRUE(
            router->send(QStringLiteral("editOption:"), uri(QStringLiteral("web"), QString::fromLatin1(c.key), c.n)));
        const std::string editor = c.editor;
        // Exactly one kind of editor may be visible per case: each check compares a dialog's
        // presence with whether it is the expected one.
        EXPECT_EQ(openDialog<ForwardingDialog>() != nullptr, editor == "forwarding");
        EXPECT_EQ(openDialog<CustomOptionDialog>() != nullptr, editor == "custom");
        EXPECT_EQ(openDialog<QFileDialog>() != nullptr, editor == "chooser");
        if (auto* custom = openDialog<CustomOptionDialog>()) {
            EXPECT_EQ(custom->keyText(), QString::fromLatin1(c.key));
            // Confirming without a change keeps the line as it is.
            custom->accept();
        }
        closeDialogs();
    }
    // After the accepts and rejects, the saved file must still hold the socket forward and
    // IdentitiesOnly unchanged.
    save();
    EXPECT_TRUE(read(QStringLiteral("config")).contains("LocalForward /tmp/web.sock localhost:80"));
    EXPECT_TRUE(read(QStringLiteral("config")).contains("IdentitiesOnly yes"));
}

TEST_F(OptionsResponderTest, RemoveDisableAndTheirUndo)
{
    build("Host web\n\tCompression yes\n\tServerAliveInterval 30\n", QStringLiteral("web"));
    ASSERT_TRUE(router->send(
        QStringLiteral("disableOrEnableOption:"), uri(QStringLiteral("web"), QStringLiteral("Compression"))));
    // The disable is queued; the flag is read only once the queue is idle.
    settleEdits();
    EXPECT_TRUE(option(QStringLiteral("web"), QStringLiteral("Compression"))->disabled());
    // Processing pending changes lets the model and the pane catch up before the next command.
    document->managedObjectContext()->processPendingChanges();
    ASSERT_TRUE(router->send(
        QStringLiteral("removeOption:"), uri(QStringLiteral("web"), QStringLiteral("ServerAliveInterval"))));
    settleEdits();
    EXPECT_EQ(option(QStringLiteral("web"), QStringLiteral("ServerAliveInterval")), nullptr);
    // Group 2 is others, as CollapsedGroupsAreKeptForEveryEntry asserts for such an entry; only
    // Compression must remain in it.
    EXPECT_EQ(pane->outlineView()->optionsModel()->rowCount(pane->outlineView()->optionsModel()->index(2, 0)), 1);
    // Undo takes the newest step first: the removal comes back, then the disable is undone.
    document->undoManager()->undo();
    EXPECT_NE(option(QStringLiteral("web"), QStringLiteral("ServerAliveInterval")), nullptr);
    document->undoManager()->undo();
    EXPECT_FALSE(option(QStringLiteral("web"), QStringLiteral("Compression"))->disabled());
    // A command for an option of a store a revert replaced does nothing.
    EXPECT_FALSE(OptionLookup::option(document.get(), QStringLiteral("x-coredata://nothing/KeyValue/p1")));
}

// A Delete the edit refuses (ssh would stop at the unknown keyword without its IgnoreUnknown) leaves the
// row where it was, and the selection on it, however the Delete was given.
TEST_F(OptionsResponderTest, ARefusedDeleteLeavesTheSelectionOnItsRow)
{
    const QByteArray config = "Host web\n\tIgnoreUnknown Frobnicate\n\tFrobnicate yes\n\tCompression yes\n";
    struct Way {
        const char* name;
        std::function<void(OptionsOutlineView&, const QModelIndex&)> remove;
    };
    // Three ways of giving the Delete: the delete: selector sent to the window, the removeOption:
    // item of the row's context menu, and a click on the row's remove hover button.
    const Way ways[] = {
        { "Edit > Delete, the Delete key's command",
            [this](OptionsOutlineView&, const QModelIndex&) { ASSERT_TRUE(router->send(QStringLiteral("delete:"))); } },
        { "the row's menu",
            [](OptionsOutlineView& view, const QModelIndex& row) {
                std::unique_ptr<QMenu> menu(view.makeContextMenu(row));
                auto* routed = qobject_cast<RoutedMenu*>(menu.get());
                ASSERT_NE(routed, nullptr);
                QAction* remove = menuItem(*routed, QStringLiteral("removeOption:"));
                ASSERT_NE(remove, nullptr);
                remove->trigger();
            } },
        { "the row's button",
            [](OptionsOutlineView& view, const QModelIndex& row) {
                // Moves the mouse first so the row is hovered, then clicks the centre of the rect
                // the delegate gives for the remove button.
                for (const auto& [button, rect] : view.cellDelegate()->buttons(view.visualRect(row), row)) {
                    if (button == OptionCellDelegate::Button::remove) {
                        QTest::mouseMove(view.viewport(), rect.center());
                        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
                        return;
                    }
                }
                ADD_FAILURE() << "the row has no remove button";
            } },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts from a fresh document and window, so an earlier way leaves nothing
        // behind.
        build(config, QStringLiteral("web"));
        OptionsOutlineView* view = pane->outlineView();
        KeyValue* ignoring = option(QStringLiteral("web"), QStringLiteral("IgnoreUnknown"));
        ASSERT_NE(ignoring, nullptr);
        const QModelIndex row = view->optionsModel()->indexOf(ignoring->objectID());
        ASSERT_TRUE(row.isValid());
        // The window is made active and the outline focused with the row current and selected, as
        // a user's Delete would find it.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), TestSupport::hangCapMs));
        view->setFocus();
        view->setCurrentIndex(row);
        ASSERT_TRUE(view->selectionModel()->isSelected(row));

        way.remove(*view, row);
        settleEdits();
        // The refusal shows as a message box named editRefused; once it is accepted, the very same
        // KeyValue object must still be the IgnoreUnknown option.
        QMessageBox* refused = messageBox(QStringLiteral("editRefused"));
        ASSERT_NE(refused, nullptr) << "the Delete was refused";
        refused->accept();
        QCoreApplication::processEvents();
        ASSERT_EQ(option(QStringLiteral("web"), QStringLiteral("IgnoreUnknown")), ignoring);

        const QModelIndex kept = view->optionsModel()->indexOf(ignoring->objectID());
        // Both the current index and the only selected index must equal the row's index found
        // again after the refusal.
        EXPECT_EQ(view->currentIndex(), kept);
        EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList { kept });
        // The undo stack must stay empty, since nothing was changed.
        EXPECT_EQ(document->undoManager()->canUndo(), false) << "a refused Delete leaves no undo step";
        closeDialogs();
    }
}

TEST_F(OptionsResponderTest, MenusOfferEveryRowActionAndNothingForApplicationOptions)
{
    build("Host web\n\tLocalForward 8080 localhost:80\n\t#VELLORANPassword ABC\n\tCompression yes\n",
        QStringLiteral("web"));
    const auto titles = [](QMenu* menu) {
        QStringList list;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                list.append(action->text());
            }
        }
        return list;
    };
    OptionContextMenu forwarding(*option(QStringLiteral("web"), QStringLiteral("LocalForward")), pane->outlineView());
    // The whole list is compared in order, separators left out, so a missing, extra or moved item
    // fails.
    EXPECT_EQ(titles(&forwarding),
        (QStringList { QStringLiteral("Edit"), QStringLiteral("Copy Command"), QStringLiteral("Disable"),
            QStringLiteral("Show Documentation"), QStringLiteral("Delete") }));
    OptionContextMenu password(
        *option(QStringLiteral("web"), QStringLiteral("#VELLORANPassword")), pane->outlineView());
    // The application option gets Copy and Show, and neither Edit, Copy Command nor Disable.
    EXPECT_EQ(titles(&password),
        (QStringList { QStringLiteral("Copy"), QStringLiteral("Show"), QStringLiteral("Show Documentation"),
            QStringLiteral("Delete") }));
    // Every hover button of a row has its command in the row's menu.
    OptionsTreeModel* model = pane->outlineView()->optionsModel();
    const QModelIndex forwardRow
        = model->indexOf(option(QStringLiteral("web"), QStringLiteral("LocalForward"))->objectID());
    QSet<QString> selectors;
    for (QAction* action : forwarding.actions()) {
        selectors.insert(action->property(ActionRouter::selectorProperty).toString());
    }
    // Each button kind is mapped to the selector it stands for; any kind other than remove and
    // edit counts as the help button.
    for (const auto& [button, rect] : pane->outlineView()->cellDelegate()->buttons(QRect(0, 0, 600, 26), forwardRow)) {
        Q_UNUSED(rect)
        const QString selector = button == OptionCellDelegate::Button::remove ? QStringLiteral("removeOption:")
            : button == OptionCellDelegate::Button::edit                      ? QStringLiteral("editOption:")
                                                                              : QStringLiteral("showOptionHelp:");
        EXPECT_TRUE(selectors.contains(selector)) << selector.toStdString();
    }

    auto clipboard = std::make_shared<MemoryClipboard>();
    Clipboard::setCurrent(clipboard);
    ASSERT_TRUE(router->send(
        QStringLiteral("copyForwardingCommand:"), uri(QStringLiteral("web"), QStringLiteral("LocalForward"))));
    ASSERT_FALSE(clipboard->contents.isEmpty());
    // 8080 localhost:80 of web becomes ssh with -n, -N and -T (no stdin, no remote command, no
    // terminal), -L with the forward spec joined by colons, then the alias.
    EXPECT_EQ(clipboard->contents.first().second, QByteArray("ssh -nNT -L 8080:localhost:80 web"));
    // Cleared, so later tests don't write to this memory clipboard.
    Clipboard::setCurrent(nullptr);

    // The application-options entry of the add menu is off for the global entry.
    AddOptionMenu menu(pane->outlineView(), {});
    // Validated as opening would, so the appOption item exists and has been through the router.
    menu.validate();
    QAction* appOption = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->objectName() == QLatin1String("appOption")) {
            appOption = action;
        }
    }
    ASSERT_NE(appOption, nullptr);
    // The router asks the responders whether appOption may be chosen: yes while web is selected,
    // no once the add responder's entry is the global one.
    EXPECT_TRUE(router->validate(QStringLiteral("addOptionMenuValidate:"), appOption));
    adding->setSelectedEntry(document.get(), document->globalConfigEntry()->objectID());
    EXPECT_FALSE(router->validate(QStringLiteral("addOptionMenuValidate:"), appOption));
}

TEST_F(OptionsResponderTest, CopyPublicKeyOfAnIdentityOptionCopiesThePubFileSshWouldRead)
{
    build("Host web\n\tHostName h.example\n\tIdentityFile ~/.ssh/id_fixture\n\tIdentityFile keys/relative\n"
          "\tIdentityFile ~/.ssh/id_without_pub\n",
        QStringLiteral("web"));
    // Written as the .pub files' contents; the copy must reproduce them byte for byte, final
    // newline included.
    const QByteArray fixturePub = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFixtureKeyFixtureKeyFixtureKeyFixtureKey1 "
                                  "fixture@velloran\n";
    const QByteArray relativePub = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIRelativeKeyRelativeKeyRelativeKeyRelati "
                                   "relative@velloran\n";
    // id_without_pub has only its private file, for the failure case below.
    write(QStringLiteral("id_fixture"), "private");
    write(QStringLiteral("id_fixture.pub"), fixturePub);
    write(QStringLiteral("id_without_pub"), "private");
    // ssh reads a relative identity file below the home folder, not below our working folder.
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral("keys/relative.pub")), relativePub));
    auto clipboard = std::make_shared<MemoryClipboard>();
    Clipboard::setCurrent(clipboard);
    const struct {
        int n;
        QByteArray copied;
    } cases[] = { { 0, fixturePub }, { 1, relativePub } };
    // Case 0 must copy the .pub beside ~/.ssh/id_fixture, case 1 the .pub of the relative path
    // resolved below the home folder.
    for (const auto& c : cases) {
        clipboard->contents.clear();
        OptionContextMenu menu(
            *option(QStringLiteral("web"), QStringLiteral("IdentityFile"), c.n), pane->outlineView());
        QAction* copy = menuItem(menu, QStringLiteral("copyPublicKey:"));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isEnabled());
        copy->trigger();
        ASSERT_FALSE(clipboard->contents.isEmpty()) << c.n;
        EXPECT_EQ(clipboard->contents.first().second, c.copied);
        // A successful copy must not leave the unreadable-key message open.
        EXPECT_EQ(messageBox(QStringLiteral("publicKeyUnreadable")), nullptr);
    }

    // A key without its .pub file: nothing is copied and the message names the file that is missing.
    clipboard->contents.clear();
    OptionContextMenu menu(*option(QStringLiteral("web"), QStringLiteral("IdentityFile"), 2), pane->outlineView());
    menuItem(menu, QStringLiteral("copyPublicKey:"))->trigger();
    EXPECT_TRUE(clipboard->contents.isEmpty());
    QMessageBox* box = messageBox(QStringLiteral("publicKeyUnreadable"));
    ASSERT_NE(box, nullptr);
    // The message names the path that was looked for, the identity path with .pub appended.
    EXPECT_TRUE(box->informativeText().contains(path(QStringLiteral("id_without_pub.pub"))))
        << box->informativeText().toStdString();
    box->close();
    Clipboard::setCurrent(nullptr);
}

TEST_F(OptionsResponderTest, SshCopyIdOfAnIdentityOptionRunsSshCopyIdForThatKeyToItsHost)
{
    // The first identity path holds a blank, a quote and $(id), so the check passes only if the
    // command line quotes each for the shell and they reach ssh-copy-id as one literal argument.
    const QByteArray config
        = "Host web\n\tHostName h.example\n\tUser me\n\tPort 2222\n\tIdentityFile \"~/.ssh/my key's $(id)\"\n"
          "\tIdentityFile keys/relative\n"
          "Host tpl\n\t#VELLORANTemplate yes\n\tIdentityFile ~/.ssh/id_fixture\n";
    QList<std::pair<QString, QString>> runs;
    // The runner only records the command line and the alias; nothing runs until argumentsOf hands
    // the line to sh.
    build(config, QStringLiteral("web"), [&runs](const QString& commandLine, const QString& alias) {
        runs.append({ commandLine, alias });
    });
    // The command line is run by sh, as the terminal runs it, with a stand-in ssh-copy-id that writes
    // its arguments one per NUL.
    QTemporaryDir bin;
    const QString arguments = bin.filePath(QStringLiteral("arguments"));
    // The script writes each argument followed by a NUL, so arguments with blanks or quotes can be
    // split back exactly.
    ASSERT_TRUE(TestSupport::writeFile(bin.filePath(QStringLiteral("ssh-copy-id")),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" + QFile::encodeName(arguments) + "\"\n"));
    QFile::setPermissions(bin.filePath(QStringLiteral("ssh-copy-id")), QFile::ReadOwner | QFile::ExeOwner);
    const auto argumentsOf = [&](const QString& commandLine) {
        QFile::remove(arguments);
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With bin first on PATH, sh finds this script before any installed ssh-copy-id.
        environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), commandLine });
        EXPECT_TRUE(shell.waitForFinished(TestSupport::hangCapMs));
        QStringList list = QString::fromUtf8(TestSupport::readFile(arguments)).split(QChar(0));
        // The split leaves an empty string after the final NUL, which is dropped.
        list.removeLast();
        return list;
    };

    const struct {
        int n;
        QString key;
    } cases[]
        = { { 0, path(QStringLiteral("my key's $(id)")) }, { 1, home.filePath(QStringLiteral("keys/relative")) } };
    for (const auto& c : cases) {
        runs.clear();
        OptionContextMenu menu(
            *option(QStringLiteral("web"), QStringLiteral("IdentityFile"), c.n), pane->outlineView());
        QAction* copyId = menuItem(menu, QStringLiteral("performSSHCopyId:"));
        ASSERT_NE(copyId, nullptr);
        EXPECT_EQ(copyId->objectName(), QStringLiteral("identity_ssh_copy_id"));
        EXPECT_TRUE(copyId->isEnabled());
        copyId->trigger();
        ASSERT_EQ(runs.size(), 1) << c.n;
        EXPECT_EQ(runs.first().second, QStringLiteral("web"));
        // -f, -i with the key, -p with web's Port, then User@HostName: the target comes from the
        // entry's options, while the alias goes only to the runner.
        EXPECT_EQ(argumentsOf(runs.first().first), (QStringList { "-f", "-i", c.key, "-p", "2222", "me@h.example" }));
    }

    // A template cannot be connected to: its identity option offers no ssh-copy-id.
    OptionContextMenu templateMenu(*option(QStringLiteral("tpl"), QStringLiteral("IdentityFile")), pane->outlineView());
    EXPECT_FALSE(menuItem(templateMenu, QStringLiteral("performSSHCopyId:"))->isEnabled());

    // Without a terminal the user is told, and nothing runs.
    build(config, QStringLiteral("web"));
    runs.clear();
    OptionContextMenu menu(*option(QStringLiteral("web"), QStringLiteral("IdentityFile")), pane->outlineView());
    menuItem(menu, QStringLiteral("performSSHCopyId:"))->trigger();
    // runs is the list the earlier runner filled; staying empty shows that no command reached any
    // runner.
    EXPECT_TRUE(runs.isEmpty());
    QMessageBox* box = messageBox(QStringLiteral("terminalUnavailable"));
    ASSERT_NE(box, nullptr);
    box->close();
}

TEST(OptionHelpTest, ManualPageLinksReachTheRunnerOnlyWithPlainNames)
{
    // The accepted links have plain section and page names such as 3ssl and EVP_PKEY.new+x; the
    // refused ones have a leading dash, "..", a blank, shell characters, a newline, an empty part,
    // an extra slash or another scheme.
    const struct {
        const char* link;
        // The section and page the runner gets; none: the link is refused.
        std::optional<std::pair<QString, QString>> page;
    } cases[] = {
        { "x-man-page://5/ssh_config", std::pair(QStringLiteral("5"), QStringLiteral("ssh_config")) },
        { "x-man-page://1/ssh-keygen", std::pair(QStringLiteral("1"), QStringLiteral("ssh-keygen")) },
        { "x-man-page://3ssl/EVP_PKEY.new+x", std::pair(QStringLiteral("3ssl"), QStringLiteral("EVP_PKEY.new+x")) },
        { "x-man-page://1/-Htouch", std::nullopt },
        { "x-man-page://1/--html=touch", std::nullopt },
        { "x-man-page://-1/ssh", std::nullopt },
        { "x-man-page://5/../../etc/passwd", std::nullopt },
        { "x-man-page://5/..", std::nullopt },
        { "x-man-page://5/ssh config", std::nullopt },
        { "x-man-page://5/ssh;touch", std::nullopt },
        { "x-man-page://5/$(touch)", std::nullopt },
        { "x-man-page://5/ssh\nx", std::nullopt },
        { "x-man-page://5/ssh\n", std::nullopt },
        { "x-man-page://5 1/ssh", std::nullopt },
        { "x-man-page://5/", std::nullopt },
        { "x-man-page:///ssh", std::nullopt },
        { "x-man-page://5/ssh/x", std::nullopt },
        { "man:ssh(1)", std::nullopt },
    };
    // The runner records each call; openLink must call it exactly once when manPage accepts the
    // link, with the same section and page, and never otherwise.
    QList<std::pair<QString, QString>> calls;
    const OptionsServices::ManPageRunner runner = [&calls](const QString& section, const QString& page) {
        calls.append({ section, page });
        return true;
    };
    for (const auto& c : cases) {
        calls.clear();
        const QString link = QString::fromUtf8(c.link);
        EXPECT_EQ(OptionHelp::manPage(link), c.page) << c.link;
        // With a null parent, only whether the runner is called is checked.
        OptionHelp::openLink(link, runner, nullptr);
        if (c.page) {
            EXPECT_EQ(calls, (QList<std::pair<QString, QString>> { *c.page })) << c.link;
        } else {
            EXPECT_TRUE(calls.isEmpty()) << c.link;
        }
    }
}

TEST(OptionHelpTest, ColoursWithAlphaBecomeRgbaThatQtReads)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    // The light Window colour gives dark text on the page, the black one light text, both at alpha
    // 216.
    const QString page = OptionHelp::page(Keyword::EscapeChar, light);
    // The core writes the text colour as #000000D8: black at 216 of 255.
    EXPECT_TRUE(page.contains(QStringLiteral("color: rgba(0, 0, 0, 216)"))) << page.toStdString();
    // Qt reads an eight-digit hex colour as #AARRGGBB, so none may be left in the page.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("#[0-9A-Fa-f]{8}\\b"))));
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    EXPECT_TRUE(OptionHelp::page(Keyword::EscapeChar, dark).contains(QStringLiteral("rgba(255, 255, 255, 216)")));
}

TEST_F(OptionsResponderTest, CollapsedGroupsAreKeptForEveryEntry)
{
    build("Host web\n\tCompression yes\nHost db\n\tBatchMode yes\n", QStringLiteral("web"));
    OptionsOutlineView* outline = pane->outlineView();
    // Group 2 is others, and it starts out expanded.
    const QModelIndex others = outline->optionsModel()->index(2, 0);
    ASSERT_EQ(others.data(OptionsTreeModel::KeyRole).toString(), QStringLiteral("others"));
    EXPECT_TRUE(outline->isExpanded(others));
    outline->collapse(others);
    // The collapsed state is stored in Settings under the group's name, not per entry, so it
    // carries over to db.
    EXPECT_TRUE(Settings::manager().collapsedKeyValueGroups().contains(QStringLiteral("others")));
    pane->setEntry(document.get(), entry(QStringLiteral("db"))->objectID());
    EXPECT_FALSE(outline->isExpanded(outline->optionsModel()->index(2, 0)));
    // The other groups stay expanded.
    EXPECT_TRUE(outline->isExpanded(outline->optionsModel()->index(0, 0)));
    outline->expand(outline->optionsModel()->index(2, 0));
    // Expanding the group removes its name from the stored set.
    EXPECT_FALSE(Settings::manager().collapsedKeyValueGroups().contains(QStringLiteral("others")));
}

// The identity-file chooser, opened by "Add Identity Key…" and by Edit of an IdentityFile line: the chosen file,
// saved, is what ssh reads (a blank in the path quoted so it stays one path); cancel changes no byte.
TEST_F(OptionsResponderTest, IdentityFileChooserSavedIsWhatSshReads)
{
    const QByteArray text = "Host web\n\tHostName web.example\n\tIdentityFile ~/.ssh/id_old\n";
    struct Case {
        const char* name;
        bool edit;
        const char* file; // none: cancel
        QStringList identities;
    };
    // Add appends after id_old while edit replaces it; ssh -G must read the path with a blank as
    // one value. The cancel cases compare the saved file byte for byte with the original.
    const Case cases[] = {
        { "add", false, "id_a", { "identityfile ~/.ssh/id_old", "identityfile ~/.ssh/id_a" } },
        { "add with a blank", false, "my key", { "identityfile ~/.ssh/id_old", "identityfile ~/.ssh/my key" } },
        { "edit", true, "id_a", { "identityfile ~/.ssh/id_a" } },
        { "edit with a blank", true, "my key", { "identityfile ~/.ssh/my key" } },
        { "cancel add", false, nullptr, {} },
        { "cancel edit", true, nullptr, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's window, dialogs and responders go before the key files are written
        // and build makes new ones.
        window.reset();
        write(QStringLiteral("id_a"), "key");
        write(QStringLiteral("my key"), "key");
        build(text, QStringLiteral("web"));
        if (c.edit) {
            ASSERT_TRUE(router->send(
                QStringLiteral("editOption:"), uri(QStringLiteral("web"), QStringLiteral("IdentityFile"))));
        } else {
            ASSERT_TRUE(router->send(QStringLiteral("findIdentityFile:")));
        }
        auto* chooser = openDialog<QFileDialog>();
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->objectName(), QStringLiteral("identityFileDialog"));
        if (c.file) {
            chooser->selectFile(path(QString::fromUtf8(c.file)));
            static_cast<QDialog*>(chooser)->accept();
        } else {
            chooser->reject();
        }
        // Events are processed so the dialog's result reaches the responder, then the queued edit
        // settles before saving.
        QCoreApplication::processEvents();
        settleEdits();
        save();
        if (!c.file) {
            EXPECT_EQ(read(QStringLiteral("config")), text);
            continue;
        }
        // hostname is asked for too, so the list also shows the host still resolves, followed by
        // the identity lines in the order ssh reads them.
        EXPECT_EQ(oracleLines(QStringLiteral("web"), { QStringLiteral("identityfile "), QStringLiteral("hostname ") }),
            QStringList { QStringLiteral("hostname web.example") } + c.identities);
    }
}

// Each item of the application-options menu, chosen and saved, writes its line and leaves a file ssh accepts
// and reads as before; Mark as Template keeps the host commented out, so ssh then reads no settings for it.
TEST_F(OptionsResponderTest, AppOptionMenuItemsSavedLeaveWhatSshReads)
{
    build("Host web\n\tHostName web.example\n\tPort 2222\n\tUser deploy\n\tIdentityFile ~/.ssh/id_web\nHost db\n",
        QStringLiteral("web"));
    const QStringList keys = { QStringLiteral("user "), QStringLiteral("hostname "), QStringLiteral("port "),
        QStringLiteral("identityfile ") };
    // What ssh reads for web before any change; after each item that doesn't mark a template,
    // exactly these four lines must still come back.
    const QStringList meaning = oracleLines(QStringLiteral("web"), keys);
    ASSERT_EQ(meaning.size(), 4) << meaning.join(u'\n').toStdString();
    OptionsServices services;
    // A single terminal is offered, so the Terminal item has an identifier to write.
    services.terminals = [] {
        return QList<std::pair<QString, QString>> { { QStringLiteral("Fake Term"), QStringLiteral("org.fake.Term") } };
    };
    AppOptionsContextMenu menu(window.get(), services, window.get());
    ASSERT_FALSE(ConnectionCommandsProvider::service().commands().empty());
    // The first known connection command is the one the item is expected to write.
    const QString firstCommand = ConnectionCommandsProvider::service().commands().front().id();
    struct Case {
        const char* selector;
        QString line;
        bool commentsOut;
    };
    // Marking as a template comments the whole host out behind a marker line, so ssh then reads
    // web with defaults: the alias as hostname and port 22.
    const Case cases[] = {
        { "editTerminalOption:", QStringLiteral("\t#VELLORANTerminal org.fake.Term\n"), false },
        { "editConnectionCommandOption:", QStringLiteral("\t#VELLORANConnectionCommand ") + firstCommand + u'\n',
            false },
        { "addTemplateOption:", QStringLiteral("#VELLORAN_TEMPLATE\n#Host web\n#\tHostName web.example\n"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        QAction* item = nullptr;
        // Items may sit in submenus, so the menu and every RoutedMenu inside it are searched, and
        // the first match wins.
        QList<RoutedMenu*> menus = menu.findChildren<RoutedMenu*>();
        menus.append(&menu);
        for (RoutedMenu* searched : std::as_const(menus)) {
            item = item ? item : menuItem(*searched, QString::fromLatin1(c.selector));
        }
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        settleEdits();
        save();
        EXPECT_TRUE(read(QStringLiteral("config")).contains(c.line.toUtf8()))
            << read(QStringLiteral("config")).toStdString();
        if (c.commentsOut) {
            EXPECT_EQ(oracleLines(QStringLiteral("web"), { QStringLiteral("hostname "), QStringLiteral("port ") }),
                (QStringList { QStringLiteral("hostname web"), QStringLiteral("port 22") }));
        } else {
            EXPECT_EQ(oracleLines(QStringLiteral("web"), keys), meaning);
        }
        // After every change, ssh must still read db without an error.
        EXPECT_TRUE(oracle(QStringLiteral("db")).contains(QLatin1String("\nstatus 0\n")));
    }
}

TEST(OptionsGallery, WritesEveryPicture)
{
    TestSupport::TempHome home;
    QTemporaryDir output;
    // Renders into a temporary folder under a temporary home, which the render uses for any
    // settings it reads.
    const QStringList written = OptionsGallery::render(QDir(output.path()));
    for (const char* name :
        { "options-outline", "custom-option-editor", "forwarding-editor", "forwarding-local",
            "forwarding-local-localhost", "forwarding-remote", "forwarding-remote-localhost", "authentication-password",
            "authentication-port-knocking", "authentication-port-check", "authentication-keyring-error" }) {
        const QString path = output.filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
        EXPECT_TRUE(written.contains(path)) << name;
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << name;
        QSet<QRgb> colours;
        // Samples every third pixel in each direction; fewer than 8 distinct colours would mean a
        // blank or nearly flat picture.
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GE(colours.size(), 8) << name;
    }
}

} // namespace
