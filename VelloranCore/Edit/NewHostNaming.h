#pragma once

#include "Platform/Store/ObjectID.h"
#include "VelloranCore/Edit/EntryEdit.h"

#include <QString>

#include <memory>

class ConfigEntry;
class Store;

// The naming of a host made without a name (a copy, a new host) while its name is typed: every name given
// is judged as the host's first, from the place it was made, and HostPlacement places the host or
// refuses the name under that whole name. The name given before is taken back with its placement, so
// that the naming is one undo step. Where that cannot be (another edit came after it), the host is judged
// as a new host from where it stands.
class NewHostNaming {
public:
    // Whether a naming is for `entry`: a host without a name.
    static bool isFor(const ConfigEntry& entry);

    // `stepName` names the undo step of each name given.
    NewHostNaming(const ConfigEntry& entry, QString stepName);

    // Gives the host `alias` in place of the name given before: done (with a note when the host was
    // moved), or refused, leaving the host as it was made. Text without a name leaves it so too.
    EntryEdit::Result name(const QString& alias);
    // What the user should know of the name given last (where the host was put); empty for most.
    const QString& note() const { return m_note; }
    const ObjectID& entry() const { return m_entry; }

private:
    // Whether an undo took a name given back.
    struct Step {
        bool undone = false;
    };
    // Takes the name given last back with its placement, when it is the step Undo takes back (or was
    // undone already): true when the host is as it was made.
    bool takeBack();

    Store* m_store;
    ObjectID m_entry;
    QString m_stepName;
    // The undo step of the name given last.
    std::shared_ptr<Step> m_step;
    QString m_note;
};
