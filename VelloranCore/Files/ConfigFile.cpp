#include "VelloranCore/Files/ConfigFile.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "VelloranCore/Files/ConfigReaderFileContext.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Files/StreamReader.h"
#include "VelloranCore/Files/URLAccessor.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/TextCodec.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/KeywordsCounter.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <system_error>
#include <utility>

namespace {

ConfigFile::PasswordCleanup& passwordCleanup()
{
    static ConfigFile::PasswordCleanup cleanup;
    return cleanup;
}

bool byOrder(const ConfigEntry* a, const ConfigEntry* b)
{
    return a->order().value_or(-1) < b->order().value_or(-1);
}

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Calls `take` with the bytes of the file's text a part at a time: neither the whole text nor all its
// bytes are made at once. A part never ends inside a surrogate pair.
template <typename Take> void forEachEncodedPart(const EntryRenderings::FileText& file, Take take)
{
    constexpr qsizetype partLength = qsizetype(1) << 16;
    QByteArray part;
    bool begins = true;
    for (const EntryRenderings::Piece& piece : file.pieces) {
        const QStringView text(begins ? file.first : piece.text);
        begins = false;
        for (qsizetype start = 0; start < text.size();) {
            qsizetype stop = std::min(text.size(), start + partLength);
            if (stop < text.size() && text[stop - 1].isHighSurrogate()) {
                --stop;
            }
            part.resize(0);
            TextCodec::appendEncoded(part, text.sliced(start, stop - start));
            take(QByteArrayView(part));
            start = stop;
        }
    }
}

QByteArray bytesOf(const EntryRenderings::FileText& file)
{
    qsizetype length = file.first.size() - (file.pieces.isEmpty() ? 0 : file.pieces.constFirst().text.size());
    for (const EntryRenderings::Piece& piece : file.pieces) {
        length += piece.text.size();
    }
    QByteArray bytes;
    // Room for at least as many bytes as the text has characters.
    bytes.reserve(length);
    forEachEncodedPart(file, [&](QByteArrayView part) { bytes += part; });
    return bytes;
}

// What a file's text is known by once read or saved: a digest of its bytes, which an unchanged text
// comes to again, and which takes no memory for the text.
QByteArray digestOf(const EntryRenderings::FileText& file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    forEachEncodedPart(file, [&](QByteArrayView part) { hash.addData(part); });
    return hash.result();
}

QByteArray digestOf(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// How many pieces of `a` and `b` lie between those they share at the start and at the end of each
// file; a file only one of them reads counts all its pieces. The files mostly come in the same order: a
// block of files both hold is passed over whole.
qsizetype differingPieces(const ConfigFile::Reading& a, const ConfigFile::Reading& b)
{
    qsizetype differing = 0;
    a.files.forEachUnshared(b.files, [&](qsizetype i) {
        const auto& [path, text] = a.files.at(i);
        auto other = i < b.files.size() && b.files.at(i).first == path ? b.files.cbegin() + i : b.files.cend();
        if (other == b.files.cend()) {
            other = std::find_if(
                b.files.cbegin(), b.files.cend(), [&path = path](const auto& file) { return file.first == path; });
        }
        if (other == b.files.cend()) {
            differing += text.pieces.size();
        } else if (!text.pieces.isSharedWith(other->second.pieces)
            || !EntryRenderings::sameText(text.first, other->second.first)) {
            const SshReading::SharedEnds ends
                = SshReading::sharedPieces(text.readingPieces(), other->second.readingPieces());
            differing += text.pieces.size() + other->second.pieces.size() - 2 * (ends.prefix + ends.suffix);
        }
        return true;
    });
    return differing;
}

// Whether both readings are of the same files with equal texts (FileText::isEqual), compared where their
// blocks of files differ.
bool equalFiles(const ConfigFile::Reading& a, const ConfigFile::Reading& b)
{
    return a.files.size() == b.files.size() && a.files.forEachUnshared(b.files, [&](qsizetype i) {
        const auto& [path, text] = a.files.at(i);
        return path == b.files.at(i).first && text.isEqual(b.files.at(i).second);
    });
}

} // namespace

void ConfigFile::setPasswordCleanup(PasswordCleanup cleanup)
{
    passwordCleanup() = std::move(cleanup);
}

ConfigFile::ConfigFile(QObject* parent)
    : InMemoryDocument(parent)
{
    m_renderings.setOnRendered([this](const ConfigEntry& entry, const QString& text) { shareTexts(entry, text); });
}

void ConfigFile::shareTexts(const ConfigEntry& entry, const QString& text)
{
    // The document's own entry, which the renderings see through a const view.
    const_cast<ConfigEntry&>(entry).shareTexts(text);
    if (ConfigSourceMap::Entry* source = m_sources.entries.find(&entry)) {
        source->shareHostNameWithin(text);
    }
}

struct ConfigFile::Reading::Begun {
    explicit Begun(SshReading::Source source)
        : task([source = std::move(source)] {
            auto ssh = std::make_shared<const SshReading>(source);
            // The first verdict asked indexes the files' literal Host sections, and the readings after
            // an edit take the index over: asked here, the first edit does not make it.
            const QList<SharedText> names = ssh->literalNameTexts();
            if (!names.isEmpty()) {
                const QString first = names.constFirst().text();
                ssh->verdict(first);
                // So is the index of the names by their ends, which an edit's checks look names up in.
                ssh->literalNamesByEnds({ first }, {});
            }
            // And what the reading after the first edit takes over from this one, patched.
            ssh->makeWhatEditsTakeOver();
            return ssh;
        })
    {
    }
    // Run by a worker, unless it was begun or let go first.
    void runOnWorker()
    {
        int expected = waiting;
        if (state.compare_exchange_strong(expected, begun)) {
            task();
        }
    }
    // Made here when no worker has begun it (the workers are busy, or it was let go), else waited for.
    std::shared_ptr<const SshReading> get()
    {
        int seen = state.load();
        while (seen != begun) {
            if (state.compare_exchange_weak(seen, begun)) {
                task();
                break;
            }
        }
        return made.get();
    }
    // No worker begins it from now on; one that has is waited for.
    void letGo()
    {
        int expected = waiting;
        if (!state.compare_exchange_strong(expected, letGone) && expected == begun) {
            made.wait();
        }
    }
    enum State { waiting, begun, letGone };
    std::packaged_task<std::shared_ptr<const SshReading>()> task;
    std::shared_future<std::shared_ptr<const SshReading>> made = task.get_future().share();
    std::atomic<int> state = waiting;
};

ConfigFile::~ConfigFile()
{
    dropPreparedReading();
}

void ConfigFile::dropPreparedReading() const
{
    // A worker that has begun reads only its own copies of the texts, but none outlives the document.
    if (const std::shared_ptr<Reading::Begun> begun = m_begun.lock()) {
        begun->letGo();
    }
    m_begun.reset();
}

const URLAccessor& ConfigFile::urlAccessor() const
{
    return URLAccessor::configFile();
}

QList<Keyword> ConfigFile::topKeywords()
{
    return KeywordsCounter::shared().topKeywords();
}

void ConfigFile::initWithType(const QString& typeName)
{
    InMemoryDocument::initWithType(typeName);
    m_sources.clear();
    m_renderings.clear();
    m_globalConfigEntry = GlobalConfigEntry::insertInto(*managedObjectContext());
}

GlobalConfigEntry* ConfigFile::globalConfigEntry() const
{
    if (!m_globalConfigEntry) {
        Store* store = managedObjectContext();
        if (!store) {
            qFatal("Fatal error: the document has no store");
        }
        const auto found = store->fetch(FetchRequest<GlobalConfigEntry> {});
        m_globalConfigEntry = found.isEmpty() ? nullptr : found.first();
    }
    return m_globalConfigEntry;
}

void ConfigFile::readContent(const QString& path)
{
    Store* store = managedObjectContext();
    m_sources.clear();
    m_renderings.clear();
    m_globalConfigEntry = GlobalConfigEntry::insertInto(*store);

    const QString real = QFileInfo(path).canonicalFilePath();
    m_sources.readFiles.insert(real.isEmpty() ? QFileInfo(path).absoluteFilePath() : real);
    std::unique_ptr<StreamReader> reader;
    try {
        reader = std::make_unique<StreamReader>(path);
    } catch (const StreamReader::NotRegularFile& error) {
        m_sources.mainComplete = false;
        m_sources.problems.append(
            QStringLiteral("%1 is not read: it is not a regular file but %2. It will not be written.")
                .arg(path, error.kind()));
        throw;
    } catch (const std::system_error& error) {
        // A file that does not exist yet is simply empty; any other failure means its contents are
        // unknown, and saving must not replace them with what little was built.
        if (error.code().value() != ENOENT) {
            m_sources.mainComplete = false;
            m_sources.problems.append(
                QStringLiteral("Cannot read %1: %2").arg(path, QString::fromLocal8Bit(error.code().message())));
        }
        throw;
    }
    ConfigReaderFileContext context(m_globalConfigEntry, m_sources);
    context.setFilePath(path);
    try {
        context.readFile(*reader);
    } catch (...) {
        // No memory left, a text the model refuses outside a line (the last comment), …: the rest
        // of the files is not in the model, and saving it would cut them short.
        m_sources.mainComplete = false;
        m_sources.problems.append(QStringLiteral("%1 could not be read to its end (%2); it will not be written.")
                                      .arg(path, AppError::describe(std::current_exception())));
        throw;
    }
    KeywordsCounter::shared().replaceCounts(context.keywordsCounter());
    KeywordsCounter::shared().updateTopKeywords(5);
    if (!m_sources.mainComplete) {
        // A line the model refuses, an included FIFO: the main file is never written, so nothing may
        // be edited in it.
        const QStringList& problems = m_sources.problems;
        QString problem = problems.isEmpty() ? QStringLiteral("reading stopped.") : problems.first();
        // Its advice comes last, after the count of further problems.
        const QString advice = m_sources.problemAdvice.value(0);
        problem.chop(advice.isEmpty() ? 0 : advice.size() + 1);
        if (problem.startsWith(path + QStringLiteral(", "))) {
            problem.remove(0, path.size() + 2); // "line 3: …": the file is named once
        }
        QString reason = QStringLiteral("%1 could not be read completely: %2")
                             .arg(Utils::path(QUrl::fromLocalFile(path)), problem);
        if (problems.size() > 1) {
            reason += problems.size() == 2 ? QStringLiteral(" (1 more problem.)")
                                           : QStringLiteral(" (%1 more problems.)").arg(problems.size() - 1);
        }
        setReadOnlyReason(reason, advice);
    }
}

void ConfigFile::didRead(const QString& path)
{
    // What each included file looks like as read: a later save writes only the files that differ.
    if (Store* store = managedObjectContext()) {
        for (IncludedFile* file : store->fetch(FetchRequest<IncludedFile> {})) {
            m_sources.files[file].baseline = digestOf(includedFile(*file, false));
            recordDiskState(file->url());
        }
    }
    InMemoryDocument::didRead(path);
}

bool ConfigFile::isReadCompletely() const
{
    return InMemoryDocument::isReadCompletely() && m_sources.mainComplete
        && std::all_of(m_sources.files.cbegin(), m_sources.files.cend(),
            [](const ConfigSourceMap::File& file) { return file.complete; });
}

QList<ConfigEntry*> ConfigFile::rootEntries() const
{
    return topLevelEntries().all();
}

TopLevelEntries& ConfigFile::topLevelEntries() const
{
    m_topLevel.follow(managedObjectContext());
    return m_topLevel;
}

QString ConfigFile::tagDefinitions() const
{
    QString content;
    TagsRepository::defaultRepository().appendToContent(content);
    return content;
}

EntryRenderings::FileText ConfigFile::mainFile(bool forReading) const
{
    m_renderings.follow(managedObjectContext());
    return m_renderings.mainFile(
        tagDefinitions(), globalConfigEntry(), [this] { return rootEntries(); }, forReading);
}

EntryRenderings::FileText ConfigFile::includedFile(const IncludedFile& file, bool forReading) const
{
    m_renderings.follow(managedObjectContext());
    return m_renderings.includedFile(file, globalConfigEntry(), forReading);
}

QString ConfigFile::mainFileText() const
{
    if (!managedObjectContext()) {
        return {};
    }
    return mainFile(false).text();
}

QString ConfigFile::entryText(const ConfigEntry& entry) const
{
    return ConfigWriter(m_sources).entryText(entry);
}

QString ConfigFile::renderIncludedFile(const IncludedFile& file) const
{
    return includedFile(file, false).text();
}

QHash<QString, QString> ConfigFile::textsLaidOutAnew(bool forReading) const
{
    ConfigWriter writer(m_sources);
    writer.nameUnnamedHosts(forReading);
    // The top-level entries put in order from the store, not those the document keeps in order.
    FetchRequest<ConfigEntry> request;
    request.predicate = Predicate<ConfigEntry>(
        QStringLiteral("parentGroup == nil"), [](const ConfigEntry& entry) { return entry.parentGroup() == nullptr; });
    QList<ConfigEntry*> roots = fetch(request);
    std::sort(roots.begin(), roots.end(), EntryRenderings::precedes);
    QHash<QString, QString> texts { { QString(), writer.mainText(tagDefinitions(), globalConfigEntry(), roots) } };
    for (const IncludedFile* file : fetch(FetchRequest<IncludedFile> {})) {
        texts.insert(file->url(), writer.includedFileText(*file, globalConfigEntry()));
    }
    return texts;
}

qint64 ConfigFile::textBytesHeld() const
{
    // By buffer: where the last character any string of it takes ends.
    QHash<const void*, qsizetype> ends;
    const auto take = [&](const QString& text) {
        const QString::DataPointer& data = text.data_ptr();
        if (data.d) {
            qsizetype& end = ends[data.d];
            end = std::max(end, data.freeSpaceAtBegin() + data.size);
        }
    };
    const auto takeOptional = [&](const std::optional<QString>& text) {
        if (text) {
            take(*text);
        }
    };
    if (Store* store = managedObjectContext()) {
        for (const ConfigEntry* entry : store->fetch(FetchRequest<ConfigEntry> {})) {
            take(entry->alias());
            takeOptional(entry->comment());
            takeOptional(entry->hostName());
            takeOptional(entry->user());
        }
        for (const KeyValue* option : store->fetch(FetchRequest<KeyValue> {})) {
            take(option->key());
            takeOptional(option->value());
        }
    }
    for (const auto& [option, line] : m_sources.options) {
        line.forEachText(take);
    }
    for (const auto& [entry, source] : m_sources.entries) {
        source.forEachText(take);
    }
    for (const ConfigSourceMap::File& file : m_sources.files) {
        take(file.leftoverLines);
    }
    m_renderings.forEachText(take);
    const auto takeReading = [&](const Reading& reading) {
        for (const auto& [path, file] : reading.files) {
            take(file.first);
            for (const EntryRenderings::Piece& piece : file.pieces) {
                take(piece.text);
            }
        }
        if (reading.sshMade()) {
            reading.m_ssh->forEachText(take);
        }
    };
    for (const auto& reading : m_earlier) {
        takeReading(*reading);
    }
    if (m_reading) {
        takeReading(*m_reading);
    }
    qint64 bytes = 0;
    for (const qsizetype end : std::as_const(ends)) {
        bytes += qint64(end) * qint64(sizeof(QChar));
    }
    return bytes;
}

QHash<QString, QString> ConfigFile::includedFileTexts() const
{
    QHash<QString, QString> texts;
    if (Store* store = managedObjectContext()) {
        for (const IncludedFile* file : store->fetch(FetchRequest<IncludedFile> {})) {
            texts.insert(file->url(), renderIncludedFile(*file));
        }
    }
    return texts;
}

ConfigFile* ConfigFile::of(const Store* store)
{
    return qobject_cast<ConfigFile*>(InMemoryDocument::of(store));
}

std::optional<std::pair<QString, ConfigWriter::Span>> ConfigFile::Reading::place(const ConfigEntry* entry) const
{
    for (const auto& [path, text] : files) {
        if (const auto span = text.spanOf(entry)) {
            return std::pair(path, *span);
        }
    }
    return std::nullopt;
}

SshReading::Source ConfigFile::Reading::source() const
{
    SshReading::Source source;
    source.mainPath = files.constFirst().first;
    // A file the document did not read (one it refused, one an edit's Include reaches, one included in a
    // section) is read as the document reads its files: all of those a reading reads within what the
    // document's own files left of the bound of a reading.
    source.read = [budget = std::make_shared<qint64>(bytesLeft)](
                      const QString& path, QString& error, SshReading::ReadFailure& failure) {
        return ConfigReaderFileContext::fileTextWithin(path, error, failure, *budget);
    };
    source.unread = unread;
    source.keptFiles = keptFiles;
    source.pieces = m_pieces;
    return source;
}

void ConfigFile::Reading::takePieces(const Reading* before, const QList<qsizetype>* mayDiffer)
{
    if (before && mayDiffer) {
        m_pieces = before->m_pieces;
        for (const qsizetype i : *mayDiffer) {
            const auto& [path, text] = files.at(i);
            const EntryRenderings::FileText& was = before->files.at(i).second;
            if (!text.pieces.isSharedWith(was.pieces) || !EntryRenderings::sameText(text.first, was.first)) {
                m_pieces.insert(path, text.readingPieces());
            }
        }
        return;
    }
    // Where a path stands twice the last of its texts is read: the lists are taken over only where every
    // path stands once, as in the reading before, at the same place.
    const bool samePaths = before && before->files.size() == files.size()
        && before->m_pieces.size() == before->files.size()
        && std::equal(files.cbegin(), files.cend(), before->files.cbegin(),
            [](const auto& a, const auto& b) { return a.first == b.first; });
    if (!samePaths) {
        m_pieces = PiecesByPath();
        for (const auto& [path, text] : files) {
            m_pieces.insert(path, text.readingPieces());
        }
        return;
    }
    m_pieces = before->m_pieces;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto& [path, text] = files.at(i);
        const EntryRenderings::FileText& was = before->files.at(i).second;
        if (!text.pieces.isSharedWith(was.pieces) || !EntryRenderings::sameText(text.first, was.first)) {
            m_pieces.insert(path, text.readingPieces());
        }
    }
}

