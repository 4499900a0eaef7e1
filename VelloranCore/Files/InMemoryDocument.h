#pragma once

#include "VelloranCore/Files/AtomicFileSet.h"
#include "VelloranCore/Files/DiskState.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Model/ModelTestGate.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class Store;
class StoreObject;
class StoreOwnerRights;
class UndoStack;
class URLAccessor;

// Base of the documents that edit a text file through an in-memory object store: the file is parsed
// into store objects when read (`readContent`), turned back into text when saved (`contentString`),
// and written atomically. The store is never written to disk. Subclasses name their model, their
// window set-up and their file accessor. Used on the main thread.
class InMemoryDocument : public QObject {
    Q_OBJECT

public:
    // How a save was asked for; a plain save also records the file's bookmark and path.
    enum class SaveOperation { save = 0, saveAs = 1, saveTo = 2, autosaveElsewhere = 3, autosaveInPlace = 4 };
    enum class ChangeType { done, undone, redone, cleared };
    // What a save does with a file it would replace that another program changed since this document
    // read or wrote it: refuse (throw, writing nothing), or overwrite it after the user said so.
    enum class ChangesOnDisk { refuse, overwrite };

    // A save refused because files it would replace were changed by another program since this
    // document read or wrote them; nothing was written. `paths` names them (the document's own file as
    // the save was asked for).
    class FilesChangedOnDisk : public AppError {
    public:
        explicit FilesChangedOnDisk(const QStringList& paths);
        const QStringList& paths() const { return m_paths; }

    private:
        QStringList m_paths;
    };

    // Key of the store's user info under which the document records its class name ("ConfigFile",
    // "KnownHostsFile"): observers of the store's did-save notification read it from the sender.
    static const QString userInfoClassName;

    // Makes the window controllers of a document; the application registers one per window set-up
    // name (`storyboardName`). A factory returns the controller, or none when it made none.
    using WindowControllerFactory = std::function<QObject*(InMemoryDocument& document)>;
    static void registerWindowControllerFactory(const QString& storyboardName, WindowControllerFactory factory);

    explicit InMemoryDocument(QObject* parent = nullptr);
    ~InMemoryDocument() override;

    // A new, untitled document of the given type: a store without file. Throws what the store
    // set-up throws.
    virtual void initWithType(const QString& typeName);

    virtual QString modelName() const;
    virtual QString storyboardName() const;
    virtual const URLAccessor& urlAccessor() const;

    // The document's store (its managed object context); none before it was read or initialised.
    Store* managedObjectContext() const { return m_store.get(); }
    // The document whose store that is; none for a store of no document.
    static InMemoryDocument* of(const Store* store);
    // The user info of the store: records the document class under `userInfoClassName`.
    const QVariantMap& contextUserInfo() const;
    // The file the store was set up for; none for an untitled document.
    const std::optional<QString>& persistentStoreURL() const { return m_storeURL; }
    UndoStack* undoManager() const;

    const QString& fileURL() const { return m_fileURL; }
    void setFileURL(const QString& path) { m_fileURL = path; }
    const QString& fileType() const { return m_fileType; }
    void setFileType(const QString& type) { m_fileType = type; }

    // True when the document holds changes since it was last read or saved that were not all undone:
    // undo steps away from the saved state, or changes without an undo step (`updateChangeCount`).
    // A document whose file could not be read is never edited: nothing of it can be saved.
    bool isDocumentEdited() const;
    // Changes the count of changes without an undo step: `done` for one that alters what a save
    // writes, `cleared` once the document and its file agree.
    void updateChangeCount(ChangeType change);

