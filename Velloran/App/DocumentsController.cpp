/*
 * Keeps the list of open documents, owns them as their QObject parent, and opens, shows, saves,
 * reverts and closes them. Opening reads a file into a ConfigFile or a KnownHostsFile, chosen by
 * file name. The document is then adopted and given windows through the factory keyed by its
 * storyboard name. Saving waits its turn on EditQueue, then either asks for a path or writes, and
 * a conflict on disk becomes a three-way question. Closing asks about unsaved edits first, and a
 * document's windows are deleted before the document itself.
 */
#include "App/DocumentsController.h"

#include "App/Alert.h"
#include "App/WindowController.h"

#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/KnownHostsFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QWidget>

#include <exception>
#include <memory>

namespace {

// Only the first controller built becomes the shared one. The QPointer turns null once that
// controller is destroyed, and the next controller built then takes its place.
QPointer<DocumentsController>& sharedController()
{
    static QPointer<DocumentsController> controller;
    return controller;
}

// This dynamic property holds the name of an untitled document. A successful Save As clears it, so
// the file name is used from then on.
const char* const displayNameProperty = "velloranDisplayName";

Logger logger()
{
    return Logger::app(QStringLiteral("DocumentsController"));
}

} // namespace

const QString DocumentsController::configFileType = QStringLiteral("SSH Config File");
const QString DocumentsController::knownHostsType = QStringLiteral("known_hosts");

DocumentsController::DocumentsController(WindowControllerFactories windowControllers, QObject* parent)
    : QObject(parent)
    , m_windowControllers(std::move(windowControllers))
{
    if (!sharedController()) {
        sharedController() = this;
    }
}

DocumentsController::~DocumentsController()
{
    closeAllNow();
}

DocumentsController* DocumentsController::shared()
{
    return sharedController();
}

QString DocumentsController::typeForContentsOfURL(const QString& path)
{
    // Only a file named exactly known_hosts opens as known_hosts. Any other name, such as
    // known_hosts.old, opens as a config.
    return QFileInfo(path).fileName() == QLatin1String("known_hosts") ? knownHostsType : configFileType;
}

bool DocumentsController::hasWindowControllerFactory(const QString& storyboardName) const
{
    // A missing key and an empty function both count as having no factory, because value() returns
    // an empty std::function.
    return static_cast<bool>(m_windowControllers.value(storyboardName));
}

QList<ConfigFile*> DocumentsController::configFiles() const
{
    QList<ConfigFile*> files;
    for (InMemoryDocument* document : m_documents) {
        if (auto* file = qobject_cast<ConfigFile*>(document)) {
            files.append(file);
        }
    }
    return files;
}

bool DocumentsController::holdsMainConfiguration(const Store& store) const
{
    const QList<ConfigFile*> open = configFiles();
    // The main configuration is the first config in the list. With no config open, every store
    // counts as main. The comparison is by store address.
    return open.isEmpty() || open.first()->managedObjectContext() == &store;
}

InMemoryDocument* DocumentsController::documentForPath(const QString& path) const
{
    // Both sides are passed through the same resolution, so two spellings that resolve alike
    // match. Untitled documents are skipped.
    const QString wanted = Utils::resolvedPath(path);
    for (InMemoryDocument* document : m_documents) {
        if (!document->fileURL().isEmpty() && Utils::resolvedPath(document->fileURL()) == wanted) {
            return document;
        }
    }
    return nullptr;
}

QString DocumentsController::displayName(const InMemoryDocument* document)
{
    if (!document) {
        return {};
    }
    // A name set on an untitled document wins. Otherwise the name is the file's last path
    // component, which is empty when neither exists.
    const QString name = document->property(displayNameProperty).toString();
    if (!name.isEmpty()) {
        return name;
    }
    return QFileInfo(document->fileURL()).fileName();
}

QList<WindowController*> DocumentsController::windowControllers(const InMemoryDocument* document) const
{
    QList<WindowController*> controllers;
    if (document) {
        for (QObject* object : document->windowControllers()) {
            if (auto* controller = qobject_cast<WindowController*>(object)) {
                controllers.append(controller);
            }
        }
    }
    return controllers;
}

QWidget* DocumentsController::windowOf(const InMemoryDocument* document) const
{
    const QList<WindowController*> controllers = windowControllers(document);
    // The first controller's window stands for the document. With no window, alerts and panels get
    // a null parent.
    return controllers.isEmpty() ? nullptr : controllers.first()->window();
}

void DocumentsController::adopt(InMemoryDocument* document)
{
    // Being the QObject parent means the controller owns the document. closeDocumentNow deletes it
    // explicitly.
    document->setParent(this);
    m_documents.append(document);
    emit documentsChanged();
}

