/*
 * Keeps a text file's content in an in-memory store and moves it between disk and that store.
 * `read` swaps in a fresh store, notes how the file looked on disk, fills the store with undo
 * registration off, and then empties the undo stack so that the loaded state counts as clean.
 * `write` runs its guards in order: the subclass check, the complete-read gate, the
 * replaceable-file check and, with `refuse`, the on-disk change check. It then commits every
 * target through one `AtomicFileSet` and records what it wrote. The edited state combines the
 * manual change count with the undo stack's clean mark, and `documentEditedChanged` is emitted
 * only when that combination flips. `revert` wraps a read in will/did announcements and keeps the
 * replaced store alive until the second announcement has gone out.
 */
#include "VelloranCore/Files/InMemoryDocument.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Files/StreamReader.h"
#include "VelloranCore/Files/URLAccessor.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/TextCodec.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QHash>
#include <QUrl>

#include <cerrno>
#include <exception>
#include <sys/stat.h>
#include <system_error>

namespace {

// The store's property that names its document.
constexpr const char* documentProperty = "velloranDocument";

// `qFatal` ends the process, so a base member that must be overridden stops the program outright
// when a subclass leaves it out. Because of `[[noreturn]]`, the QString and reference returns of
// those members need no return statement.
[[noreturn]] void fatal(const char* message)
{
    qFatal("Fatal error: %s", message);
}

} // namespace

const QString InMemoryDocument::userInfoClassName = QStringLiteral("documentClassName");

// The paths are joined with ", ", so two changed files appear as "a, b changed on disk …". The
// list is also kept in `m_paths` so callers can act on each file.
InMemoryDocument::FilesChangedOnDisk::FilesChangedOnDisk(const QStringList& paths)
    : AppError(AppError::genericError(
        QStringLiteral("%1 changed on disk since it was read or saved here; saving would overwrite that change. "
                       "Nothing was written.")
            .arg(paths.join(QStringLiteral(", ")))))
    , m_paths(paths)
{
}

InMemoryDocument::InMemoryDocument(QObject* parent)
    : QObject(parent)
{
}

InMemoryDocument::~InMemoryDocument() = default;

Logger InMemoryDocument::logger() const
{
    return Logger::core(QString::fromLatin1(metaObject()->className()));
}

QString InMemoryDocument::modelName() const
{
    fatal("Subclass must override modelName.");
}

QString InMemoryDocument::storyboardName() const
{
    fatal("Subclass must override storyboardName.");
}

const URLAccessor& InMemoryDocument::urlAccessor() const
{
    fatal("Subclass must override urlAccessor.");
}

void InMemoryDocument::initWithType(const QString& typeName)
{
    m_fileType = typeName;
    m_readCompletely = true;
    setReadOnlyReason(QString());
    logger().debug(QStringLiteral("New document type=%1 was created").arg(typeName));
    configurePersistentStore(std::nullopt);
}

void InMemoryDocument::setReadOnlyReason(const QString& reason, const QString& advice)
{
    // With reason "X could not be read." and advice "Remove it.", the stored reason is "X could
    // not be read. Remove it." and the advice is also kept on its own. An empty reason makes the
    // document editable again.
    m_readOnlyReason = advice.isEmpty() ? reason : reason + u' ' + advice;
    m_readOnlyAdvice = advice;
    // Before any store exists only the members change; afterwards the reason is mirrored into the
    // store's user info for code that sees only the store.
    if (m_storeOwner) {
        m_storeOwner->setUserInfoValue(QString::fromLatin1(readOnlyReasonKey), m_readOnlyReason);
    }
}

void InMemoryDocument::deleteObject(StoreObject* object)
{
    if (m_storeOwner) {
        m_storeOwner->deleteObject(object);
    }
}

UndoStack* InMemoryDocument::undoManager() const
{
    return m_store ? &m_store->undoStack() : nullptr;
}

