#pragma once

#include "Platform/Foundation/PassthroughSubject.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/Store/ObservationToken.h"
#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigSourceMap.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Files/EntryRenderings.h"
#include "VelloranCore/Files/InMemoryDocument.h"
#include "VelloranCore/Files/ReadingFiles.h"
#include "VelloranCore/Files/TopLevelEntries.h"
#include "VelloranCore/Model/ConfigEntryFeature.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/Keyword.h"
#include "VelloranCore/Model/ModelTestGate.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QSet>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ConfigEntry;
class ConfigEntryGroup;
class GlobalConfigEntry;
class IncludedFile;

// The document of an ssh client config file and every file its `Include` lines reach. Reading builds
// the configuration model; saving renders it back into the main file and into each included file
// whose text changed, all written together. After a save, keychain passwords that no entry names any
// more are removed in the background.
class ConfigFile : public InMemoryDocument {
    Q_OBJECT

public:
    // Deletes the stored passwords of the accounts noted for removal, except those still in use.
    // The keys layer installs it; it runs on a background queue.
    using PasswordCleanup = std::function<void(const QSet<QString>& accountsInUse)>;
    static void setPasswordCleanup(PasswordCleanup cleanup);

    explicit ConfigFile(QObject* parent = nullptr);
    ~ConfigFile() override;

    // A new, untitled document with its global entry.
    void initWithType(const QString& typeName) override;

    QString modelName() const override { return QStringLiteral("ConfigModel"); }
    QString storyboardName() const override { return QStringLiteral("ConfigEditor"); }
    const URLAccessor& urlAccessor() const override;

    // The document's global entry (the options before the first section).
    GlobalConfigEntry* globalConfigEntry() const;
    void setGlobalConfigEntry(GlobalConfigEntry* entry) { m_globalConfigEntry = entry; }
    // Every entry or group made by the create operations, as the edit that made it is kept and before the
    // undo stack tells of that edit (the window marks its title then): never one an edit made and took
    // back (a refusal, a trial, a sketch awaiting its verdict).
    const PassthroughSubject<ConfigEntry*>& newEntryPublisher() const { return m_newEntrySubject; }
    // The most-used keywords of the last configuration read and the option edits since.
    static QList<Keyword> topKeywords();

    // The entry's lines as a save writes them, after the empty line that stands before it (Copy
    // Configuration and dragged text): a group with its members, the global section with its lines
    // of the main file.
    QString entryText(const ConfigEntry& entry) const;

    ConfigEntry* configEntry(const ObjectID& id) const;
    std::optional<ObjectID> objectID(const QString& uriRepresentation) const;

    // The live T (an entry, an option, a group of options) with that id or URI text; none when it is
    // unknown, deleted or of another kind, or the document has no store.
    template <class T> T* object(const ObjectID& id) const
    {
        return managedObjectContext() ? managedObjectContext()->objectWithID<T>(id) : nullptr;
    }
    template <class T> T* object(const QString& uriRepresentation) const
    {
        return managedObjectContext() ? managedObjectContext()->objectWithURI<T>(uriRepresentation) : nullptr;
    }

    template <class T> QList<T*> fetch(const FetchRequest<T>& request) const
    {
        return managedObjectContext() ? managedObjectContext()->fetch(request) : QList<T*>();
    }

    // What could not be read when the document was opened (files, lines), for the user; empty when
    // everything was read.
    const QStringList& readProblems() const { return m_sources.problems; }
    // False also when one of the files was not read to its end (or, for an included file, not read
    // at all because it is no regular file).
    bool isReadCompletely() const override;
    // The bytes of text the document holds: its model, its records of the lines read, the renderings
    // of its entries and the texts of the readings it keeps, with what ssh's reading parsed of them. A buffer several
    // strings share counts once, from its start to the last character any of them takes.
    qint64 textBytesHeld() const;
    // The text the document would write now: the main file, and each included file by path.
    QString mainFileText() const;
    QHash<QString, QString> includedFileTexts() const;

