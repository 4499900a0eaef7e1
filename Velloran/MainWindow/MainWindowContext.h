#pragma once

#include "Platform/Foundation/CurrentValueSubject.h"
#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Files/ConfigFile.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class ConfigEntry;

// What the views and responders of one main window share: the window's document, the controller of
// its entry tree, and the entry selected in the sidebar. Made once per window and then copied; every
// copy shares the same subject.
//
// The selection is published as the entry's id, never as a pointer: a revert replaces the document's
// store and frees every entry of it, so each reader resolves the id again when it acts, which gives
// none for an entry that was deleted or belonged to the store a revert replaced.
struct MainWindowContext {
    using SelectedEntrySubject = CurrentValueSubject<std::optional<ObjectID>>;

    QPointer<ConfigFile> document;
    // The sidebar's tree controller, made by the window's services (MainWindowServices::treeController);
    // none when they make none.
    QPointer<QObject> treeController;
    std::shared_ptr<SelectedEntrySubject> selectedEntrySubject;

    // The selected entry as it is now; none when nothing is selected or the entry is gone.
    ConfigEntry* selectedEntry() const;
    // Publishes a new selection (the sidebar calls it when its selection changes).
    void selectEntry(const std::optional<ObjectID>& entry) const;
};

// A view of the main window that works with the window's context (the split view, the sidebar and the
// detail pane). Told once the window's document is set.
class MainWindowContextConsumer {
public:
    virtual ~MainWindowContextConsumer() = default;
    virtual void setContext(const MainWindowContext& context) = 0;
};

// A window responder that acts on the selected entry. The window controller writes every selection to
// it, starting with the current one when the responder is registered. The entry is held by id and
// looked up again on each read.
class SelectedEntryAware {
public:
    virtual ~SelectedEntryAware() = default;

    void setSelectedEntry(ConfigFile* document, const std::optional<ObjectID>& entry);
    // The entry as it is now: none when nothing is selected, the entry was deleted or the document's
    // store was replaced by a revert.
    ConfigEntry* selectedEntry() const;
    const std::optional<ObjectID>& selectedEntryID() const { return m_entry; }

protected:
    // Called after each new selection.
    virtual void selectedEntryDidChange() { }

private:
    QPointer<ConfigFile> m_document;
    std::optional<ObjectID> m_entry;
};
