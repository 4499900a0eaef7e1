/*
 * Makes each change to hosts, groups, options and tags as a Transaction on the store's undo stack.
 * Nested transactions join the outermost one, and a refusal at any level rolls back everything
 * done since that level began. When the outermost one finishes, it settles the place of new hosts
 * and judges the edit by comparing ssh's reading before and after. That judgement can come from a
 * kept deferred verdict, from `refusalOf`'s cached probe, or from a fresh check. Under a sketching
 * DeferredVerdict, the edit is instead always rolled back to await its verdict. Notices queued
 * with `whenKept` pass up to the outermost transaction and run only after it commits. Every edit
 * returns a Result: done (optionally with the option it touched and a note), refused with a
 * reason, waiting for ssh on a line, or awaiting a verdict.
 */
#include "VelloranCore/Edit/EntryEdit.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Edit/DeferredVerdict.h"
#include "VelloranCore/Edit/HostPlacement.h"
#include "VelloranCore/Edit/OptionKeyCheck.h"
#include "VelloranCore/Edit/ReadingCheck.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/KeywordFacts.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "VelloranCore/Reading/LineContext.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The verdict refusalOf found last, for an edit from the reading `before` that came to the texts of
// `after`: the edit made next from that reading to equal texts (a Delete, asked first whether it would
// be refused) takes it instead of being judged again. One at a time, on the documents' thread; the next
// edit judged from its readings here takes it, whether it fits or not.
struct Probed {
    // The reading the probe started from; a later edit must start from this same shared reading to
    // use the probe.
    std::shared_ptr<const ConfigFile::Reading> before;
    std::shared_ptr<const ConfigFile::Reading> after;
    // The refusal the probe found; empty means the probed edit passed.
    std::optional<QString> problem;
};
// Per thread and single: each `judged` call clears it with `std::exchange`, whether or not it
// matches.
thread_local std::optional<Probed> probed;

QString translated(const char* text)
{
    return QCoreApplication::translate("EntryEdit", text);
}

using Result = EntryEdit::Result;

// A result with no refusal, no ssh line and no awaited verdict counts as done.
Result done(KeyValue* option = nullptr)
{
    Result result;
    result.option = option;
    return result;
}

// Runs a model change whose checks passed; a refusal the model still makes is the edit's refusal.
Result applying(const std::function<Result()>& change)
{
    // An AppError thrown by the model becomes a refusal, so `finish` sees it is not done and rolls
    // the transaction back.
    try {
        return change();
    } catch (const AppError& error) {
        return Result::refusedWith(error.localizedDescription());
    }
}

// Why the store's document takes no edits (it could not be read); none when it does.
std::optional<QString> readOnlyReason(const Store* store)
{
    // An empty or missing reason means the document takes edits.
    const QString reason = store
        ? store->userInfo().value(QString::fromLatin1(InMemoryDocument::readOnlyReasonKey)).toString()
        : QString();
    if (reason.isEmpty()) {
        return std::nullopt;
    }
    return translated("This configuration is open read-only: %1").arg(reason);
}

// ssh takes the first value of the keyword (most of them): a second line would never be used.
bool takesFirstValue(Keyword keyword)
{
    // Application keywords and unknown keys may repeat: each line is kept and none replaces
    // another.
    if (keyword.isApplicationKeyword() || keyword == Keyword::Unknown) {
        return false;
    }
    // Keywords of the vocabulary ssh does not know (taken through an IgnoreUnknown) are read once too.
    const KeywordFacts* facts = KeywordFacts::of(keyword.name());
    // A keyword with no facts is treated as read once, like one that ssh takes at its first value.
    return !facts || facts->reading == KeywordFacts::Reading::firstValue
        || facts->reading == KeywordFacts::Reading::ignored;
}

std::optional<EntryEdit::Field> fieldOf(Keyword keyword)
{
    if (keyword == Keyword::Hostname) {
        return EntryEdit::Field::hostName;
    }
    if (keyword == Keyword::User) {
        return EntryEdit::Field::user;
    }
    if (keyword == Keyword::Port) {
        return EntryEdit::Field::port;
    }
    return std::nullopt;
}

// Port is handled after the switch, so every field other than host name and user maps to "Port".
QString fieldKey(EntryEdit::Field field)
{
    switch (field) {
    case EntryEdit::Field::hostName:
        return QStringLiteral("HostName");
    case EntryEdit::Field::user:
        return QStringLiteral("User");
    case EntryEdit::Field::port:
        break;
    }
    return QStringLiteral("Port");
}

// The entry's first enabled option of `keyword` other than `except`: the one ssh reads.
KeyValue* firstEnabled(const ConfigEntry& entry, Keyword keyword, const KeyValue* except = nullptr)
{
    // Options are searched group by group in `optionGroupsMade` order, so the first match is the
    // line ssh would read.
    for (const KeyValueGroup* group : entry.optionGroupsMade()) {
        for (KeyValue* option : group->keyValues()) {
            if (option != except && !option->disabled() && option->keyword() == keyword) {
                return option;
            }
        }
    }
    return nullptr;
}

bool isNormalGroup(const ConfigEntry& entry)
{
    return entry.hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal));
}

