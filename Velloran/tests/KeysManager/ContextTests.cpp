/*
 * Tests the keys manager's context, scene, sheets, agent panel, location settings and identity
 * menus. Each ContextTest gets a Home and makes a .ssh folder in it. makeContext wires the
 * context's runner, agent backend and configuration list to fixture members, so a test sets
 * sshCopyId or documents before the context uses them, and answers agent requests by calling the
 * callbacks that ManualAgent stored. settle runs pending events once, then waits until the context
 * is no longer busy. Keys are real files made by ssh-keygen, and TearDown closes any alerts left
 * open.
 */
#include "App/DocumentsController.h"
#include "KeysManager/FileProviderSettingView.h"
#include "KeysManager/GenerateKeyStoreKeyView.h"
#include "KeysManager/HostListView.h"
#include "KeysManager/IdentityFilesMenu.h"
#include "KeysManager/IdentityKeysContextMenu.h"
#include "KeysManager/KeyInfoDetailView.h"
#include "KeysManager/KeyStoreInfoView.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/KeysManagerScene.h"
#include "KeysManager/SSHCopyIdController.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "KeysManagerTestSupport.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace KeysManagerTestSupport;

namespace {

using AgentInfo = KeyStoreKeysProvider::AgentInfo;

// Providers over the key folder alone: the key store is not asked.
KeysManagerContext::ProvidersFactory filesOnly()
{
    // The factory receives the configured locations and fills in only the file-system provider;
    // the other members of Providers keep their defaults.
    return [](const QList<FileSystemKeysProvider::Location>& locations) {
        KeysManagerContext::Providers providers;
        providers.fileSystem = std::make_unique<FileSystemKeysProvider>(locations);
        return providers;
    };
}

// An agent whose answers the test gives by hand.
struct ManualAgent {
    // Callbacks are kept in the order the requests arrive, so collections.at(n) answers the n-th
    // collection; nothing is answered until the test calls one. The second and third backend
    // functions both append to actions, so one numbering covers both kinds of action.
    QList<std::function<void(AgentInfo)>> collections;
    QList<std::function<void(KeysManagerContext::AgentActionResult)>> actions;

    KeysManagerContext::AgentBackend backend()
    {
        // The lambdas capture this, so the agent must outlive every context given this backend. As
        // a fixture member it outlives the contexts that the tests make.
        return { [this](std::function<void(AgentInfo)> done) { collections.append(std::move(done)); },
            [this](
                std::function<void(KeysManagerContext::AgentActionResult)> done) { actions.append(std::move(done)); },
            [this](
                std::function<void(KeysManagerContext::AgentActionResult)> done) { actions.append(std::move(done)); } };
    }
};

// Runs ssh-keygen quietly with an empty passphrase to make an ed25519 pair at path and path.pub,
// using the given comment. ASSERT_EQ in a void helper returns only from this helper, so a failed
// key fails the test but the caller carries on.
void makeKey(const QString& path, const QString& comment = QString())
{
    ASSERT_EQ(run(QStringLiteral("ssh-keygen"),
                  { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-C"), comment, QStringLiteral("-f"), path })
                  .status,
        0);
}

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ssh = h.home.filePath(QStringLiteral(".ssh"));
        QDir().mkpath(ssh);
    }
    void TearDown() override { closeAlerts(); }

    std::unique_ptr<KeysManagerContext> makeContext(KeysManagerContext::ProvidersFactory factory = filesOnly())
    {
        // A test hands in its terminal after the listing; without one there is no terminal.
        auto context = std::make_unique<KeysManagerContext>(
            std::move(factory), agent.backend(),
            [this](const HostConnection& host, const QString& command, const QString& statusFile) {
                // With no runner set, the launch returns a default Result.
                return sshCopyId ? sshCopyId(host, command, statusFile) : SshCopyIdLauncher::Result {};
            },
            [this] { return documents ? documents->configFiles() : QList<ConfigFile*>(); });
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; the wait covers the first load.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return context->isLoaded() && !context->isBusy(); }));
        return context;
    }

    // Runs pending events once before polling isBusy, so work posted by the previous call has
    // started before the check. Returns false if the context stays busy until waitUntil gives up.
    static bool settle(KeysManagerContext& context)
    {
        QApplication::processEvents();
        return TestSupport::waitUntil([&] { return !context.isBusy(); });
    }

    Home h;
    QString ssh;
    ManualAgent agent;
    SshCopyIdLauncher::Runner sshCopyId;
    // The application's open configurations, when a test has them.
    QPointer<DocumentsController> documents;
};

