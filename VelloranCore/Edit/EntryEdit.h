#pragma once

#include "Platform/Store/ObjectID.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntryTag.h"
#include "VelloranCore/Model/Keyword.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConfigEntry;
class ConfigEntryGroup;
class DeferredVerdict;
class KeyValue;
class Store;

// The one way a user's change reaches the configuration model: the detail pane, every option sheet,
// tags, icons, shortcuts, templates, the keys manager, the Include dialog, the import, scripting, drag
// and drop, rename and delete all change entries through it; the model's setters serve the reader and
// this class alone.
//
// Every edit is checked before anything changes: the key (OptionKeyCheck), the value by keyword
// (ConfigValueCheck; typed text is config syntax and is stored as the file will spell it), and the
// rules that tie lines together:
// - For keywords where ssh takes the first value (HostName, User, Port and most others), an edit
//   changes the line ssh reads in the entry's own block and never adds one that ssh would ignore.
//   Keywords whose lines add up (IdentityFile, CertificateFile, the forwardings, SendEnv) add lines.
// - An edit, rename, move, disable or delete that would leave an option which an `IgnoreUnknown`
//   line lets through without that line is refused, naming the hosts that depend on it.
//
// An edit is refused with its reason (nothing changed), made, or waits for the installed ssh to judge
// a value the rules cannot judge in full: `sshLine` is then the option line to hand to
// ConfigValueCheck::sshVerdict off the GUI thread; once ssh accepted it, the door calls the same
// function again with that line as `judged`.
class EntryEdit {
public:
    struct Result {
        // Why nothing was changed; empty when the edit was made or waits for ssh.
        QString refusal;
        // The option line ssh must judge before the edit is made; nothing was changed yet.
        std::optional<QString> sshLine;
        // The option the edit added or changed, when it touched one (none for a group, whose
        // members each get their own).
        KeyValue* option = nullptr;
        // For an edit made: what the user should know of it (a copied line that ssh reads from
        // elsewhere); empty for most.
        QString note;
        // The edit was taken back to have its verdict worked out elsewhere (DeferredVerdict); nothing
        // was changed yet.
        bool awaitsVerdict = false;

        bool done() const { return refusal.isEmpty() && !sshLine && !awaitsVerdict; }
        bool refused() const { return !refusal.isEmpty(); }
        static Result refusedWith(const QString& reason);
    };

    // Several steps made and judged as one edit. Every EntryEdit call made while one is open on the
    // same store joins it; each call opens one of its own otherwise. `finish` ends it with the result
    // of its last step: a step that was refused or waits for ssh takes every change of the edit back.
    // The outermost transaction alone checks that the configuration takes edits (it is not open
    // read-only), and at its end compares ssh's reading of the whole configuration before and after:
    // when a host ssh read before would be refused after, everything is taken back, leaving no undo or
    // redo step, and the refusal names the hosts, the line ssh would stop at and the options it would
    // refuse. What is taken back leaves the reading as it was before. A transaction not finished is
    // taken back when it goes.
    class Transaction : public UndoStack::TransactionOwner {
    public:
        explicit Transaction(Store* store);
        ~Transaction() override;
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        Result finish();
        Result finish(Result last);
        // While this transaction is open, a value that ssh reads from another line first is noted in
        // the result instead of refused (a copy or an import of settings made elsewhere).
        void noteShadowedValues();
        // Runs `notice` (telling the user of the edit) once the edit is kept: when the outermost
        // transaction commits; never when it is taken back.
        void whenKept(std::function<void()> notice);
        // The innermost transaction open on `store`, if any.
        static Transaction* current(const Store* store);
        // The transaction of this one's chain (itself or one it joins) that notes shadowed values, if any.
        Transaction* noting();
        void addNote(const QString& note) { m_notes.append(note); }
        // True while `entry` is a new host of this transaction's edit (made, or named for the first time):
        // the values it is given are judged once, where it is placed as the outermost transaction ends.
        bool placesNewHost(const ConfigEntry& entry);

    private:
        friend class EntryEdit;
        Transaction* outermost();
        // Why the edit cannot be made at all (the configuration is read-only); from the outermost.
        std::optional<QString> refusal();
        void rollBack();
        // Ends a sketch of the edit (DeferredVerdict): taken back, its readings noted when they need a verdict.
        Result sketched();
        // The verdict of the edit to the document's reading now: kept for it, or awaited (the edit is
        // then taken back), where a DeferredVerdict is open; else worked out here.
        Result judged(Result last);
        // Places the new hosts of the edit (HostPlacement): their notes, or the first refusal.
        Result placeNewHosts();

        Store* m_store;
        Transaction* m_outer = nullptr;
        // The verdict of the outermost transaction is worked out elsewhere when one was open as it began.
        DeferredVerdict* m_deferred = nullptr;
        bool m_outermost = false;
        bool m_finished = false;
        // The reading at the start: taken for the outermost, which judges against it; kept for an inner
        // one when it was at hand, to hand back when it is taken back.
        std::shared_ptr<const ConfigFile::Reading> m_before;
        std::optional<QString> m_readOnly;
        QStringList m_notes;
        bool m_noting = false;
        // Judged as it would be made, then taken back (`trial`).
        bool m_trial = false;
        std::vector<std::function<void()>> m_kept;
        // The new hosts of the edit, kept by the outermost transaction.
        std::vector<ObjectID> m_newHosts;
    };
    // The refusal `edit` would get, found by making it and taking it back whatever the verdict; none
    // when it would be made. For asking before the user is asked anything (Delete, a rename). Inside
    // an open transaction it is judged as that transaction's end would judge it: against its start.
    static std::optional<QString> refusalOf(Store* store, const std::function<Result()>& edit);

