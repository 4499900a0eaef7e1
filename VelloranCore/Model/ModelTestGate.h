#pragma once

#include <utility>

// The way test and bench programs reach the raw setters of the model, to build fixtures in code. The
// model's classes befriend this class, which is defined here in full, so that no other file can define
// a class of that name. Its forwarders are private: only ModelTestAccess (tests/support) may call them,
// and only in a target that has <VelloranTestTarget.h> on its include path, which test and bench
// targets alone have (the CMake target VelloranTestAccess). A file elsewhere that defines its own
// ModelTestAccess, or includes the test one, reaches nothing.
class ModelTestGate {
#if __has_include(<VelloranTestTarget.h>)
    friend struct ModelTestAccess;
#endif

#define VELLORAN_MODEL_TEST_GATE(name)                                                                                 \
    template <class Pointer, class... Args> static decltype(auto) name(const Pointer& object, Args&&... args)          \
    {                                                                                                                  \
        return (*object).name(std::forward<Args>(args)...);                                                            \
    }
    VELLORAN_MODEL_TEST_GATE(setAlias)
    VELLORAN_MODEL_TEST_GATE(setComment)
    VELLORAN_MODEL_TEST_GATE(setHostName)
    VELLORAN_MODEL_TEST_GATE(setUser)
    VELLORAN_MODEL_TEST_GATE(setPort)
    VELLORAN_MODEL_TEST_GATE(setIcon)
    VELLORAN_MODEL_TEST_GATE(setShortcutNumber)
    VELLORAN_MODEL_TEST_GATE(setTagLabels)
    VELLORAN_MODEL_TEST_GATE(setInactive)
    VELLORAN_MODEL_TEST_GATE(setMatchConfigEntry)
    VELLORAN_MODEL_TEST_GATE(setOrder)
    VELLORAN_MODEL_TEST_GATE(setParentGroup)
    VELLORAN_MODEL_TEST_GATE(addKeyword)
    VELLORAN_MODEL_TEST_GATE(addCustomKeyValue)
    VELLORAN_MODEL_TEST_GATE(removeKeyValue)
    VELLORAN_MODEL_TEST_GATE(setPortKnockingText)
    VELLORAN_MODEL_TEST_GATE(setKey)
    VELLORAN_MODEL_TEST_GATE(setValue)
    VELLORAN_MODEL_TEST_GATE(setDisabled)
    VELLORAN_MODEL_TEST_GATE(setGroup)
    VELLORAN_MODEL_TEST_GATE(setAutoSort)
    VELLORAN_MODEL_TEST_GATE(setChildrenInactive)
    VELLORAN_MODEL_TEST_GATE(toggle)
    VELLORAN_MODEL_TEST_GATE(detachAll)
    VELLORAN_MODEL_TEST_GATE(updateTags)
    VELLORAN_MODEL_TEST_GATE(setId)
    VELLORAN_MODEL_TEST_GATE(setOptions)
    VELLORAN_MODEL_TEST_GATE(addKeywordToMembers)
    VELLORAN_MODEL_TEST_GATE(addCustomKeyValueToMembers)
    VELLORAN_MODEL_TEST_GATE(createConfigEntry)
    VELLORAN_MODEL_TEST_GATE(placeEntryBefore)
    VELLORAN_MODEL_TEST_GATE(createGroupEntry)
    VELLORAN_MODEL_TEST_GATE(deleteConfigEntry)
    VELLORAN_MODEL_TEST_GATE(setReadOnlyReason)
    VELLORAN_MODEL_TEST_GATE(textsLaidOutAnew)
    VELLORAN_MODEL_TEST_GATE(sshMade)
#undef VELLORAN_MODEL_TEST_GATE

    // TagsRepository's, which takes the entry as an argument.
    template <class Repository, class... Args> static bool removeLabel(Args&&... args)
    {
        return Repository::removeLabel(std::forward<Args>(args)...);
    }
};
