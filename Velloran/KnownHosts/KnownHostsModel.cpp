/*
 * Turns the KnownHost objects of a document's store into table rows kept sorted by their order
 * value, with a parallel list of folded host names so a search does not fold them per keystroke.
 * setDocument rewires the revert signals and reloads; fill fetches the lines and starts observing
 * the store, whose inserts, deletions and attribute changes then update single rows. Before a
 * revert every row and the observation are dropped inside a model reset, and didRevert fills
 * again, so no row points into a replaced store.
 */
#include "KnownHosts/KnownHostsModel.h"

#include "Components/ImageSymbol.h"
#include "Components/PlainText.h"
#include "KnownHosts/KnownHostsSearch.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/KnownHost.h"
#include "VelloranCore/Files/KnownHostsFile.h"

#include <algorithm>

KnownHostsModel::KnownHostsModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

KnownHostsModel::~KnownHostsModel() = default;

void KnownHostsModel::setDocument(KnownHostsFile* document)
{
    // Connections to a previous document go first, so its revert signals no longer reset this
    // model.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    m_document = document;
    if (document) {
        // The reset brackets clear so views drop their indexes before the rows' objects can go
        // away with the old store.
        m_connections.append(connect(document, &InMemoryDocument::willRevert, this, [this] {
            beginResetModel();
            clear();
            endResetModel();
        }));
        m_connections.append(connect(document, &InMemoryDocument::didRevert, this, &KnownHostsModel::reload));
    }
    reload();
}

void KnownHostsModel::reload()
{
    beginResetModel();
    clear();
    fill();
    endResetModel();
}

void KnownHostsModel::clear()
{
    // The observation is cancelled so store changes stop arriving while the lists are emptied or
    // refilled; fill starts a new one.
    m_observation.cancel();
    m_hosts.clear();
    m_folded.clear();
}

void KnownHostsModel::fill()
{
    // No document or no store leaves the model empty and unobserved.
    Store* store = m_document ? m_document->managedObjectContext() : nullptr;
    if (!store) {
        return;
    }
    FetchRequest<KnownHost> request;
    // Sorting by order puts the lines in file order, which the binary search in insertionRow
    // relies on.
    request.sortDescriptors.append(SortDescriptor<KnownHost>::number(
        QStringLiteral("order"), [](const KnownHost& host) { return std::optional<qint64>(host.order()); }));
    m_hosts = store->fetch(request);
    m_folded.reserve(m_hosts.size());
    for (const KnownHost* host : std::as_const(m_hosts)) {
        m_folded.append(KnownHostsSearch::folded(host->hostNames()));
    }
    m_observation = store->observe([this](const StoreChange& change) { storeChanged(change); });
}

int KnownHostsModel::insertionRow(qint64 order) const
{
    // Finds the first row whose order is not below the new one; for example orders 1, 3, 5 and a
    // new 3 give row 1, before the existing 3.
    const auto at = std::lower_bound(m_hosts.begin(), m_hosts.end(), order,
        [](const KnownHost* host, qint64 value) { return host->order() < value; });
    return int(at - m_hosts.begin());
}

void KnownHostsModel::storeChanged(const StoreChange& change)
{
    if (!change.object || !change.object->isKindOf(KnownHost::staticEntity())) {
        return;
    }
    auto* host = static_cast<KnownHost*>(change.object);
    switch (change.type) {
    case StoreChange::Type::Inserted: {
        // An object already listed is ignored, so a repeated insert notice adds no second row.
        if (m_hosts.contains(host)) {
            return;
        }
        const int row = insertionRow(host->order());
        beginInsertRows({}, row, row);
        m_hosts.insert(row, host);
        m_folded.insert(row, KnownHostsSearch::folded(host->hostNames()));
        endInsertRows();
        return;
    }
    case StoreChange::Type::Deleted: {
        const int row = rowOf(host);
        if (row < 0) {
            return;
        }
        beginRemoveRows({}, row, row);
        m_hosts.removeAt(row);
        m_folded.removeAt(row);
        endRemoveRows();
        return;
    }
    case StoreChange::Type::AttributeChanged: {
        const int row = rowOf(host);
        if (row < 0) {
            return;
        }
        // The folded names are refreshed here because data() serves them from this cache; all
        // columns are signalled since any shown attribute may have changed.
        m_folded[row] = KnownHostsSearch::folded(host->hostNames());
        emit dataChanged(index(row, 0), index(row, columns - 1));
        return;
    }
    default:
        return;
    }
}

KnownHost* KnownHostsModel::knownHost(int row) const
{
    return row >= 0 && row < m_hosts.size() ? m_hosts.at(row) : nullptr;
}

int KnownHostsModel::rowOf(const KnownHost* host) const
{
    // Linear search by pointer; -1 when the line is not listed.
    return int(m_hosts.indexOf(const_cast<KnownHost*>(host)));
}

int KnownHostsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_hosts.size());
}

int KnownHostsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant KnownHostsModel::data(const QModelIndex& index, int role) const
{
    const KnownHost* host = knownHost(index.row());
    // Rows or columns outside the table give an empty value.
    if (!host || index.column() < 0 || index.column() >= columns) {
        return {};
    }
    switch (role) {
    // These roles answer for any column, so the filter model can read them from a row's column-0
    // sibling.
    case FoldedHostNamesRole:
        return m_folded.at(index.row());
    case HostNamesRole:
        return host->hostNames();
    case OrderRole:
        return host->order();
    default:
        break;
    }
    const auto column = Column(index.column());
    if (column == markerColumn) {
        // The line's marker: commented out first, then the two markers of the line itself.
        std::optional<ImageSymbol> symbol;
        QString tip;
        // Only one marker shows: a commented-out line shows the comment symbol even when it is
        // also a CA or revoked.
        if (host->comment()) {
            symbol = ImageSymbol::comment;
            tip = tr("Commented out");
        } else if (host->certAuthority()) {
            symbol = ImageSymbol::certificationAuthority;
            tip = tr("Certification Authority");
        } else if (host->revoked()) {
            symbol = ImageSymbol::revoked;
            tip = tr("Revoked");
        }
        if (role == Qt::DecorationRole && symbol) {
            return symbol->icon();
        }
        if ((role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) && symbol) {
            return tip;
        }
        return {};
    }
    // Text columns give only display text and tool tips; every other role is empty.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    QString text;
    switch (column) {
    case hostNamesColumn:
        text = host->hostNames();
        break;
    case keyTypeColumn:
        text = host->keyType();
        break;
    case keyColumn:
        text = host->encodedKey();
        break;
    case commentColumn:
        text = host->keyComment().value_or(QString());
        break;
    default:
        break;
    }
    // Tool tips are rich text when they look like it: data from the file shows exactly as written.
    if (role == Qt::ToolTipRole) {
        // Empty text gives no tool tip at all rather than an empty one.
        return text.isEmpty() ? QVariant() : QVariant(PlainText::toolTip(text));
    }
    return text;
}

QVariant KnownHostsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case hostNamesColumn:
        return tr("Hosts");
    case keyTypeColumn:
        return tr("Key Type");
    case keyColumn:
        return tr("Key");
    case commentColumn:
        return tr("Comment");
    default:
        return QString();
    }
}
