/*
 * Exposes the model's setters to test code as static function templates that pass their object and
 * arguments straight on to ModelTestGate, where the gate decides whether the call compiles at all.
 * Each forwarder is generated by one macro, which is undefined again after the list so the name
 * does not leak into files that include this header.
 */
#pragma once

#include "VelloranCore/Model/ModelTestGate.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <utility>

// The model's setters serve the reader and EntryEdit alone; tests and benches that build a fixture in
// code rather than from config text reach them through here. It compiles only in targets linked to
// VelloranTestAccess (see ModelTestGate).
struct ModelTestAccess {
// decltype(auto) keeps the gate's return type exactly, references included, and std::forward keeps
// each argument's value category, so a forwarder behaves as a direct call on the gate would; the
// object is taken by const reference to whatever pointer type the gate accepts.
#define VELLORAN_MODEL_SETTER(name)                                                                                    \
    template <class Pointer, class... Args> static decltype(auto) name(const Pointer& object, Args&&... args)          \
    {                                                                                                                  \
        return ModelTestGate::name(object, std::forward<Args>(args)...);                                               \
    }
    VELLORAN_MODEL_SETTER(setAlias)
    VELLORAN_MODEL_SETTER(setComment)
    VELLORAN_MODEL_SETTER(setHostName)
    VELLORAN_MODEL_SETTER(setUser)
    VELLORAN_MODEL_SETTER(setPort)
    VELLORAN_MODEL_SETTER(setIcon)
    VELLORAN_MODEL_SETTER(setShortcutNumber)
    VELLORAN_MODEL_SETTER(setTagLabels)
    VELLORAN_MODEL_SETTER(setInactive)
    VELLORAN_MODEL_SETTER(setMatchConfigEntry)
    VELLORAN_MODEL_SETTER(setOrder)
    VELLORAN_MODEL_SETTER(setParentGroup)
    VELLORAN_MODEL_SETTER(addKeyword)
    VELLORAN_MODEL_SETTER(addCustomKeyValue)
    VELLORAN_MODEL_SETTER(removeKeyValue)
    VELLORAN_MODEL_SETTER(setPortKnockingText)
    VELLORAN_MODEL_SETTER(setKey)
    VELLORAN_MODEL_SETTER(setValue)
    VELLORAN_MODEL_SETTER(setDisabled)
    VELLORAN_MODEL_SETTER(setGroup)
    VELLORAN_MODEL_SETTER(setAutoSort)
    VELLORAN_MODEL_SETTER(setChildrenInactive)
    VELLORAN_MODEL_SETTER(toggle)
    VELLORAN_MODEL_SETTER(detachAll)
    VELLORAN_MODEL_SETTER(updateTags)
    VELLORAN_MODEL_SETTER(setId)
    VELLORAN_MODEL_SETTER(setOptions)
    VELLORAN_MODEL_SETTER(addKeywordToMembers)
    VELLORAN_MODEL_SETTER(addCustomKeyValueToMembers)
    VELLORAN_MODEL_SETTER(createConfigEntry)
    VELLORAN_MODEL_SETTER(placeEntryBefore)
    VELLORAN_MODEL_SETTER(createGroupEntry)
    VELLORAN_MODEL_SETTER(deleteConfigEntry)
    VELLORAN_MODEL_SETTER(setReadOnlyReason)
    VELLORAN_MODEL_SETTER(textsLaidOutAnew)
    VELLORAN_MODEL_SETTER(sshMade)
#undef VELLORAN_MODEL_SETTER

    template <class... Args> static bool removeLabel(Args&&... args)
    {
        // Written by hand because the gate's removeLabel takes the repository type as an explicit
        // template argument, which the macro cannot supply.
        return ModelTestGate::removeLabel<TagsRepository>(std::forward<Args>(args)...);
    }
};
