#include "DesktopSearchResponder.h"

#include "Scripting/Scriptable.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/InMemoryDocument.h"
#include "VelloranCore/Foundation/Logger.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

namespace {

const Logger& logger()
{
    static const Logger instance = Logger::app(QStringLiteral("SpotlightResponder"));
    return instance;
}

// How many refused ids are remembered as logged before the memory starts afresh.
constexpr qsizetype maxLoggedIds = 4096;
// How much of a refused id a log line shows.
constexpr qsizetype loggedIdLength = 48;
// Refused ids up to this length (or that of the longest current id) are decoded to say why.
constexpr qsizetype minDecodedLimit = 4096;
// How many refused ids one log line names.
constexpr qsizetype maxIdsPerLine = 5;

const QStringList& keywordsOfItems()
{
    static const QStringList keywords { QStringLiteral("ssh"), QStringLiteral("connect"), QStringLiteral("open") };
    return keywords;
}

// A short, printable form of an id for the log: the id is the caller's text.
QString loggable(const QString& identifier)
{
    QString shown;
    for (const QChar c : identifier.left(loggedIdLength)) {
        shown += c.isPrint() ? c : u'?';
    }
    if (identifier.size() > loggedIdLength) {
        shown += QStringLiteral("… (%1 characters)").arg(identifier.size());
    }
    return u'"' + shown + u'"';
}

} // namespace

DesktopSearchResponder::DesktopSearchResponder(QObject* parent)
    : QObject(parent)
{
    m_saveObservation = NotificationCenter::defaultCenter().addObserver(
        Store::didSaveNotification, nullptr, [this](const Notification& notification) {
            const Store* store = notification.objectAs<Store>();
            if (!store) {
                return;
            }
            // Only configuration documents feed the index; their store carries the document's class.
            const QVariant kind = store->userInfo().value(InMemoryDocument::userInfoClassName);
            if (kind.metaType().id() != QMetaType::QString || kind.toString() != QLatin1String("ConfigFile")
                || (m_sourceFilter && !m_sourceFilter(*store))) {
                return;
            }
            // Stores and the index live on the GUI thread; a store saved elsewhere is not ours to read.
            if (QThread::currentThread() != thread()) {
                logger().error(QStringLiteral("A store was saved outside the GUI thread; the search index is kept"));
                return;
            }
            // The items are made from the entries exactly as saved, and the new index replaces the old
            // one in one step.
            rebuild(*store);
        });
}

DesktopSearchResponder::~DesktopSearchResponder() = default;

std::optional<SearchableItem> DesktopSearchResponder::searchableItem(const ConfigEntry& entry)
{
    if (entry.isGroup() || !entry.canBeUsedForConnection()) {
        return std::nullopt;
    }
    return searchableItem(HostSnapshot { HostConnection(entry), entry.objectID().uriRepresentation() });
}

SearchableItem DesktopSearchResponder::searchableItem(const HostSnapshot& host)
{
    const QString& alias = host.connection.alias();
    SearchableItem item;
    item.uniqueIdentifier = QString::fromLatin1(host.connection.encoded().toBase64());
    item.entryURI = host.entryURI;
    item.identifier = alias;
    item.title = QStringLiteral("ssh ") + alias;
    item.contentDescription = QCoreApplication::translate("DesktopSearchResponder", "Open ssh connection to ") + alias;
    item.keywords = keywordsOfItems();
    item.searchText
        = QStringList { item.identifier, item.title, item.keywords.join(u' '), item.contentDescription }.join(u'\n');
    item.searchText = item.searchText.toCaseFolded();
    return item;
}

void DesktopSearchResponder::rebuild(const Store& store)
{
    // The entries live on the GUI thread and are read there, a few milliseconds at a time between
    // other events, so that a save of many hosts does not hold the window; the items are made from
    // copies of their values on a worker.
    auto pending = std::make_shared<PendingRebuild>();
    pending->number = ++m_rebuildsStarted;
    pending->source = &store;
    pending->entries = fetch(store, FetchConfiguration<>::allEntries());
    pending->hosts.reserve(pending->entries.size());
    copyHosts(pending);
}

void DesktopSearchResponder::copyHosts(const std::shared_ptr<PendingRebuild>& pending)
{
    // A later save has started its own rebuild, or the store is gone: this one is of no use.
    if (pending->number != m_rebuildsStarted || !pending->source) {
        return;
    }
    QElapsedTimer slice;
    slice.start();
    while (pending->next < pending->entries.size()) {
        // An entry deleted since the save is left out.
        if (const ConfigEntry* entry = pending->entries.at(pending->next++);
            !entry->isDeleted() && !entry->isGroup() && entry->canBeUsedForConnection()) {
            pending->hosts.append({ HostConnection(*entry), entry->objectID().uriRepresentation() });
        }
        if (pending->next % 64 == 0 && slice.elapsed() >= copySliceMilliseconds) {
            QTimer::singleShot(0, this, [this, pending] { copyHosts(pending); });
            return;
        }
    }
    const quint64 rebuild = pending->number;
    QPointer<const Store> source = pending->source;
    auto* watcher = new QFutureWatcher<Index>(this);
    connect(watcher, &QFutureWatcher<Index>::finished, this, [this, watcher, rebuild, source] {
        watcher->deleteLater();
        // A later save's index is on its way and replaces this one.
        if (rebuild != m_rebuildsStarted) {
            return;
        }
        Index index = watcher->result();
        m_items = std::move(index.items);
        m_positions = std::move(index.positions);
        m_longestIdentifier = index.longestIdentifier;
        m_source = source;
        m_rebuildShown = rebuild;
        logger().debug(QStringLiteral("Searchable items indexed, error=nil"));
        emit indexChanged();
    });
    watcher->setFuture(QtConcurrent::run([hosts = std::move(pending->hosts)] { return makeIndex(hosts); }));
}