// The option line ssh judges when the rules cannot: asked for unless ssh accepted it already.
std::optional<QString> lineForSsh(const QString& key, const QString& value, const EntryEdit::Judged& judged)
{
    // Keys the rules can judge return nothing here, and the edit goes on without ssh.
    if (!ConfigValueCheck::needsSshVerdict(key)) {
        return std::nullopt;
    }
    const QString line = key + u' ' + value;
    // Example: key "K" and value "v" give the line "K v". After ssh has accepted it, the queue
    // passes "K v" as `judged`, so the retry does not wait again.
    return judged == line ? std::nullopt : std::optional(line);
}

Result waitingForSsh(const QString& line)
{
    Result result;
    result.sshLine = line;
    return result;
}

Result awaitingVerdict()
{
    Result result;
    result.awaitsVerdict = true;
    return result;
}

// Done, unless the option just set is one ssh never uses for any name the entry's patterns match.
Result shadowed(const ConfigEntry& entry, const QString& key, KeyValue* option = nullptr)
{
    // Order matters: new-host placement first, then sketch, then noting, then refusal. A sketch
    // inside a host-placing transaction therefore does not record a skipped check.
    EntryEdit::Transaction* open = EntryEdit::Transaction::current(entry.store());
    // A new host's values are judged once it is placed, all together; a sketch judges none.
    if (open && open->placesNewHost(entry)) {
        return done(option);
    }
    if (DeferredVerdict* deferred = DeferredVerdict::open(); deferred && deferred->sketching()) {
        // Recording the skip makes a refusal from this sketch not stand, so the queue retries with
        // full checks.
        deferred->skipCheck();
        return done(option);
    }
    if (EntryEdit::Transaction* transaction = open ? open->noting() : nullptr) {
        if (const auto note = ReadingCheck::shadowNote(entry, key)) {
            // A noting transaction turns what would be a refusal into a note, and the edit goes
            // ahead.
            transaction->addNote(*note);
        }
        return done(option);
    }
    if (const auto problem = ReadingCheck::shadowProblem(entry, key)) {
        return Result::refusedWith(*problem);
    }
    return done(option);
}

// The markers that stand for an entry's place or state are that state's edits; the others are
// options of the application.
Result setMarker(ConfigEntry& entry, Keyword keyword, const QString& typed)
{
    // A line break at either end is refused, not trimmed away with the blanks.
    if (const auto problem = Utils::hasLineBreakOrNul(typed) ? ConfigValueCheck::markerProblem(typed) : std::nullopt) {
        return Result::refusedWith(*problem);
    }
    const QString value = LineContext::trimBlanks(typed);
    if (keyword == Keyword::VELLORANTemplate) {
        // Any value other than "no", in any case, sets the template, even an empty one. For
        // example, "No" clears it and "" sets it.
        return EntryEdit::setTemplate(entry, value.compare(QStringLiteral("no"), Qt::CaseInsensitive) != 0);
    }
    if (keyword == Keyword::VELLORANIcon) {
        return EntryEdit::setIcon(entry, value.isEmpty() ? std::nullopt : std::optional(value));
    }
    if (keyword == Keyword::VELLORANShortcut) {
        bool ok = false;
        const int number = value.toInt(&ok);
        // Empty clears the shortcut. Non-numeric text is refused here; a number such as "12"
        // passes and is refused for its range by `setShortcutNumber`.
        if (!value.isEmpty() && !ok) {
            return Result::refusedWith(translated("A shortcut number is a digit from 0 to 9."));
        }
        return EntryEdit::setShortcutNumber(entry, value.isEmpty() ? std::nullopt : std::optional(number));
    }
    if (keyword == Keyword::VELLORANGroup) {
        return Result::refusedWith(translated("A host joins a group by being moved into it."));
    }
    if (keyword == Keyword::VELLORANTags) {
        return Result::refusedWith(translated("Tags are given and taken with the tag commands."));
    }
    // Any other application keyword gets the text as typed, not the trimmed value.
    return EntryEdit::setAppOption(entry, keyword, typed);
}

} // namespace

void EntryEdit::reportWhenKept(const ConfigEntryGroup& group, const QString& name, int added)
{
    if (Transaction* transaction = Transaction::current(group.store())) {
        // The group is captured by reference and reported only if the outermost transaction
        // commits; outside a transaction nothing is reported.
        transaction->whenKept([&group, name, added] { group.reportGroupUpdate(name, added); });
    }
}

void EntryEdit::announceWhenKept(const ConfigFile& document, const ConfigEntry& entry)
{
    if (Transaction* transaction = Transaction::current(entry.store())) {
        // Found again by its id: a later step of the same edit may have deleted it.
        transaction->whenKept([&document, id = entry.objectID()] {
            // Not announced if the entry no longer exists by the time the change is kept.
            if (ConfigEntry* made = document.configEntry(id)) {
                document.announceNewEntry(made);
            }
        });
    }
}

EntryEdit::Result EntryEdit::transacted(Store* store, const std::function<Result()>& edit)
{
    Transaction transaction(store);
    if (const auto reason = transaction.refusal()) {
        // A read-only refusal still goes through `finish`, which rolls back the empty transaction
        // and returns the refusal.
        return transaction.finish(Result::refusedWith(*reason));
    }
    return transaction.finish(edit());
}

