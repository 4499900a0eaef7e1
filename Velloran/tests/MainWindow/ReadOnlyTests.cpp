#include "App/ActionRouter.h"
#include "AppTestSupport.h"
#include "Components/AdaptableTextView.h"
#include "Detail/ConfigEntryDetailView.h"
#include "Detail/NoSelectionPlaceholderView.h"
#include "KnownHosts/KnownHostsWindowController.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowToolbarHandler.h"
#include "MainWindow/ReadOnlyBar.h"
#include "Scripting/Scriptable.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/SidebarView.h"
#include "Tags/TagsMenuItem.h"
#include "Tags/TagsMenuItemView.h"
#include "Tags/TagsMenuManager.h"
#include "Tags/TagsResponder.h"
#include "Wiring/ConnectInstaller.h"
#include "Wiring/KeysManagerInstaller.h"
#include "Wiring/KnownHostsInstaller.h"
#include "Wiring/OptionsInstaller.h"
#include "Wiring/SidebarInstaller.h"
#include "Wiring/TagsInstaller.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>

using namespace AppTestSupport;

namespace {

struct UnreadableCase {
    const char* name;
    std::function<QString(AppFixture&)> make; // returns the config path
    const char* reason; // in the bar
    const char* fix; // in the bar
    std::vector<const char*> wrongFixes = {}; // fixes for other errors, which the bar must not offer
    const char* reread = "File > Revert to Saved"; // how the bar says to read it again once fixed
    bool needsAccessChecks = false; // the row is moot where every file can be read
};

// Every command that would change the document, as the window's menus, toolbar, context menus and
// keys send them.
const char* const editingCommands[]
    = { "createEntry:", "createGroup:", "duplicateEntry:", "deleteConfigEntry:", "disableOrEnableConfiguration:",
          "showImportSSHCommand:", "showAddIncludePattern:", "addForwardingOption:", "addCustomKeyword:",
          "findIdentityFile:", "showHostAuthentication:", "editOption:", "removeOption:", "setEntryIconWithIconName:",
          "toggleTag:", "showTagsManager:", "sortByAlias:", "paste:", "delete:", "undo:", "saveDocument:" };

// The controls of a window that act on its document through a command, with whether each is live:
// the placeholder's two buttons, and the tags item of the entry menus (its row of tag dots and its
// "Tags..." line). Each is asked as a user meets it.
std::vector<std::pair<std::string, bool>> documentControls(MainWindowController& controller)
{
    std::vector<std::pair<std::string, bool>> live;
    auto* detail = controller.mainWindow()->findChild<ConfigEntryDetailView*>();
    for (const char* name : { "addHostButton", "addGroupButton" }) {
        auto* button = detail ? detail->placeholder()->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
        live.emplace_back(name, button && button->isEnabled());
    }
    QMenu menu(controller.mainWindow());
    TagsMenuItem* tags = TagsMenuItem::addTo(&menu);
    emit menu.aboutToShow();
    live.emplace_back("tag dots", tags->rowView()->isEnabled() && !tags->rowView()->buttons().isEmpty());
    live.emplace_back("Tags...", tags->menuManager()->labelItem()->isEnabled());
    return live;
}

TEST(ReadOnly, AConfigThatCouldNotBeReadOpensReadOnlySaysWhyAndQuitsWithoutAQuestion)
{
    const UnreadableCase cases[] = {
        { "a folder",
            [](AppFixture& app) {
                const QString path = app.home.filePath(QStringLiteral(".ssh/config"));
                QDir().mkpath(path);
                return path;
            },
            "could not be read: it is a folder, not a file.", "Move what is at that path out of the way" },
        { "no permission to read it",
            [](AppFixture& app) {
                const QString path = app.writeConfig("Host alpha\n");
                QFile::setPermissions(path, {});
                return path;
            },
            "could not be read: Permission denied.", "Make it readable (for example: chmod 600 ", {},
            "File > Revert to Saved", true },
        { "a folder on its path that cannot be entered",
            [](AppFixture& app) {
                const QString path = app.writeConfig("Host alpha\n");
                QFile::setPermissions(QFileInfo(path).path(), {});
                return path;
            },
            "could not be read: Permission denied.", "A folder on its path cannot be entered", { "chmod 600" },
            "File > Revert to Saved", true },
        { "a loop of symbolic links",
            [](AppFixture& app) {
                const QString path = app.home.filePath(QStringLiteral(".ssh/config"));
                QDir().mkpath(QFileInfo(path).path());
                QFile::link(path + QStringLiteral(".other"), path);
                QFile::link(path, path + QStringLiteral(".other"));
                return path;
            },
            "could not be read: Too many levels of symbolic links.", "symbolic links lead round in a loop",
            { "chmod" } },
        { "an included loop of symbolic links",
            [](AppFixture& app) {
                const QString path = app.writeConfig("Include looping\nHost alpha\n");
                const QString looping = app.home.filePath(QStringLiteral(".ssh/looping"));
                QFile::link(looping, looping);
                return path;
            },
            "cannot read the included file", "symbolic links lead round in a loop",
            // The reason says what to do: the bar adds no generic fix after it.
            { "chmod", "Fix the file in a text editor" }, "Then open the configuration again." },
        { "reading stopped part-way",
            [](AppFixture& app) {
                static const char text[]
                    = "Host alpha\n    HostName alpha.example\nHost be\0ta\n    User beta\nHost gamma\n";
                return app.writeConfig(QByteArray(text, sizeof text - 1));
            },
            "could not be read", "Fix the file in a text editor" },
    };
    int skipped = 0; // rows moot for an account that reads every file
    for (const UnreadableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every concern's responders, as the program has them.
        AppFixture app([](ApplicationServices& services) {
            SidebarInstaller::install(services);
            OptionsInstaller::install(services);
            TagsInstaller::install(services);
            KnownHostsInstaller::install(services);
            ConnectInstaller::install(services);
        });
        KeysManagerInstaller::install(app.delegate.get(), app.services);
        const QString path = c.make(app);
        if (c.needsAccessChecks && QFile(path).open(QIODevice::ReadOnly)) {
            ++skipped;
            continue;
        }
        Settings::manager().setConfigFilePath(path);
        app.delegate->applicationDidFinishLaunching();
        ConfigFile* document = app.documents->configFiles().value(0);
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->isReadOnly());
        if (QMessageBox* problems = waitForAlert(QStringLiteral("readProblemsAlert"), std::chrono::seconds(5))) {
            answer(problems, QStringLiteral("ok"));
        }
        auto* controller = qobject_cast<MainWindowController*>(app.documents->windowControllers(document).value(0));
        ASSERT_NE(controller, nullptr);

        // The window says why, and how to fix it.
        ReadOnlyBar* bar = controller->readOnlyBar();
        EXPECT_TRUE(bar->isVisibleTo(controller->mainWindow()));
        const QString said = bar->label()->text();
        EXPECT_TRUE(said.startsWith(QStringLiteral("~/.ssh/config "))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.reason))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.fix))) << said.toStdString();
        for (const char* wrongFix : c.wrongFixes) {
            EXPECT_FALSE(said.contains(QString::fromLatin1(wrongFix))) << said.toStdString();
        }
        // The advice comes once and last, after what cannot be done here: no sentence follows it.
        const QString reread = QString::fromLatin1(c.reread);
        EXPECT_EQ(said.count(reread), 1) << said.toStdString();
        EXPECT_LE(said.size() - said.indexOf(reread) - reread.size(), 1) << said.toStdString();
        EXPECT_EQ(said.count(QStringLiteral("Nothing in it can be changed here.")), 1) << said.toStdString();
        EXPECT_LT(said.indexOf(QStringLiteral("Nothing in it can be changed here.")),
            said.indexOf(QString::fromLatin1(c.fix)))
            << said.toStdString();

        // No command changes it, whatever is selected.
        ActionRouter* router = controller->router();
        if (std::string_view(c.name) == "reading stopped part-way") { // it has hosts to show and select
            // The hosts as read, the global options first; the line that stopped the reading is the bar's
            // to tell, not a host without a name, and the lines after it are no other host's.
            auto* sidebar = qobject_cast<SidebarView*>(controller->splitView()->sidebar());
            ASSERT_NE(sidebar, nullptr);
            const QAbstractItemModel* rows = sidebar->outlineView()->model();
            QStringList shown;
            for (int row = 0; row < rows->rowCount(); ++row) {
                shown.append(rows->index(row, 0).data().toString());
            }
            EXPECT_EQ(shown.join(QStringLiteral(", ")).toStdString(), "Global Config Options, alpha, gamma");
            EXPECT_FALSE(entryNamed(*document, QStringLiteral("alpha"))->user());
            selectInSidebar(*controller, *document, QStringLiteral("alpha"));
            auto* detail = controller->mainWindow()->findChild<ConfigEntryDetailView*>();
            ASSERT_NE(detail, nullptr);
            ASSERT_EQ(detail->configEntry(), entryNamed(*document, QStringLiteral("alpha")));
            for (QLineEdit* field :
                { detail->aliasField(), detail->hostNameField(), detail->userField(), detail->portField() }) {
                EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
                // A clear button would offer a change that cannot be made.
                EXPECT_FALSE(field->isClearButtonEnabled()) << field->objectName().toStdString();
            }
            EXPECT_TRUE(detail->notesView()->isReadOnly());
            EXPECT_FALSE(detail->iconButton()->isEnabled());
        }
        for (const char* selector : editingCommands) {
            EXPECT_FALSE(router->validate(QString::fromLatin1(selector))) << selector;
            EXPECT_FALSE(router->send(QString::fromLatin1(selector))) << selector;
        }
        EXPECT_FALSE(controller->toolbarHandler()->item(QStringLiteral("addHost"))->isEnabled());
        EXPECT_FALSE(controller->toolbarHandler()->item(QStringLiteral("addOption"))->isEnabled());
        // Greyed, not merely inert.
        for (const auto& [control, live] : documentControls(*controller)) {
            EXPECT_FALSE(live) << control;
        }
        EXPECT_FALSE(document->isDocumentEdited());

        // Scripting is told why.
        const Scriptable scriptable({ [&] { return app.documents->configFiles(); }, {}, {}, {}, {} });
        Settings::manager().setAllowAppleScript(true);
        try {
            scriptable.createHost({ { QStringLiteral("alias"), QStringLiteral("scripted") } });
            ADD_FAILURE() << "a scripted host was added to a read-only configuration";
        } catch (const Scriptable::Error& error) {
            EXPECT_EQ(error.failure(), Scriptable::Failure::notAllowed);
            EXPECT_TRUE(error.message().contains(document->readOnlyReason())) << error.message().toStdString();
        }
        EXPECT_EQ(entryNamed(*document, QStringLiteral("scripted")), nullptr);
        // Saving it is refused as well: nothing is written, and the script is not told it was.
        const QByteArray before = QFileInfo(path).isFile() ? TestSupport::readFile(path) : QByteArray();
        try {
            scriptable.saveAll();
            ADD_FAILURE() << "saving a read-only configuration was answered as done";
        } catch (const Scriptable::Error& error) {
            EXPECT_EQ(error.failure(), Scriptable::Failure::notAllowed);
            EXPECT_TRUE(error.message().contains(document->readOnlyReason())) << error.message().toStdString();
        }
        EXPECT_EQ(QFileInfo(path).isFile() ? TestSupport::readFile(path) : QByteArray(), before);

        // Quitting does not ask about it: the review quitting makes goes on at once.
        bool proceeds = false;
        app.documents->reviewUnsavedDocuments([&](bool proceed) { proceeds = proceed; });
        EXPECT_TRUE(proceeds);

        // Fixed, and read again from the bar: editable.
        QFile::setPermissions(
            QFileInfo(path).path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (QFileInfo(path).isSymLink()) {
            QFile::remove(path);
        }
        QDir(path).removeRecursively();
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(TestSupport::writeFile(path, "Host alpha\n"));
        bar->revertButton()->click();
        EXPECT_FALSE(document->isReadOnly());
        EXPECT_FALSE(bar->isVisibleTo(controller->mainWindow()));
        EXPECT_FALSE(router->isDocumentReadOnly());
        // The same commands work on it now.
        selectInSidebar(*controller, *document, QStringLiteral("alpha"));
        for (const char* selector : { "createEntry:", "createGroup:", "duplicateEntry:", "deleteConfigEntry:",
                 "addCustomKeyword:", "showImportSSHCommand:", "showHostAuthentication:" }) {
            EXPECT_TRUE(router->validate(QString::fromLatin1(selector))) << selector;
        }
        EXPECT_TRUE(controller->toolbarHandler()->item(QStringLiteral("addHost"))->isEnabled());
        EXPECT_TRUE(controller->toolbarHandler()->item(QStringLiteral("addOption"))->isEnabled());
        for (const auto& [control, live] : documentControls(*controller)) {
            EXPECT_TRUE(live) << control;
        }
        auto* detail = controller->mainWindow()->findChild<ConfigEntryDetailView*>();
        ASSERT_NE(detail, nullptr);
        EXPECT_FALSE(detail->aliasField()->isReadOnly());
        for (QLineEdit* field : { detail->hostNameField(), detail->userField(), detail->portField() }) {
            EXPECT_TRUE(field->isClearButtonEnabled()) << field->objectName().toStdString();
        }
        closeAlerts();
    }
    if (skipped > 0) {
        std::printf("[  SKIPPED ] %d of %d rows: this account reads files whatever their permissions\n", skipped,
            int(std::size(cases)));
    }
}

} // namespace
