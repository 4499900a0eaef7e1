/*
 * Tests the identity-key submenus of a host row against a real window with the keys manager
 * installed. Each test calls build with a config holding a `Host web`, which selects that host in
 * both responders and routes them through one ActionRouter. Then it drives the menus built by
 * EntryMenus: listing key files made by ssh-keygen, generating a key pair through the sheet, and
 * resolving relative IdentityFile values. The fixture's oracleValue is asked what ssh reads from
 * the saved file, so a passing test means the chosen key really reaches ssh.
 */
#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "KeysManager/GenerateKeyPairController.h"
#include "MainWindow/SidebarServices.h"
#include "Options/AddOptionMenuResponder.h"
#include "Sidebar/EntryActionsMenuResponder.h"
#include "Sidebar/EntryMenus.h"
#include "SidebarTestSupport.h"
#include "Wiring/ApplicationServices.h"
#include "Wiring/KeysManagerInstaller.h"

#include "VelloranCore/Foundation/ShellQuote.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The row menus and the entry actions of a window with the options' and the entry actions' responders,
// the keys manager installed as the application installs it, and key files made by ssh-keygen.
class IdentityMenus : public SidebarFixture {
protected:
    // The fixture's own setup runs first; the window is then created and the keys manager
    // installed on it, before any test calls build.
    void SetUp() override
    {
        SidebarFixture::SetUp();
        window = std::make_unique<QWidget>();
        KeysManagerInstaller::install(window.get(), services);
    }
    void TearDown() override
    {
        // The window is released before the fixture's teardown runs. The raw pointers below are
        // not freed here.
        window.reset();
        SidebarFixture::TearDown();
    }

    // Needs SetUp to have run and a config containing `Host web`. Both responders get the same
    // document and the same selected entry before they are registered with the router, so commands
    // from either menu act on that host. Showing the window gives the popups a visible owner.
    void build(const QByteArray& config)
    {
        document = open(config);
        router = new ActionRouter(window.get());
        adding = new AddOptionMenuResponder(document.get(), window.get(), services.options, window.get());
        actions = new EntryActionsMenuResponder(document.get(), services.sidebar.terminalRunner, window.get());
        // find returns the entry named web; it is dereferenced at once, so a config without that
        // host fails here.
        const ObjectID web = find(*document, QStringLiteral("web"))->objectID();
        adding->setSelectedEntry(document.get(), web);
        actions->setSelectedEntry(document.get(), web);
        router->addWindowResponder(adding);
        router->addWindowResponder(actions);
        window->resize(600, 400);
        window->show();
    }

    // Makes an ed25519 pair at file and file.pub with an empty passphrase. The write channel is
    // closed so ssh-keygen cannot sit waiting on input. As in any googletest helper, a failed
    // ASSERT returns only from this function, and the calling test goes on.
    void makeKey(const QString& file)
    {
        QProcess keygen;
        keygen.start(QStringLiteral("ssh-keygen"),
            { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                QStringLiteral("-f"), file });
        keygen.closeWriteChannel();
        ASSERT_TRUE(keygen.waitForFinished(TestSupport::hangCapMs));
        ASSERT_EQ(keygen.exitCode(), 0);
    }

    // The "Add Identity Key" submenu of the host row menu, opened; waits for the listed keys.
    QMenu* openKeysMenu()
    {
        // The row menu is kept in a member so the submenu found inside it stays alive after this
        // function returns.
        rowMenu = EntryMenus::entryContextMenu(*router, services.sidebar, window.get());
        auto* keys = rowMenu->findChild<QMenu*>(QStringLiteral("identityKeysMenu"));
        if (!keys || !keys->isEnabled()) {
            ADD_FAILURE() << "no enabled Add Identity Key menu";
            return nullptr;
        }
        // The key list fills in after the popup opens. The "Identity Files" section header marks
        // it as listed. If the header never appears, the menu is still returned after a recorded
        // failure.
        keys->popup(QPoint(0, 0));
        const bool listed = TestSupport::waitUntil(
            [&] { return item(keys, QStringLiteral("sectionHeader"), QStringLiteral("Identity Files")); });
        EXPECT_TRUE(listed) << "the keys were never listed";
        return keys;
    }

