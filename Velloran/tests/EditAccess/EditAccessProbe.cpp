// A window's change of the configuration: through EntryEdit it builds; each raw route past it, one per
// build (VELLORAN_PROBE_<name>, listed in CMakeLists.txt), must not.
#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/TagsRepository.h"
#ifdef VELLORAN_PROBE_testHeader
#include "tests/support/ModelTestAccess.h"
#endif

#include <QLineEdit>

#if defined(VELLORAN_PROBE_homeMadeTestAccess)
// Built only under VELLORAN_PROBE_homeMadeTestAccess: a type of the file's own, named like the
// test header's, whose static member calls ConfigEntry::setHostName on the entry directly.
struct ModelTestAccess {
    static void setHostName(ConfigEntry& entry, const QString& hostName) { entry.setHostName(hostName); }
};
#elif defined(VELLORAN_PROBE_homeMadeGate)
// Built only under VELLORAN_PROBE_homeMadeGate: the same direct setHostName call, from a class
// under another name.
class ModelTestGate {
public:
    static void setHostName(ConfigEntry& entry, const QString& hostName) { entry.setHostName(hostName); }
};
#endif

// Each build compiles exactly one branch below, the first whose VELLORAN_PROBE_ macro is defined,
// or the EntryEdit branch when none is; every parameter is maybe_unused because each branch
// touches only some of them.
void probeEdit([[maybe_unused]] QLineEdit& field, [[maybe_unused]] ConfigFile& document,
    [[maybe_unused]] ConfigEntry& entry, [[maybe_unused]] ConfigEntryGroup& group, [[maybe_unused]] KeyValue& option)
{
#if defined(VELLORAN_PROBE_setHostName)
    entry.setHostName(field.text());
#elif defined(VELLORAN_PROBE_setPort)
    entry.setPort(field.text().toInt());
#elif defined(VELLORAN_PROBE_addCustomKeyValue)
    entry.addCustomKeyValue(QStringLiteral("UseKeychain"), field.text());
#elif defined(VELLORAN_PROBE_setParentGroup)
    entry.setParentGroup(&group);
#elif defined(VELLORAN_PROBE_setValue)
    option.setValue(field.text());
#elif defined(VELLORAN_PROBE_setAutoSort)
    group.setAutoSort(true);
#elif defined(VELLORAN_PROBE_toggleTag)
    TagsRepository::defaultRepository().toggle(ConfigEntryTag { field.text(), QString() }, &entry);
#elif defined(VELLORAN_PROBE_removeLabel)
    TagsRepository::removeLabel(field.text(), &entry);
#elif defined(VELLORAN_PROBE_createConfigEntry)
    document.createConfigEntry(&entry);
#elif defined(VELLORAN_PROBE_deleteConfigEntry)
    document.deleteConfigEntry(&entry);
#elif defined(VELLORAN_PROBE_setUserInfoValue)
    // Writes the read-only reason straight into the managed object context's user info under
    // InMemoryDocument's key, not through setReadOnlyReason.
    document.managedObjectContext()->setUserInfoValue(
        QString::fromLatin1(InMemoryDocument::readOnlyReasonKey), field.text());
#elif defined(VELLORAN_PROBE_setReadOnlyReason)
    document.setReadOnlyReason(QString());
#elif defined(VELLORAN_PROBE_storeDeleteObject)
    entry.store()->deleteObject(&entry);
#elif defined(VELLORAN_PROBE_documentDeleteObject)
    document.deleteObject(&entry);
#elif defined(VELLORAN_PROBE_deleteFromStore)
    entry.deleteFromStore();
#elif defined(VELLORAN_PROBE_storeOwnerRights)
    // Wraps the document's managed object context in a StoreOwnerRights and deletes the entry
    // through it.
    StoreOwnerRights(*document.managedObjectContext()).deleteObject(&entry);
#elif defined(VELLORAN_PROBE_homeMadeTestAccess)
    ModelTestAccess::setHostName(entry, field.text());
#elif defined(VELLORAN_PROBE_homeMadeGate)
    ModelTestGate::setHostName(entry, field.text());
#elif defined(VELLORAN_PROBE_testHeader)
    // Unlike the two home-made types above, this calls the test header's ModelTestAccess and
    // passes the entry's address.
    ModelTestAccess::setHostName(&entry, field.text());
#else
    // The branch built with no probe macro: the host name and the option's value both change
    // through EntryEdit, from the field's text.
    EntryEdit::setField(entry, EntryEdit::Field::hostName, field.text());
    EntryEdit::changeOptionValue(option, field.text());
#endif
}