void InMemoryDocument::configurePersistentStore(const std::optional<QString>& path)
{
    // Only one retired store is kept: retiring again before `revert` resets it destroys the store
    // retired earlier.
    if (m_store) {
        // Views may still hold objects of the previous store until the revert is announced as done.
        m_retiredStore = std::move(m_store);
    }
    std::optional<StoreOwnerRights> owner;
    // The owner optional is empty when passed, and the next line dereferences it, so the Store
    // constructor must fill it in.
    m_store = std::make_unique<Store>(owner);
    m_storeOwner = std::make_unique<StoreOwnerRights>(*owner);
    m_storeURL = path;
    m_storeOwner->setUserInfoValue(userInfoClassName, QString::fromLatin1(metaObject()->className()));
    // This back-reference lets `of` find the document from any object that holds only the store.
    m_store->setProperty(documentProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Both the store's change flag and the undo stack feed the edited state, so every change of
    // either re-evaluates it.
    connect(m_store.get(), &Store::hasChangesChanged, this, [this] { emitEditedIfChanged(); });
    connect(&m_store->undoStack(), &UndoStack::changed, this, [this] { emitEditedIfChanged(); });
}

InMemoryDocument* InMemoryDocument::of(const Store* store)
{
    // A store that lacks the property, or holds an object that is not an InMemoryDocument, yields
    // null.
    return store ? qobject_cast<InMemoryDocument*>(store->property(documentProperty).value<QObject*>()) : nullptr;
}

const QVariantMap& InMemoryDocument::contextUserInfo() const
{
    // A function-local static lets the reference outlive the call when there is no store.
    static const QVariantMap none;
    return m_store ? m_store->userInfo() : none;
}

bool InMemoryDocument::isDocumentEdited() const
{
    // Undo steps say whether the model is back at the saved state; comparing model values instead
    // would call a change typed back by hand unedited, and costs a walk over the whole model.
    return !isReadOnly() && (m_changeCount != 0 || (m_store && !m_store->undoStack().isClean()));
}

// The count may go below zero: one `undone` after a `cleared` leaves -1, which counts as edited
// because only zero is unedited.
void InMemoryDocument::updateChangeCount(ChangeType change)
{
    switch (change) {
    case ChangeType::done:
    case ChangeType::redone:
        ++m_changeCount;
        break;
    case ChangeType::undone:
        --m_changeCount;
        break;
    case ChangeType::cleared:
        m_changeCount = 0;
        break;
    }
    emitEditedIfChanged();
}

void InMemoryDocument::emitEditedIfChanged()
{
    // `m_lastEdited` starts false, so the first edit emits true, and repeated evaluations with no
    // change emit nothing.
    const bool edited = isDocumentEdited();
    if (edited != m_lastEdited) {
        m_lastEdited = edited;
        emit documentEditedChanged(edited);
    }
}

void InMemoryDocument::readContent(const QString&) { }

void InMemoryDocument::didRead(const QString& path)
{
    logger().debug(QStringLiteral("Post read"));
    storeBookmark(path);
}

QString InMemoryDocument::contentString()
{
    return {};
}

QByteArray InMemoryDocument::contentBytes()
{
    // With the default `contentString`, this encodes empty text, so a subclass that overrides
    // neither would write an empty file.
    return TextCodec::encode(contentString());
}

void InMemoryDocument::didWrite()
{
    logger().debug(QStringLiteral("Post write"));
}

void InMemoryDocument::addFilesToWrite(AtomicFileSet&) { }

void InMemoryDocument::checkCanWrite(const QString&) { }

void InMemoryDocument::storeBookmark(const QString& path)
{
    urlAccessor().storeBookmark(path);
}

void InMemoryDocument::read(const QString& path, const QString& typeName)
{
    logger().debug(QStringLiteral("Read document from url=%1 of type=%2").arg(path, typeName));
    configurePersistentStore(path);
    m_fileURL = path;
    m_fileType = typeName;
    m_readCompletely = true;
    setReadOnlyReason(QString());
    // Disk states from an earlier file are dropped so that they cannot influence the check of the
    // file read now.
    m_diskStates.clear();
    // Taken before reading: a change made while the file is read shows at the next save.
    recordDiskState(path);
    // Reading builds the starting state: nothing of it is undoable (the stack is emptied afterwards).
    m_store->undoStack().disableRegistration();
    try {
        readContent(path);
    } catch (...) {
        // Whatever the parser stopped at (no memory left, a text the model refuses, a read error),
        // the rest of the file is not in the document; only a file that does not exist yet has no rest.
        struct stat status { };
        // When the file is absent, stat fails with ENOENT and the read counts as complete, so a
        // document for a file not yet created stays editable. Any other failure, such as a
        // permission error, makes the document incomplete and read-only.
        m_readCompletely = ::stat(TextCodec::encode(path).constData(), &status) != 0 && errno == ENOENT;
        if (!m_readCompletely) {
            setReadOnlyReason(readFailure(path, std::current_exception()));
        }
        logger().error(QStringLiteral("Parse url=%1 of type=%2 fail %3")
                           .arg(path, typeName, AppError::describe(std::current_exception())));
    }
    // What was built is the starting state, also when reading stopped early.
    m_store->save();
    m_store->undoStack().enableRegistration();
    // `didRead` runs with registration back on, but `removeAllActions` on the next line drops
    // anything it registered, and the stack is then marked clean.
    didRead(path);
    m_store->undoStack().removeAllActions();
    m_store->undoStack().setClean();
    updateChangeCount(ChangeType::cleared);
}

unsigned InMemoryDocument::fileAttributesToWrite(const QString& path, SaveOperation operation)
{
    if (operation == SaveOperation::save) {
        // Only a plain save records the bookmark. Every operation returns mode 0600.
        storeBookmark(path);
    }
    return 0600;
}

void InMemoryDocument::write(const QString& path, const QString& typeName, SaveOperation operation,
    const std::optional<QString>& originalContentsURL, ChangesOnDisk changes)
{
    logger().debug(QStringLiteral("Write document to url=%1 of type=%2 for operation=%3, origin url=%4")
                       .arg(path, typeName, QString::number(int(operation)),
                           originalContentsURL ? QStringLiteral("Optional(%1)").arg(*originalContentsURL)
                                               : QStringLiteral("nil")));
    try {
        checkCanWrite(path);
        // This gate comes before any file work, so a document from an incomplete read never
        // reaches disk.
        if (!m_readCompletely) {
            throw AppError::notReadCompletely(m_fileURL.isEmpty() ? path : m_fileURL);
        }
        checkReplaceable(path);
        if (m_store) {
            m_store->save();
        }
        AtomicFileSet files;
        files.add(path, contentBytes(), fileAttributesToWrite(path, operation));
        addFilesToWrite(files);
        // The loop below treats the first target as the document's own file, the one added on the
        // line before `addFilesToWrite`.
        const QStringList targets = files.targets();
        if (changes == ChangesOnDisk::refuse) {
            // A save as to another file replaces what the user chose to replace there.
            // The one look at the files before they are replaced; it reads a file only when its size
            // and time still match.
            const bool ownFile = Utils::resolvedPath(path) == Utils::resolvedPath(m_fileURL);
            QStringList changed;
            for (const QString& target : targets) {
                // Example: save as to B while `m_fileURL` is A gives `ownFile` false, so B is
                // skipped but the extra targets are still checked. A plain save checks every
                // target.
                if ((ownFile || target != targets.first()) && changedOnDisk(target)) {
                    // The own file is reported under the path as the caller gave it, not under the
                    // target's spelling.
                    changed.append(target == targets.first() ? path : target);
                }
            }
            if (!changed.isEmpty()) {
                throw FilesChangedOnDisk(changed);
            }
        }
        // The contents are taken before `commit` so that the digests below come from exactly the
        // committed bytes.
        const QList<QByteArray> contents = files.contents();
        files.commit();
        // What was written is known: its digest comes from those bytes, not from reading them back.
        for (qsizetype i = 0; i < targets.size(); ++i) {
            m_diskStates.insert(targets[i], DiskState::written(targets[i], contents[i]));
        }
        didWrite();
    } catch (...) {
        logger().error(QStringLiteral("Write to url=%1 of type=%2 fail %3")
                           .arg(path, typeName, AppError::describe(std::current_exception())));
        // The document keeps its edited mark: only a completed save marks the undo stack clean.
        throw;
    }
}

// Rethrowing the pointer sorts the failure into one of three sentences. A non-regular file names
// its kind, an OS error uses the system message (for example "… could not be read: Permission
// denied."), and anything else falls back to `AppError::describe`.
QString InMemoryDocument::readFailure(const QString& path, const std::exception_ptr& error)
{
    const QString shown = Utils::path(QUrl::fromLocalFile(path));
    try {
        std::rethrow_exception(error);
    } catch (const StreamReader::NotRegularFile& notRegular) {
        return QStringLiteral("%1 could not be read: it is %2, not a file.").arg(shown, notRegular.kind());
    } catch (const std::system_error& system) {
        return QStringLiteral("%1 could not be read: %2.").arg(shown, QString::fromLocal8Bit(system.code().message()));
    } catch (...) {
        return QStringLiteral("%1 could not be read to its end (%2).").arg(shown, AppError::describe(error));
    }
}

void InMemoryDocument::checkReplaceable(const QString& path)
{
    struct stat status { };
    // stat follows links, and a path that does not exist fails stat, so a save may create a new
    // file there.
    if (::stat(TextCodec::encode(path).constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw AppError::genericError(QStringLiteral("%1 is not a regular file but %2, so a save does not replace it.")
                                         .arg(path, StreamReader::kindOf(status.st_mode)));
    }
}

void InMemoryDocument::save(ChangesOnDisk changes)
{
    // `markSaved` runs only if `write` returns, so a failed save leaves the document edited.
    write(m_fileURL, m_fileType, SaveOperation::save, m_fileURL, changes);
    markSaved();
}

void InMemoryDocument::saveAs(const QString& path, ChangesOnDisk changes)
{
    const QString original = m_fileURL;
    write(
        path, m_fileType, SaveOperation::saveAs, original.isEmpty() ? std::nullopt : std::optional(original), changes);
    // The file path changes only after a successful write, so a failed save as keeps the document
    // tied to its old file.
    m_fileURL = path;
    markSaved();
}

void InMemoryDocument::markSaved()
{
    if (m_store) {
        m_store->undoStack().setClean();
    }
    updateChangeCount(ChangeType::cleared);
}

void InMemoryDocument::recordDiskState(const QString& path)
{
    // An untitled document has an empty path and records nothing.
    if (!path.isEmpty()) {
        m_diskStates.insert(Utils::resolvedPath(path), DiskState::of(path));
    }
}

bool InMemoryDocument::changedOnDisk(const QString& path) const
{
    // A file this document never saw was absent as far as it knows: one there now is another's.
    const QString resolved = Utils::resolvedPath(path);
    return !m_diskStates.value(resolved).isCurrent(resolved);
}

QStringList InMemoryDocument::filesChangedOnDisk()
{
    // The own file comes first, followed by the subclass's extra files. Empty entries are skipped,
    // so an untitled document reports only its extra files.
    const QStringList candidates = QStringList { m_fileURL } + furtherFilesToWrite();
    QStringList changed;
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && changedOnDisk(candidate)) {
            changed.append(candidate);
        }
    }
    return changed;
}