QList<EntryRenderings::FileText> ConfigFile::Reading::texts() const
{
    QList<EntryRenderings::FileText> texts;
    texts.reserve(files.size());
    for (const auto& file : files) {
        texts.append(file.second);
    }
    return texts;
}

std::shared_ptr<const SshReading> ConfigFile::Reading::ssh() const
{
    if (m_ssh) {
        return m_ssh;
    }
    if (m_begun) {
        m_ssh = m_begun->get();
    } else {
        SshReading::Source made = source();
        if (m_follows) {
            made.previous = m_follows->ssh();
        }
        m_ssh = std::make_shared<const SshReading>(made);
    }
    m_begun.reset();
    m_follows.reset();
    return m_ssh;
}

std::shared_ptr<const void> ConfigFile::Reading::adoptSsh(std::shared_ptr<const SshReading> ssh) const
{
    if (m_ssh || !ssh) {
        return nullptr;
    }
    m_ssh = std::move(ssh);
    return std::make_shared<const std::pair<std::shared_ptr<Begun>, std::shared_ptr<const Reading>>>(
        std::exchange(m_begun, nullptr), std::exchange(m_follows, nullptr));
}

std::shared_ptr<const ConfigFile::Reading> ConfigFile::currentReading() const
{
    const Store* store = managedObjectContext();
    return store && m_readingStore == store && m_readingChangeCount == m_changeCount ? m_reading : nullptr;
}

