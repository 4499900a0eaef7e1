#include "VelloranCore/Edit/NewHostNaming.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/HostPlacement.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Reading/LineContext.h"

#include <QCoreApplication>

bool NewHostNaming::isFor(const ConfigEntry& entry)
{
    return !entry.isGroup() && !entry.hasFeature(ConfigEntryFeature::global)
        && LineContext::trimBlanks(entry.alias()).isEmpty();
}

NewHostNaming::NewHostNaming(const ConfigEntry& entry, QString stepName)
    : m_store(entry.store())
    , m_entry(entry.objectID())
    , m_stepName(std::move(stepName))
{
}

bool NewHostNaming::takeBack()
{
    if (!m_step) {
        return false;
    }
    UndoStack& undo = m_store->undoStack();
    if (!m_step->undone) {
        undo.undo();
        // The step undone was another's, made after this naming's: it is made again.
        if (!m_step->undone) {
            undo.redo();
        }
    }
    const bool tookBack = m_step->undone;
    m_step.reset();
    return tookBack;
}

EntryEdit::Result NewHostNaming::name(const QString& alias)
{
    ConfigFile* document = m_store ? ConfigFile::of(m_store) : nullptr;
    const bool asMade = document && takeBack();
    m_note.clear();
    ConfigEntry* entry = document ? document->configEntry(m_entry) : nullptr;
    if (!entry) {
        return EntryEdit::Result::refusedWith(QCoreApplication::translate("EntryEdit", "The host was deleted."));
    }
    if (asMade && LineContext::trimBlanks(alias).isEmpty()) {
        return {};
    }
    UndoStack& undo = m_store->undoStack();
    undo.beginGroup(m_stepName);
    const QString aliasBefore = entry->alias();
    const std::optional<qint64> orderBefore = entry->order();
    const ConfigEntryGroup* groupBefore = entry->parentGroup();
    EntryEdit::Result result;
    {
        EntryEdit::Transaction transaction(m_store);
        const std::shared_ptr<const ConfigFile::Reading> start = document->reading();
        // A host without a name is placed by the rename, as it takes its first name; one that keeps the
        // name given before (another edit came after it) is judged as a new host from where it stands.
        const bool named = !isFor(*entry);
        result = EntryEdit::rename(*entry, alias);
        if (named && result.done()) {
            result = HostPlacement::settle(*document, *entry, start);
        }
        result = transaction.finish(result);
    }
    if (result.done()
        && (entry->alias() != aliasBefore || entry->order() != orderBefore || entry->parentGroup() != groupBefore)) {
        // Tells whether an undo took this step back: undone with the step, whichever undo it is.
        m_step = std::make_shared<Step>();
        undo.registerAction([step = m_step] { step->undone = true; }, [step = m_step] { step->undone = false; });
    }
    undo.endGroup();
    if (result.done()) {
        m_note = result.note;
    }
    return result;
}