void InMemoryDocument::revert(const QString& path, const QString& typeName)
{
    logger().debug(QStringLiteral("Revert document to url=%1 of type=%2").arg(path, typeName));
    // Views drop their objects on the will announcement. `read` then retires the old store instead
    // of destroying it, and only after the did announcement is it released.
    postRevertNotification(true);
    read(path, typeName);
    postRevertNotification(false);
    m_retiredStore.reset();
    logger().debug(QStringLiteral("Document reverted"));
}

void InMemoryDocument::postRevertNotification(bool will)
{
    // The change is announced twice: to NotificationCenter observers and through the Qt signals on
    // this object.
    NotificationCenter::defaultCenter().post(
        will ? NotificationName::configFileWillRevert : NotificationName::configFileDidRevert);
    if (will) {
        emit willRevert();
    } else {
        emit didRevert();
    }
}

void InMemoryDocument::addWindowController(QObject* controller)
{
    // Adding the same controller twice keeps one entry. The list stores plain pointers and does
    // not delete them.
    if (!m_windowControllers.contains(controller)) {
        m_windowControllers.append(controller);
    }
}

InMemoryDocument::PresentedError InMemoryDocument::willPresentError(
    const QString& description, const QStringList& detailedErrors)
{
    if (detailedErrors.isEmpty()) {
        return { description, {} };
    }
    QStringList lines;
    // With seven causes, only the first five become bullet lines joined by newlines. With no
    // causes, the suggestion stays empty.
    for (const QString& error : detailedErrors.mid(0, 5)) {
        lines.append(QStringLiteral("• ") + error);
    }
    return { description, lines.join(u'\n') };
}