TEST_F(ContextTest, DeleteAfterAReloadDeletesTheSelectedKeyAndNoOther)
{
    struct Case {
        int selected;
        std::optional<QString> selectedAfter;
    };
    // With keys key_a, key_b and key_c listed in that order, deleting the first or the middle key
    // selects the key that followed it. Deleting the last key selects key_b, the key before it.
    const QList<Case> cases = {
        { 0, QStringLiteral("key_b") },
        { 1, QStringLiteral("key_c") },
        { 2, QStringLiteral("key_b") },
    };
    const QStringList names = { QStringLiteral("key_a"), QStringLiteral("key_b"), QStringLiteral("key_c") };
    for (const Case& c : cases) {
        // Every pair is removed and made again, so each case starts from three fresh keys.
        for (const QString& name : names) {
            QFile::remove(ssh + QLatin1Char('/') + name);
            QFile::remove(ssh + QLatin1Char('/') + name + QStringLiteral(".pub"));
            makeKey(ssh + QLatin1Char('/') + name);
        }
        const QString configPath = ssh + QStringLiteral("/config");
        // The host names the selected key and also ~/.ssh/other. The delete must drop only the
        // selected key's IdentityFile line and leave the other one.
        ASSERT_TRUE(TestSupport::writeFile(configPath,
            ("Host web\n    IdentityFile ~/.ssh/" + names.at(c.selected) + "\n    IdentityFile ~/.ssh/other\n")
                .toUtf8()));
        DocumentsController open;
        // Set before makeContext, so the context's configuration callback returns this
        // controller's files.
        documents = &open;
        ASSERT_TRUE(open.openDocument(configPath, false).document);

        auto context = makeContext();
        ASSERT_EQ(context->fileSystemKeys().size(), 3);
        context->setSelectedKey(context->fileSystemKeys().at(c.selected).info);
        const QUuid before = context->selectedKey()->info.id();
        // A reload gives the keys new ids, so the selection can only be kept by finding the same
        // key again by its title.
        context->reload();
        ASSERT_TRUE(settle(*context));
        ASSERT_TRUE(context->selectedKey());
        EXPECT_NE(context->selectedKey()->info.id(), before) << "a reload makes new key values";
        EXPECT_EQ(context->selectedKey()->info.title(), names.at(c.selected));

        // Deletes through the reloaded key value, not the one selected before the reload.
        context->deleteKey(context->selectedKey()->info);
        ASSERT_TRUE(settle(*context));
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(QFile::exists(ssh + QLatin1Char('/') + names.at(i)), i != c.selected)
                << names.at(i).toStdString();
            EXPECT_EQ(QFile::exists(ssh + QLatin1Char('/') + names.at(i) + QStringLiteral(".pub")), i != c.selected);
        }
        ASSERT_TRUE(context->selectedKey());
        EXPECT_EQ(context->selectedKey()->info.title(), c.selectedAfter);
        ConfigFile* document = open.configFiles().first();
        QString text;
        // Joins the text of every entry, so the checks below cover the whole file.
        for (const ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            text += document->entryText(*entry);
        }
        EXPECT_FALSE(text.contains(names.at(c.selected))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("~/.ssh/other")));
        // The controller is closed before it goes out of scope; the next case opens a new one.
        open.closeAllNow();
    }
}

TEST_F(ContextTest, AKeyGoneFromItsFolderLeavesNoSelectionAndAnUnreadableKeyIsNamed)
{
    makeKey(ssh + QStringLiteral("/gone"));
    makeKey(ssh + QStringLiteral("/fifo"));
    QFile::remove(ssh + QStringLiteral("/fifo.pub"));
    // The public key is replaced by a named pipe. The key is still listed, by its file name, but
    // with no public key and a problem text, because the pipe is not read as a key.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ssh + QStringLiteral("/fifo.pub")).constData(), 0644), 0);
    auto context = makeContext();
    ASSERT_EQ(context->fileSystemKeys().size(), 2);
    // The test expects the fifo key first and the gone key last in the listing.
    const KeyEntry fifo = context->fileSystemKeys().first();
    EXPECT_EQ(fifo.info.title(), QStringLiteral("fifo"));
    EXPECT_FALSE(fifo.publicKey);
    EXPECT_FALSE(fifo.problem.isEmpty());
    KeyInfoDetailView detail;
    detail.setKey(fifo);
    EXPECT_EQ(detail.badges(), QStringList { QStringLiteral("INVALID KEY") });
    EXPECT_FALSE(detail.copyPublicKey());

    // The last key, gone, is selected, and only its private file is removed. After the reload the
    // selection is cleared with exactly one selectedKeyChanged. The spy is created after
    // setSelectedKey, so the selection made here is not counted.
    context->setSelectedKey(context->fileSystemKeys().last().info);
    QFile::remove(ssh + QStringLiteral("/gone"));
    QSignalSpy changed(context.get(), &KeysManagerContext::selectedKeyChanged);
    context->reload();
    ASSERT_TRUE(settle(*context));
    EXPECT_FALSE(context->selectedKey());
    EXPECT_EQ(changed.size(), 1);
}

