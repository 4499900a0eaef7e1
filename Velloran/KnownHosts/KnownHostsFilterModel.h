#pragma once

#include "KnownHosts/KnownHostsSearch.h"

#include <QSortFilterProxyModel>

class KnownHostsModel;

// The rows of the known_hosts table as shown: filtered by the search text, in file order until a
// column header is clicked; every column then sorts by the host field (file order among equals).
class KnownHostsFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit KnownHostsFilterModel(KnownHostsModel* source, QObject* parent = nullptr);

    KnownHostsModel* knownHostsModel() const { return m_source; }
    // Filters by the text (empty: every line).
    void setSearchText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    KnownHostsModel* m_source;
    KnownHostsSearch m_search;
};