EntryEdit::Transaction::Transaction(Store* store)
    : m_store(store)
{
    if (!m_store) {
        return;
    }
    UndoStack& undo = m_store->undoStack();
    // Read before `beginTransaction`, which makes this transaction the owner that `current`
    // returns.
    m_outer = current(m_store);
    // The stack is not yet in a transaction only for the first, outermost transaction; every later
    // one nests inside it.
    m_outermost = !undo.inTransaction();
    const ConfigFile* document = ConfigFile::of(m_store);
    if (m_outermost) {
        // Only the outermost transaction picks up the open deferred verdict and the read-only
        // reason. A read-only document leaves `m_before` null, so no judging happens later.
        m_deferred = DeferredVerdict::open();
        m_readOnly = readOnlyReason(m_store);
        if (document && !m_readOnly) {
            m_before = document->reading();
        }
    } else if (document) {
        // An inner transaction keeps the reading as it stands now, so its own rollback restores
        // the document to the point where it began.
        m_before = document->currentReading();
    }
    undo.beginTransaction(this);
}

EntryEdit::Transaction::~Transaction()
{
    // Returning early or unwinding from an exception without `finish` undoes the transaction's
    // changes.
    if (m_store && !m_finished) {
        rollBack();
    }
}

EntryEdit::Transaction* EntryEdit::Transaction::current(const Store* store)
{
    // Null when there is no store, or when the stack's current owner is not a Transaction.
    return store ? dynamic_cast<Transaction*>(const_cast<Store*>(store)->undoStack().transactionOwner()) : nullptr;
}

EntryEdit::Transaction* EntryEdit::Transaction::outermost()
{
    Transaction* transaction = this;
    // Follows `m_outer` links up to the transaction that will judge and commit the whole edit.
    while (transaction->m_outer) {
        transaction = transaction->m_outer;
    }
    return transaction;
}

EntryEdit::Transaction* EntryEdit::Transaction::noting()
{
    // The nearest transaction, this one or an outer one, that asked for notes instead of refusals.
    for (Transaction* transaction = this; transaction; transaction = transaction->m_outer) {
        if (transaction->m_noting) {
            return transaction;
        }
    }
    return nullptr;
}

std::optional<QString> EntryEdit::Transaction::refusal()
{
    // A read-only reason is noted only on the outermost transaction, and it applies to every
    // nested one.
    return outermost()->m_readOnly;
}

void EntryEdit::Transaction::noteShadowedValues()
{
    m_noting = true;
}

bool EntryEdit::Transaction::placesNewHost(const ConfigEntry& entry)
{
    // New hosts are tracked only on the outermost transaction, which places them all once the edit
    // is done.
    const std::vector<ObjectID>& hosts = outermost()->m_newHosts;
    return std::find(hosts.begin(), hosts.end(), entry.objectID()) != hosts.end();
}

void EntryEdit::placeWhenDone(const ConfigEntry& entry)
{
    // Recorded at most once per host, and only when a transaction is open.
    if (Transaction* open = Transaction::current(entry.store()); open && !open->placesNewHost(entry)) {
        open->outermost()->m_newHosts.push_back(entry.objectID());
    }
}

EntryEdit::Result EntryEdit::Transaction::placeNewHosts()
{
    ConfigFile* document = ConfigFile::of(m_store);
    if (!document || !m_before) {
        return done();
    }
    QStringList notes;
    // Loops over a copy, so anything that changes `m_newHosts` while hosts are being settled
    // cannot disturb the loop.
    for (const ObjectID& id : std::vector<ObjectID>(m_newHosts)) {
        // A host deleted by a later step of the same edit is skipped.
        if (ConfigEntry* entry = document->configEntry(id)) {
            const Result placed = HostPlacement::settle(*document, *entry, m_before);
            // The first host that cannot be placed refuses the whole edit; `finish` rolls it back.
            if (placed.refused()) {
                return placed;
            }
            if (!placed.note.isEmpty()) {
                notes.append(placed.note);
            }
        }
    }
    Result result = done();
    // Notes from several hosts are joined with single spaces.
    result.note = notes.join(u' ');
    return result;
}

void EntryEdit::Transaction::whenKept(std::function<void()> notice)
{
    m_kept.push_back(std::move(notice));
}

void EntryEdit::Transaction::rollBack()
{
    // Marking the transaction finished keeps the destructor from rolling back a second time; the
    // notices are dropped because nothing is kept.
    m_finished = true;
    m_kept.clear();
    m_store->undoStack().rollBackTransaction();
    if (const ConfigFile* document = ConfigFile::of(m_store)) {
        // The document's reading goes back to the one taken when this transaction began, which may
        // be null for a read-only document.
        document->restoreReading(m_before);
    }
}

EntryEdit::Result EntryEdit::Transaction::sketched()
{
    const ConfigFile* document = ConfigFile::of(m_store);
    if (m_before && document) {
        const auto after = document->reading();
        // An edit the texts alone can judge notes nothing to await; the queue then retries with a
        // full attempt.
        if (!ReadingCheck::judgedByTexts(*m_before, *after)) {
            m_deferred->await(m_before, after);
        }
    }
    // A sketch is always rolled back: its only purpose is to produce the before and after texts
    // for the worker.
    rollBack();
    return awaitingVerdict();
}