// The key becomes a host's IdentityFile only once its ssh-copy-id has ended with status 0: not when the
// terminal starts, not for a launch that failed, not for a copy that failed in the terminal.
TEST_F(ContextTest, CopyAddsTheKeyOnlyWhereSshCopyIdSucceeded)
{
    // The key folder's name has an apostrophe and a space; the end of the test checks that the
    // command still passes the path as one word.
    QDir().mkpath(ssh + QStringLiteral("/it's mine"));
    makeKey(ssh + QStringLiteral("/it's mine/id_ed25519"));
    const QString configPath = ssh + QStringLiteral("/config");
    ASSERT_TRUE(TestSupport::writeFile(configPath,
        "Host one\n    HostName one.example.org\n\nHost two\n    HostName two.example.org\n\n"
        "Host three\n    HostName three.example.org\n    Port 2200\n    User admin\n"));
    DocumentsController open;
    documents = &open;
    ASSERT_TRUE(open.openDocument(configPath, false).document);
    // The key folder with the "pub" extension is stored in the settings before the context is
    // made.
    QList<FileSystemKeysProvider::Location> locations
        = { { QUrl::fromLocalFile(ssh + QStringLiteral("/it's mine")), QStringLiteral("pub"), QString() } };
    Settings::manager().setIdentityKeysLocations(locations);
    auto context = makeContext();
    ASSERT_EQ(context->fileSystemKeys().size(), 1);
    context->setSelectedKey(context->fileSystemKeys().first().info);

    QStringList commands;
    QHash<QString, QString> statusFiles;
    // Records each command and each host's status file. Host "two" reports a failed launch, and
    // every other host reports that its terminal started.
    sshCopyId = [&](const HostConnection& host, const QString& command, const QString& statusFile) {
        commands.append(command);
        statusFiles.insert(host.alias(), statusFile);
        if (host.alias() == QLatin1String("two")) {
            return SshCopyIdLauncher::Result { SshCopyIdLauncher::Result::Kind::failed,
                QStringLiteral("no terminal window") };
        }
        return SshCopyIdLauncher::Result { SshCopyIdLauncher::Result::Kind::launched, {} };
    };
    const QList<KeysManagerContext::Host> hosts = context->sshCopyIdHosts();
    ASSERT_EQ(hosts.size(), 3);
    QList<ObjectID> ids;
    // Orders the ids as one, two, three, whatever order sshCopyIdHosts lists them in.
    for (const QString& alias : { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") }) {
        for (const KeysManagerContext::Host& host : hosts) {
            if (host.alias == alias) {
                ids.append(host.id);
            }
        }
    }
    QSignalSpy errors(context.get(), &KeysManagerContext::errorOccurred);
    QSignalSpy finished(context.get(), &KeysManagerContext::copyFinished);
    // The failed launch for "two" is reported as a single errorOccurred before copyFinished, with
    // "two: no terminal window" in its second argument.
    context->sshCopyId(ids);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !finished.isEmpty(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().at(1).toString().contains(QStringLiteral("two: no terminal window")));
    ConfigFile* document = open.configFiles().first();
    const auto identities = [&](const QString& alias) {
        const QString text
            = document->entryText(*document->fetch(FetchConfiguration<>::entry(alias).fetchRequest).first());
        return text.count(QStringLiteral("IdentityFile"));
    };
    // The terminals run ssh-copy-id; nothing has ended yet.
    QApplication::processEvents();
    EXPECT_EQ(identities(QStringLiteral("one")), 0);
    EXPECT_EQ(identities(QStringLiteral("three")), 0);
    // Each status file sits alone in a private folder, which goes once the status has been read.
    for (const QString& alias : { QStringLiteral("one"), QStringLiteral("three") }) {
        const QFileInfo folder(QFileInfo(statusFiles.value(alias)).absolutePath());
        ASSERT_TRUE(folder.isDir()) << alias.toStdString();
        // The status folder must give no read access to group or others and no write access to
        // others.
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    }
    // A launch that failed leaves no status folder behind.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(statusFiles.value(QStringLiteral("two"))).absolutePath()));

    // The copy to "three" fails (a wrong password), the one to "one" works.
    // Written as the terminal writes it: whole, then renamed into place.
    const auto end = [&](const QString& alias, const QByteArray& status) {
        const QString path = statusFiles.value(alias);
        ASSERT_TRUE(TestSupport::writeFile(path + QStringLiteral(".part"), status));
        ASSERT_TRUE(QFile::rename(path + QStringLiteral(".part"), path));
    };
    // "three" ends with status 1 and "one" with status 0. Only "one" gains an IdentityFile line,
    // and "three" produces a second error naming the host and "status 1".
    end(QStringLiteral("three"), "1\n");
    end(QStringLiteral("one"), "0\n");
    // Both conditions are waited for together, because the status files are read asynchronously.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return errors.size() == 2 && identities(QStringLiteral("one")) == 1; }));
    EXPECT_TRUE(errors.at(1).at(0).toString().contains(QStringLiteral("three")))
        << errors.at(1).at(0).toString().toStdString();
    EXPECT_TRUE(errors.at(1).at(1).toString().contains(QStringLiteral("status 1")));
    EXPECT_EQ(identities(QStringLiteral("three")), 0);
    EXPECT_EQ(identities(QStringLiteral("two")), 0);
    // Both status folders are removed once their status has been read.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return !QFileInfo::exists(QFileInfo(statusFiles.value(QStringLiteral("one"))).absolutePath())
            && !QFileInfo::exists(QFileInfo(statusFiles.value(QStringLiteral("three"))).absolutePath());
    }));

    ASSERT_EQ(commands.size(), 3);
    const ProcessRun words = run(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"),
            QStringLiteral("printf '%s\\n' ") + commands.at(2).mid(QStringLiteral("ssh-copy-id").size()) });
    EXPECT_EQ(words.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("-f"), QStringLiteral("-i"), ssh + QStringLiteral("/it's mine/id_ed25519.pub"),
            QStringLiteral("-p"), QStringLiteral("2200"), QStringLiteral("admin@three.example.org") }));
    open.closeAllNow();
}