    // A line ssh accepted already (ConfigValueCheck::sshVerdict found nothing wrong with it).
    using Judged = std::optional<QString>;

    // The EntryEdit calls `steps` makes, made and judged as one edit (a sheet's several lines): refused or
    // waiting for ssh, they are all taken back; made, they are judged together as the last ends. `steps`
    // returns the result of its last call, or the first that was not made.
    static Result asOne(Store* store, const std::function<Result()>& steps);
    // The result `asOne` would give, the edit then taken back whatever it came to, leaving nothing (no undo
    // step, no notice): for asking before the user is asked anything (Delete). Its verdict is worked out
    // as `asOne`'s is, elsewhere where a DeferredVerdict is open.
    static Result trial(Store* store, const std::function<Result()>& steps);

    // The fields of an entry that stand in its own lines. Text is typed as config syntax, as the
    // views show it; the empty text removes the line.
    enum class Field { hostName, user, port };

    // --- Entries -------------------------------------------------------------------------------
    static Result setField(ConfigEntry& entry, Field field, const QString& typed);
    // The text a field's editor shows: the value as the file spells it.
    static QString fieldText(const ConfigEntry& entry, Field field);
    // The patterns of a `Host` line, a `Match` line's criteria, or a group's or include's name.
    static Result rename(ConfigEntry& entry, const QString& alias);
    // The comment lines above the entry ("\n" between lines; the empty text removes it).
    static Result setComment(ConfigEntry& entry, const QString& comment);
    static Result setIcon(ConfigEntry& entry, const std::optional<QString>& icon);
    static Result setShortcutNumber(ConfigEntry& entry, std::optional<int> number);
    // Enables or disables an entry (a group: the group and its members).
    static Result setInactive(ConfigEntry& entry, bool inactive);
    // Marks an entry as a template, or a template as a host.
    static Result setTemplate(ConfigEntry& entry, bool isTemplate);
    // Moves an entry into `group` (none: the top level) at `order` among its new siblings.
    static Result move(ConfigEntry& entry, ConfigEntryGroup* group, std::optional<qint64> order);
    // Sorts a group's members by alias, or keeps their order.
    static Result setAutoSort(ConfigEntryGroup& group, bool autoSort);
    // Deletes an entry, a group with its members, or an include with the hosts it read.
    static Result remove(ConfigEntry& entry);

    // New entries, placed after `after` (its group, or the top level): a host (a copy of `templateEntry`
    // when given: its fields, options and tags, not its password, port knocking, shortcut or template
    // mark), a host asked for from outside (an alias and a host name as literal words, a port), a group.
    // A new host's values, those given by later steps of the same edit too, are judged where it stands
    // when the edit ends, and it moves before a section that would give them first (HostPlacement);
    // a copy made without a name is judged again when it is first named.
    static Result createEntry(
        ConfigFile& document, ConfigEntry* after, const ConfigEntry* templateEntry, ConfigEntry** created = nullptr);
    static Result createHost(ConfigFile& document, ConfigEntry* after, const QString& alias, const QString& hostName,
        std::optional<int> port, ConfigEntry** created = nullptr);
    static Result createGroup(ConfigFile& document, ConfigEntry* after, ConfigEntryGroup** created = nullptr);

    // --- Options -------------------------------------------------------------------------------
    // An option typed for `key` (any known keyword, or a key an `IgnoreUnknown` in effect names).
    // HostName, User and Port set the entry's fields; a keyword ssh takes once changes its line.
    static Result addOption(ConfigEntry& entry, const QString& key, const QString& typed, const Judged& judged = {});
    // A literal value a program gave (a path from a file chooser, a generated key's file): never read
    // as syntax, spelled so that ssh reads exactly it.
    static Result addLiteralOption(ConfigEntry& entry, Keyword keyword, const QString& literal);
    // Changes an option's key and value (the key as typed; the same key keeps its spelling).
    static Result changeOption(KeyValue& option, const QString& key, const QString& typed, const Judged& judged = {});
    static Result changeOptionValue(KeyValue& option, const QString& typed, const Judged& judged = {});
    static Result removeOption(KeyValue& option);
    static Result setOptionDisabled(KeyValue& option, bool disabled);
    // The application's own options ("#VELLORANTerminal", "#VELLORANPassword", ...): set, changed,
    // or removed for none. They are markers for the application, kept on one line.
    static Result setAppOption(ConfigEntry& entry, Keyword keyword, const std::optional<QString>& value);

    // --- Tags ------------------------------------------------------------------------------------
    static Result toggleTag(ConfigEntry& entry, const ConfigEntryTag& tag);
    static Result removeTag(ConfigEntry& entry, const QString& label);
    static Result removeAllTags(ConfigEntry& entry);

private:
    // Runs one edit inside a transaction of its own (joining one that is open); refused at once when
    // the configuration takes no edits.
    static Result transacted(Store* store, const std::function<Result()>& edit);
    // Takes `entry` as a new host of the open edit, placed as it ends.
    static void placeWhenDone(const ConfigEntry& entry);
    // Tells how many members got the option once the edit is kept.
    static void reportWhenKept(const ConfigEntryGroup& group, const QString& name, int added);
    // Tells the document's listeners of the new entry once the edit is kept (the sidebar selects it).
    static void announceWhenKept(const ConfigFile& document, const ConfigEntry& entry);
};