EntryEdit::Result EntryEdit::Transaction::judged(Result last)
{
    const ConfigFile* document = ConfigFile::of(m_store);
    if (!document) {
        return last;
    }
    const auto after = document->reading();
    std::optional<QString> problem;
    // With a deferred verdict open and more than the texts needed, only a kept verdict may decide;
    // none is worked out on this thread.
    if (m_deferred && !ReadingCheck::judgedByTexts(*m_before, *after)) {
        const auto kept = DeferredVerdict::take(m_before, *after);
        if (!kept) {
            // No verdict is kept for these readings, so the edit is rolled back and noted for a
            // worker to judge.
            m_deferred->await(m_before, after);
            rollBack();
            return awaitingVerdict();
        }
        // A file not read here is looked at first, as editProblem does.
        problem = ReadingCheck::unreadProblem(*m_before, *after);
        if (!problem) {
            problem = *kept;
        }
    } else if (const std::optional<Probed> taken = std::exchange(probed, std::nullopt);
               taken && taken->before == m_before && DeferredVerdict::sameTexts(taken->after->files, after->files)) {
        problem = taken->problem;
    } else {
        // With no deferred verdict and no matching probe, the readings are compared here on this
        // thread.
        problem = ReadingCheck::editProblem(*m_before, *after);
    }
    if (problem) {
        // A judged problem undoes everything, including placed new hosts.
        rollBack();
        return Result::refusedWith(*problem);
    }
    return last;
}

EntryEdit::Result EntryEdit::Transaction::finish()
{
    return finish(done());
}

EntryEdit::Result EntryEdit::Transaction::finish(Result last)
{
    if (m_noting) {
        m_noting = false;
        if (last.done() && !m_notes.isEmpty()) {
            // Example: with an empty `last.note` and notes "A" and "B", the join gives " A B",
            // which is trimmed to "A B".
            last.note = (QStringList { last.note } + m_notes).join(u' ').trimmed();
        }
    }
    // A transaction with no store, or one already rolled back, returns its result unchanged.
    if (!m_store || m_finished) {
        return last;
    }
    // A refused or waiting result undoes this level, and any level still open above it decides for
    // itself.
    if (!last.done()) {
        rollBack();
        return last;
    }
    // Only the outermost transaction sketches; inner ones commit into it as usual.
    if (m_outermost && m_deferred && m_deferred->sketching()) {
        return sketched();
    }
    if (m_outermost && !m_newHosts.empty()) {
        const Result placed = placeNewHosts();
        if (placed.refused()) {
            rollBack();
            return placed;
        }
        last.note = (QStringList { last.note, placed.note }).join(u' ').trimmed();
    }
    // The ssh judgement runs only when a starting reading was taken, that is, at the outermost
    // level of a writable document.
    if (m_outermost && m_before) {
        if (const Result verdict = judged(last); !verdict.done()) {
            return verdict;
        }
        const ConfigFile* document = ConfigFile::of(m_store);
        // An edit that passes may still add a note about ssh's reading before and after it.
        if (const auto note = document ? ReadingCheck::editNote(*m_before, *document->reading()) : std::nullopt) {
            last.note = (QStringList { last.note, *note }).join(u' ').trimmed();
        }
    }
    if (m_trial) {
        // A trial runs every check, placement and judgement, then undoes the edit and returns what
        // the edit would have come to.
        rollBack();
        return last;
    }
    m_finished = true;
    m_store->undoStack().commitTransaction();
    std::vector<std::function<void()>> kept = std::move(m_kept);
    m_kept.clear();
    // An inner commit hands its notices to the outer transaction, so they run only when the
    // outermost commits, and are lost if it rolls back.
    if (m_outer) {
        for (auto& notice : kept) {
            m_outer->m_kept.push_back(std::move(notice));
        }
    } else {
        for (const auto& notice : kept) {
            notice();
        }
    }
    return last;
}

EntryEdit::Result EntryEdit::asOne(Store* store, const std::function<Result()>& steps)
{
    // Every step inside `steps` nests in one transaction, so the steps are judged together and
    // undone as one.
    return transacted(store, steps);
}

EntryEdit::Result EntryEdit::trial(Store* store, const std::function<Result()>& steps)
{
    Transaction transaction(store);
    // Set before `finish`, which reads it after judging to roll the trial back.
    transaction.m_trial = true;
    if (const auto reason = transaction.refusal()) {
        return transaction.finish(Result::refusedWith(*reason));
    }
    return transaction.finish(steps());
}

std::optional<QString> EntryEdit::refusalOf(Store* store, const std::function<Result()>& edit)
{
    if (!store) {
        return std::nullopt;
    }
    std::optional<QString> refusal;
    {
        // Made to be judged and always taken back.
        Transaction probe(store);
        Transaction inner(store);
        // Being nested, the inner transaction commits into the probe without judging; the probe's
        // reading is compared below.
        const Result result = inner.finish(edit());
        // When the store was already in a transaction, the outermost ancestor's starting reading
        // is used instead of the probe's.
        const Transaction* start = probe.outermost();
        if (result.refused()) {
            refusal = result.refusal;
        } else if (start->m_before) {
            const ConfigFile* document = ConfigFile::of(store);
            if (document) {
                const std::shared_ptr<const ConfigFile::Reading> after = document->reading();
                refusal = ReadingCheck::editProblem(*start->m_before, *after);
                // The probe is cached only when it is outermost, so the next outermost edit from
                // the same reading can reuse its judgement.
                if (start == &probe) {
                    probed = Probed { start->m_before, after, refusal };
                }
            }
        }
    }
    return refusal;
}

EntryEdit::Result EntryEdit::Result::refusedWith(const QString& reason)
{
    Result result;
    result.refusal = reason;
    return result;
}

// --- Fields ---------------------------------------------------------------------------------------

QString EntryEdit::fieldText(const ConfigEntry& entry, Field field)
{
    switch (field) {
    case Field::hostName:
        // An unset host name or user reads as an empty string.
        return entry.hostName().value_or(QString());
    case Field::user:
        return entry.user().value_or(QString());
    case Field::port:
        break;
    }
    // An unset port reads as empty; otherwise it is written in decimal.
    return entry.port() ? QString::number(*entry.port()) : QString();
}