// Without a terminal that takes commands, the host picked in the host list gets the command to copy:
// the sheet shows exactly the command the runner was given, and copying puts what the field holds on
// the clipboard, starting the terminal application only when asked to.
TEST_F(ContextTest, WithoutATerminalThePickedHostsCommandIsShownAndCopied)
{
    makeKey(ssh + QStringLiteral("/id_ed25519"));
    const QString configPath = ssh + QStringLiteral("/config");
    ASSERT_TRUE(TestSupport::writeFile(configPath,
        "Host beta\n    HostName beta.example.org\n    User root\n\nHost alpha\n    HostName alpha.example.org\n"
        "    Port 2222\n\nHost *.internal\n    User nobody\n"));
    DocumentsController open;
    documents = &open;
    ASSERT_TRUE(open.openDocument(configPath, false).document);
    auto context = makeContext();
    ASSERT_EQ(context->fileSystemKeys().size(), 1);
    context->setSelectedKey(context->fileSystemKeys().first().info);
    ConfigFile* document = open.configFiles().first();
    const ConfigEntry* beta = document->fetch(FetchConfiguration<>::entry(QStringLiteral("beta")).fetchRequest).first();
    // The expected command is worked out independently for beta and its .pub file, so the sheet
    // can be compared with it exactly.
    const std::optional<QString> expected
        = SshCopyIdLauncher::command(HostConnection(*beta), ssh + QStringLiteral("/id_ed25519.pub"));
    ASSERT_TRUE(expected);

    QStringList ran;
    // The runner reports noTerminal, which makes the context show the command in a sheet instead
    // of running it.
    sshCopyId = [&](const HostConnection& host, const QString& command, const QString&) {
        ran.append(host.alias() + QLatin1Char(' ') + command);
        return SshCopyIdLauncher::Result { SshCopyIdLauncher::Result::Kind::noTerminal, {} };
    };
    QStringList launched;
    // Records the desktop id that would be started, without starting anything, and reports
    // success.
    const SshCopyIdLauncher::TerminalStarter startTerminal = [&](const QString& desktopId, QString*) {
        launched.append(desktopId);
        return true;
    };
    // A recording clipboard replaces the current one for this test and is reset to nullptr at the
    // end.
    auto clipboard = std::make_shared<RecordingClipboard>();
    Clipboard::setCurrent(clipboard);

    struct Case {
        bool openTerminal;
        QString edit;
    };
    // The first case copies the command unchanged and asks for the terminal. The second appends an
    // option and does not ask. The clipboard must receive the field's edited text, not the
    // generated command.
    const QList<Case> cases = { { true, QString() }, { false, QStringLiteral(" -o ConnectTimeout=5") } };
    KeysManagerScene scene(context.get(), startTerminal);
    scene.show();
    for (const Case& c : cases) {
        ran.clear();
        launched.clear();
        scene.showSSHCopyID();
        auto* picker = scene.findChild<HostListView*>();
        ASSERT_TRUE(picker);
        QStringList listed;
        for (int i = 0; i < picker->list()->count(); ++i) {
            listed.append(picker->list()->item(i)->text());
        }
        // The *.internal pattern is left out, and alpha comes before beta although beta is first
        // in the file.
        EXPECT_EQ(listed, (QStringList { QStringLiteral("alpha"), QStringLiteral("beta") }))
            << "sorted, and only hosts that can be connected to";
        // The copy button stays disabled until a host is selected.
        EXPECT_FALSE(picker->copyButton()->isEnabled());
        // "BET" is expected to match beta, so the filter ignores case.
        picker->filter(QStringLiteral("BET"));
        ASSERT_EQ(picker->list()->count(), 1);
        picker->list()->item(0)->setSelected(true);
        ASSERT_TRUE(picker->copyButton()->isEnabled());
        QSignalSpy finished(context.get(), &KeysManagerContext::copyFinished);
        picker->copyButton()->click();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !finished.isEmpty(); }));
        EXPECT_EQ(ran, QStringList { QStringLiteral("beta ") + *expected });

        QPointer<SSHCopyIdController> sheet;
        // The sheet appears asynchronously. The QPointer turns null when the sheet is deleted,
        // which is how the check after the copy sees it close.
        ASSERT_TRUE(TestSupport::waitUntil([&] {
            sheet = scene.findChild<SSHCopyIdController*>();
            return sheet && sheet->isVisible();
        }));
        EXPECT_EQ(sheet->commandTextField()->text(), *expected);
        sheet->openTerminalCheckBox()->setChecked(c.openTerminal);
        sheet->commandTextField()->setText(*expected + c.edit);
        sheet->findChild<QPushButton*>(QStringLiteral("copyCommandButton"))->click();
        EXPECT_EQ(clipboard->text(), *expected + c.edit);
        // Only when the box is checked is the configured terminal from the settings started.
        EXPECT_EQ(launched, c.openTerminal ? QStringList { Settings::manager().sshTerminal() } : QStringList())
            << c.openTerminal;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !sheet; })) << "the sheet closes";
    }
    Clipboard::setCurrent(nullptr);
    open.closeAllNow();
}

// The delete alert acts on the key it named, even when the selection moved while it was open, and its
// Cancel deletes nothing.
TEST_F(ContextTest, TheDeleteAlertDeletesTheKeyItAskedAbout)
{
    struct Case {
        QString button;
        bool deleted;
    };
    // The buttons are found by object name. "cancel" must leave every key, and "deleteKey" must
    // remove key_b only.
    const QList<Case> cases = { { QStringLiteral("cancel"), false }, { QStringLiteral("deleteKey"), true } };
    const QStringList names = { QStringLiteral("key_a"), QStringLiteral("key_b"), QStringLiteral("key_c") };
    for (const Case& c : cases) {
        for (const QString& name : names) {
            QFile::remove(ssh + QLatin1Char('/') + name);
            QFile::remove(ssh + QLatin1Char('/') + name + QStringLiteral(".pub"));
            makeKey(ssh + QLatin1Char('/') + name);
        }
        auto context = makeContext();
        ASSERT_EQ(context->fileSystemKeys().size(), 3);
        KeysManagerScene scene(context.get(), {});
        scene.show();
        // key_b is selected when the alert opens. Selecting key_c while the alert is still open
        // checks that the alert acts on the key it named.
        context->setSelectedKey(context->fileSystemKeys().at(1).info);
        scene.deleteSelectedKey();
        QMessageBox* alert = waitForAlert(QStringLiteral("deleteKeyAlert"));
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), QStringLiteral("Delete the key \"key_b\""));
        context->setSelectedKey(context->fileSystemKeys().at(2).info);
        auto* button = alert->findChild<QPushButton*>(c.button);
        ASSERT_TRUE(button);
        button->click();
        QApplication::processEvents();
        ASSERT_TRUE(settle(*context));
        for (const QString& name : names) {
            // Whichever button is clicked, the selection stays on key_c afterwards.
            const bool gone = c.deleted && name == QLatin1String("key_b");
            EXPECT_EQ(QFile::exists(ssh + QLatin1Char('/') + name), !gone) << name.toStdString();
            EXPECT_EQ(QFile::exists(ssh + QLatin1Char('/') + name + QStringLiteral(".pub")), !gone);
        }
        ASSERT_TRUE(context->selectedKey());
        EXPECT_EQ(context->selectedKey()->info.title(), QStringLiteral("key_c"));
    }
}