void ConfigFile::restoreReading(std::shared_ptr<const Reading> reading) const
{
    if (!reading || m_readingStore != managedObjectContext()) {
        return;
    }
    m_renderings.restore(textsToTakeBack(*reading));
    // What was read since is of changes taken back, which are often made again at once (the window asks
    // an edit's verdict before it makes the edit): that reading is kept with the earlier ones, to be
    // taken again with what it worked out.
    const auto restored = std::find(m_earlier.begin(), m_earlier.end(), reading);
    if (restored != m_earlier.end()) {
        m_earlier.erase(restored);
    }
    if (m_reading != reading) {
        m_earlier.push_front(std::exchange(m_reading, std::move(reading)));
    }
    keepEarlier();
    m_readingChangeCount = m_changeCount;
}

QList<EntryRenderings::FileText> ConfigFile::textsToTakeBack(const Reading& reading) const
{
    const std::optional<QSet<const IncludedFile*>> touched = m_renderings.filesTouched();
    if (!m_reading || !touched || !reading.m_places) {
        return reading.texts();
    }
    // The renderings hold the texts of the reading made last, but for the files a change reached since.
    QList<EntryRenderings::FileText> texts;
    reading.files.forEachUnshared(m_reading->files, [&](qsizetype i) {
        texts.append(reading.files.at(i).second);
        return true;
    });
    for (const IncludedFile* file : *touched) {
        if (const qsizetype at = file ? reading.m_places->value(file, -1) : 0; at >= 0) {
            texts.append(reading.files.at(at).second);
        }
    }
    return texts;
}