    // How ssh would read the files as the document would write them now, with the place of each
    // entry's lines. Made anew after a change of the model from the entries' renderings (only those
    // that changed are rendered again), kept while nothing changes.
    struct Reading {
        // ssh's reading of the texts, made when first asked: the one begun on a worker when the window
        // opened (waited for, or made here when no worker has begun it), or one made here from the
        // texts, taking the parsed pieces of the reading it follows. What needs no verdict (an edit of
        // lines ssh reads past) makes none.
        std::shared_ptr<const SshReading> ssh() const;
        // The file each entry is written to, and its lines there; none for an entry written nowhere.
        std::optional<std::pair<QString, ConfigWriter::Span>> place(const ConfigEntry* entry) const;
        // Each file's text by path, as the pieces it was read from; the main file first. The readings made
        // one after another share the blocks of the files no edit reached (ReadingFiles).
        ReadingFiles files;
        // The files of `files` read only in part, with why.
        QHash<QString, QString> unread;
        // The bytes the files ssh's reading reads itself may take together.
        qint64 bytesLeft = 0;
        // What the document's readings keep of the files ssh's reading reads itself, shared by all of them.
        std::shared_ptr<SshReading::KeptFiles> keptFiles;
        // What ssh's reading of these texts reads: copies of the texts alone, which another thread may read,
        // and the files the document's readings keep (shared under their locks).
        SshReading::Source source() const;
        // Takes ssh's reading of these texts made elsewhere (by a worker, which asks it nothing more), unless
        // one is made already. Gives back what this reading held until then (the reading it followed), for
        // the caller to let go where it will.
        [[nodiscard]] std::shared_ptr<const void> adoptSsh(std::shared_ptr<const SshReading> ssh) const;

    private:
        friend class ConfigFile;
        friend class ModelTestGate;
        // ssh's reading begun on a worker, made by whichever thread begins it first.
        struct Begun;
        bool sshMade() const { return m_ssh != nullptr; }
        // The files' texts, in their order.
        QList<EntryRenderings::FileText> texts() const;
        // Fills `m_pieces`, taking from `before` (the reading made last, if any) the lists of every file
        // whose text is the same as there; `mayDiffer`: the only places in `files` whose texts may not be those
        // of `before` (whose files are these, in this order), where they are known.
        void takePieces(const Reading* before, const QList<qsizetype>* mayDiffer = nullptr);
        // The global entry the included files were rendered with, and the place in `files` of each included
        // file, which the readings made after this one from the same files share.
        const GlobalConfigEntry* m_global = nullptr;
        std::shared_ptr<const QHash<const IncludedFile*, qsizetype>> m_places;
        // Each file's pieces as ssh's reading takes them (FileText::readingPieces), by path. A file whose text
        // is the one the reading before holds has the same lists as there: ssh's reading, handed the lists it
        // read before, passes over the file whole, and a file no edit reached is neither laid out for it
        // again nor compared piece by piece, however many files the Include lines reach. The table shares with
        // the one before every block of files no edit reached: only the blocks of the files an edit reached
        // are copied.
        PiecesByPath m_pieces;
        mutable std::shared_ptr<const SshReading> m_ssh;
        // Until ssh's reading is made: the one begun on a worker, or the reading this one follows (one
        // whose ssh reading is made or begun), whose parsed pieces it takes.
        mutable std::shared_ptr<Begun> m_begun;
        mutable std::shared_ptr<const Reading> m_follows;
    };
    std::shared_ptr<const Reading> reading() const;
    // Begins the reading of the model as it is now: the texts are rendered here and ssh's reading of
    // them is made on a worker, so that the first edit after opening finds it made instead of reading
    // every file while the user waits. Nothing is begun inside a transaction, or once a reading of the
    // store was made or begun (the worker shares no reading with this thread).
    void prepareReading() const;
    // The reading, when the one made last is of the model as it is now; none otherwise (nothing is read).
    std::shared_ptr<const Reading> currentReading() const;
    // Takes `reading` as the reading of the model again: the model is back in the state it was made
    // of (a transaction was taken back).
    void restoreReading(std::shared_ptr<const Reading> reading) const;
    // The configuration document of that store; none for another store.
    static ConfigFile* of(const Store* store);

protected:
    void readContent(const QString& path) override;
    void didRead(const QString& path) override;
    QByteArray contentBytes() override;
    void didWrite() override;
    void addFilesToWrite(AtomicFileSet& files) override;
    void checkCanWrite(const QString& path) override;
    // The included files whose text changed since they were read or saved.
    QStringList furtherFilesToWrite() override;

private:
    // Entries are made and deleted through EntryEdit, which checks the edit first.
    friend class EntryEdit;
    friend class HostPlacement;
    friend class ModelTestGate;
    ConfigEntry* createConfigEntry(ConfigEntry* afterEntry, ConfigEntry* templateEntry = nullptr);
    ConfigEntryGroup* createGroupEntry(ConfigEntry* afterEntry, ConfigEntryGroupMode mode);
    // Tells newEntryPublisher's listeners of an entry a create operation made, once its edit is kept.
    void announceNewEntry(ConfigEntry* entry) const { m_newEntrySubject.send(entry); }
    void deleteConfigEntry(ConfigEntry* configEntry);

private:
    // Moves the `siblings` that stand at `order` or after up one, as far as the first order free among
    // them, so that `order` is free.
    static void makeRoom(QList<ConfigEntry*> siblings, qint64 order);
    // The top-level entries from `order` on but those `passedOver` names, as far as makeRoom may move them to
    // free `order`: one order past those taken so far none is moved.
    QList<ConfigEntry*> topLevelCrowding(qint64 order, const std::function<bool(const ConfigEntry*)>& passedOver) const;
    void placeEntry(ConfigEntry* entry, ConfigEntry* afterEntry);
    // Moves `entry` just before `beforeEntry`, among its siblings (its group, or the top level).
    void placeEntryBefore(ConfigEntry* entry, ConfigEntry* beforeEntry);
    QString tagDefinitions() const;
    // The top-level entries in their order.
    QList<ConfigEntry*> rootEntries() const;
    // The top-level entries of the store the document has now.
    TopLevelEntries& topLevelEntries() const;
    QString renderIncludedFile(const class IncludedFile& file) const;
    // The texts of the files rendered and laid out from nothing (`forReading` as for the reading), by
    // path (the main file's empty): what the kept pieces must always come to.
    QHash<QString, QString> textsLaidOutAnew(bool forReading) const;
    // Tells the user which entry has no name: its named neighbour before it, its group or file, and
    // its host name or comment.
    QString unnamedEntryDescription(const ConfigEntry& entry) const;