TEST_F(ContextTest, KeyStoreKeysAgainstTheRealKeyring)
{
    // Uses the real providers. The test is skipped when no key store is available in the session.
    auto context = makeContext(KeysManagerContext::defaultProvidersFactory());
    if (!context->isKeyStoreAvailable()) {
        GTEST_SKIP() << "no Secret Service in this session (run through scripts/with-test-session.sh)";
    }
    GenerateKeyStoreKeyView sheet(context.get());
    // Sets the name and emits textEdited as a user's typing would, because setText alone does not
    // emit it. Returns whether Create is enabled.
    const auto type = [&](const QString& text) {
        sheet.nameField()->setText(text);
        emit sheet.nameField()->textEdited(text);
        return sheet.createButton()->isEnabled();
    };
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    EXPECT_FALSE(type(QString()));
    EXPECT_EQ(sheet.validationLabel()->text(), QStringLiteral("Key label cannot be empty."));
    // A slash, "..", and a name whose .pub file already exists in ~/.ssh/velloran are all refused,
    // like the empty name.
    EXPECT_FALSE(type(QStringLiteral("a/b")));
    EXPECT_FALSE(type(QStringLiteral("..")));
    QDir().mkpath(ssh + QStringLiteral("/velloran"));
    ASSERT_TRUE(TestSupport::writeFile(ssh + QStringLiteral("/velloran/taken.pub"), "someone's file\n"));
    EXPECT_FALSE(type(QStringLiteral("taken")));
    ASSERT_TRUE(type(QStringLiteral("work key")));

    QSignalSpy created(&sheet, &GenerateKeyStoreKeyView::created);
    sheet.authenticationToggle()->setChecked(false);
    sheet.create();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !created.isEmpty(); }));
    // The new key becomes the selected key once the context has listed it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return context->selectedKey().has_value(); }));
    const KeyEntry key = *context->selectedKey();
    EXPECT_EQ(key.info.title(), QStringLiteral("work key"));
    EXPECT_EQ(key.info.storageType(), KeyInfo::StorageType::keyStore);
    // Once the key exists, typing its label again is refused.
    EXPECT_FALSE(type(QStringLiteral("work key"))) << "an existing key's label";
    EXPECT_EQ(sheet.validationLabel()->text(), QStringLiteral("Key with same label is exist."));

    // The public key file appears later than the selection, so the test waits for it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(key.info.publicKeyURL().toLocalFile()); }));
    const ProcessRun fingerprint
        = run(QStringLiteral("ssh-keygen"), { QStringLiteral("-lf"), key.info.publicKeyURL().toLocalFile() });
    KeyInfoDetailView detail;
    detail.setKey(key);
    // There are two fingerprint views. The second must match the SHA256 fingerprint that
    // ssh-keygen -lf prints for the written public key.
    ASSERT_EQ(detail.fingerprintViews().size(), 2);
    EXPECT_TRUE(fingerprint.output.contains(QStringLiteral("SHA256:") + detail.fingerprintViews().at(1)->fingerprint()))
        << fingerprint.output.toStdString();

    context->deleteKey(key.info);
    ASSERT_TRUE(settle(*context));
    // Either the key store lists no keys or the deleted key is no longer found in it; its public
    // key file is removed as well.
    EXPECT_TRUE(context->keyStoreKeys().isEmpty() || !context->entryFor(key.info));
    EXPECT_FALSE(QFile::exists(key.info.publicKeyURL().toLocalFile()));
}

TEST_F(ContextTest, AgentPanelShowsWhatTheStateCalls)
{
    const QString socket = AgentInfo::correctAuthSockPath();
    struct Case {
        bool running;
        bool socketSet;
        QString shell;
        KeyStoreInfoView::State state;
        std::optional<QString> command;
        QString file;
    };
    // An agent that is not running is notInstalled, whatever its socket. A running agent on the
    // expected socket is ready. A running agent on another socket is misconfigured and offers a
    // shell-specific command and rc file for bash, zsh and fish. For tcsh the command is the
    // socket path alone, with generic advice.
    const QList<Case> cases = {
        { false, false, QStringLiteral("/bin/bash"), KeyStoreInfoView::State::notInstalled, {}, {} },
        { false, true, QStringLiteral("/usr/bin/zsh"), KeyStoreInfoView::State::notInstalled, {}, {} },
        { true, true, QStringLiteral("/bin/bash"), KeyStoreInfoView::State::ready, {}, {} },
        { true, false, QStringLiteral("/usr/bin/zsh"), KeyStoreInfoView::State::misconfigured,
            AgentInfo { true, {}, QStringLiteral("/usr/bin/zsh") }.authSockSetCommand(), QStringLiteral("~/.zshrc") },
        { true, false, QStringLiteral("/bin/bash"), KeyStoreInfoView::State::misconfigured,
            AgentInfo { true, {}, QStringLiteral("/bin/bash") }.authSockSetCommand(), QStringLiteral("~/.bashrc") },
        { true, false, QStringLiteral("/usr/bin/fish"), KeyStoreInfoView::State::misconfigured,
            AgentInfo { true, {}, QStringLiteral("/usr/bin/fish") }.authSockSetCommand(),
            QStringLiteral("~/.config/fish/config.fish") },
        { true, false, QStringLiteral("/bin/tcsh"), KeyStoreInfoView::State::misconfigured, socket, {} },
    };
    auto clipboard = std::make_shared<RecordingClipboard>();
    Clipboard::setCurrent(clipboard);
    for (const Case& c : cases) {
        KeyStoreInfoView view;
        // Without socketSet the environment points at a different path, so the socket no longer
        // matches the expected one.
        const AgentInfo info { c.running, c.socketSet ? socket : QStringLiteral("/run/user/1000/keyring/ssh"),
            c.shell };
        // A count of 2 gives "You have 2 keys" in every state except notInstalled.
        view.setAgent(2, info, false);
        EXPECT_EQ(view.state(), c.state) << c.shell.toStdString();
        EXPECT_EQ(view.installButton() != nullptr, c.state == KeyStoreInfoView::State::notInstalled);
        EXPECT_EQ(view.disableButton() != nullptr, c.state != KeyStoreInfoView::State::notInstalled);
        const QString text = view.shownText();
        EXPECT_EQ(text.contains(QStringLiteral("You have 2 keys")), c.state != KeyStoreInfoView::State::notInstalled);
        if (!c.command) {
            EXPECT_EQ(view.commandField(), nullptr);
            continue;
        }
        ASSERT_TRUE(view.commandField());
        EXPECT_EQ(view.commandField()->text(), *c.command);
        EXPECT_TRUE(view.commandField()->isReadOnly());
        if (!c.file.isEmpty()) {
            EXPECT_TRUE(text.contains(QStringLiteral("Add this command to shell config file ") + c.file));
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("Set SSH_AUTH_SOCK env property in your shell config file.")));
        }
        view.copyCommandButton()->click();
        // The copy button puts the command shown on the clipboard.
        EXPECT_EQ(clipboard->text(), *c.command);
        ASSERT_EQ(clipboard->contents.size(), 1) << "not concealed";
    }
    // One key gives the singular "1 key", and zero gives "no keys". Without an untrusted socket
    // folder, no agentSocketFolder label is made.
    KeyStoreInfoView one;
    one.setAgent(1, AgentInfo { true, socket, QStringLiteral("/bin/bash") }, false);
    EXPECT_TRUE(one.shownText().contains(QStringLiteral("You have 1 key in")));
    one.setAgent(0, AgentInfo { true, socket, QStringLiteral("/bin/bash") }, false);
    EXPECT_TRUE(one.shownText().contains(QStringLiteral("no keys")));
    EXPECT_FALSE(one.findChild<QLabel*>(QStringLiteral("agentSocketFolder")));
    // A socket that is given to no program says why, whatever the state.
    const QString why = QStringLiteral("The folder /tmp/<x> belongs to another user (uid 7).");
    AgentInfo untrusted { true, QStringLiteral("/elsewhere"), QStringLiteral("/bin/bash") };
    untrusted.untrustedSocketFolder = why;
    // Both with the expected socket and with another one, the label and the reason are shown.
    for (const QString& env : { socket, QStringLiteral("/elsewhere") }) {
        untrusted.authSockEnv = env;
        one.setAgent(1, untrusted, false);
        EXPECT_TRUE(one.findChild<QLabel*>(QStringLiteral("agentSocketFolder")));
        EXPECT_TRUE(one.shownText().contains(why)) << one.shownText().toStdString();
    }
    Clipboard::setCurrent(nullptr);
}