void ConfigFile::followStore(Store* store) const
{
    if (m_readingStore == store) {
        return;
    }
    m_changeObservation = store->observe([this](const StoreChange&) { ++m_changeCount; });
    m_readingStore = store;
    m_reading.reset();
    m_earlier.clear();
    // A reading begun for the store before is of nothing now.
    dropPreparedReading();
}

bool ConfigFile::textsFollowing(
    Reading& reading, const QSet<const IncludedFile*>& changed, QList<qsizetype>& mayDiffer) const
{
    if (!m_reading || !m_reading->m_places || m_reading->m_global != reading.m_global
        || m_reading->files.constFirst().first != reading.files.constFirst().first) {
        return false;
    }
    mayDiffer.append(0);
    for (const IncludedFile* file : changed) {
        const auto place = m_reading->m_places->constFind(file);
        if (place == m_reading->m_places->constEnd() || file->isDeleted()) {
            return false;
        }
        mayDiffer.append(*place);
    }
    ReadingFiles::File main = reading.files.first();
    reading.files = m_reading->files;
    reading.files.replace(0, std::move(main));
    reading.unread = m_reading->unread;
    reading.m_places = m_reading->m_places;
    for (qsizetype i = 1; i < mayDiffer.size(); ++i) {
        const ReadingFiles::File& file = reading.files.at(mayDiffer.at(i));
        reading.files.replace(mayDiffer.at(i), { file.first, includedFile(*file.second.included, true) });
    }
    return true;
}

