/*
 * Writes a fixture configuration to a temporary folder, reads it, and dresses it through the same
 * edits the application makes. The dressing adds an icon, a shortcut, tags, a sorted group, an
 * inactive host and a template. render then draws the sidebar, the main window in its normal,
 * read-only and include-loop states, the detail pane for a host, a group, nothing and the global
 * entry, and the entry menus. It also draws the import and include-pattern dialogs and the message
 * boxes that sidebar edits raise. `document` and `files` live for the whole run while each
 * picture's widgets live in their own block. The draw helper shows a widget off screen, settles
 * it, writes it and records the path only on success.
 */
#include "Velloran/tests/Gallery/SidebarGallery.h"

#include "App/ActionRouter.h"
#include "App/UserEdit.h"
#include "Detail/ConfigEntryDetailView.h"
#include "MainWindow/MainSplitViewController.h"
#include "MainWindow/MainWindowController.h"
#include "Sidebar/AddIncludePatternDialog.h"
#include "Sidebar/ConfigEntriesOutlineView.h"
#include "Sidebar/ConfigEntryTreeController.h"
#include "Sidebar/CreateEntryResponder.h"
#include "Sidebar/EntryActionsMenuResponder.h"
#include "Sidebar/EntryMenus.h"
#include "Sidebar/SSHCommandImportDialog.h"
#include "Sidebar/SelectedEntryActionsResponder.h"
#include "Sidebar/SidebarView.h"
#include "Tags/TagsResponder.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Edit/NewHostNaming.h"
#include "VelloranCore/Edit/SSHCommandImport.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "tests/support/ModelTestAccess.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

namespace {

// dress and the lookups below find hosts by these aliases, so renaming one here breaks them.
const QByteArray fixture = "# Jump host of the office\n"
                           "Host bastion\n"
                           "    HostName bastion.example.org\n"
                           "    User deploy\n"
                           "    Port 2222\n"
                           "    IdentityFile ~/.ssh/id_ed25519\n"
                           "    LocalForward 8080 localhost:80\n"
                           "    ServerAliveInterval 30\n"
                           "Host build-1\n"
                           "    HostName 10.0.0.11\n"
                           "Host build-2\n"
                           "    HostName 10.0.0.12\n"
                           "Host home\n"
                           "    HostName 192.168.1.20\n"
                           "Host legacy\n"
                           "    HostName legacy.example.org\n";

// A linear scan of every entry that returns the first one whose alias matches, or nullptr. The
// group renamed in dress is looked up by its name through it as well.
ConfigEntry* find(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
        if (entry->alias() == alias) {
            return entry;
        }
    }
    return nullptr;
}

// The order matters: the group is made from bastion before it is renamed and filled, and the new
// entry is created before it is renamed and marked as a template.
void dress(ConfigFile& document)
{
    // The fixture's edits are made as the application makes them.
    const auto edit = [](const EntryEdit::Result& result) {
        if (!result.done()) {
            qFatal("Gallery fixture edit refused: %s", qPrintable(result.refusal));
        }
    };
    ConfigEntry* bastion = find(document, QStringLiteral("bastion"));
    edit(EntryEdit::setIcon(*bastion, QStringLiteral("server")));
    edit(EntryEdit::setShortcutNumber(*bastion, 1));
    bastion->setAvailability(HostAvailability::available);
    const QList<ConfigEntryTag> all = TagsRepository::defaultRepository().allTags();
    // Toggles at most the first two tags: a repository of one tag gives one, and an empty one
    // gives none.
    for (qsizetype i = 0; i < std::min<qsizetype>(all.size(), 2); ++i) {
        edit(EntryEdit::toggleTag(*bastion, all[i]));
    }
    ConfigEntryGroup* builds = nullptr;
    edit(EntryEdit::createGroup(document, bastion, &builds));
    edit(EntryEdit::rename(*builds, QStringLiteral("Build machines")));
    edit(EntryEdit::setAutoSort(*builds, true));
    // Each member is moved at its current order; with auto sort on, the group's order in the
    // pictures is its own and not the order of these moves.
    for (const char* alias : { "build-2", "build-1" }) {
        ConfigEntry* member = find(document, QString::fromLatin1(alias));
        edit(EntryEdit::move(*member, builds, member->order()));
    }
    find(document, QStringLiteral("build-1"))->setAvailability(HostAvailability::unavailable);
    find(document, QStringLiteral("build-2"))->setAvailability(HostAvailability::check);
    // Guarded because last() on an empty list is not allowed.
    if (!all.isEmpty()) {
        edit(EntryEdit::toggleTag(*find(document, QStringLiteral("build-2")), all.last()));
    }
    edit(EntryEdit::setInactive(*find(document, QStringLiteral("legacy")), true));
    ConfigEntry* templateEntry = nullptr;
    edit(EntryEdit::createEntry(document, find(document, QStringLiteral("home")), nullptr, &templateEntry));
    edit(EntryEdit::rename(*templateEntry, QStringLiteral("web-template")));
    edit(EntryEdit::setTemplate(*templateEntry, true));
    // A further entry after legacy, created without keeping a pointer to it.
    edit(EntryEdit::createEntry(document, find(document, QStringLiteral("legacy")), nullptr));
}

