#pragma once

#include "VelloranCore/Model/ConfigEntryTag.h"

#include <QModelIndex>

#include <optional>

class ConfigEntry;
class ConfigEntryTreeController;
class QMimeData;

// Dragging entries to rearrange the sidebar and dropping tags onto hosts, for the sidebar's tree
// model. Positions are indexes in the parent's list of rows, never `order` numbers (deletions leave
// gaps in those). A dropped entry is read back from the dragged data by its URI, which names the
// store: an entry of another document, and data that is neither an entry nor a tag, are refused.
class ConfigEntryTreeDragController {
public:
    enum class Operation { none, copy, move, detach };

    // The dragged data of a row; none when the row may not be dragged (the global entry, include
    // groups, hosts of included files, or while the global entry is not the first row).
    static QMimeData* pasteboardWriter(const ConfigEntryTreeController& model, const QModelIndex& index);
    // The first root position an entry may be dropped at: the first top-level row of the main file
    // that is not the global entry (the root's row count when there is none).
    static int firstPossibleDropIndex(const ConfigEntryTreeController& model);
    // What a drop at `row` of `parent` (row -1: onto `parent` itself) would do.
    static Operation validateDrop(
        const ConfigEntryTreeController& model, const QMimeData* data, int row, const QModelIndex& parent);
    // Performs the drop, in its turn among the application's edits (a refusal is shown then); false when
    // it asks for nothing.
    static bool acceptDrop(ConfigEntryTreeController& model, const QMimeData* data, int row, const QModelIndex& parent);

    // The entry the data names, when it lives in the model's store.
    static ConfigEntry* draggedEntry(const ConfigEntryTreeController& model, const QMimeData* data);
    static std::optional<ConfigEntryTag> draggedTag(const QMimeData* data);
};
