#pragma once

#include "Platform/Store/ObservationToken.h"
#include "VelloranCore/Files/KnownHostsFile.h"

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>

class KnownHost;
struct StoreChange;

// The lines of a known_hosts document as table rows, in file order. Follows the document's store:
// lines added, removed (also by undo) or changed show at once. Drops every row before the document is
// reverted and reads them again afterwards, so no row outlives its store.
class KnownHostsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { markerColumn, hostNamesColumn, keyTypeColumn, keyColumn, commentColumn };
    static constexpr int columns = commentColumn + 1;
    enum Role {
        // The row's host field folded for searching (KnownHostsSearch::folded).
        FoldedHostNamesRole = Qt::UserRole + 1,
        // The row's host field as written, for sorting whatever the column.
        HostNamesRole,
        // The line's place in the file.
        OrderRole,
    };

    explicit KnownHostsModel(QObject* parent = nullptr);
    ~KnownHostsModel() override;

    KnownHostsFile* document() const { return m_document; }
    void setDocument(KnownHostsFile* document);
    // Reads the document's lines again.
    void reload();

    // The line of a row; valid until the next event-loop turn (the store may be replaced by a revert).
    KnownHost* knownHost(int row) const;
    int rowOf(const KnownHost* host) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void storeChanged(const StoreChange& change);
    void clear();
    void fill();
    int insertionRow(qint64 order) const;

    QPointer<KnownHostsFile> m_document;
    QList<KnownHost*> m_hosts;
    QStringList m_folded;
    ObservationToken m_observation;
    QList<QMetaObject::Connection> m_connections;
};
