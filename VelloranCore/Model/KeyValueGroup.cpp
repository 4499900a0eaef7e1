/*
 * Keeps one keyword group of options, with its name packed into a one-byte code: 0 for no name,
 * kind value + 1 for a KeywordGroup raw value, and 7 for any other name, whose text lives in a
 * process-wide, mutex-guarded map keyed by the group's address. name() decodes the code, putName()
 * keeps the map and the code in step, and setName() wraps putName with undo and redo steps.
 * Options join and move through the keyValues one-to-many relationship of the store, which
 * sortKeyValues also uses to reorder the application options by localized title.
 */
#include "KeyValueGroup.h"

#include "ConfigEntry.h"
#include "KeyValue.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

const Entity& KeyValueGroup::staticEntity()
{
    static const Entity entity("KeyValueGroup");
    return entity;
}

const OneToMany<KeyValueGroup, KeyValue, MemberList<KeyValue>>& KeyValueGroup::keyValuesRelationship()
{
    // Built once; links KeyValue::m_group with this class's m_keyValues under their two key names.
    static const OneToMany<KeyValueGroup, KeyValue, MemberList<KeyValue>> relationship { &KeyValue::m_group,
        &KeyValueGroup::m_keyValues, KeyValue::groupKey, keyValuesKey };
    return relationship;
}

namespace {

// The names of the groups named otherwise than as a kind, by group: one table for every store, and stores
// need not all live on one thread.
struct OwnNames {
    std::mutex mutex;
    // Node-based: a name handed out stays where it is while its group keeps it.
    std::unordered_map<const KeyValueGroup*, QString> names;
};

OwnNames& ownNames()
{
    static OwnNames names;
    return names;
}

} // namespace

KeyValueGroup::~KeyValueGroup()
{
    // Only a group coded `own` has a map entry; erasing it keeps the table from holding names of
    // destroyed groups.
    if (m_name == NameCode::own) {
        OwnNames& own = ownNames();
        const std::scoped_lock lock(own.mutex);
        own.names.erase(this);
    }
}

const QString& KeyValueGroup::name() const
{
    static const QString none;
    if (m_name == NameCode::none) {
        return none;
    }
    if (m_name != NameCode::own) {
        // Indexed by kind value, while the code is value + 1: kind value 2 has code 3 and reads
        // kindNames[2]. The six slots match codes 1 to 6, below `own` (7).
        static const std::array<QString, 6> kindNames = [] {
            std::array<QString, 6> made;
            for (const KeywordGroup group : KeywordGroup::allCases()) {
                made.at(std::size_t(group.value())) = group.rawValue();
            }
            return made;
        }();
        return kindNames.at(std::size_t(m_name) - 1);
    }
    OwnNames& own = ownNames();
    // An `own` code always has an entry, since putName inserts it before setting the code. The
    // returned reference points into a map node and stays valid after unlocking while that entry
    // lives.
    const std::scoped_lock lock(own.mutex);
    return own.names.at(this);
}

void KeyValueGroup::setName(const QString& name)
{
    // A name of its own is set anew: one equal to the present name is no change.
    const QString previous = this->name();
    if (name == previous) {
        return;
    }
    putName(name);
    Store* store = this->store();
    // Undo is registered only while the stack records. Both closures capture the names by value
    // and call putName, so undoing or redoing registers no further step.
    if (store && store->undoStack().isRecording()) {
        store->registerUndo([this, previous] { putName(previous); }, [this, name] { putName(name); });
    }
}

void KeyValueGroup::putName(const QString& name)
{
    const std::optional<KeywordGroup> kind = KeywordGroup::fromRawValue(name);
    // A kind's raw value gets that kind's code; any other text is coded `own`.
    const NameCode code = kind ? codeOf(*kind) : NameCode::own;
    // The map is touched only when entering or leaving `own`: entering stores the text, a kind
    // code erases the old entry, and own to own replaces it.
    if (code == NameCode::own || m_name == NameCode::own) {
        OwnNames& own = ownNames();
        const std::scoped_lock lock(own.mutex);
        if (code == NameCode::own) {
            own.names.insert_or_assign(this, name);
        } else {
            own.names.erase(this);
        }
    }
    if (Store* store = this->store()) {
        // With a store the change goes through applyValue with the old and the new code; without
        // one the code is set directly and the change reported.
        store->applyValue(this, m_name, code, nameKey);
    } else {
        m_name = code;
        storedValueChanged(nameKey);
    }
}

void KeyValueGroup::setEntry(ConfigEntry* entry)
{
    store()->setOwner(ConfigEntry::keyValueGroupsRelationship(), this, entry);
}

std::optional<KeywordGroup> KeyValueGroup::keywordGroup() const
{
    if (m_name == NameCode::none || m_name == NameCode::own) {
        return std::nullopt;
    }
    // Codes 1 to 6 map back to the kind with value code - 1.
    return KeywordGroup::allCases().at(std::size_t(m_name) - 1);
}

void KeyValueGroup::sortKeyValues()
{
    if (keywordGroup() != KeywordGroup::appOptions) {
        return;
    }
    QList<std::pair<QString, KeyValue*>> titled;
    titled.reserve(m_keyValues.size());
    for (KeyValue* keyValue : std::as_const(m_keyValues)) {
        // Titles are the localized strings of "app_option_" + key; stable_sort keeps file order
        // among equal titles.
        titled.push_back({ ModelSupport::localized(QStringLiteral("app_option_") + keyValue->key()), keyValue });
    }
    std::stable_sort(titled.begin(), titled.end(),
        [](const auto& a, const auto& b) { return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0; });
    // Moves only what is out of place, each move undoable on its own.
    for (qsizetype i = 0; i < titled.size(); ++i) {
        // Compared against the current list after each move, since a move shifts the positions
        // after it. For [b, a, c] sorted to [a, b, c], i = 0 moves a to 0, giving [a, b, c]; i = 1
        // and 2 already match, so there is one move.
        if (m_keyValues.at(i) != titled.at(i).second) {
            store()->setOwner(keyValuesRelationship(), titled.at(i).second, this, i);
        }
    }
}

QString KeyValueGroup::title() const
{
    return ModelSupport::localized(name());
}

QList<AbstractKeyValue*> KeyValueGroup::childrenArray() const
{
    QList<AbstractKeyValue*> children;
    children.reserve(m_keyValues.size());
    for (KeyValue* keyValue : m_keyValues) {
        children.push_back(keyValue);
    }
    return children;
}

void KeyValueGroup::collectCascade(std::vector<StoreObject*>& objects) const
{
    // Every option of the group is added to the cascade list.
    objects.insert(objects.end(), m_keyValues.cbegin(), m_keyValues.cend());
}

void KeyValueGroup::nullifyRelationships()
{
    // Detaching from the entry removes the group from its entry's list.
    setEntry(nullptr);
}
