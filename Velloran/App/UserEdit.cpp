/*
 * Carries a user's edit into the configuration model and turns the model's exceptions and
 * EntryEdit results into alerts. apply and report show a refusal at once. submit wraps an edit as
 * an EditQueue entry whose attempt catches exceptions as refusals, and the other submits build on
 * it, adding an undo group, reporting, or a trial run. judge asks ssh on a worker thread, while
 * save and revert go through the documents controller when it lists the document and act directly
 * otherwise.
 */
#include "App/UserEdit.h"

#include "App/Alert.h"
#include "App/DocumentsController.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

QString UserEdit::messageOf(const std::exception& error)
{
    // An AppError carries a translated description; any other exception falls back to what(), read
    // as local 8-bit text.
    if (const auto* appError = dynamic_cast<const AppError*>(&error)) {
        return appError->localizedDescription();
    }
    return QString::fromLocal8Bit(error.what());
}

bool UserEdit::apply(
    QWidget* window, const std::function<void()>& edit, const std::function<void(const QString& reason)>& refused)
{
    QString message;
    try {
        edit();
        return true;
    } catch (const std::exception& error) {
        message = messageOf(error);
    }
    // `refused` runs before the alert is shown, so the caller can put its control back first.
    if (refused) {
        refused(message);
    }
    Alert::inform(window, QStringLiteral("editRefused"),
        QCoreApplication::translate("Sidebar", "The change could not be made."), message);
    return false;
}

bool UserEdit::report(
    QWidget* window, const EntryEdit::Result& result, const std::function<void(const QString& reason)>& refused)
{
    // A result that is neither made nor refused, one waiting for ssh's verdict, returns false
    // without any alert.
    if (!result.refused()) {
        if (result.done() && !result.note.isEmpty()) {
            // Told as what was done, not as a warning of what could not be.
            Alert::show(window, QMessageBox::Information, QStringLiteral("editNote"),
                QCoreApplication::translate("Sidebar", "The change was made."), result.note,
                { { QMessageBox::tr("OK"), QStringLiteral("ok"), QMessageBox::AcceptRole } }, {});
        }
        return result.done();
    }
    if (refused) {
        refused(result.refusal);
    }
    Alert::inform(window, QStringLiteral("editRefused"),
        QCoreApplication::translate("Sidebar", "The change could not be made."), result.refusal);
    return false;
}

bool UserEdit::submit(
    QObject* context, std::function<EntryEdit::Result()> edit, std::function<void(const EntryEdit::Result&)> done)
{
    // Shared with the completion callback, which sets it; reading it after add tells whether the
    // edit ended within that call.
    const auto ended = std::make_shared<bool>(false);
    EditQueue::Edit queued;
    queued.context = context;
    // The attempt may run several times, and each run calls `edit` afresh. done is skipped once
    // `context` is destroyed, since it is held as a QPointer.
    queued.attempt = [context = QPointer(context), edit = std::move(edit), done = std::move(done), ended](
                         const EntryEdit::Judged&) {
        EntryEdit::Result result;
        try {
            result = edit();
        } catch (const std::exception& error) {
            // A thrown model error becomes an ordinary refusal, so nothing thrown leaves the
            // queue.
            result = EntryEdit::Result::refusedWith(messageOf(error));
        }
        return EditQueue::tried(result, [context, done, result, ended] {
            *ended = true;
            if (context && done) {
                done(result);
            }
        });
    };
    EditQueue::shared().add(std::move(queued));
    return *ended;
}

bool UserEdit::submitAsOneStep(ConfigFile* document, QObject* context, const QString& name,
    std::function<EntryEdit::Result()> edit, std::function<void(const EntryEdit::Result&)> done)
{
    return submit(
        context,
        [document = QPointer(document), name, edit = std::move(edit)]() -> EntryEdit::Result {
            // A document gone before its turn gives an empty result, and no undo group is opened.
            if (!document) {
                return {};
            }
            UndoStack* undo = document->undoManager();
            undo->beginGroup(name);
            // The guard closes the group on every exit, including an exception from asOne, which
            // the attempt in submit then reports as a refusal.
            const auto ends = qScopeGuard([undo] { undo->endGroup(); });
            return EntryEdit::asOne(document->managedObjectContext(), edit);
        },
        std::move(done));
}