// Writes `text` to `path` and reads it as a configuration.
bool read(ConfigFile& document, const QString& path, const QByteArray& text)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        return false;
    }
    out.close();
    document.read(path, QStringLiteral("SSH Config File"));
    return true;
}

bool draw(QWidget* widget, const QSize& size, qreal ratio, const QString& path, QStringList& written)
{
    // Shown (off screen) so that scroll areas lay out as in a window: a hidden one keeps the scroll bar
    // it needed at an earlier size.
    if (!widget->isVisible()) {
        // Set before show, so the widget is laid out as if visible while no window appears on
        // screen.
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->show();
    }
    WidgetPicture::settle(widget, size);
    if (!WidgetPicture::write(widget, ratio, path)) {
        return false;
    }
    written.append(path);
    return true;
}

} // namespace

QStringList SidebarGallery::render(const ApplicationServices& services, const QDir& folder, qreal ratio)
{
    QStringList written;
    QDir().mkpath(folder.path());
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("config"));
    QFile file(path);
    // Without the fixture file there is nothing to draw, so the list comes back empty.
    if (!files.isValid() || !file.open(QIODevice::WriteOnly) || file.write(fixture) != fixture.size()) {
        return written;
    }
    file.close();
    ConfigFile document;
    document.read(path, QStringLiteral("SSH Config File"));
    dress(document);

    MainWindowContext context;
    context.document = &document;
    // The subject starts with no entry selected.
    context.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(std::nullopt);
    {
        SidebarView sidebar;
        sidebar.setContext(context);
        // Lets posted work run before the host is revealed.
        QCoreApplication::processEvents();
        sidebar.outlineView()->reveal(find(document, QStringLiteral("bastion")));
        draw(&sidebar, QSize(280, 420), ratio, folder.filePath(QStringLiteral("sidebar.png")), written);
        // The filtered sidebar is drawn at a shorter height than the full one.
        sidebar.setFilterText(QStringLiteral("build"));
        draw(&sidebar, QSize(280, 200), ratio, folder.filePath(QStringLiteral("sidebar-search.png")), written);
    }
    {
        // The whole window as a user sees it with a host chosen: toolbar, sidebar and the host's options.
        MainWindowController controller(document, nullptr, services.mainWindow);
        // Sized before it is shown, and drawn at the same 960×600.
        controller.mainWindow()->resize(960, 600);
        controller.showWindow();
        // When the split view's sidebar is not a SidebarView, the reveal is skipped and the window
        // is drawn anyway.
        if (auto* sidebar = qobject_cast<SidebarView*>(controller.splitView()->sidebar())) {
            QCoreApplication::processEvents();
            sidebar->outlineView()->reveal(find(document, QStringLiteral("bastion")));
        }
        QCoreApplication::processEvents();
        draw(controller.mainWindow(), QSize(960, 600), ratio, folder.filePath(QStringLiteral("main-window-host.png")),
            written);
    }
    {
        // A file whose reading stopped part-way (a NUL byte): the window opens read-only and says why.
        QFile broken(files.filePath(QStringLiteral("broken")));
        // The explicit length of 13 keeps the NUL and the "ken\n" after it ("Host bro" is 8 bytes,
        // the NUL 1, "ken\n" 4); built from a plain C string, the text would stop at the NUL.
        const QByteArray text = fixture + QByteArray("Host bro\0ken\n", 13);
        if (broken.open(QIODevice::WriteOnly) && broken.write(text) == text.size()) {
            broken.close();
            ConfigFile brokenDocument;
            brokenDocument.read(broken.fileName(), QStringLiteral("SSH Config File"));
            MainWindowController controller(brokenDocument, nullptr, services.mainWindow);
            controller.mainWindow()->resize(960, 600);
            controller.showWindow();
            if (auto* sidebar = qobject_cast<SidebarView*>(controller.splitView()->sidebar())) {
                QCoreApplication::processEvents();
                sidebar->outlineView()->reveal(find(brokenDocument, QStringLiteral("bastion")));
            }
            QCoreApplication::processEvents();
            draw(controller.mainWindow(), QSize(960, 600), ratio,
                folder.filePath(QStringLiteral("main-window-read-only.png")), written);
        }
    }
    {
        // An Include that reaches a loop of symbolic links: ssh refuses the whole file, so the window opens
        // read-only, and its bar gives the reason and what to do about it.
        const QString looping = files.filePath(QStringLiteral("looping"));
        QFile included(files.filePath(QStringLiteral("including")));
        const QByteArray text = "Include " + QFile::encodeName(looping) + "\n" + fixture;
        // The link points at itself, which makes the loop. When something already stands at that
        // path the link fails and this picture is skipped.
        if (QFile::link(looping, looping) && included.open(QIODevice::WriteOnly)
            && included.write(text) == text.size()) {
            included.close();
            ConfigFile loopDocument;
            loopDocument.read(included.fileName(), QStringLiteral("SSH Config File"));
            MainWindowController controller(loopDocument, nullptr, services.mainWindow);
            controller.mainWindow()->resize(960, 600);
            controller.showWindow();
            QCoreApplication::processEvents();
            draw(controller.mainWindow(), QSize(960, 600), ratio,
                folder.filePath(QStringLiteral("main-window-include-loop.png")), written);
        }
    }
    {
        // In a window that takes new hosts and groups, as the main window does: its buttons are live.
        QWidget window;
        // Parented to the window, so they are deleted with it at the end of the block.
        auto* router = new ActionRouter(&window);
        auto* creating = new Responder(&window);
        for (const char* selector : { "createEntry:", "createGroup:" }) {
            // Empty handlers are enough for the two selectors to be handled, which is what the
            // detail pane's buttons need.
            creating->addAction(QString::fromLatin1(selector), [](const ActionSender&) {});
        }
        router->addWindowResponder(creating);
        auto* detail = new ConfigEntryDetailView(services.detail, &window);
        detail->setContext(context);
        detail->showEntry(find(document, QStringLiteral("bastion"))->objectID());
        draw(detail, QSize(640, 260), ratio, folder.filePath(QStringLiteral("detail-host.png")), written);
        detail->showEntry(find(document, QStringLiteral("Build machines"))->objectID());
        draw(detail, QSize(640, 420), ratio, folder.filePath(QStringLiteral("detail-group.png")), written);
        // No entry: the pane shows its placeholder.
        detail->showEntry(std::nullopt);
        draw(detail, QSize(640, 420), ratio, folder.filePath(QStringLiteral("detail-placeholder.png")), written);
    }
    {
        // The global entry of a file that sets User before the first host: only that field, with its note.
        QFile globalFile(files.filePath(QStringLiteral("global")));
        // Checks only that some bytes were written, not the full length.
        if (globalFile.open(QIODevice::WriteOnly) && globalFile.write("User everyone\nHost a\n") > 0) {
            globalFile.close();
            ConfigFile globalDocument;
            globalDocument.read(globalFile.fileName(), QStringLiteral("SSH Config File"));
            MainWindowContext globalContext;
            globalContext.document = &globalDocument;
            // The subject starts on the global entry, so the pane shows that entry without a
            // selection.
            globalContext.selectedEntrySubject = std::make_shared<MainWindowContext::SelectedEntrySubject>(
                globalDocument.globalConfigEntry()->objectID());
            ConfigEntryDetailView detail(services.detail);
            detail.setContext(globalContext);
            draw(&detail, QSize(640, 260), ratio, folder.filePath(QStringLiteral("detail-global.png")), written);
        }
    }
    {
        // The host row menu and the entry actions of a window whose responders act on "bastion"; the
        // tags row and the application options are there when their parts are installed.
        QWidget window;
        ActionRouter router(&window);
        SelectedEntryActionsResponder selected(
            &document, services.sidebar.connector, services.sidebar.authenticationPresenter);
        CreateEntryResponder creating(&document);
        EntryActionsMenuResponder actions(&document, services.sidebar.terminalRunner);
        TagsResponder tags([&window] { return &window; });
        // Every responder is pointed at bastion before it is added to the router.
        const ObjectID bastion = find(document, QStringLiteral("bastion"))->objectID();
        selected.setSelectedEntry(&document, bastion);
        creating.setSelectedEntry(&document, bastion);
        actions.setSelectedEntry(&document, bastion);
        tags.setSelectedEntry(&document, bastion);
        router.addWindowResponder(&selected);
        router.addWindowResponder(&creating);
        router.addWindowResponder(&actions);
        router.addWindowResponder(&tags);
        const std::pair<QMenu*, QString> menus[] = {
            { EntryMenus::entryContextMenu(router, services.sidebar, &window),
                QStringLiteral("entry-context-menu.png") },
            { EntryMenus::entryActionsMenu(router, services.sidebar, &window),
                QStringLiteral("entry-actions-menu.png") },
        };
        for (const auto& [menu, name] : menus) {
            // Emitted by hand because the menus are never opened, so anything filled or updated on
            // opening is in place before drawing.
            emit menu->aboutToShow();
            menu->ensurePolished();
            draw(menu, menu->sizeHint(), ratio, folder.filePath(name), written);
        }
    }
    {
        SSHCommandImportDialog dialog(&document);
        dialog.commandField()->setText(
            QStringLiteral("ssh -p 2222 -i ~/.ssh/id_ed25519 -L 8080:localhost:80 deploy@example.org"));
        draw(&dialog, QSize(560, 360), ratio, folder.filePath(QStringLiteral("import-command-dialog.png")), written);
    }
    {
        // The questions and alerts of the sidebar's edits, each as it shows over its window: the Delete
        // question with its check box, the note of a host imported before the `Host *` that would give its
        // User first, an import refused because no place lets ssh read its User, and the note of a copy
        // named into a pattern that would give its User first.
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(640, 420);
        window.show();
        // Finds the last visible message box with the given object name among the top-level
        // widgets, draws it at its own size and closes it; when none is found, nothing is drawn.
        const auto picture = [&](const QString& name, const QString& file) {
            QMessageBox* shown = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                shown = box && box->isVisible() && box->objectName() == name ? box : shown;
            }
            // Drawn once found: drawing lets posted deletions run, of widgets the list above still held.
            if (shown) {
                draw(shown, shown->size(), ratio, folder.filePath(file), written);
                shown->close();
            }
        };
        SelectedEntryActionsResponder::deleteWithConfirmation(
            &document, find(document, QStringLiteral("legacy"))->objectID(), &window);
        picture(QStringLiteral("deleteEntry"), QStringLiteral("delete-question.png"));
        // Each call rewrites the same "starred" file and reports the import's result over the
        // window.
        const auto imported = [&](const QByteArray& text, const QString& command) {
            ConfigFile other;
            if (read(other, files.filePath(QStringLiteral("starred")), text)) {
                UserEdit::report(
                    &window, SSHCommandImport::createHost(other, nullptr, SSHCommandLineParser(command), {}));
            }
        };
        // A `Host *` block after `web` sets User, so a host imported at the end would take its
        // User from that block.
        imported("Host web\n    HostName web.example.org\n\nHost *\n    User star\n",
            QStringLiteral("ssh -p 2202 bob@impx.example.org"));
        picture(QStringLiteral("editNote"), QStringLiteral("import-note.png"));
        // User is set before the first host, so no place in the file lets the import's User be
        // read.
        imported("User star\n\nHost web\n    HostName web.example.org\n", QStringLiteral("ssh bob@impz.example.org"));
        picture(QStringLiteral("editRefused"), QStringLiteral("edit-refused.png"));
        // Duplicated and named as the detail pane names it, a letter at a time.
        ConfigFile copied;
        if (read(copied, files.filePath(QStringLiteral("copied")),
                "Host dup*\n    User dupstar\n\nHost web\n    HostName web.example.org\n    User webuser\n")) {
            ConfigEntry* web = find(copied, QStringLiteral("web"));
            ConfigEntry* copy = nullptr;
            EntryEdit::createEntry(copied, web, web, &copy);
            NewHostNaming naming(*copy, QStringLiteral("Typing"));
            // Typed a letter at a time as the detail pane names it; only at "dup" and "dup1" does
            // the name match `dup*`, whose block comes first and would give the copy User dupstar.
            for (const QString& typed :
                { QStringLiteral("d"), QStringLiteral("du"), QStringLiteral("dup"), QStringLiteral("dup1") }) {
                naming.name(typed);
            }
            // A result that carries only the naming note, so report shows it as a note.
            EntryEdit::Result named;
            named.note = naming.note();
            UserEdit::report(&window, named);
            picture(QStringLiteral("editNote"), QStringLiteral("copy-note.png"));
        }
    }
    {
        // An import refused by the edit: the reason below the options the command means, wrapped.
        ConfigFile refused;
        if (read(refused, files.filePath(QStringLiteral("refused")),
                "User star\n\nHost web\n    HostName web.example.org\n")) {
            SSHCommandImportDialog dialog(&refused);
            dialog.commandField()->setText(
                QStringLiteral("ssh -p 2202 -o ServerAliveInterval=30 bob@impz.example.org"));
            // The import is queued. The loop below waits until the edit queue is idle or hangCap
            // runs out, letting events run for 20 ms and then sleeping 5 ms each turn.
            dialog.importCommand();
            // The import is judged in its turn, off the GUI thread: the picture shows its refusal.
            const QDeadlineTimer deadline(TestSupport::hangCap);
            while (!EditQueue::shared().idle() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(5);
            }
            // Any message box left open by the refusal is closed, so it stays out of the dialog's
            // picture and of later lookups.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    box->close();
                }
            }
            draw(&dialog, QSize(560, 360), ratio, folder.filePath(QStringLiteral("import-command-refused.png")),
                written);
        }
    }
    {
        AddIncludePatternDialog dialog(&document);
        dialog.patternField()->setText(QStringLiteral("~/.ssh/config.d/*"));
        // The picture shows the pattern's evaluation, however long the machine takes to make it.
        const QDeadlineTimer deadline(TestSupport::hangCap);
        // Waits for the evaluation of the pattern; if the deadline passes first, the dialog is
        // drawn without one.
        while (!dialog.evaluation() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        draw(&dialog, QSize(520, 170), ratio, folder.filePath(QStringLiteral("include-pattern-dialog.png")), written);
    }
    return written;
}
