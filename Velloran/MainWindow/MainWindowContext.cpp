/*
 * Turns the selection, which is held only as an optional ObjectID, into a live ConfigEntry each
 * time it is read, through the document's configEntry lookup.
 */
#include "MainWindow/MainWindowContext.h"

#include "VelloranCore/Files/ConfigFile.h"

namespace {

ConfigEntry* resolve(const ConfigFile* document, const std::optional<ObjectID>& entry)
{
    // Gives null without asking the document when the document is gone or nothing is selected.
    return document && entry ? document->configEntry(*entry) : nullptr;
}

} // namespace

ConfigEntry* MainWindowContext::selectedEntry() const
{
    return selectedEntrySubject ? resolve(document, selectedEntrySubject->value()) : nullptr;
}

void MainWindowContext::selectEntry(const std::optional<ObjectID>& entry) const
{
    if (selectedEntrySubject) {
        selectedEntrySubject->send(entry);
    }
}

void SelectedEntryAware::setSelectedEntry(ConfigFile* document, const std::optional<ObjectID>& entry)
{
    m_document = document;
    m_entry = entry;
    selectedEntryDidChange();
}

ConfigEntry* SelectedEntryAware::selectedEntry() const
{
    return resolve(m_document, m_entry);
}
