#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/ObjectID.h"
#include "Platform/Store/ObservationToken.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/KeywordGroup.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

class ConfigEntry;
class KeyValue;
class KeyValueGroup;
class StoreObject;
struct StoreChange;

// The options of one entry as a tree of two levels: a row per option group of the entry (in the
// store's order, also groups without options) and under it a row per option. It follows the store:
// options added, removed, moved, changed, undone and redone show at once.
//
// Lifetime: the model keeps the document (QPointer) and the ids of the entry, its groups and its
// options, never pointers to them; each read resolves an id through the document's store, so a
// deleted object gives no row data instead of a dangling read. A revert replaces the store: the model
// empties itself on the document's willRevert and shows nothing until an entry of the new store is
// set.
class OptionsTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        // True for group rows.
        IsGroupRole = Qt::UserRole + 1,
        // The option's key as written, or the group's name.
        KeyRole,
        // The option's value (a null QString when it has none).
        ValueRole,
        DisabledRole,
        // The raw value of the keyword group: of the group row, or of the group an option sits in.
        KeywordGroupRole,
        // The object's URI text.
        ObjectURIRole,
        // A text shown in place of the option's value until the model is reset (a revealed password,
        // a port-knocking summary).
        DetailRole,
    };

    explicit OptionsTreeModel(QObject* parent = nullptr);

    // The title of an option group ("forwarding" → "Forwarding"); the name itself for other names.
    static QString groupTitle(const QString& name);
    ~OptionsTreeModel() override;

    // Shows the options of the entry (none: nothing).
    void setEntry(ConfigFile* document, const std::optional<ObjectID>& entry);
    ConfigFile* document() const { return m_document; }
    const std::optional<ObjectID>& entryID() const { return m_entry; }
    // The entry as it is now; none when gone.
    ConfigEntry* entry() const;

    // The objects of rows, resolved now; none for other rows or when the object is gone.
    KeyValue* keyValue(const QModelIndex& index) const;
    KeyValueGroup* group(const QModelIndex& index) const;
    QModelIndex indexOf(const ObjectID& id) const;

    // Shows a text in place of an option's value until the next reset, or until cleared (none).
    void setDetail(const ObjectID& option, const std::optional<QString>& text);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The rows were rebuilt (entry set, revert, a change the model could not follow row by row).
    void rebuilt();

private:
    struct GroupRow {
        ObjectID id;
        QList<ObjectID> options;
    };

    void rebuild();
    QList<GroupRow> snapshot() const;
    void storeChanged(const StoreChange& change);
    int groupRowOf(const ObjectID& id) const;
    template <class T> T* resolve(const ObjectID& id) const;

    QPointer<ConfigFile> m_document;
    std::optional<ObjectID> m_entry;
    QList<GroupRow> m_groups;
    QHash<ObjectID, QString> m_details;
    ObservationToken m_observation;
    // An option whose shown value changed without a change of its own attributes (the tags row
    // shows the entry's tags).
    NotificationCenter::Token m_keyValueChanged;
    QList<QMetaObject::Connection> m_documentConnections;
};