EntryEdit::Result EntryEdit::setField(ConfigEntry& entry, Field field, const QString& typed)
{
    return transacted(entry.store(), [&]() -> Result {
        // A line break at either end is refused, not trimmed away with the blanks.
        if (Utils::hasLineBreakOrNul(typed)) {
            // The refusal reason comes from the option check on the raw text, so it matches the
            // wording used for typed options.
            return Result::refusedWith(ConfigValueCheck::option(fieldKey(field), typed).reason);
        }
        // Only the blanks ssh drops are trimmed: anything else is part of the value.
        const QString text = LineContext::trimBlanks(typed);
        // Unchanged text is done without touching the model or checking shadowing.
        if (text == fieldText(entry, field)) {
            return done();
        }
        if (field == Field::port) {
            std::optional<int> port;
            if (!text.isEmpty()) {
                // What ssh takes as a port ("+22" and "\"22\"" too) is the number it reads; the field
                // holds that number.
                const ConfigValueCheck::Result admitted = ConfigValueCheck::option(QStringLiteral("Port"), text);
                if (!admitted.admitted()) {
                    return Result::refusedWith(ConfigValueCheck::portProblem(text).value_or(admitted.reason));
                }
                // The admitted text is reduced to the word ssh reads before it is parsed as a
                // number.
                const QString word = ConfigValue(Keyword::Port, *admitted.text).word();
                bool ok = false;
                const int number = word.toInt(&ok);
                // Only 1 to 65535 is accepted; the wording comes from the port check when it has
                // one.
                if (!ok || number < 1 || number > 65535) {
                    return Result::refusedWith(ConfigValueCheck::portProblem(word).value_or(admitted.reason));
                }
                port = number;
            }
            // Compared after normalising. For example, "+22" on a host whose port is 22 changes
            // nothing.
            if (port == entry.port()) {
                return done();
            }
            return applying([&] {
                entry.setPort(port);
                // Clearing the port needs no shadow check, since no line remains to be shadowed.
                return port ? shadowed(entry, QStringLiteral("Port")) : done();
            });
        }
        std::optional<QString> value;
        if (!text.isEmpty()) {
            const ConfigValueCheck::Result admitted = ConfigValueCheck::option(fieldKey(field), text);
            if (!admitted.admitted()) {
                return Result::refusedWith(admitted.reason);
            }
            // The field stores the text as the option check admitted it, not as typed.
            value = admitted.text;
        }
        return applying([&] {
            if (field == Field::hostName) {
                entry.setHostName(value);
            } else {
                entry.setUser(value);
            }
            // Only a value that is set is checked for shadowing.
            return value ? shadowed(entry, fieldKey(field)) : done();
        });
    });
}