TEST_F(ContextTest, ARefreshStartedBeforeAnInstallNeverLandsAfterIt)
{
    auto context = makeContext();
    // The refresh stores collection 0, and the install stores action 0 and marks the agent busy.
    context->refreshAgent();
    ASSERT_EQ(agent.collections.size(), 1);
    context->installAgent();
    EXPECT_TRUE(context->isAgentBusy());
    ASSERT_EQ(agent.actions.size(), 1);
    // The old collection answers late: the agent did not run then.
    agent.collections.at(0)(AgentInfo { false, {}, QStringLiteral("/bin/bash") });
    // The late answer to the earlier refresh is dropped, so agentInfo stays empty.
    EXPECT_FALSE(context->agentInfo());
    // The install ends with the state it saw: shown at once, without running the login shell again.
    agent.actions.at(0)({ {}, AgentInfo { true, AgentInfo::correctAuthSockPath(), QStringLiteral("/bin/bash") } });
    EXPECT_FALSE(context->isAgentBusy());
    // The install's result is used as it is, and no new collection is asked for.
    EXPECT_EQ(agent.collections.size(), 1);
    ASSERT_TRUE(context->agentInfo());
    EXPECT_TRUE(context->agentInfo()->isRunning);
    EXPECT_TRUE(context->agentFailures().isEmpty());
    // Two refreshes: only the newer one counts, whatever order they end in.
    context->refreshAgent();
    context->refreshAgent();
    // The two refreshes stored collections 1 and 2. The answer to 2 arrives first and is kept; the
    // later answer to 1 is dropped.
    agent.collections.at(2)(AgentInfo { false, {}, QStringLiteral("/bin/zsh") });
    agent.collections.at(1)(AgentInfo { true, {}, QStringLiteral("/bin/fish") });
    EXPECT_EQ(context->agentInfo()->shell, QStringLiteral("/bin/zsh"));
    // A failed action keeps its failures for the panel until the next action starts.
    context->disableAgent();
    agent.actions.at(1)({ { QStringLiteral("The autostart entry of VelloranAgent cannot be removed") },
        AgentInfo { true, {}, QStringLiteral("/bin/bash") } });
    EXPECT_EQ(context->agentFailures().size(), 1);
    context->installAgent();
    EXPECT_TRUE(context->agentFailures().isEmpty());
}

TEST(AgentPanel, ShowsFailuresAndTheBuildFolderTheAgentRunsFrom)
{
    const QString socket = AgentInfo::correctAuthSockPath();
    KeyStoreInfoView view;
    // The failure text appears with its markup characters intact, and the install button is
    // present because the agent is not running.
    view.setAgent(0, AgentInfo { false, {}, QStringLiteral("/bin/bash") }, false,
        { QStringLiteral("VelloranAgent was not found. <b>x</b>") });
    EXPECT_TRUE(view.shownText().contains(QStringLiteral("VelloranAgent was not found. <b>x</b>")));
    EXPECT_TRUE(view.installButton());

    // An agent path under a build folder names the folder holding the agent. A path elsewhere
    // gives no such note. Calls made without failures show no "not found" text.
    view.setAgent(1,
        AgentInfo { true, socket, QStringLiteral("/bin/bash"), QStringLiteral("/src/build/Velloran/VelloranAgent") },
        false);
    EXPECT_TRUE(view.shownText().contains(QStringLiteral("runs from the build folder /src/build/Velloran")));
    EXPECT_FALSE(view.shownText().contains(QStringLiteral("not found")));
    view.setAgent(1,
        AgentInfo { true, socket, QStringLiteral("/bin/bash"), QStringLiteral("/usr/libexec/velloran/VelloranAgent") },
        false);
    EXPECT_FALSE(view.shownText().contains(QStringLiteral("build folder")));
}