    // Returns the first action whose objectName matches and, when text is given, whose text
    // matches too. An empty text accepts any text, and nullptr means no match.
    static QAction* item(const QMenu* menu, const QString& name, const QString& text = {})
    {
        for (QAction* action : menu->actions()) {
            if (action->objectName() == name && (text.isEmpty() || action->text() == text)) {
                return action;
            }
        }
        return nullptr;
    }

    // Collects every IdentityFile value of host web across all its groups, in document order. An
    // option with no value adds an empty string, so the count of entries always equals the count
    // of options.
    QStringList identityOptions() const
    {
        QStringList values;
        for (const KeyValueGroup* group : find(*document, QStringLiteral("web"))->keyValueGroups()) {
            for (const KeyValue* option : group->keyValues()) {
                if (option->keyword() == Keyword::IdentityFile) {
                    values.append(option->value().value_or(QString()));
                }
            }
        }
        return values;
    }

    // Built fresh for each test. Tests may replace members such as sidebar.terminalRunner before
    // build passes them on.
    ApplicationServices services;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<ConfigFile> document;
    ActionRouter* router = nullptr;
    AddOptionMenuResponder* adding = nullptr;
    EntryActionsMenuResponder* actions = nullptr;
    // Set only by openKeysMenu; null until a test opens the row menu.
    QMenu* rowMenu = nullptr;
};

TEST_F(IdentityMenus, AddIdentityKeyListsTheKeyFolderAndTheChosenKeyReachesSsh)
{
    makeKey(path(QStringLiteral("id_work")));
    // The ampersand checks escaping: a menu text treats & as a mnemonic marker, so the listing
    // must show this file as "id_a&&b" (checked below).
    makeKey(path(QStringLiteral("id_a&b")));
    build("Host web\n    HostName web.example\n");
    QMenu* keys = openKeysMenu();
    ASSERT_NE(keys, nullptr);

    // The two commands first, enabled for the selected host; then the key files of ~/.ssh.
    ASSERT_GE(keys->actions().size(), 2);
    EXPECT_EQ(keys->actions().at(0)->objectName(), QStringLiteral("generateKeyPair"));
    EXPECT_EQ(keys->actions().at(1)->objectName(), QStringLiteral("findIdentityFile"));
    EXPECT_TRUE(keys->actions().at(0)->isEnabled());
    QAction* work = item(keys, QStringLiteral("identityKey"), QStringLiteral("id_work"));
    ASSERT_NE(work, nullptr);
    // The action carries the key's absolute path, while the option written below uses the ~/.ssh/
    // form of the same file.
    EXPECT_EQ(work->data().toString(), path(QStringLiteral("id_work")));
    EXPECT_NE(item(keys, QStringLiteral("identityKey"), QStringLiteral("id_a&&b")), nullptr);
    // Only private keys are listed; the .pub half of each pair is left out.
    EXPECT_EQ(item(keys, QStringLiteral("identityKey"), QStringLiteral("id_work.pub")), nullptr);

    work->trigger();
    keys->close();
    // The chosen key is applied as a queued edit, so the document is read only after the edits
    // have settled.
    settleEdits();
    EXPECT_EQ(identityOptions(), QStringList { QStringLiteral("~/.ssh/id_work") });
    document->save();
    EXPECT_EQ(oracleValue(QStringLiteral("web"), QStringLiteral("identityfile")), QStringLiteral("~/.ssh/id_work"));
}

