/*
 * Starts port availability checks for entries of a config file. It checks either all active
 * non-group entries or the selected entry, and a selected group stands for its non-group entries.
 * It checks everything at construction, when the check-on-load setting changes and when the file
 * reverts, but only while that setting is on. validate and perform map action identifiers to these
 * checks.
 */
#include "CheckAvailabilityResponder.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Network/PortAvailabilityService.h"

CheckAvailabilityResponder::CheckAvailabilityResponder(ConfigFile* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
    connect(&Settings::manager(), &Settings::checkAvailabilityOnLoadChanged, this, [this] { checkAllIfEnabled(); });
    // The observer callback can outlive this object, so it holds a guarded pointer and does
    // nothing once the object is gone.
    QPointer<CheckAvailabilityResponder> self(this);
    m_revertObservation = NotificationCenter::defaultCenter().addObserver(
        NotificationName::configFileDidRevert, nullptr, [self](const Notification&) {
            if (self) {
                self->checkAllIfEnabled();
            }
        });
    checkAllIfEnabled();
}

void CheckAvailabilityResponder::setSelectedEntry(const ConfigEntry* entry)
{
    // The selection is kept as an ID, not a pointer, and is looked up in the document again on
    // each use; null clears it.
    m_selected = entry ? std::optional<ObjectID>(entry->objectID()) : std::nullopt;
}

ConfigEntry* CheckAvailabilityResponder::selectedEntry() const
{
    if (!m_document || !m_selected) {
        return nullptr;
    }
    return m_document->configEntry(*m_selected);
}

QList<ConfigEntry*> CheckAvailabilityResponder::entriesToCheck(bool all) const
{
    if (!m_document) {
        return {};
    }
    if (all) {
        return m_document->fetch(FetchConfiguration<>::activeNonGroupEntries().fetchRequest);
    }
    ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return {};
    }
    // A selected group is replaced by its non-group entries, in no given order.
    if (auto* group = dynamic_cast<ConfigEntryGroup*>(entry)) {
        return group->unorderedNonGroupEntries();
    }
    return { entry };
}

QList<CheckAvailabilityResponder::Skipped> CheckAvailabilityResponder::checkAvailability(bool all)
{
    const QList<ConfigEntry*> entries = entriesToCheck(all);
    QList<Skipped> skipped;
    for (const ConfigEntry* entry : entries) {
        const ConfigEntry::ValidationResult result = entry->validateForAvailabilityCheck();
        // Only entries that fail with at least one error are reported, with the errors joined by
        // spaces. A failure without errors is not reported.
        if (!result.isValid && !result.errors.isEmpty()) {
            skipped.append({ entry->alias(), result.errors.join(QLatin1Char(' ')) });
        }
    }
    // Every entry is handed over, including those reported as skipped.
    PortAvailabilityService::defaultService().addChecks(entries);
    return skipped;
}

void CheckAvailabilityResponder::checkAvailabilityOnLoad()
{
    checkAllIfEnabled();
}

bool CheckAvailabilityResponder::validate(const QString& identifier) const
{
    // Both check-all identifiers are always enabled; without a document they check nothing.
    if (identifier == QLatin1String(checkAllIdentifier) || identifier == QLatin1String(checkAllHostsIdentifier)) {
        return true;
    }
    if (identifier != QLatin1String(checkSelectionIdentifier)) {
        return false;
    }
    const ConfigEntry* entry = selectedEntry();
    return entry && entry->canBeUsedForAvailabilityCheck();
}

QList<CheckAvailabilityResponder::Skipped> CheckAvailabilityResponder::perform(const QString& identifier)
{
    // Any identifier other than the selection one checks all entries.
    return checkAvailability(identifier != QLatin1String(checkSelectionIdentifier));
}

void CheckAvailabilityResponder::checkAllIfEnabled()
{
    if (Settings::manager().checkAvailabilityOnLoad()) {
        // Skipped entries from automatic checks are discarded.
        checkAvailability(true);
    }
}
