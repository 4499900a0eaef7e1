#pragma once

#include "Components/IdentifiableIndices.h"

#include "VelloranCore/Keys/FileSystemKeysProvider.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;
class QVBoxLayout;

// The editor of the key folders: one row per folder with its public- and private-key extensions,
// rows added and removed in memory, and "Store Locations", which hands the rows over only when every
// one can be listed: a folder that is given, absolute (or starting with "~/"), existing and a folder;
// extensions that are plain suffixes (no "/", not starting with "."), different from each other; no
// line breaks anywhere. Otherwise the alert "Invalid location" names the first problem and the rows
// stay as edited. Each row has an identity of its own: the rows are enumerated by identity and
// position, and a row's remove button removes the row with its identity wherever it has moved.
class FileProviderSettingView : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString directory;
        QString publicKeyExtension;
        QString privateKeyExtension;
    };

    explicit FileProviderSettingView(const QList<Row>& rows, QWidget* parent = nullptr);
    ~FileProviderSettingView() override;

    // The rows as edited.
    QList<Row> rows() const;
    // The first problem of the rows; none when they can be stored.
    static std::optional<QString> validate(const QList<Row>& rows);
    // The rows as locations (the folder with "~/" expanded and standardised).
    static QList<FileSystemKeysProvider::Location> locations(const QList<Row>& rows);

    void addRow(const Row& row);
    void addNewLocation();
    void removeRow(int index);
    // Removes every row with that identity; the others keep their order.
    void removeLocation(const QUuid& id);
    // Validates, then emits stored or shows the alert.
    void storeLocations();

    // The directory field of a row (tests).
    QLineEdit* directoryField(int row) const;

signals:
    void stored(const QList<FileSystemKeysProvider::Location>& locations);

private:
    struct RowWidgets;
    struct RowId {
        QUuid operator()(const RowWidgets* row) const;
    };
    using RowIndices = IdentifiableIndices<QList<RowWidgets*>, RowId>;

    void rebuildHeader();
    RowIndices rowIndices() const;

    QVBoxLayout* m_rowsLayout;
    QWidget* m_header;
    QList<RowWidgets*> m_rows;
};