TEST_F(IdentityMenus, GenerateKeyPairOpensTheSheetForTheHostAndItsKeyReachesSsh)
{
    build("Host web\n    HostName web.example\n");
    QMenu* keys = openKeysMenu();
    ASSERT_NE(keys, nullptr);
    QAction* generate = item(keys, QStringLiteral("generateKeyPair"));
    ASSERT_NE(generate, nullptr);
    generate->trigger();
    keys->close();

    // The sheet is looked up as a child dialog of the window, by its objectName.
    QDialog* sheet = window->findChild<QDialog*>(QStringLiteral("generateKeyPairSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* form = sheet->findChild<GenerateKeyPairController*>();
    ASSERT_NE(form, nullptr);
    // Opened for this host: it offers to add the key to it and to copy it there.
    ASSERT_NE(form->addToHostCheckBox(), nullptr);
    ASSERT_NE(form->copyToHostCheckBox(), nullptr);
    EXPECT_TRUE(form->copyToHostCheckBox()->isEnabled());

    // Chooses a key type by its index in the form.
    form->selectKeyType(3);
    form->addToHostCheckBox()->setChecked(true);
    // Copying to the host stays off, so generating only writes the key files and adds the
    // IdentityFile option.
    form->copyToHostCheckBox()->setChecked(false);
    // The QPointer turns null when the sheet is deleted, so the wait below ends once generating
    // has finished and the sheet has gone.
    QPointer<QDialog> guarded(sheet);
    form->generateKeys(path(QStringLiteral("id_new")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !guarded; }));
    EXPECT_EQ(identityOptions(), QStringList { QStringLiteral("~/.ssh/id_new") });
    document->save();
    EXPECT_EQ(oracleValue(QStringLiteral("web"), QStringLiteral("identityfile")), QStringLiteral("~/.ssh/id_new"));
}

// ssh takes a relative IdentityFile under the home folder: so do the key submenus, whatever the
// program's working folder holds, and the key path reaches ssh-copy-id in full.
TEST_F(IdentityMenus, RelativeIdentityFilesAreTakenUnderHome)
{
    // The working folder is moved to this folder, which holds cwd_only but not relative_key. If
    // paths were resolved against the working folder, cwd_only would be found and relative_key
    // would not.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(TestSupport::writeFile(home.filePath(QStringLiteral("relative_key")), "key"));
    ASSERT_TRUE(TestSupport::writeFile(elsewhere.filePath(QStringLiteral("cwd_only")), "key"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    QStringList commands;
    // Set before build, which hands it to the entry actions responder. Each command line is
    // recorded instead of being run in a terminal, and the second argument is ignored.
    services.sidebar.terminalRunner = [&](const QString& line, const QString&) { commands.append(line); };
    build("Host web\n    HostName web.example\n    IdentityFile relative_key\n    IdentityFile cwd_only\n");

    // The key submenus send their commands to the active window, as while a user holds the menu.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), TestSupport::hangCapMs));
    QMenu* more = EntryMenus::entryActionsMenu(*router, services.sidebar, window.get());
    more->popup(QPoint(0, 0));
    // Each submenu is found by its interface identifier with "Menu" appended, and must list the
    // same two entries.
    for (const QString& identifier : { InterfaceIdentifier::sshCopyId, InterfaceIdentifier::copyPublicKey }) {
        QMenu* files = more->findChild<QMenu*>(identifier + QStringLiteral("Menu"));
        ASSERT_NE(files, nullptr) << identifier.toStdString();
        QStringList titles;
        for (const QAction* action : files->actions()) {
            // A disabled action is marked in its title, so one list comparison checks both text
            // and enabled state.
            titles.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
        }
        EXPECT_EQ(
            titles, (QStringList { QStringLiteral("relative_key"), QStringLiteral("Not found: cwd_only (disabled)") }))
            << identifier.toStdString();
        ASSERT_FALSE(files->actions().isEmpty());
        // The enabled entry carries the key's full path under home, not the relative value written
        // in the file.
        EXPECT_EQ(files->actions().first()->data().toString(), home.filePath(QStringLiteral("relative_key")));
        if (identifier == InterfaceIdentifier::sshCopyId) {
            // Only the ssh-copy-id entry is triggered, so exactly one command is expected. Copying
            // the public key records nothing.
            files->actions().first()->trigger();
        }
    }
    more->close();
    // The working folder is put back before the remaining checks.
    QDir::setCurrent(before);
    ASSERT_EQ(commands.size(), 1);
    // ShellQuote gives no value when the path cannot be quoted. Otherwise the recorded line must
    // start with `ssh-copy-id -f -i`, then the quoted full path and a space before what follows.
    const std::optional<QString> word = ShellQuote::quoted(home.filePath(QStringLiteral("relative_key")));
    ASSERT_TRUE(word.has_value());
    EXPECT_TRUE(commands.first().startsWith(QStringLiteral("ssh-copy-id -f -i ") + *word + u' '))
        << commands.first().toStdString();
}

} // namespace