TEST(KeyLocations, RefusedWhenEnteredUnlessTheyCanBeListed)
{
    Home h;
    const QString ssh = h.home.filePath(QStringLiteral(".ssh"));
    QDir().mkpath(ssh);
    TestSupport::writeFile(h.home.filePath(QStringLiteral("file")), "x");
    using Row = FileProviderSettingView::Row;
    struct Case {
        Row row;
        bool accepted;
    };
    // The cases that are accepted: home-relative and absolute folders, and a private extension
    // that differs from the public one only in case. The cases that are refused: an empty, blank,
    // relative or missing folder, a folder path that is a file, a folder path with a newline, an
    // empty public extension, one containing a slash or starting with a dot, and a private
    // extension equal to the public one.
    const QList<Case> cases = {
        { { QStringLiteral("~/.ssh"), QStringLiteral("pub"), QString() }, true },
        { { ssh, QStringLiteral("pub"), QStringLiteral("key") }, true },
        { { QStringLiteral("~/.ssh"), QStringLiteral("PUB"), QStringLiteral("pub") }, true },
        { { QString(), QStringLiteral("pub"), QString() }, false },
        { { QStringLiteral("   "), QStringLiteral("pub"), QString() }, false },
        { { QStringLiteral(".ssh"), QStringLiteral("pub"), QString() }, false },
        { { QStringLiteral("~/missing"), QStringLiteral("pub"), QString() }, false },
        { { QStringLiteral("~/file"), QStringLiteral("pub"), QString() }, false },
        { { QStringLiteral("~/.ssh"), QStringLiteral("a/pub"), QString() }, false },
        { { QStringLiteral("~/.ssh"), QStringLiteral(".pub"), QString() }, false },
        { { QStringLiteral("~/.ssh"), QStringLiteral("pub"), QStringLiteral("pub") }, false },
        { { QStringLiteral("~/.ssh"), QString(), QString() }, false },
        { { QStringLiteral("~/.ssh\n"), QStringLiteral("pub"), QString() }, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!FileProviderSettingView::validate({ c.row }).has_value(), c.accepted)
            << c.row.directory.toStdString() << " " << c.row.publicKeyExtension.toStdString();
    }
    // validate returns the message for the first problem found, and nothing for an empty list.
    EXPECT_EQ(FileProviderSettingView::validate({ { QString(), QStringLiteral("x"), QStringLiteral("x") } }),
        QStringLiteral("Directory must be defined for each location."));
    EXPECT_FALSE(FileProviderSettingView::validate({}));

    FileProviderSettingView view({ { QStringLiteral("~/.ssh"), QStringLiteral("pub"), QString() } });
    // A new row with a relative folder blocks storing and raises the invalid-location alert. After
    // that row is removed, stored is emitted once, with ~/.ssh expanded to the home's .ssh folder.
    view.addNewLocation();
    view.directoryField(1)->setText(QStringLiteral("relative"));
    QSignalSpy stored(&view, &FileProviderSettingView::stored);
    view.storeLocations();
    EXPECT_TRUE(stored.isEmpty());
    ASSERT_TRUE(waitForAlert(QStringLiteral("invalidLocationAlert")));
    closeAlerts();
    view.removeRow(1);
    view.storeLocations();
    ASSERT_EQ(stored.size(), 1);
    const auto locations = stored.first().first().value<QList<FileSystemKeysProvider::Location>>();
    ASSERT_EQ(locations.size(), 1);
    EXPECT_EQ(locations.first().url.toLocalFile(), ssh);

    // A row's remove button removes that row wherever the rows before it have gone.
    FileProviderSettingView three({ { QStringLiteral("/a"), QStringLiteral("pub"), QString() },
        { QStringLiteral("/b"), QStringLiteral("pub"), QString() },
        { QStringLiteral("/c"), QStringLiteral("pub"), QString() } });
    const QList<QToolButton*> removeButtons = three.findChildren<QToolButton*>(QStringLiteral("removeLocation"));
    ASSERT_EQ(removeButtons.size(), 3);
    const auto directories = [&three] {
        QStringList result;
        for (const Row& row : three.rows()) {
            result << row.directory;
        }
        return result;
    };
    // After /b is removed, the third button still removes /c, even though /c is now at index 1.
    removeButtons.at(1)->click();
    EXPECT_EQ(directories(), (QStringList { "/a", "/c" }));
    removeButtons.at(2)->click();
    EXPECT_EQ(directories(), QStringList { "/a" });
}

TEST(IdentityMenus, RelativeFilesAreTakenUnderHomeAndDefaultsOnlyWhenTheyExist)
{
    Home h;
    const QString ssh = h.home.filePath(QStringLiteral(".ssh"));
    QDir().mkpath(ssh);
    TestSupport::writeFile(h.home.filePath(QStringLiteral("relative_key")), "k");
    TestSupport::writeFile(ssh + QStringLiteral("/id_ed25519"), "k");
    const QString configPath = ssh + QStringLiteral("/config");
    // The host lists a file relative to home, an existing ~/.ssh key and a missing path containing
    // &. The global entry lists a missing key.
    TestSupport::writeFile(configPath,
        "IdentityFile ~/.ssh/global_missing\n\nHost web\n    IdentityFile relative_key\n"
        "    IdentityFile ~/.ssh/id_ed25519\n    IdentityFile /nowhere/a&b\n");
    ConfigFile document;
    document.read(configPath, DocumentsController::configFileType);
    const ConfigEntry* entry = document.fetch(FetchConfiguration<>::entry(QStringLiteral("web")).fetchRequest).first();
    IdentityFilesMenu menu(
        QStringLiteral("copyPublicKey:"), [](const QString& path, const ConfigEntry&) { return path; });
    menu.rebuild(*entry, document.globalConfigEntry());
    QStringList titles;
    QStringList values;
    for (const QAction* item : menu.actions()) {
        titles.append(item->isSeparator() ? QStringLiteral("-") : item->text());
        values.append(item->data().toString());
    }
    // The expected menu lists the host's files, a separator, the global file, a separator, and
    // then the default id_ed25519 because it exists. Missing files are titled "Not found:", and &
    // is doubled so Qt does not read it as a mnemonic.
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("relative_key"), QStringLiteral("id_ed25519"), QStringLiteral("Not found: a&&b"),
            QStringLiteral("-"), QStringLiteral("Not found: global_missing"), QStringLiteral("-"),
            QStringLiteral("id_ed25519") }));
    EXPECT_EQ(values.at(0), h.home.filePath(QStringLiteral("relative_key")));
    // Files that are not found carry an empty value; found files carry their full path.
    EXPECT_TRUE(values.at(2).isEmpty());
    EXPECT_EQ(values.at(6), ssh + QStringLiteral("/id_ed25519"));
}

