/*
 * Loads and saves a known_hosts file as a store of `KnownHost` entries plus the lines that parse
 * as no entry. While reading, every line gets a number from the process-wide order sequence:
 * entries through their insertion, kept lines directly. `contentString` merges both lists by that
 * number, so each line is written back in its place and later additions come at the end. A read
 * that fails part way marks the document so that `checkCanWrite` refuses to save it.
 */
#include "VelloranCore/Files/KnownHostsFile.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/KnownHost.h"
#include "VelloranCore/Files/KnownHostHash.h"
#include "VelloranCore/Files/StreamReader.h"
#include "VelloranCore/Files/URLAccessor.h"
#include "VelloranCore/Foundation/AppError.h"

#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// Reading builds the file's state; none of it is a user action to undo.
class UndoRegistrationPause {
public:
    // Registration is re-enabled in the destructor, so it also comes back when reading throws.
    explicit UndoRegistrationPause(UndoStack& stack)
        : m_stack(stack)
    {
        m_stack.disableRegistration();
    }
    ~UndoRegistrationPause() { m_stack.enableRegistration(); }
    UndoRegistrationPause(const UndoRegistrationPause&) = delete;
    UndoRegistrationPause& operator=(const UndoRegistrationPause&) = delete;

private:
    UndoStack& m_stack;
};

} // namespace

KnownHostsFile::KnownHostsFile(QObject* parent)
    : InMemoryDocument(parent)
{
}

QString KnownHostsFile::modelName() const
{
    return QStringLiteral("KnownHostsModel");
}

QString KnownHostsFile::storyboardName() const
{
    return QStringLiteral("KnownHostsEditor");
}

const URLAccessor& KnownHostsFile::urlAccessor() const
{
    return URLAccessor::knownHosts();
}

// A 20-byte digest encodes to 28 characters ending in one "=".
std::optional<QString> KnownHostsFile::encode(const QString& host, const QString& salt)
{
    const auto key = decodeStrictBase64(salt);
    if (!key) {
        return std::nullopt;
    }
    return QString::fromLatin1(hmacSha1(*key, host.toUtf8()).toBase64());
}

QList<KnownHost*> KnownHostsFile::entries() const
{
    Store* store = managedObjectContext();
    if (!store) {
        qFatal("Fatal error: the known_hosts document has no store");
    }
    FetchRequest<KnownHost> request;
    request.sortDescriptors.append(SortDescriptor<KnownHost>::number(
        QStringLiteral("order"), [](const KnownHost& host) { return std::optional<qint64>(host.order()); }));
    return store->fetch(request);
}

void KnownHostsFile::deleteHosts(const QList<ObjectID>& ids)
{
    Store* store = managedObjectContext();
    if (!store) {
        return;
    }
    for (const ObjectID& id : ids) {
        deleteObject(store->objectWithID<KnownHost>(id));
    }
    store->processPendingChanges();
}

QList<KnownHost*> KnownHostsFile::knownHosts(const QString& host) const
{
    Store* store = managedObjectContext();
    if (!store) {
        return {};
    }
    // The query is built once, so its UTF-8 and lowered forms are not recomputed for each entry.
    // The predicate holds it by reference, which stays valid because `fetch` runs before return.
    const KnownHost::Query query(host);
    FetchRequest<KnownHost> request;
    request.predicate = Predicate<KnownHost>(
        QStringLiteral("matches %@"), [&query](const KnownHost& entry) { return entry.matches(query); });
    QList<KnownHost*> result = store->fetch(request);
    // The fetch has no sort descriptor, so file order is restored here.
    std::sort(
        result.begin(), result.end(), [](const KnownHost* a, const KnownHost* b) { return a->order() < b->order(); });
    return result;
}

void KnownHostsFile::readContent(const QString& path)
{
    // Both are cleared first, so a reread keeps no lines and no failure mark from the previous
    // read.
    m_keptLines.clear();
    m_incompleteRead.reset();
    Store* store = managedObjectContext();
    UndoRegistrationPause pause(store->undoStack());
    std::optional<StreamReader> reader;
    try {
        reader.emplace(path);
    } catch (const std::system_error& error) {
        // A missing file holds nothing to lose; any other failure leaves the file unread.
        if (error.code().value() != ENOENT) {
            m_incompleteRead = path;
        }
        throw;
    }
    while (const auto line = reader->nextLine()) {
        logger().debug([&] { return QStringLiteral("Parse known host line: ") + *line; });
        if (const auto parsed = KnownHost::parse(*line)) {
            store->insert<KnownHost>()->assign(*parsed);
        } else {
            // The number is taken at the line's place in the read, between those of the entries
            // around it, so their relative order survives.
            m_keptLines.append({ KnownHost::nextOrder(), *line });
        }
    }
    // Entries and kept lines read before the error stay in place, and the mark blocks saving them
    // as the whole file.
    if (const int error = reader->readError()) {
        m_incompleteRead = path;
        throw std::system_error(error, std::generic_category(), path.toStdString());
    }
}

QString KnownHostsFile::contentString()
{
    QString text;
    const QList<KnownHost*> hosts = entries();
    qsizetype kept = 0;
    for (KnownHost* host : hosts) {
        // Kept lines are stored in read order, so their numbers rise. Before each entry, every
        // kept line with a lower number is written. Example: entries numbered 3 and 7 with a kept
        // line numbered 5 are written as entry 3, the kept line, entry 7.
        while (kept < m_keptLines.size() && m_keptLines.at(kept).first < host->order()) {
            text += m_keptLines.at(kept++).second + u'\n';
        }
        text += host->lineText() + u'\n';
    }
    while (kept < m_keptLines.size()) {
        text += m_keptLines.at(kept++).second + u'\n';
    }
    return text;
}

// The mark is cleared only by the next `readContent`.
void KnownHostsFile::checkCanWrite(const QString& path)
{
    Q_UNUSED(path)
    // Writing what little was read would cut the file short.
    if (m_incompleteRead) {
        throw AppError::cannotReadFile(QUrl::fromLocalFile(*m_incompleteRead));
    }
}
