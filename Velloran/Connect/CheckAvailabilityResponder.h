#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/ObjectID.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class ConfigEntry;
class ConfigFile;

// Turns the user's commands to check whether hosts are reachable into availability checks for one
// window's document: the selected host, the hosts of a selected group, or every active host (the
// alternate command, an item of its own beside the plain one). It also checks every host when the
// document is loaded or reverted while the "checkAvailabilityOnLoad" setting is on, and when that
// setting is turned on. The checks and their results on the entries belong to
// PortAvailabilityService; nothing is shown here, but a command tells its caller which hosts it left
// unchecked and why.
//
// The window's action router sends "checkAvailability:" here: perform() with the identifier of the
// item that sent it, validate() for its enabled state.
class CheckAvailabilityResponder : public QObject {
    Q_OBJECT

public:
    static constexpr const char* selector = "checkAvailability:";
    static constexpr const char* checkSelectionIdentifier = "check_availability";
    static constexpr const char* checkAllIdentifier = "check_availability_all";
    // The item that checks every active host whatever is selected.
    static constexpr const char* checkAllHostsIdentifier = "check_availability_all_hosts";

    // A host a command leaves unchecked: its alias and why it cannot be checked.
    struct Skipped {
        QString alias;
        QString reason;
    };

    explicit CheckAvailabilityResponder(ConfigFile* document, QObject* parent = nullptr);

    // The window's selected entry (none for no selection); kept by id, found again at each use.
    void setSelectedEntry(const ConfigEntry* entry);

    // Checks the selection (all false) or every active host (all true: the alternate item, or a
    // command sent without an item). Checks still waiting from earlier commands are dropped. Returns
    // the hosts that cannot be checked (patterns, names that reach no one host), in fetch order.
    QList<Skipped> checkAvailability(bool all);
    // Run by the window once its contents are loaded.
    void checkAvailabilityOnLoad();
    // Whether the item with that identifier is enabled now: the plain item while the selected entry
    // can be checked, the alternate item always, any other item never.
    bool validate(const QString& identifier) const;
    // Runs the command of the item with that identifier: the alternate item, or none (a command sent
    // without an item), checks every host; the plain item checks the selection.
    QList<Skipped> perform(const QString& identifier);

    // The entries a command would check now.
    QList<ConfigEntry*> entriesToCheck(bool all) const;

private:
    void checkAllIfEnabled();
    ConfigEntry* selectedEntry() const;

    QPointer<ConfigFile> m_document;
    std::optional<ObjectID> m_selected;
    NotificationCenter::Token m_revertObservation;
};