DocumentsController::OpenResult DocumentsController::openDocument(const QString& path, bool display)
{
    // A path that is already open returns the existing document, with the second field true. It is
    // not read again.
    if (InMemoryDocument* open = documentForPath(path)) {
        if (display) {
            showWindows(open);
        }
        return { open, true, {} };
    }
    const QString type = typeForContentsOfURL(path);
    InMemoryDocument* document = nullptr;
    if (type == knownHostsType) {
        document = new KnownHostsFile();
    } else {
        document = new ConfigFile();
    }
    // A failed read deletes the half-made document and returns a null document with the error
    // text. Nothing is adopted or shown.
    try {
        document->read(path, type);
    } catch (...) {
        const QString message = AppError::describe(std::current_exception());
        logger().error(QStringLiteral("Open url=%1 fail %2").arg(path, message));
        delete document;
        return { nullptr, false, message };
    }
    adopt(document);
    auto* config = qobject_cast<ConfigFile*>(document);
    // Read problems wait until the window is first shown, so the alert has a window to sit on.
    if (config && !config->readProblems().isEmpty()) {
        m_pendingProblems.append(config);
    }
    if (display) {
        showWindows(document);
    }
    // The hook runs after showing, and only for configs read fresh here. It does not run for one
    // that was already open.
    if (config && configFileDidOpen) {
        configFileDidOpen(config);
    }
    return { document, false, {} };
}

ConfigFile* DocumentsController::openUntitledDocument(bool display)
{
    auto* document = new ConfigFile();
    try {
        document->initWithType(configFileType);
    } catch (...) {
        logger().error(QStringLiteral("New document fail %1").arg(AppError::describe(std::current_exception())));
        delete document;
        return nullptr;
    }
    // An untitled config is called "config" until it is saved. The save panel also proposes that
    // name as the file name.
    document->setProperty(displayNameProperty, QStringLiteral("config"));
    adopt(document);
    if (display) {
        showWindows(document);
    }
    if (configFileDidOpen) {
        configFileDidOpen(document);
    }
    return document;
}

void DocumentsController::showWindows(InMemoryDocument* document)
{
    if (!document) {
        return;
    }
    // Windows are made and wired only once per document. Later calls just show the existing ones.
    if (windowControllers(document).isEmpty()) {
        const WindowControllerFactory factory = m_windowControllers.value(document->storyboardName());
        if (WindowController* made = factory ? factory(*document, this) : nullptr) {
            document->addWindowController(made);
        }
        for (WindowController* controller : windowControllers(document)) {
            // A close request while other windows remain closes only that window. The last
            // window's request closes the document, which asks about saving first.
            connect(controller, &WindowController::closeRequested, this, [this, document](WindowController* c) {
                if (windowControllers(document).size() > 1) {
                    c->closeWindow();
                } else {
                    closeDocument(document);
                }
            });
        }
    }
    for (WindowController* controller : windowControllers(document)) {
        controller->showWindow();
    }
    // The pending entry is removed before the alert, so showing the windows again does not repeat
    // it.
    if (auto* config = qobject_cast<ConfigFile*>(document); config && m_pendingProblems.contains(config)) {
        m_pendingProblems.removeAll(config);
        showReadProblems(config);
    }
}

void DocumentsController::showReadProblems(ConfigFile* document)
{
    const QStringList& problems = document->readProblems();
    const auto presented = InMemoryDocument::willPresentError(
        tr("Some of “%1” could not be read.").arg(displayName(document)), problems);
    Alert::inform(windowOf(document), QStringLiteral("readProblemsAlert"), presented.description,
        presented.recoverySuggestion + QStringLiteral("\n\n")
            + tr("What could not be read is kept in the file as it is; a file that was not read completely is "
                 "never overwritten."),
        problems.join(u'\n'));
}

bool DocumentsController::fileChangedOnDisk(InMemoryDocument* document) const
{
    return document && !document->filesChangedOnDisk().isEmpty();
}

void DocumentsController::saveDocument(InMemoryDocument* document, std::function<void(bool saved)> done)
{
    // A save waits for the edits asked for before it, whose verdicts are worked out off the GUI thread:
    // the file holds what was typed before the save.
    if (!EditQueue::shared().inTurn()) {
        EditQueue::Edit save;
        save.context = this;
        save.attempt = [this, guarded = QPointer(document), done = std::move(done)](const EntryEdit::Judged&) {
            return EditQueue::Try::ended([this, guarded, done] { saveInTurn(guarded, done); });
        };
        EditQueue::shared().add(std::move(save));
        return;
    }
    saveInTurn(document, std::move(done));
}