DesktopSearchResponder::Index DesktopSearchResponder::makeIndex(const QList<HostSnapshot>& hosts)
{
    Index index;
    index.items.reserve(hosts.size());
    for (const HostSnapshot& host : hosts) {
        SearchableItem item = searchableItem(host);
        index.positions.insert(item.uniqueIdentifier, index.items.size());
        index.longestIdentifier = std::max(index.longestIdentifier, item.uniqueIdentifier.size());
        index.items.append(std::move(item));
    }
    return index;
}

QStringList DesktopSearchResponder::foldedTerms(const QStringList& terms)
{
    QStringList folded;
    for (const QString& term : terms) {
        const QString text = term.trimmed().toCaseFolded();
        if (!text.isEmpty() && !folded.contains(text)) {
            folded.append(text);
        }
    }
    return folded;
}

bool DesktopSearchResponder::matches(const SearchableItem& item, const QStringList& terms) const
{
    if (terms.isEmpty()) {
        return false;
    }
    for (const QString& term : terms) {
        if (!item.searchText.contains(term)) {
            return false;
        }
    }
    return true;
}

QStringList DesktopSearchResponder::initialResultSet(const QStringList& terms) const
{
    const QStringList folded = foldedTerms(terms);
    QStringList result;
    for (const SearchableItem& item : m_items) {
        if (matches(item, folded)) {
            result.append(item.uniqueIdentifier);
        }
    }
    return result;
}

QStringList DesktopSearchResponder::subsearchResultSet(const QStringList& previousResults, const QStringList& terms)
{
    const QStringList folded = foldedTerms(terms);
    Refusals refusals;
    QStringList result;
    QSet<qsizetype> taken;
    for (const QString& identifier : previousResults) {
        const SearchableItem* item = lookUp(identifier, refusals);
        if (!item) {
            continue;
        }
        const qsizetype position = m_positions.value(item->uniqueIdentifier);
        if (!taken.contains(position) && matches(*item, folded)) {
            taken.insert(position);
            result.append(item->uniqueIdentifier);
        }
    }
    report(refusals);
    return result;
}

QList<const SearchableItem*> DesktopSearchResponder::resultMetas(const QStringList& identifiers)
{
    Refusals refusals;
    QList<const SearchableItem*> result;
    for (const QString& identifier : identifiers) {
        if (const SearchableItem* item = lookUp(identifier, refusals)) {
            result.append(item);
        }
    }
    report(refusals);
    return result;
}

void DesktopSearchResponder::processWithActivity(
    const QString& identifier, const std::function<void(const QString&)>& connectEntry)
{
    Refusals refusals;
    const SearchableItem* item = lookUp(identifier, refusals);
    report(refusals);
    if (!item || !connectEntry) {
        throw Scriptable::Error(Scriptable::Failure::notFound,
            QCoreApplication::translate(
                "DesktopSearchResponder", "This search result is not a host of the configuration."));
    }
    // Copied: connecting may reach code that saves, and a save replaces the index.
    const QString entryURI = item->entryURI;
    connectEntry(entryURI);
}

const SearchableItem* DesktopSearchResponder::lookUp(const QString& identifier, Refusals& refusals)
{
    // Longer than every current id: cannot be one, and is not worth decoding.
    const bool oversized = identifier.size() > m_longestIdentifier;
    if (!oversized) {
        const auto found = m_positions.constFind(identifier);
        if (found != m_positions.cend()) {
            return &m_items.at(*found);
        }
    }
    const size_t hash = qHash(identifier);
    if (m_logged.contains(hash)) {
        return nullptr;
    }
    if (m_logged.size() >= maxLoggedIds) {
        m_logged.clear();
    }
    m_logged.insert(hash);

    // Stale ids of an earlier, larger index are told apart only up to a plausible size.
    if (identifier.size() > std::max(m_longestIdentifier, minDecodedLimit)) {
        refusals.malformed.append(loggable(identifier) + QStringLiteral(" (longer than any current id)"));
        return nullptr;
    }
    const auto bytes = QByteArray::fromBase64Encoding(identifier.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.toBase64() != identifier.toLatin1()) {
        refusals.malformed.append(loggable(identifier) + QStringLiteral(" (not Base64)"));
    } else if (!HostConnection::fromJson(bytes.decoded)) {
        refusals.malformed.append(loggable(identifier) + QStringLiteral(" (not a connection)"));
    } else {
        // The shell keeps the ids of earlier searches: after a save they are simply gone.
        refusals.unknown.append(loggable(identifier));
    }
    return nullptr;
}

void DesktopSearchResponder::report(const Refusals& refusals) const
{
    const auto line = [](const QStringList& ids) {
        QString text = ids.mid(0, maxIdsPerLine).join(QStringLiteral(", "));
        if (ids.size() > maxIdsPerLine) {
            text += QStringLiteral(" and %1 more").arg(ids.size() - maxIdsPerLine);
        }
        return text;
    };
    if (!refusals.malformed.isEmpty()) {
        logger().error(QStringLiteral("Refused malformed search result ids: ") + line(refusals.malformed));
    }
    if (!refusals.unknown.isEmpty()) {
        logger().debug(
            [&] { return QStringLiteral("Refused search result ids not in the index: ") + line(refusals.unknown); });
    }
}