    // Reads the file into a new store. Failures of the parser are logged and swallowed: the document
    // opens with what was built, but is not read completely. Throws when the store cannot be set up.
    void read(const QString& path, const QString& typeName);
    // False when the last read stopped at a failure: the document is then never saved, since the
    // text would lack what was not read.
    virtual bool isReadCompletely() const { return m_readCompletely; }
    // True when the document's own file is there but could not be read (a folder at its path, no
    // right to read it, reading stopped part-way): nothing of it can be saved, so no edit may reach
    // it. Every editing door refuses while this holds, giving `readOnlyReason`. A revert reads again.
    bool isReadOnly() const { return !m_readOnlyReason.isEmpty(); }
    // Why, as a sentence for the user: "~/.ssh/config could not be read: Permission denied."; empty
    // while the document can be edited.
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // What to do about it, when the reason says so itself: the reason ends with it. Empty otherwise.
    const QString& readOnlyAdvice() const { return m_readOnlyAdvice; }
    // The key of the store's user info that holds the same reason, for what sees only the store.
    static constexpr const char* readOnlyReasonKey = "readOnlyReason";
    // Writes the document's text (and the files `addFilesToWrite` adds) atomically; logs and throws
    // every failure, leaving each file either old or new. Refuses (AppError::notReadCompletely) after
    // an incomplete read, and never replaces a file that is not a regular one (a FIFO, a device).
    // With `refuse`, throws `FilesChangedOnDisk` naming the files another program changed since they
    // were read or written here, before anything is written; a save as to another path does not count
    // the file chosen there.
    void write(const QString& path, const QString& typeName, SaveOperation operation,
        const std::optional<QString>& originalContentsURL = std::nullopt,
        ChangesOnDisk changes = ChangesOnDisk::refuse);
    // Drops the store and reads the file again, announcing it before and after.
    void revert(const QString& path, const QString& typeName);
    // Saves to `fileURL` (plain save) or to another path (save as); the document becomes clean.
    void save(ChangesOnDisk changes = ChangesOnDisk::refuse);
    void saveAs(const QString& path, ChangesOnDisk changes = ChangesOnDisk::refuse);
    // The files a plain save would replace now that another program changed since this document read
    // or wrote them. A save makes this check itself, right before it writes.
    QStringList filesChangedOnDisk();
    // The permissions and settings of a save: records bookmark and path on a plain save; the
    // document's own file always gets mode 0600.
    virtual unsigned fileAttributesToWrite(const QString& path, SaveOperation operation);

    void makeWindowControllers();
    const QList<QObject*>& windowControllers() const { return m_windowControllers; }
    void addWindowController(QObject* controller);

    // The message of a failure with several causes: the description, and the first five causes as
    // bullet lines ("• " + cause) for the informative text.
    struct PresentedError {
        QString description;
        QString recoverySuggestion;
    };
    static PresentedError willPresentError(const QString& description, const QStringList& detailedErrors);

signals:
    void documentEditedChanged(bool edited);
    // Bracket a revert: views drop the objects of the old store on the first and rebuild on the second.
    void willRevert();
    void didRevert();

protected:
    virtual void readContent(const QString& path);
    virtual void didRead(const QString& path);
    virtual QString contentString();
    // The bytes a save writes: the text, encoded (a subclass may encode it a part at a time).
    virtual QByteArray contentBytes();
    virtual void didWrite();
    virtual void configurePersistentStore(const std::optional<QString>& path);
    // Further files of the same save; they are written together with the document's own file.
    virtual void addFilesToWrite(AtomicFileSet& files);
    // Called before anything is written; a subclass throws to refuse a save that would lose data.
    virtual void checkCanWrite(const QString& path);
    // The further files (beyond the document's own) a save would replace now.
    virtual QStringList furtherFilesToWrite() { return {}; }
    // Makes the document read-only after a read that kept part of its own file out of it (`readContent`
    // calls it when it goes on after such a part); `reason` is for the user, `advice` what to do about
    // it when the reason tells that itself.
    void setReadOnlyReason(const QString& reason, const QString& advice = {});
    // Deletes an object of the document's store (see Store::deleteObject); nothing for one of another
    // store. Views get the store but not this: they delete through the document or EntryEdit.
    void deleteObject(StoreObject* object);
    // Notes how the file looks on disk now; a later save compares the file with it.
    void recordDiskState(const QString& path);

    // Throws when `path` exists and is no regular file once links are followed: a save replaces the
    // file, and a FIFO or device must stay what it is.
    static void checkReplaceable(const QString& path);

    // The core logger with the dynamic class name as category.
    Logger logger() const;
    void storeBookmark(const QString& path);

private:
    // Tests make a document read-only without a file that cannot be read.
    friend class ModelTestGate;

    void emitEditedIfChanged();
    void markSaved();
    void postRevertNotification(bool will);
    bool changedOnDisk(const QString& path) const;
    static QString readFailure(const QString& path, const std::exception_ptr& error);

    std::unique_ptr<Store> m_store;
    // What the document alone may do with its store: set its user info, delete past the model.
    std::unique_ptr<StoreOwnerRights> m_storeOwner;
    std::unique_ptr<Store> m_retiredStore;
    std::optional<QString> m_storeURL;
    QString m_fileURL;
    QString m_fileType;
    int m_changeCount = 0;
    bool m_readCompletely = true;
    QString m_readOnlyReason;
    QString m_readOnlyAdvice;
    bool m_lastEdited = false;
    // How each file read or written looked on disk then, by its resolved path.
    QHash<QString, DiskState> m_diskStates;
    QList<QObject*> m_windowControllers;
};