void UserEdit::submitReported(ConfigFile* document, QObject* context,
    std::function<EntryEdit::Result(ConfigFile&)> edit, std::function<void()> made)
{
    submitAsOneStep(
        document, context, QString(),
        [document = QPointer(document), edit = std::move(edit)] {
            return document ? edit(*document) : EntryEdit::Result();
        },
        [document = QPointer(document), made = std::move(made)](const EntryEdit::Result& result) {
            // The window is looked up when the outcome arrives rather than at submission, and
            // `made` runs only when report says the edit was made.
            if (report(windowOf(document), result) && made) {
                made();
            }
        });
}

ConfigEntry* UserEdit::entryOf(ConfigFile& document, const std::optional<ObjectID>& id)
{
    // An empty id gives null without asking the document.
    return id ? document.configEntry(*id) : nullptr;
}

void UserEdit::submitTrial(ConfigFile* document, QObject* context, std::function<EntryEdit::Result()> edit,
    std::function<void(const EntryEdit::Result&)> done)
{
    submit(
        context,
        [document = QPointer(document), edit = std::move(edit)]() -> EntryEdit::Result {
            return document ? EntryEdit::trial(document->managedObjectContext(), edit) : EntryEdit::Result();
        },
        std::move(done));
}

void UserEdit::judge(
    QObject* context, const QString& line, std::function<void(const std::optional<QString>& refusal)> done)
{
    // As a child of `context`, the watcher and its connection go when `context` does, so `done` is
    // not called after that; otherwise the watcher deletes itself after `done` has run.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(context);
    QObject::connect(
        watcher, &QFutureWatcher<std::optional<QString>>::finished, context, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            done(watcher->result());
        });
    // `line` is captured by value, so the worker thread holds its own copy.
    watcher->setFuture(QtConcurrent::run([line] { return ConfigValueCheck::sshVerdict(line); }));
}

void UserEdit::save(ConfigFile* document, QWidget* window, std::function<void(bool saved)> done)
{
    // A null document reports false without any alert.
    if (!document) {
        done(false);
        return;
    }
    // For a document the controller lists, the controller saves it and calls `done` itself.
    if (DocumentsController* documents = DocumentsController::shared();
        documents && documents->documents().contains(document)) {
        documents->saveDocument(document, std::move(done));
        return;
    }
    QString message;
    try {
        // done(true) runs only when save returns without throwing; a thrown error is shown here,
        // and then done(false) runs.
        document->save();
        done(true);
        return;
    } catch (const std::exception& error) {
        message = messageOf(error);
    }
    Alert::inform(window, QStringLiteral("saveFailed"),
        QCoreApplication::translate("Sidebar", "The configuration could not be saved."), message);
    done(false);
}

void UserEdit::revert(ConfigFile* document, QWidget* window)
{
    if (!document) {
        return;
    }
    if (DocumentsController* documents = DocumentsController::shared();
        documents && documents->documents().contains(document)) {
        documents->revertNow(document);
        return;
    }
    // The file is read back from its own URL and type, and a thrown failure is shown by apply.
    apply(window, [document] { document->revert(document->fileURL(), document->fileType()); });
}

QWidget* UserEdit::windowOf(const ConfigFile* document)
{
    // The controller may have no window for the document; the active window is the fallback, and
    // it may itself be null.
    if (DocumentsController* documents = DocumentsController::shared()) {
        if (QWidget* window = documents->windowOf(document)) {
            return window;
        }
    }
    return QApplication::activeWindow();
}