TEST(IdentityMenus, KeyMenuAddsOnlyTheNewestListingWhileOpen)
{
    Home h;
    std::atomic<int> calls = 0;
    // Every listing sleeps 100 ms and gives one file-system key whose title contains &.
    const auto loader = [&] {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        IdentityKeysContextMenu::Listing listing;
        listing.keyStoreAvailable = true;
        listing.fileSystemKeys.append(KeyInfo(QStringLiteral("id_a&b"),
            QUrl::fromLocalFile(QStringLiteral("/k/id.pub")), QUrl::fromLocalFile(QStringLiteral("/k/id")),
            QDateTime::currentDateTime(), KeyInfo::StorageType::fileSystem,
            [] { return OpenSSHPublicKey(QStringLiteral("AAAA"), std::nullopt); }));
        return listing;
    };
    IdentityKeysContextMenu menu(nullptr, loader);
    QList<std::pair<QString, QVariant>> sent;
    menu.send = [&](const QString& selector, const QVariant& value) { sent.append({ selector, value }); };
    // Closed while listing: nothing is added.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !menu.isLoading(); }));
    EXPECT_EQ(menu.actions().size(), 2);

    // Opening the menu and rebuilding it adds the keys once, after the fixed items and the
    // sections.
    menu.popup(QPoint(0, 0));
    menu.rebuild();
    QSignalSpy added(&menu, &IdentityKeysContextMenu::keysAdded);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !added.isEmpty(); }));
    QApplication::processEvents();
    QStringList names;
    for (const QAction* item : menu.actions()) {
        names.append(item->isSeparator() ? QStringLiteral("-") : item->objectName());
    }
    EXPECT_EQ(names,
        (QStringList { QStringLiteral("generateKeyPair"), QStringLiteral("findIdentityFile"), QStringLiteral("-"),
            QStringLiteral("sectionHeader"), QStringLiteral("openKeysManager"), QStringLiteral("-"),
            QStringLiteral("sectionHeader"), QStringLiteral("identityKey") }));
    EXPECT_EQ(menu.actions().last()->text(), QStringLiteral("id_a&&b"));
    // Triggering the key sends addIdentityFileWithPath: with the private key's path, not the .pub
    // path.
    emit menu.triggered(menu.actions().last());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().first, QStringLiteral("addIdentityFileWithPath:"));
    EXPECT_EQ(sent.first().second.toString(), QStringLiteral("/k/id"));
    menu.close();
}

// Another window's menu filled with the keys (the sidebar's and the add-option menu's): the listing runs
// on a worker, a listing that ends after the menu closed adds nothing, the next opening adds its own
// once, and items go where the filler sends them, validated by its validator.
TEST(IdentityMenus, AFilledMenuTakesNoListingAfterItClosed)
{
    Home h;
    std::atomic<bool> release = false;
    std::atomic<int> finished = 0;
    std::atomic<bool> onWorker = true;
    QThread* const gui = QThread::currentThread();
    // Each listing blocks until release is set. onWorker turns false for good if any listing runs
    // on the GUI thread.
    const auto loader = [&] {
        onWorker = onWorker && QThread::currentThread() != gui;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        IdentityKeysContextMenu::Listing listing;
        listing.fileSystemKeys.append(KeyInfo(QStringLiteral("id"), QUrl::fromLocalFile(QStringLiteral("/k/id.pub")),
            QUrl::fromLocalFile(QStringLiteral("/k/id")), QDateTime::currentDateTime(),
            KeyInfo::StorageType::fileSystem, [] { return OpenSSHPublicKey(QStringLiteral("AAAA"), std::nullopt); }));
        ++finished;
        return listing;
    };
    QMenu menu;
    QStringList sent;
    // The validator returns false only for findIdentityFile:, and every item that is sent is
    // recorded as its selector followed by its value.
    const auto fill = [&] {
        IdentityKeysContextMenu::fill(
            &menu,
            [&](const QString& selector, const QVariant& value, QAction*) { sent.append(selector + value.toString()); },
            [](const QString& selector, QAction*) { return selector != QLatin1String("findIdentityFile:"); }, loader);
    };
    const auto keyItems = [&] {
        int count = 0;
        for (const QAction* item : menu.actions()) {
            count += item->objectName() == QLatin1String("identityKey");
        }
        return count;
    };

    // The first listing finishes only after the menu has closed. The extra 200 ms wait gives a
    // late add time to show, yet the menu keeps just its two fixed items, and the second of them
    // is disabled.
    menu.popup(QPoint(0, 0));
    fill();
    menu.close();
    release = true;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 1; }));
    QTest::qWait(200);
    EXPECT_EQ(menu.actions().size(), 2);
    EXPECT_TRUE(menu.actions().at(0)->isEnabled());
    EXPECT_FALSE(menu.actions().at(1)->isEnabled());

    // release is already set, so this listing ends promptly. The extra 100 ms wait would catch a
    // second add, but exactly one key item must be present.
    menu.popup(QPoint(0, 0));
    fill();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return keyItems() > 0; }));
    QTest::qWait(100);
    EXPECT_EQ(keyItems(), 1);
    EXPECT_TRUE(onWorker);
    menu.actions().last()->trigger();
    EXPECT_EQ(sent, QStringList { QStringLiteral("addIdentityFileWithPath:/k/id") });
    menu.close();
}

} // namespace