std::shared_ptr<ConfigFile::Reading> ConfigFile::readingTexts() const
{
    // The included files a change may have reached since the reading made last: every other one is that
    // reading's, neither rendered nor looked at, however many files the Include lines reach.
    const std::optional<QSet<const IncludedFile*>> changed = m_renderings.takeFilesChanged();
    auto reading = std::make_shared<Reading>();
    const QString mainPath = fileURL().isEmpty() ? Utils::homeDir() + QStringLiteral("/.ssh/config") : fileURL();
    reading->keptFiles = m_keptFiles;
    reading->m_global = globalConfigEntry();
    reading->files.append({ mainPath, mainFile(true) });
    reading->bytesLeft = m_sources.mainComplete && m_sources.bytesLeft > 0
        ? m_sources.bytesLeft
        : ConfigReaderFileContext::readLimits().maxTotalBytes;
    const auto same = [](const std::pair<QString, EntryRenderings::FileText>& a,
                          const std::pair<QString, EntryRenderings::FileText>& b) {
        return a.first == b.first && a.second.pieces.isSharedWith(b.second.pieces)
            && EntryRenderings::sameText(a.second.first, b.second.first);
    };
    QList<qsizetype> mayDiffer;
    if (changed && textsFollowing(*reading, *changed, mayDiffer)) {
        // A change that wrote no line anew (a transient value, a change taken back) leaves the reading as
        // it was: the pieces are those it was made of.
        if (std::all_of(mayDiffer.cbegin(), mayDiffer.cend(),
                [&](qsizetype i) { return same(reading->files.at(i), m_reading->files.at(i)); })) {
            return nullptr;
        }
        reading->takePieces(m_reading.get(), &mayDiffer);
    } else {
        const QList<IncludedFile*> included = managedObjectContext()->fetch(FetchRequest<IncludedFile> {});
        auto places = std::make_shared<QHash<const IncludedFile*, qsizetype>>();
        places->reserve(included.size());
        for (const IncludedFile* file : included) {
            if (!file->isDeleted()) {
                places->insert(file, reading->files.size());
                reading->files.append({ file->url(), includedFile(*file, true) });
                if (const auto source = m_sources.files.constFind(file);
                    source != m_sources.files.constEnd() && !source->complete) {
                    reading->unread.insert(file->url(), source->unreadReason);
                }
            }
        }
        reading->m_places = std::move(places);
        if (m_reading
            && std::equal(reading->files.cbegin(), reading->files.cend(), m_reading->files.cbegin(),
                m_reading->files.cend(), same)) {
            return nullptr;
        }
        reading->takePieces(m_reading.get());
    }
    // It follows a reading whose ssh reading is made or begun, so that readings not made yet never chain:
    // the one whose pieces differ least from its own, since ssh's reading works out again what lies in
    // the pieces that differ. A section moved far (a new host put before an earlier one) differs from the
    // reading just before in every piece it passed, and from the one before it was made in that one alone.
    if (m_reading) {
        reading->m_follows = m_reading->m_ssh || m_reading->m_begun ? m_reading : m_reading->m_follows;
    }
    // Pieces whose facts are worked out again at little cost: a section written anew or moved a few places
    // is not worth a look at the other readings.
    constexpr qsizetype nearest = 16;
    if (reading->m_follows && !m_earlier.empty()) {
        qsizetype fewest = differingPieces(*reading, *reading->m_follows);
        for (const std::shared_ptr<const Reading>& earlier : m_earlier) {
            if (fewest <= nearest) {
                break;
            }
            if (earlier != reading->m_follows && (earlier->m_ssh || earlier->m_begun)) {
                if (const qsizetype differing = differingPieces(*reading, *earlier); differing < fewest) {
                    fewest = differing;
                    reading->m_follows = earlier;
                }
            }
        }
    }
    return reading;
}

