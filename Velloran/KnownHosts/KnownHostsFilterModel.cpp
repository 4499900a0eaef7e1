/*
 * Shows the known_hosts model's rows filtered by the current KnownHostsSearch and sorted by the
 * host field whatever column is clicked, with ties going by file order. Both filtering and sorting
 * read the source row's column-0 data through the model's own roles.
 */
#include "KnownHosts/KnownHostsFilterModel.h"

#include "KnownHosts/KnownHostsModel.h"

#include "VelloranCore/Files/KnownHost.h"

KnownHostsFilterModel::KnownHostsFilterModel(KnownHostsModel* source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
}

void KnownHostsFilterModel::setSearchText(const QString& text)
{
    m_search = KnownHostsSearch(text);
    // Re-runs filterAcceptsRow on every source row; the search is rebuilt first, so the text is
    // rewritten and folded once per edit, not once per row.
    invalidateRowsFilter();
}

bool KnownHostsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (m_search.isEmpty()) {
        return true;
    }
    const KnownHost* host = m_source->knownHost(sourceRow);
    if (!host) {
        return false;
    }
    const QString folded = m_source->index(sourceRow, 0).data(KnownHostsModel::FoldedHostNamesRole).toString();
    return m_search.matches(*host, folded);
}

bool KnownHostsFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = left.sibling(left.row(), 0).data(KnownHostsModel::HostNamesRole).toString();
    const QString b = right.sibling(right.row(), 0).data(KnownHostsModel::HostNamesRole).toString();
    if (const int order = a.compare(b); order != 0) {
        return order < 0;
    }
    return left.sibling(left.row(), 0).data(KnownHostsModel::OrderRole).toLongLong()
        < right.sibling(right.row(), 0).data(KnownHostsModel::OrderRole).toLongLong();
}
