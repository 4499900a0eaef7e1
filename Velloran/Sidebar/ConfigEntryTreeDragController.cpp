/*
 * Decides and carries out drops on the sidebar tree: pasteboardWriter builds the drag data of one
 * row, validateDrop sorts a drop into none, copy, detach or move, and acceptDrop performs it by
 * submitting an edit. A tag drop toggles the tag on one entry in a single reported edit. An entry
 * move builds the new sibling lists from the rows shown now and submits them as one step whose
 * closure finds every entry again by object ID. acceptDrop runs validateDrop again, so the drop it
 * performs is the one the view showed, and after a move that is not refused it flushes the model
 * and asks the view to clear the selection.
 */
#include "Sidebar/ConfigEntryTreeDragController.h"

#include "App/UserEdit.h"
#include "Sidebar/ConfigEntryTreeController.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace {

// True when `ancestor` is `entry` itself or one of the groups enclosing it; this is what stops a
// group from being dropped into itself or into one of its own descendants.
bool isInside(const ConfigEntry* entry, const ConfigEntry* ancestor)
{
    for (const ConfigEntry* walk = entry; walk; walk = walk->parentGroup()) {
        if (walk == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

QMimeData* ConfigEntryTreeDragController::pasteboardWriter(
    const ConfigEntryTreeController& model, const QModelIndex& index)
{
    ConfigEntry* entry = model.entry(index);
    // Only draggable entries produce drag data.
    if (!entry || !entry->hasFeature(ConfigEntryFeature::draggable)) {
        return nullptr;
    }
    // Entries are dragged only while the first root row is the global entry; an empty model or a
    // missing document also gives no data.
    const ConfigEntry* first = model.entry(model.index(0, 0));
    if (!first || !first->hasFeature(ConfigEntryFeature::global) || !model.document()) {
        return nullptr;
    }
    // The caller takes the new object.
    auto* data = new QMimeData();
    data->setData(ConfigEntryTreeController::configEntryMimeType, entry->objectID().uriRepresentation().toUtf8());
    data->setText(model.document()->entryText(*entry));
    return data;
}

int ConfigEntryTreeDragController::firstPossibleDropIndex(const ConfigEntryTreeController& model)
{
    const QList<ConfigEntry*> roots = model.rowEntries({});
    // This scans the root rows as shown, so the result is a shown row number, not a position among
    // all entries.
    for (qsizetype i = 0; i < roots.size(); ++i) {
        if (roots[i]->hasFeature(ConfigEntryFeature::mainConfigContent)
            && !roots[i]->hasFeature(ConfigEntryFeature::global)) {
            return int(i);
        }
    }
    // When there is no such row, drops are allowed only after the last row.
    return int(roots.size());
}

ConfigEntry* ConfigEntryTreeDragController::draggedEntry(const ConfigEntryTreeController& model, const QMimeData* data)
{
    if (!data || !data->hasFormat(ConfigEntryTreeController::configEntryMimeType) || !model.document()) {
        return nullptr;
    }
    const QString uri = QString::fromUtf8(data->data(ConfigEntryTreeController::configEntryMimeType));
    // A URI that names no entry of this document gives null, and the drop is refused.
    return model.document()->object<ConfigEntry>(uri);
}

std::optional<ConfigEntryTag> ConfigEntryTreeDragController::draggedTag(const QMimeData* data)
{
    if (!data || !data->hasFormat(ConfigEntryTreeController::tagMimeType)) {
        return std::nullopt;
    }
    // Malformed JSON or JSON that is not an object gives no tag; fromJson may still refuse the
    // object.
    const QJsonDocument json = QJsonDocument::fromJson(data->data(ConfigEntryTreeController::tagMimeType));
    return json.isObject() ? ConfigEntryTag::fromJson(json.object()) : std::nullopt;
}

ConfigEntryTreeDragController::Operation ConfigEntryTreeDragController::validateDrop(
    const ConfigEntryTreeController& model, const QMimeData* data, int row, const QModelIndex& parent)
{
    // A read-only document takes no move and no tag; dragging its entries out as text still works.
    if (!data || !model.document() || model.document()->isReadOnly()) {
        return Operation::none;
    }
    ConfigEntry* target = model.entry(parent);
    if (data->hasFormat(ConfigEntryTreeController::tagMimeType)) {
        // Tags go only onto a single row that is neither a group nor the global entry; a drop
        // between rows has no target and is refused.
        if (!target || target->isGroup() || target->hasFeature(ConfigEntryFeature::global)) {
            return Operation::none;
        }
        const std::optional<ConfigEntryTag> tag = draggedTag(data);
        if (!tag) {
            return Operation::none;
        }
        const QStringList labels = TagsRepository::labels(target);
        // Labels are compared without regard to case: dropping a "Prod" tag on an entry that
        // carries "prod" is a detach, and any other drop adds the tag (copy).
        const bool carries = std::any_of(labels.cbegin(), labels.cend(),
            [&](const QString& label) { return label.compare(tag->label, Qt::CaseInsensitive) == 0; });
        return carries ? Operation::detach : Operation::copy;
    }
    ConfigEntry* dragged = draggedEntry(model, data);
    // The dragged entry must be a row of this model, so an entry that is not shown cannot be
    // dropped.
    if (!dragged || !dragged->hasFeature(ConfigEntryFeature::draggable) || !model.indexOf(dragged).isValid()) {
        return Operation::none;
    }
    if (!target) {
        // Between root rows, only positions at or after firstPossibleDropIndex are allowed, so no
        // entry lands above the leading rows that are global or outside the main file.
        if (parent.isValid() || row < firstPossibleDropIndex(model)) {
            return Operation::none;
        }
    } else {
        // Onto a row or into it: the row must be a group of the main file.
        if (!target->isGroup() || !target->hasFeature(ConfigEntryFeature::mainConfigContent)) {
            return Operation::none;
        }
        // This is also true when the target is the dragged entry itself.
        if (isInside(target, dragged)) {
            return Operation::none;
        }
    }
    // Same parent (both null at the root): only a real change of position counts as a move.
    if (dragged->parentGroup() == target) {
        auto* group = dynamic_cast<ConfigEntryGroup*>(target);
        if (group && group->autoSort()) {
            // The group puts its members in alias order: no place in it is another place.
            return Operation::none;
        }
        const int position = int(model.rowEntries(parent).indexOf(dragged));
        const int slot = row < 0 ? 0 : row;
        // A slot equal to the entry's own row, or one past it, leaves the entry where it is. For
        // example, an entry at row 2 dropped at row 2 or row 3 stays at row 2. Row -1 (onto the
        // group) counts as slot 0.
        if (slot == position || slot == position + 1) {
            return Operation::none;
        }
    }
    return Operation::move;
}

bool ConfigEntryTreeDragController::acceptDrop(
    ConfigEntryTreeController& model, const QMimeData* data, int row, const QModelIndex& parent)
{
    // The drop is validated again so that what is performed matches what validateDrop allowed.
    const Operation operation = validateDrop(model, data, row, parent);
    if (operation == Operation::none) {
        return false;
    }
    ConfigEntry* target = model.entry(parent);
    ConfigFile* document = model.document();
    if (operation == Operation::copy || operation == Operation::detach) {
        UserEdit::submitReported(
            document, &model, [id = target->objectID(), tag = *draggedTag(data)](ConfigFile& current) {
                ConfigEntry* tagged = current.configEntry(id);
                return tagged ? EntryEdit::toggleTag(*tagged, tag) : EntryEdit::Result();
            });
        return true;
    }

    // dragged is not null here because validateDrop returned move; target and newParent are null
    // for the root.
    ConfigEntry* dragged = draggedEntry(model, data);
    ConfigEntryGroup* oldParent = dragged->parentGroup();
    auto* newParent = dynamic_cast<ConfigEntryGroup*>(target);
    // Both lists come from the rows shown now, so only shown siblings are renumbered.
    QList<ConfigEntry*> oldList = model.rowEntries(oldParent ? model.indexOf(oldParent) : QModelIndex());
    QList<ConfigEntry*> newList = model.rowEntries(parent);
    const qsizetype position = newList.indexOf(dragged);
    qsizetype slot = row < 0 ? 0 : row;
    if (position >= 0) {
        newList.removeAt(position);
        if (position < slot) {
            // Removing the entry first shifts later slots. For example, in [a,b,c,d,e], dropping b
            // at slot 4 removes it and inserts at 3, giving [a,c,d,b,e], with b just before e.
            --slot;
        }
    }
    // The slot is clamped because it can lie past the end of the shortened list.
    slot = std::clamp<qsizetype>(slot, 0, newList.size());
    newList.insert(slot, dragged);
    // In a move within one group oldList is not used: oldIDs are numbered only when the parent
    // changes.
    oldList.removeAll(dragged);

    // The entries as the rows show them now, found again in the edit's turn among the application's edits.
    const auto idsOf = [](const QList<ConfigEntry*>& entries) {
        QList<ObjectID> ids;
        for (const ConfigEntry* entry : entries) {
            ids.append(entry->objectID());
        }
        return ids;
    };
    // A root parent maps to no ID, so root and group parents compare the same way.
    const auto groupID
        = [](const ConfigEntryGroup* group) { return group ? std::optional(group->objectID()) : std::nullopt; };
    // One step: the entry goes, and its old and new siblings are numbered in the order the rows show.
    // Only the entry changes its group; a refused step is taken back whole.
    UserEdit::submitAsOneStep(
        document, &model, QCoreApplication::translate("Sidebar", "Move"),
        [document = QPointer(document), draggedID = dragged->objectID(), oldParentID = groupID(oldParent),
            newParentID = groupID(newParent), oldIDs = idsOf(oldList), newIDs = idsOf(newList),
            idsOf]() -> EntryEdit::Result {
            // The document may be gone, or the entry deleted, before the step runs; a default
            // result is returned then.
            ConfigEntry* moved = document ? document->configEntry(draggedID) : nullptr;
            if (!moved) {
                return {};
            }
            const auto group = [&](const std::optional<ObjectID>& id) {
                return dynamic_cast<ConfigEntryGroup*>(UserEdit::entryOf(*document, id));
            };
            ConfigEntryGroup* from = group(oldParentID);
            ConfigEntryGroup* to = group(newParentID);
            EntryEdit::Result result;
            const auto number
                = [&](const QList<ObjectID>& siblings, ConfigEntryGroup* into, qint64 step, qint64 first) {
                      // Numbering stops at the first refused move, because result.done() turns
                      // false; siblings that are gone are skipped.
                      for (qsizetype i = 0; i < siblings.size() && result.done(); ++i) {
                          if (ConfigEntry* sibling = document->configEntry(siblings[i])) {
                              result = EntryEdit::move(*sibling, into, first + step * i);
                          }
                      }
                  };
            if (oldParentID != newParentID) {
                // On a change of group, the entry moves first and keeps its order number, then its
                // old siblings are closed up as 0, 1, 2 and so on.
                result = EntryEdit::move(*moved, to, moved->order());
                number(oldIDs, from, 1, 0);
            }
            if (to && to->autoSort()) {
                // The group keeps its members in alias order.
                number(idsOf(to->childEntries()), to, 2, 1);
            } else {
                // Otherwise the new list gets 0, 1, 2 and so on in row order, which puts the entry
                // where it was dropped.
                number(newIDs, to, 1, 0);
            }
            return result;
        },
        [document = QPointer(document), model = QPointer(&model)](const EntryEdit::Result& result) {
            // A refused result is reported to the window and ends the step here; the model may
            // also have been destroyed by the time the edit finishes.
            if (!UserEdit::report(UserEdit::windowOf(document), result) || !model) {
                return;
            }
            // Flushing first applies the move to the rows before the selection is cleared.
            model->flush();
            emit model->deselectRequested();
        });
    return true;
}