void ConfigFile::prepareReading() const
{
    Store* store = managedObjectContext();
    if (!store || store->undoStack().inTransaction()) {
        return;
    }
    followStore(store);
    if (m_reading) {
        return;
    }
    std::shared_ptr<Reading> reading = readingTexts();
    auto begun = std::make_shared<Reading::Begun>(reading->source());
    reading->m_begun = begun;
    m_begun = begun;
    m_reading = std::move(reading);
    m_readingChangeCount = m_changeCount;
    DispatchQueue::global(DispatchQueue::QualityOfService::userInitiated).async([begun] { begun->runOnWorker(); });
}

void ConfigFile::keepEarlier() const
{
    // An edit reads the model a few times (a new host made, then moved); older readings are let go, on a
    // worker: ssh's reading of every file that one holds takes long to free.
    constexpr std::size_t kept = 4;
    while (m_earlier.size() > kept) {
        DispatchQueue::global(DispatchQueue::QualityOfService::utility)
            .async([gone = std::move(m_earlier.back())]() mutable { gone.reset(); });
        m_earlier.pop_back();
    }
}

std::shared_ptr<const ConfigFile::Reading> ConfigFile::reading() const
{
    Store* store = managedObjectContext();
    if (!store) {
        return nullptr;
    }
    followStore(store);
    if (m_reading && m_readingChangeCount == m_changeCount) {
        return m_reading;
    }
    if (std::shared_ptr<Reading> reading = readingTexts()) {
        const auto found = std::find_if(
            m_earlier.begin(), m_earlier.end(), [&](const auto& earlier) { return equalFiles(*reading, *earlier); });
        std::shared_ptr<const Reading> latest = reading;
        if (found != m_earlier.end()) {
            latest = *found;
            m_earlier.erase(found);
            // The renderings hold the texts of `reading`: those of the blocks of files both share are the same.
            QList<EntryRenderings::FileText> texts;
            latest->files.forEachUnshared(reading->files, [&](qsizetype i) {
                texts.append(latest->files.at(i).second);
                return true;
            });
            m_renderings.takeUpEqual(texts);
        }
        if (m_reading) {
            m_earlier.push_front(std::move(m_reading));
        }
        m_reading = std::move(latest);
        keepEarlier();
    }
    m_readingChangeCount = m_changeCount;
    return m_reading;
}

QByteArray ConfigFile::contentBytes()
{
    if (!managedObjectContext()) {
        return {};
    }
    return bytesOf(mainFile(false));
}

QStringList ConfigFile::furtherFilesToWrite()
{
    QStringList paths;
    if (Store* store = managedObjectContext()) {
        for (const IncludedFile* file : store->fetch(FetchRequest<IncludedFile> {})) {
            if (file->group() == nullptr || file->isDeleted()) {
                continue;
            }
            const auto source = m_sources.files.constFind(file);
            if (source == m_sources.files.constEnd() || source->baseline != digestOf(includedFile(*file, false))) {
                paths.append(file->url());
            }
        }
    }
    return paths;
}

void ConfigFile::checkCanWrite(const QString& path)
{
    m_pendingIncludedFiles.clear();
    if (!m_sources.mainComplete && QFileInfo(path).absoluteFilePath() == QFileInfo(fileURL()).absoluteFilePath()) {
        throw AppError::notReadCompletely(path);
    }
    Store* store = managedObjectContext();
    if (!store) {
        return;
    }
    // ssh refuses a whole file at a Host or Match line that names nothing.
    for (const ConfigEntry* entry : store->fetch(FetchRequest<ConfigEntry> {})) {
        if (!entry->isGroup() && !entry->hasFeature(ConfigEntryFeature::global) && isBlank(entry->alias())) {
            throw AppError::unnamedEntry(unnamedEntryDescription(*entry));
        }
    }
    for (const IncludedFile* file : store->fetch(FetchRequest<IncludedFile> {})) {
        if (file->group() == nullptr || file->isDeleted()) {
            continue;
        }
        const EntryRenderings::FileText text = includedFile(*file, false);
        const auto source = m_sources.files.constFind(file);
        const bool known = source != m_sources.files.constEnd();
        if (known && source->baseline == digestOf(text)) {
            continue; // unchanged: system files and other people's files stay untouched
        }
        if (known && !source->complete) {
            throw AppError::genericError(
                QStringLiteral("%1 was not read completely, so its changes cannot be saved without losing what could "
                               "not be read.")
                    .arg(file->url()));
        }
        checkReplaceable(file->url());
        m_pendingIncludedFiles.append({ file, bytesOf(text) });
    }
}