void DocumentsController::saveInTurn(InMemoryDocument* document, std::function<void(bool saved)> done)
{
    // An empty callback is replaced, so every path below can call done without checking it.
    if (!done) {
        done = [](bool) {};
    }
    if (!document) {
        done(false);
        return;
    }
    QPointer<InMemoryDocument> guarded(document);
    if (document->fileURL().isEmpty()) {
        auto* dialog = new QFileDialog(windowOf(document), tr("Save"), Utils::sshDir(), QString());
        dialog->setObjectName(QStringLiteral("savePanel"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Hidden entries are listed so that dot-files and dot-directories can be chosen.
        dialog->setFilter(dialog->filter() | QDir::Hidden);
        dialog->selectFile(displayName(document));
        dialog->setWindowModality(Qt::WindowModal);
        connect(dialog, &QFileDialog::finished, this, [this, dialog, guarded, done](int result) {
            const QStringList files = dialog->selectedFiles();
            // Cancelling, choosing nothing, or the document having closed while the panel was open
            // all report not saved.
            if (!guarded || result != QDialog::Accepted || files.isEmpty()) {
                done(false);
                return;
            }
            try {
                guarded->saveAs(files.first());
            } catch (...) {
                saveFailed(guarded, std::current_exception());
                done(false);
                return;
            }
            // Clearing the untitled name makes displayName use the file just chosen.
            guarded->setProperty(displayNameProperty, QVariant());
            emit documentSavedAs(guarded);
            done(true);
        });
        dialog->open();
        return;
    }
    // A titled document is written with changes on disk refused. If another program changed its
    // files, the user is asked instead of those changes being lost.
    write(document, InMemoryDocument::ChangesOnDisk::refuse, done);
}

void DocumentsController::askAboutChangesOnDisk(
    InMemoryDocument* document, const QStringList& changed, const std::function<void(bool)>& done)
{
    QPointer<InMemoryDocument> guarded(document);
    // The question names the document only when the single changed path is its own file. Otherwise
    // it lists every changed path, one per line.
    const QString text = changed.size() == 1 && changed.first() == document->fileURL()
        ? tr("The file “%1” has been changed by another program since it was opened or saved.")
              .arg(displayName(document))
        : tr("These files have been changed by another program since they were opened or saved:\n%1")
              .arg(changed.join(u'\n'));
    Alert::show(
        windowOf(document), QMessageBox::Warning, QStringLiteral("saveConflictAlert"), text,
        tr("Overwrite them with your version and lose the other program's changes, or revert to the files on "
           "disk and drop your changes?"),
        { { tr("Overwrite"), QStringLiteral("overwrite"), QMessageBox::AcceptRole },
            { tr("Revert to File"), QStringLiteral("revert"), QMessageBox::DestructiveRole },
            { tr("Cancel"), QStringLiteral("cancel"), QMessageBox::RejectRole } },
        [this, guarded, done](const QString& answer) {
            if (!guarded) {
                done(false);
            } else if (answer == QLatin1String("overwrite")) {
                write(guarded, InMemoryDocument::ChangesOnDisk::overwrite, done);
            } else {
                // Revert and Cancel both report not saved. Only Revert reads the files again.
                if (answer == QLatin1String("revert")) {
                    revertNow(guarded);
                }
                done(false);
            }
        },
        // Return keeps both versions: each of the other answers loses one of them.
        Alert::Extras::withDefaultButton(QStringLiteral("cancel")));
}

void DocumentsController::write(
    InMemoryDocument* document, InMemoryDocument::ChangesOnDisk changes, const std::function<void(bool)>& done)
{
    try {
        // FilesChangedOnDisk is caught before the catch-all, so a conflict leads to a question
        // rather than a failure alert.
        document->save(changes);
    } catch (const InMemoryDocument::FilesChangedOnDisk& conflict) {
        // The save looked right before writing and wrote nothing: the user decides.
        askAboutChangesOnDisk(document, conflict.paths(), done);
        return;
    } catch (...) {
        saveFailed(document, std::current_exception());
        done(false);
        return;
    }
    done(true);
}

void DocumentsController::saveFailed(InMemoryDocument* document, const std::exception_ptr& error)
{
    Alert::inform(windowOf(document), QStringLiteral("saveFailedAlert"),
        tr("The document “%1” could not be saved.").arg(displayName(document)), AppError::describe(error));
}

void DocumentsController::revertDocumentToSaved(InMemoryDocument* document)
{
    if (!document || document->fileURL().isEmpty()) {
        return;
    }
    // With no edits to lose, the document is read again without asking.
    if (!document->isDocumentEdited()) {
        revertNow(document); // nothing to lose: a read-only document is read again once fixed
        return;
    }
    QPointer<InMemoryDocument> guarded(document);
    Alert::show(windowOf(document), QMessageBox::Question, QStringLiteral("revertAlert"),
        tr("Do you want to revert to the version of “%1” on disk?").arg(displayName(document)),
        tr("Your current changes will be lost."),
        { { tr("Revert"), QStringLiteral("revert"), QMessageBox::AcceptRole },
            { tr("Cancel"), QStringLiteral("cancel"), QMessageBox::RejectRole } },
        [this, guarded](const QString& answer) {
            if (guarded && answer == QLatin1String("revert")) {
                revertNow(guarded);
            }
        });
}

void DocumentsController::revertNow(InMemoryDocument* document)
{
    try {
        // This reads the same path and type again. On failure, an alert is shown and the problems
        // report is skipped.
        document->revert(document->fileURL(), document->fileType());
    } catch (...) {
        Alert::inform(windowOf(document), QStringLiteral("revertFailedAlert"),
            tr("The document “%1” could not be read again.").arg(displayName(document)),
            AppError::describe(std::current_exception()));
        return;
    }
    if (auto* config = qobject_cast<ConfigFile*>(document); config && !config->readProblems().isEmpty()) {
        showReadProblems(config);
    }
}

void DocumentsController::askToSave(InMemoryDocument* document, std::function<void(bool proceed)> done)
{
    // An unedited document lets the caller proceed at once, without a question.
    if (!document->isDocumentEdited()) {
        done(true);
        return;
    }
    // The question names a document the user can see.
    showWindows(document);
    QPointer<InMemoryDocument> guarded(document);
    Alert::show(windowOf(document), QMessageBox::Warning, QStringLiteral("unsavedChangesAlert"),
        tr("Do you want to save the changes made to the document “%1”?").arg(displayName(document)),
        tr("Your changes will be lost if you don't save them."),
        { { tr("Save"), QStringLiteral("save"), QMessageBox::AcceptRole },
            { tr("Don't Save"), QStringLiteral("dontSave"), QMessageBox::DestructiveRole },
            { tr("Cancel"), QStringLiteral("cancel"), QMessageBox::RejectRole } },
        [this, guarded, done](const QString& answer) {
            // A document gone while the question was open has nothing left to lose, so the caller
            // proceeds. Save proceeds only once the save succeeded, and Cancel stops.
            if (!guarded) {
                done(true);
            } else if (answer == QLatin1String("save")) {
                saveDocument(guarded, [done](bool saved) { done(saved); });
            } else {
                done(answer == QLatin1String("dontSave"));
            }
        });
}

void DocumentsController::closeDocument(InMemoryDocument* document, std::function<void(bool closed)> done)
{
    QPointer<InMemoryDocument> guarded(document);
    // The document is closed only if the answer allows it and the document still exists. done
    // always gets the answer.
    askToSave(document, [this, guarded, done](bool proceed) {
        if (proceed && guarded) {
            closeDocumentNow(guarded);
        }
        if (done) {
            done(proceed);
        }
    });
}

void DocumentsController::closeDocumentNow(InMemoryDocument* document)
{
    // Documents not in the list are ignored, so a second close of the same document does nothing.
    if (!document || !m_documents.contains(document)) {
        return;
    }
    // Windows go first: their views hold objects of the document's store.
    for (WindowController* controller : windowControllers(document)) {
        controller->closeWindow();
        delete controller;
    }
    m_documents.removeAll(document);
    delete document;
    emit documentsChanged();
    emit documentClosed();
}

void DocumentsController::closeAllNow()
{
    // This closes from the end without asking, so unsaved changes are dropped.
    while (!m_documents.isEmpty()) {
        closeDocumentNow(m_documents.last());
    }
}

void DocumentsController::reviewUnsavedDocuments(std::function<void(bool proceed)> done)
{
    QList<QPointer<InMemoryDocument>> edited;
    // The list of edited documents is taken once. Each one is checked again when its turn comes.
    for (InMemoryDocument* document : std::as_const(m_documents)) {
        if (document->isDocumentEdited()) {
            edited.append(document);
        }
    }
    // One question after the other; the chain stops at the first cancel. The step holds itself only
    // weakly; each pending answer keeps it alive until it arrives.
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    std::weak_ptr<std::function<void(qsizetype)>> weakNext = next;
    *next = [this, edited, done, weakNext](qsizetype index) {
        // Documents closed or saved meanwhile are skipped. For example, if A and B were edited and
        // A has since been saved, the chain asks only about B.
        while (index < edited.size() && (!edited[index] || !edited[index]->isDocumentEdited())) {
            ++index;
        }
        if (index >= edited.size()) {
            done(true);
            return;
        }
        askToSave(edited[index], [step = weakNext.lock(), index, done](bool proceed) {
            if (!proceed) {
                done(false);
            } else if (step) {
                (*step)(index + 1);
            }
        });
    };
    (*next)(0);
}
