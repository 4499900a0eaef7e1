#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Network/HostConnection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ConfigEntry;
class Store;

// One result of the desktop search: a host that can be connected, as the configuration last saved
// had it.
struct SearchableItem {
    // The Base64 text (standard alphabet, padded, one line) of the host's connection JSON.
    QString uniqueIdentifier;
    // The URI of the entry it was made from: activation connects that entry as it is then.
    QString entryURI;
    // The entry's alias.
    QString identifier;
    QString title;
    QString contentDescription;
    QStringList keywords;
    // Every text above but the unique identifier, case-folded: what search terms are matched in.
    QString searchText;
};

// The index of the desktop search: every connectable host of the configuration last saved. It is
// rebuilt after every save of a configuration store (saves of known_hosts stores leave it alone): the
// hosts' values are copied on the thread of the store (the GUI thread), in slices of a few
// milliseconds between other events (the first during the save, which covers a config of hundreds of
// hosts; an edit made while the later slices of a larger one run may show in the index), their items
// are made on a worker, and the new index replaces the previous one whole on the GUI thread, so a
// search sees either the old or the new index. Of rebuilds running at once only the latest is kept;
// isRebuilding() is true until it is in, and indexChanged() says it is.
//
// Result ids come from any process of the user and are trusted for nothing: only an id of the
// current index is accepted, and choosing it connects the live entry it was made from (values,
// terminal and password account as the entry has them now), never values read from the id. Every
// refused id is logged once.
class DesktopSearchResponder : public QObject {
    Q_OBJECT

public:
    explicit DesktopSearchResponder(QObject* parent = nullptr);
    ~DesktopSearchResponder() override;

    // The result of a connectable entry; none for a group or an entry that cannot be connected.
    static std::optional<SearchableItem> searchableItem(const ConfigEntry& entry);

    // Replaces the index with the connectable entries of the store, in fetch order, once the worker
    // has made their items.
    void rebuild(const Store& store);
    // Which saved configuration stores feed the index (all when none is set): another document opened
    // beside the main configuration must not replace its hosts.
    void setSourceFilter(std::function<bool(const Store& store)> filter) { m_sourceFilter = std::move(filter); }
    // A rebuild has started whose index is not in yet.
    bool isRebuilding() const { return m_rebuildsStarted != m_rebuildShown; }

    // The items of the current index, in fetch order.
    const QList<SearchableItem>& items() const { return m_items; }
    // Whether the index was built from a store that still exists.
    bool hasLiveSource() const { return !m_source.isNull(); }

    // The ids of the items that match every term (case-insensitive, anywhere in the alias, title,
    // keywords or description), in index order. Blank terms are ignored; no terms match nothing.
    QStringList initialResultSet(const QStringList& terms) const;
    // The ids among `previousResults` (current ones only, first occurrence) that match every term.
    QStringList subsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    // The items of the current ids among `identifiers`, in their order; the others are left out.
    QList<const SearchableItem*> resultMetas(const QStringList& identifiers);

    // Opens the connection of a chosen result with `connectEntry` (given the id of the result's entry):
    // throws Scriptable::Error (notFound) for an id that is not in the current index, and what
    // connectEntry throws for an entry that is no longer open and connectable.
    void processWithActivity(const QString& identifier, const std::function<void(const QString&)>& connectEntry);

signals:
    // The index of the latest rebuild is in.
    void indexChanged();

private:
    // The values an item is made of, copied from an entry on the GUI thread.
    struct HostSnapshot {
        HostConnection connection;
        QString entryURI;
    };
    // A rebuild whose entries are still being copied.
    struct PendingRebuild {
        quint64 number = 0;
        QPointer<const Store> source;
        // Valid while the store is: a deleted entry stays in its memory.
        QList<ConfigEntry*> entries;
        qsizetype next = 0;
        QList<HostSnapshot> hosts;
    };
    // How long one slice of copying holds the GUI thread, at most (about).
    static constexpr qint64 copySliceMilliseconds = 8;
    struct Index {
        QList<SearchableItem> items;
        QHash<QString, qsizetype> positions;
        qsizetype longestIdentifier = 0;
    };
    static SearchableItem searchableItem(const HostSnapshot& host);
    // Copies the next slice of hosts, then hands them to a worker once all are copied.
    void copyHosts(const std::shared_ptr<PendingRebuild>& pending);
    // Runs on a worker.
    static Index makeIndex(const QList<HostSnapshot>& hosts);

    // The ids refused during one call, for the log.
    struct Refusals {
        QStringList malformed;
        QStringList unknown;
    };
    // The item of a current id; none (and the id noted for the log, once) otherwise.
    const SearchableItem* lookUp(const QString& identifier, Refusals& refusals);
    // Logs the refusals of one call: malformed ids as errors, well-formed unknown ones (stale or
    // forged) for debugging.
    void report(const Refusals& refusals) const;
    bool matches(const SearchableItem& item, const QStringList& terms) const;
    static QStringList foldedTerms(const QStringList& terms);

    QList<SearchableItem> m_items;
    QHash<QString, qsizetype> m_positions;
    qsizetype m_longestIdentifier = 0;
    QPointer<const Store> m_source;
    std::function<bool(const Store& store)> m_sourceFilter;
    quint64 m_rebuildsStarted = 0;
    quint64 m_rebuildShown = 0;
    // The ids already logged as refused (by hash, bounded), so that a shell asking again for a stale
    // id, or a caller repeating a bad one, does not fill the log.
    QSet<size_t> m_logged;
    // Last, so that it is removed first: no save reaches a half-destroyed index.
    NotificationCenter::Token m_saveObservation;
};