QString ConfigFile::unnamedEntryDescription(const ConfigEntry& entry) const
{
    // Placed by its named neighbour before it, as the sidebar and the file show it.
    QList<ConfigEntry*> siblings;
    QString place;
    if (entry.isKindOf(IncludedEntry::staticEntity()) && static_cast<const IncludedEntry&>(entry).file()) {
        const IncludedFile* file = static_cast<const IncludedEntry&>(entry).file();
        for (IncludedEntry* sibling : file->entries()) {
            siblings.append(sibling);
        }
        std::stable_sort(siblings.begin(), siblings.end(), byOrder);
        place = QStringLiteral(" in %1").arg(file->url());
    } else if (const ConfigEntryGroup* group = entry.parentGroup()) {
        siblings = group->childEntries();
        place = QStringLiteral(" in the group “%1”").arg(group->alias());
    } else {
        siblings = rootEntries();
    }
    std::optional<QString> previous;
    for (const ConfigEntry* sibling : std::as_const(siblings)) {
        if (sibling == &entry) {
            break;
        }
        if (!sibling->hasFeature(ConfigEntryFeature::global) && !isBlank(sibling->alias())) {
            previous = sibling->alias();
        }
    }
    const QString kind = entry.matchConfigEntry() ? QStringLiteral("Match entry") : QStringLiteral("host");
    QString text = previous
        ? QStringLiteral("The %1 after “%2”%3").arg(kind, *previous, place)
        : QStringLiteral("The first %1%2").arg(kind, place.isEmpty() ? QStringLiteral(" of the config") : place);
    if (!isBlank(entry.hostName())) {
        text += QStringLiteral(" (HostName %1)").arg(*entry.hostName());
    } else if (!isBlank(entry.comment())) {
        text += QStringLiteral(" (comment “%1”)").arg(entry.comment()->trimmed().section(u'\n', 0, 0));
    }
    return text;
}

void ConfigFile::addFilesToWrite(AtomicFileSet& files)
{
    for (const auto& [file, text] : std::as_const(m_pendingIncludedFiles)) {
        // An existing included file keeps its mode (ssh refuses files others may write); a new one is 0600.
        files.add(file->url(), text, std::nullopt);
    }
}

void ConfigFile::didWrite()
{
    InMemoryDocument::didWrite();
    for (const auto& [file, text] : std::as_const(m_pendingIncludedFiles)) {
        m_sources.files[file].baseline = digestOf(text);
    }
    m_pendingIncludedFiles.clear();

    // The accounts still named are collected here, on the main thread that owns the store; only the
    // set crosses to the background queue.
    QSet<QString> accounts;
    for (const ConfigEntry* entry : managedObjectContext()->fetch(FetchRequest<ConfigEntry> {})) {
        if (const KeyValue* password = entry->getAppOptionKeyValue(Keyword::VELLORANPassword)) {
            if (password->value()) {
                accounts.insert(*password->value());
            }
        }
    }
    if (const PasswordCleanup cleanup = passwordCleanup()) {
        DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([cleanup, accounts] {
            cleanup(accounts);
        });
    }
}

void ConfigFile::makeRoom(QList<ConfigEntry*> siblings, qint64 order)
{
    // The top level and a group not sorted by name list them in their order already.
    const auto byOrder
        = [](const ConfigEntry* a, const ConfigEntry* b) { return a->order().value_or(0) < b->order().value_or(0); };
    if (!std::is_sorted(siblings.begin(), siblings.end(), byOrder)) {
        std::stable_sort(siblings.begin(), siblings.end(), byOrder);
    }
    // Only the siblings from `order` up to the first order none of them has make room, each moved up one:
    // those after that order stay after them as they were. Sections read are numbered with room between
    // them, so most often the first sibling alone moves, or none.
    qint64 free = order;
    for (ConfigEntry* sibling : std::as_const(siblings)) {
        const qint64 taken = sibling->order().value_or(0);
        if (taken > free) {
            break;
        }
        sibling->setOrder(taken + 1);
        free = taken + 1;
    }
}

QList<ConfigEntry*> ConfigFile::topLevelCrowding(
    qint64 order, const std::function<bool(const ConfigEntry*)>& passedOver) const
{
    QList<ConfigEntry*> crowding;
    topLevelEntries().forEachFrom(order, [&](ConfigEntry* entry) {
        if (entry->order().value_or(0) > order + crowding.size()) {
            return false;
        }
        if (!passedOver(entry)) {
            crowding.append(entry);
        }
        return true;
    });
    return crowding;
}