EntryEdit::Result EntryEdit::rename(ConfigEntry& entry, const QString& alias)
{
    return transacted(entry.store(), [&]() -> Result {
        // A line break at either end is refused, not trimmed away with the blanks.
        if (const auto problem
            = Utils::hasLineBreakOrNul(alias) ? ConfigValueCheck::aliasProblem(alias, &entry) : std::nullopt) {
            return Result::refusedWith(*problem);
        }
        const QString trimmed = LineContext::trimBlanks(alias);
        // The comparison is made after trimming, so re-entering the same name with blanks around
        // it changes nothing.
        if (trimmed == entry.alias()) {
            return done();
        }
        if (trimmed.isEmpty()) {
            return Result::refusedWith(translated("A name cannot be empty."));
        }
        if (const auto problem = ConfigValueCheck::aliasProblem(trimmed, &entry)) {
            return Result::refusedWith(*problem);
        }
        // A host made without a name (a copy) is placed for its values once it has one.
        if (LineContext::trimBlanks(entry.alias()).isEmpty()) {
            // A host that had no name until now is placed among the others once the edit is done.
            placeWhenDone(entry);
        }
        return applying([&] {
            entry.setAlias(trimmed);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setComment(ConfigEntry& entry, const QString& comment)
{
    return transacted(entry.store(), [&]() -> Result {
        const std::optional<QString> value = comment.isEmpty() ? std::nullopt : std::optional(comment);
        // An empty comment counts as equal to a stored empty comment, so clearing one changes
        // nothing.
        if (value == entry.comment() || (!value && entry.comment() && entry.comment()->isEmpty())) {
            return done();
        }
        return applying([&] {
            entry.setComment(value);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setIcon(ConfigEntry& entry, const std::optional<QString>& icon)
{
    return transacted(entry.store(), [&]() -> Result {
        if (icon == entry.icon()) {
            return done();
        }
        if (icon) {
            // Clearing the icon needs no check; only a new icon is checked as a marker.
            if (const auto problem = ConfigValueCheck::markerProblem(*icon)) {
                return Result::refusedWith(*problem);
            }
        }
        return applying([&] {
            entry.setIcon(icon);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setShortcutNumber(ConfigEntry& entry, std::optional<int> number)
{
    return transacted(entry.store(), [&]() -> Result {
        if (number && (*number < 0 || *number > 9)) {
            return Result::refusedWith(translated("A shortcut number is a digit from 0 to 9."));
        }
        if (number == entry.shortcutNumber()) {
            return done();
        }
        return applying([&] {
            // A number belongs to one entry.
            if (number && entry.store()) {
                // Every other entry with this number loses it, so the number stays unique.
                for (ConfigEntry* other : entry.store()->fetch(FetchConfiguration<>::entry(*number).fetchRequest)) {
                    other->setShortcutNumber(std::nullopt);
                }
            }
            entry.setShortcutNumber(number);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setInactive(ConfigEntry& entry, bool inactive)
{
    return transacted(entry.store(), [&]() -> Result {
        return applying([&] {
            if (auto* group = dynamic_cast<ConfigEntryGroup*>(&entry)) {
                // For a group, the children change and the group itself does not.
                group->setChildrenInactive(inactive);
            } else {
                entry.setInactive(inactive);
            }
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setTemplate(ConfigEntry& entry, bool isTemplate)
{
    return transacted(entry.store(), [&]() -> Result {
        if (isTemplate == entry.isTemplate()) {
            return done();
        }
        // A template is written commented out: its lines no longer count for ssh.
        return setAppOption(
            entry, Keyword::VELLORANTemplate, isTemplate ? std::optional(QStringLiteral("yes")) : std::nullopt);
    });
}

EntryEdit::Result EntryEdit::move(ConfigEntry& entry, ConfigEntryGroup* group, std::optional<qint64> order)
{
    return transacted(entry.store(), [&]() -> Result {
        return applying([&] {
            // Only the parts that differ are set, so an unchanged parent or order records no model
            // change.
            if (entry.parentGroup() != group) {
                entry.setParentGroup(group);
            }
            if (entry.order() != order) {
                entry.setOrder(order);
            }
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setAutoSort(ConfigEntryGroup& group, bool autoSort)
{
    return transacted(group.store(), [&]() -> Result {
        return applying([&] {
            group.setAutoSort(autoSort);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::remove(ConfigEntry& entry)
{
    return transacted(entry.store(), [&]() -> Result {
        Store* store = entry.store();
        // An entry that is not in a store has nothing to remove.
        if (!store) {
            return done();
        }
        return applying([&] {
            entry.deleteFromStore();
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::createEntry(
    ConfigFile& document, ConfigEntry* after, const ConfigEntry* templateEntry, ConfigEntry** created)
{
    return transacted(document.managedObjectContext(), [&]() -> Result {
        return applying([&] {
            // The template is passed to the model without const; this call does not change it.
            ConfigEntry* entry = document.createConfigEntry(after, const_cast<ConfigEntry*>(templateEntry));
            // The new entry is placed and announced only when the outermost transaction commits.
            placeWhenDone(*entry);
            announceWhenKept(document, *entry);
            if (created) {
                *created = entry;
            }
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::createHost(ConfigFile& document, ConfigEntry* after, const QString& alias,
    const QString& hostName, std::optional<int> port, ConfigEntry** created)
{
    return transacted(document.managedObjectContext(), [&]() -> Result {
        // A name that is empty after trimming, or that contains a space or tab, is refused before
        // the alias check runs.
        if (alias.trimmed().isEmpty() || alias.contains(u' ') || alias.contains(u'\t')) {
            return Result::refusedWith(translated("A new host's name is one word."));
        }
        if (const auto problem = ConfigValueCheck::aliasProblem(alias)) {
            return Result::refusedWith(*problem);
        }
        const ConfigValueCheck::Result name = ConfigValueCheck::literalOption(QStringLiteral("HostName"), hostName);
        if (!name.admitted()) {
            return Result::refusedWith(name.reason);
        }
        if (port && (*port < 1 || *port > 65535)) {
            // The wording comes from the port check; an empty reason is used if it has none.
            return Result::refusedWith(ConfigValueCheck::portProblem(QString::number(*port)).value_or(QString()));
        }
        return applying([&] {
            ConfigEntry* entry = document.createConfigEntry(after);
            placeWhenDone(*entry);
            announceWhenKept(document, *entry);
            entry->setAlias(alias);
            // The host name is written as the literal check admitted it.
            entry->setHostName(name.text);
            entry->setPort(port);
            if (created) {
                *created = entry;
            }
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::createGroup(ConfigFile& document, ConfigEntry* after, ConfigEntryGroup** created)
{
    return transacted(document.managedObjectContext(), [&]() -> Result {
        return applying([&] {
            // Groups are announced but not placed; only hosts are settled.
            ConfigEntryGroup* group = document.createGroupEntry(after, ConfigEntryGroupMode::normal);
            announceWhenKept(document, *group);
            if (created) {
                *created = group;
            }
            return done();
        });
    });
}

// --- Options --------------------------------------------------------------------------------------

EntryEdit::Result EntryEdit::addOption(
    ConfigEntry& entry, const QString& key, const QString& typed, const Judged& judged)
{
    return transacted(entry.store(), [&]() -> Result {
        const QString trimmedKey = key.trimmed();
        const Keyword keyword = Keyword::forKey(trimmedKey);
        // Application markers go to their own edits and skip the ssh-side checks below.
        if (keyword.isApplicationKeyword()) {
            return setMarker(entry, keyword, typed);
        }
        if (isNormalGroup(entry)) {
            // A group gives the option to each member that is no group; every member passes first.
            const QList<ConfigEntry*> members = static_cast<ConfigEntryGroup&>(entry).unorderedNonGroupEntries();
            // Every member's key check runs before any member is changed, so a refusal leaves them
            // all as they were.
            for (ConfigEntry* member : members) {
                if (const auto problem = OptionKeyCheck::check(trimmedKey, member)) {
                    return Result::refusedWith(translated("%1: %2").arg(member->alias(), *problem));
                }
            }
            const ConfigValueCheck::Result admitted = ConfigValueCheck::option(trimmedKey, typed);
            if (!admitted.admitted()) {
                return Result::refusedWith(admitted.reason);
            }
            // The ssh verdict is asked once for the group, before any member changes; the members
            // then inherit `judged`.
            if (const auto line = lineForSsh(trimmedKey, *admitted.text, judged)) {
                return waitingForSsh(*line);
            }
            int added = 0;
            for (ConfigEntry* member : members) {
                // Each member's add is a nested transaction; the first refusal stops the loop and
                // refuses the group's edit as a whole.
                const Result result = addOption(*member, trimmedKey, *admitted.text, judged);
                if (result.refused()) {
                    return result;
                }
                // A member counts if an option line was returned, or if the key set a field, which
                // returns no option.
                added += result.option || fieldOf(keyword) ? 1 : 0;
            }
            reportWhenKept(static_cast<ConfigEntryGroup&>(entry),
                keyword == Keyword::Unknown ? trimmedKey : keyword.name(), added);
            return done();
        }
        if (const auto field = fieldOf(keyword)) {
            // The entry's own line: the field changes; a second line would be one ssh ignores.
            const ConfigValueCheck::Result admitted = ConfigValueCheck::option(trimmedKey, typed);
            if (!admitted.admitted()) {
                return Result::refusedWith(admitted.reason);
            }
            // The admitted text goes through `setField`, which checks it again and treats an
            // unchanged value as no change.
            return setField(entry, *field, *admitted.text);
        }
        // Include lines stand before the first section only, where ssh reads them for every host.
        if (keyword == Keyword::Include && !entry.hasFeature(ConfigEntryFeature::global)) {
            return Result::refusedWith(translated("Include lines are added before the first host."));
        }
        if (const auto problem
            = keyword == Keyword::Include ? std::nullopt : OptionKeyCheck::check(trimmedKey, &entry)) {
            return Result::refusedWith(*problem);
        }
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(trimmedKey, typed);
        if (!admitted.admitted()) {
            return Result::refusedWith(admitted.reason);
        }
        const QString value = *admitted.text;
        if (const auto line = lineForSsh(trimmedKey, value, judged)) {
            return waitingForSsh(*line);
        }
        // For a keyword ssh reads once, an existing enabled line is changed instead of a second
        // one being added.
        if (takesFirstValue(keyword)) {
            if (KeyValue* existing = firstEnabled(entry, keyword)) {
                // ssh reads the first line of the keyword: that one changes.
                return changeOptionValue(*existing, value, judged);
            }
        }
        return applying([&] {
            // A key ssh does not know goes after the entry's lines, where its check judged it: after the
            // entry's own IgnoreUnknown lines, not in its keyword's place among them.
            KeyValue* option = keyword == Keyword::Unknown || !OptionKeyCheck::isOpenSSHKeyword(trimmedKey)
                ? nullptr
                : entry.addKeyword(keyword, value);
            // The keyword's own place is used first; failing that, the line is added as a custom
            // key.
            if (!option) {
                option = entry.addCustomKeyValue(trimmedKey, value);
            }
            if (!option) {
                return Result::refusedWith(translated("This entry takes no %1 option.").arg(trimmedKey));
            }
            // The new line is checked for shadowing, which under a noting or sketching transaction
            // gives a note or a skipped check.
            return shadowed(entry, trimmedKey, option);
        });
    });
}

EntryEdit::Result EntryEdit::addLiteralOption(ConfigEntry& entry, Keyword keyword, const QString& literal)
{
    // The literal form is admitted first; its text then goes through `addOption`'s own checks,
    // with nothing judged by ssh.
    const ConfigValueCheck::Result admitted = ConfigValueCheck::literalOption(keyword.name(), literal);
    if (!admitted.admitted()) {
        return Result::refusedWith(admitted.reason);
    }
    return addOption(entry, keyword.name(), *admitted.text);
}

EntryEdit::Result EntryEdit::changeOption(
    KeyValue& option, const QString& key, const QString& typed, const Judged& judged)
{
    return transacted(option.store(), [&]() -> Result {
        // An option cut loose from its entry is refused rather than edited.
        ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
        if (!entry) {
            return Result::refusedWith(translated("The option was deleted."));
        }
        const QString trimmedKey = key.trimmed();
        const bool sameKey = trimmedKey == option.key();
        const Keyword keyword = Keyword::forKey(trimmedKey);
        // Application options and keys starting with '#' keep their key; only the value changes,
        // after the marker check, and no shadow check runs.
        if (keyword.isApplicationKeyword() || option.key().startsWith(u'#')) {
            if (!sameKey) {
                return Result::refusedWith(translated("The application's own options keep their keys."));
            }
            if (const auto problem = ConfigValueCheck::markerProblem(typed)) {
                return Result::refusedWith(*problem);
            }
            return applying([&] {
                option.setValue(typed);
                return done(&option);
            });
        }
        // Identical key and text finish before any check; a second comparison below catches values
        // that become equal once normalised.
        if (sameKey && option.value() == typed) {
            return done(&option);
        }
        if (!sameKey) {
            if (const auto problem = OptionKeyCheck::check(trimmedKey, entry, &option)) {
                return Result::refusedWith(*problem);
            }
            // Turning a line into an enabled host-name, user or port line is refused, because
            // those are edited through the host's fields.
            if (const auto field = fieldOf(keyword); field && !option.disabled()) {
                return Result::refusedWith(
                    translated("%1 is the host's own field: change it in the host's details.").arg(fieldKey(*field)));
            }
            // Renaming to a read-once keyword is refused when another enabled line of it exists,
            // since that line is the one ssh reads.
            if (takesFirstValue(keyword) && !option.disabled() && firstEnabled(*entry, keyword, &option)) {
                return Result::refusedWith(
                    translated("This entry has a %1 line already, and ssh reads only the first: change that one.")
                        .arg(trimmedKey));
            }
        }
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(trimmedKey, typed);
        if (!admitted.admitted()) {
            return Result::refusedWith(admitted.reason);
        }
        const QString value = *admitted.text;
        if (sameKey && option.value() == value) {
            return done(&option);
        }
        // The wait for ssh comes after every local check, so ssh judges only a line the rules
        // already accept.
        if (const auto line = lineForSsh(trimmedKey, value, judged)) {
            return waitingForSsh(*line);
        }
        return applying([&] {
            if (!sameKey) {
                option.setKey(trimmedKey);
            }
            option.setValue(value);
            // A disabled line is not read by ssh, so it needs no shadow check.
            return option.disabled() ? done(&option) : shadowed(*entry, trimmedKey, &option);
        });
    });
}

EntryEdit::Result EntryEdit::changeOptionValue(KeyValue& option, const QString& typed, const Judged& judged)
{
    // Keeps the option's own key, so none of the key-change checks in `changeOption` run.
    return changeOption(option, option.key(), typed, judged);
}

EntryEdit::Result EntryEdit::removeOption(KeyValue& option)
{
    return transacted(option.store(), [&]() -> Result {
        ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
        if (!entry) {
            // An option with no entry is treated as already removed, and removing it succeeds.
            return done();
        }
        return applying([&] {
            entry->removeKeyValue(&option);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::setOptionDisabled(KeyValue& option, bool disabled)
{
    return transacted(option.store(), [&]() -> Result {
        ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
        if (!entry) {
            return Result::refusedWith(translated("The option was deleted."));
        }
        if (disabled == option.disabled()) {
            return done(&option);
        }
        const Keyword keyword = option.keyword();
        // Only re-enabling is checked. Disabling always passes, since it only takes a line out of
        // ssh's reading.
        if (!disabled) {
            if (const auto problem = OptionKeyCheck::check(option.key(), entry, &option)) {
                return Result::refusedWith(*problem);
            }
            const auto field = fieldOf(keyword);
            // Re-enabling is refused when the field is already set, or when another enabled line
            // of a read-once keyword would come first.
            if ((field && !fieldText(*entry, *field).isEmpty())
                || (takesFirstValue(keyword) && firstEnabled(*entry, keyword, &option))) {
                return Result::refusedWith(
                    translated("This entry has a %1 line already, and ssh reads only the first: change that one.")
                        .arg(option.key()));
            }
        }
        return applying([&] {
            option.setDisabled(disabled);
            return disabled ? done(&option) : shadowed(*entry, option.key(), &option);
        });
    });
}

EntryEdit::Result EntryEdit::setAppOption(ConfigEntry& entry, Keyword keyword, const std::optional<QString>& value)
{
    return transacted(entry.store(), [&]() -> Result {
        if (value) {
            if (const auto problem = ConfigValueCheck::markerProblem(*value)) {
                return Result::refusedWith(*problem);
            }
        }
        KeyValue* existing = entry.getAppOptionKeyValue(keyword);
        // An unset value never equals an existing option here, so clearing goes on to remove it.
        if (existing && existing->value() == value) {
            return done(existing);
        }
        return applying([&] {
            // nullopt removes the marker line, or does nothing when there is none.
            if (!value) {
                if (existing) {
                    entry.removeKeyValue(existing);
                }
                return done();
            }
            if (existing) {
                existing->setValue(*value);
                return done(existing);
            }
            if (isNormalGroup(entry)) {
                auto& group = static_cast<ConfigEntryGroup&>(entry);
                // A group hands the marker to its members and reports how many took it; the group
                // keeps no line of its own.
                reportWhenKept(group, keyword.name(), group.addKeywordToMembers(keyword, *value));
                return done();
            }
            KeyValue* added = entry.addKeyword(keyword, *value);
            if (!added) {
                return Result::refusedWith(translated("This entry takes no %1 option.").arg(keyword.name()));
            }
            return done(added);
        });
    });
}

// --- Tags -----------------------------------------------------------------------------------------

EntryEdit::Result EntryEdit::toggleTag(ConfigEntry& entry, const ConfigEntryTag& tag)
{
    return transacted(entry.store(), [&]() -> Result {
        // The label is checked as a marker before the tag is toggled.
        if (const auto problem = ConfigValueCheck::markerProblem(tag.label)) {
            return Result::refusedWith(*problem);
        }
        return applying([&] {
            TagsRepository::defaultRepository().toggle(tag, &entry);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::removeTag(ConfigEntry& entry, const QString& label)
{
    return transacted(entry.store(), [&]() -> Result {
        return applying([&] {
            // Removing a label by name needs no check, since nothing new is written.
            TagsRepository::removeLabel(label, &entry);
            return done();
        });
    });
}

EntryEdit::Result EntryEdit::removeAllTags(ConfigEntry& entry)
{
    return transacted(entry.store(), [&]() -> Result {
        return applying([&] {
            // Every tag is detached from the entry in one model change.
            TagsRepository::defaultRepository().detachAll(&entry);
            return done();
        });
    });
}