    mutable GlobalConfigEntry* m_globalConfigEntry = nullptr;
    PassthroughSubject<ConfigEntry*> m_newEntrySubject;
    ConfigSourceMap m_sources;
    // Included files to write at the save in progress, with their new text.
    QList<std::pair<const class IncludedFile*, QByteArray>> m_pendingIncludedFiles;
    // Each entry's lines as last rendered, for the saved texts and the reading.
    mutable EntryRenderings m_renderings { m_sources };
    // Lets the entry's texts and those its source record keeps of it share `text`, its rendering made anew,
    // rather than keep buffers of their own beside it (see ConfigEntry::shareTexts).
    void shareTexts(const ConfigEntry& entry, const QString& text);
    mutable TopLevelEntries m_topLevel;
    // Renders the files of the store's model (`forReading`: a host without a name yet under a name of
    // its own).
    EntryRenderings::FileText mainFile(bool forReading) const;
    EntryRenderings::FileText includedFile(const class IncludedFile& file, bool forReading) const;
    // Follows the changes of `store`, the one the readings are of from now on.
    void followStore(Store* store) const;
    // The texts of the model as it is now, following the reading made last; none when they are
    // those of the reading made last (a change that wrote no line anew).
    std::shared_ptr<Reading> readingTexts() const;
    // The texts of `reading` the renderings are to take back for the model to be as `reading` was made of
    // it: those that may differ from the texts they laid out last.
    QList<EntryRenderings::FileText> textsToTakeBack(const Reading& reading) const;
    // The texts of `reading` (its files empty) taken from the reading made last, with the main file and
    // the included files `changed` rendered anew; false (`reading` left as it was) where the files are not
    // those of the reading made last.
    bool textsFollowing(Reading& reading, const QSet<const IncludedFile*>& changed, QList<qsizetype>& mayDiffer) const;
    // The reading of the model as it was when last asked, and the store and change count it is of.
    mutable std::shared_ptr<const Reading> m_reading;
    // The readings made last before it, the latest first: one is taken again, with what it worked out,
    // when the model comes back to the texts it was made of (an edit undone, whose checks may have
    // read the model more than once).
    mutable std::deque<std::shared_ptr<const Reading>> m_earlier;
    // What every reading of the document keeps of the files an Include inside a section reaches (or one
    // the document did not read), so that a reading opens none that stands as another read it.
    const std::shared_ptr<SshReading::KeptFiles> m_keptFiles = SshReading::makeKeptFiles();
    // Lets the oldest of the earlier readings go past the few kept.
    void keepEarlier() const;
    mutable const Store* m_readingStore = nullptr;
    mutable quint64 m_changeCount = 0;
    mutable quint64 m_readingChangeCount = 0;
    mutable ObservationToken m_changeObservation;
    // Lets the reading begun by prepareReading go: a worker that has begun it is waited for, one that
    // has not never begins it (a reading still asked for it makes it on the asking thread).
    void dropPreparedReading() const;
    // Held weakly: the reading it is made for keeps it, and lets it go once made.
    mutable std::weak_ptr<Reading::Begun> m_begun;
};