void ConfigFile::placeEntry(ConfigEntry* entry, ConfigEntry* afterEntry)
{
    if (!afterEntry) {
        const ConfigEntry* last = topLevelEntries().last();
        entry->setParentGroup(nullptr);
        entry->setOrder(!last || last == entry ? 1 : last->order().value_or(0) + 1);
        return;
    }
    if (afterEntry->hasFeature(ConfigEntryFeature::global)
        || !afterEntry->hasFeature(ConfigEntryFeature::mainConfigContent)) {
        QList<ConfigEntry*> roots = topLevelEntries().all();
        roots.removeIf([entry](const ConfigEntry* e) {
            return e == entry || e->hasFeature(ConfigEntryFeature::global)
                || e->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include)) || !e->order();
        });
        entry->setParentGroup(nullptr);
        entry->setOrder(roots.isEmpty() ? 1 : roots.first()->order().value_or(0));
        for (ConfigEntry* root : std::as_const(roots)) {
            root->setOrder(root->order().value_or(0) + 1);
        }
        return;
    }
    if (afterEntry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal))) {
        auto* group = static_cast<ConfigEntryGroup*>(afterEntry);
        const QList<ConfigEntry*> members = group->childEntries();
        for (ConfigEntry* member : members) {
            member->setOrder(member->order().value_or(0) + 1);
        }
        entry->setParentGroup(group);
        entry->setOrder(0);
        group->announceChange();
        return;
    }
    ConfigEntryGroup* parent = afterEntry->parentGroup();
    const qint64 after = afterEntry->order().value_or(0);
    const auto passedOver = [=](const ConfigEntry* e) { return e == entry || e->order().value_or(0) <= after; };
    QList<ConfigEntry*> siblings = parent ? parent->childEntries() : topLevelCrowding(after + 1, passedOver);
    siblings.removeIf(passedOver);
    makeRoom(siblings, after + 1);
    entry->setParentGroup(parent);
    entry->setOrder(after + 1);
    if (parent) {
        parent->announceChange();
    }
}

void ConfigFile::placeEntryBefore(ConfigEntry* entry, ConfigEntry* beforeEntry)
{
    ConfigEntryGroup* parent = beforeEntry->parentGroup();
    ConfigEntryGroup* was = entry->parentGroup();
    const qint64 at = beforeEntry->order().value_or(0);
    const auto passedOver = [=](const ConfigEntry* e) {
        return e == entry || e->hasFeature(ConfigEntryFeature::global) || e->order().value_or(0) < at;
    };
    QList<ConfigEntry*> following = parent ? parent->childEntries() : topLevelCrowding(at, passedOver);
    following.removeIf(passedOver);
    // An entry moved up the same group leaves its own order free, so a move costs what it passes over, not
    // the siblings after it.
    makeRoom(following, at);
    entry->setParentGroup(parent);
    entry->setOrder(at);
    for (ConfigEntryGroup* group : { was, parent }) {
        if (group) {
            group->announceChange();
        }
    }
}

ConfigEntry* ConfigFile::createConfigEntry(ConfigEntry* afterEntry, ConfigEntry* templateEntry)
{
    ConfigEntry* entry = managedObjectContext()->insert<ConfigEntry>();
    placeEntry(entry, afterEntry);
    if (templateEntry) {
        entry->setComment(templateEntry->comment());
        entry->setHostName(templateEntry->hostName());
        entry->setIcon(templateEntry->icon());
        entry->setPort(templateEntry->port());
        entry->setUser(templateEntry->user());
        entry->setTagLabels(templateEntry->tagLabels());
        const auto groups = entry->optionGroups();
        for (const KeyValueGroup* group : templateEntry->optionGroupsMade()) {
            for (const KeyValue* option : group->keyValues()) {
                const Keyword keyword = option->keyword();
                if (keyword == Keyword::VELLORANTemplate || keyword == Keyword::VELLORANPassword
                    || keyword == Keyword::VELLORANPortKnocking || keyword == Keyword::VELLORANShortcut) {
                    continue;
                }
                KeyValueGroup* target = groups.value(keyword.group());
                if (!target) {
                    continue;
                }
                auto* copy = managedObjectContext()->insert<KeyValue>();
                copy->setKey(option->key());
                copy->setDisabled(option->disabled());
                copy->setValue(option->value());
                copy->setGroup(target);
            }
        }
    }
    return entry;
}

ConfigEntryGroup* ConfigFile::createGroupEntry(ConfigEntry* afterEntry, ConfigEntryGroupMode mode)
{
    ConfigEntryGroup* group = mode == ConfigEntryGroupMode::include
        ? managedObjectContext()->insert<IncludeEntryGroup>()
        : managedObjectContext()->insert<ConfigEntryGroup>();
    placeEntry(group, afterEntry);
    group->setId(QUuid::createUuid());
    if (group->parentGroup() && group->parentGroup()->autoSort()) {
        group->setAutoSort(true);
    }
    return group;
}

void ConfigFile::deleteConfigEntry(ConfigEntry* configEntry)
{
    deleteObject(configEntry);
}

ConfigEntry* ConfigFile::configEntry(const ObjectID& id) const
{
    return object<ConfigEntry>(id);
}

std::optional<ObjectID> ConfigFile::objectID(const QString& uriRepresentation) const
{
    Store* store = managedObjectContext();
    StoreObject* object = store ? store->objectWithURI(uriRepresentation) : nullptr;
    return object ? std::optional(object->objectID()) : std::nullopt;
}
