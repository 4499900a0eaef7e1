#include "VelloranCore/Edit/EntryEdit.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/ConfigValueCheck.h"
#include "VelloranCore/Files/LineContext.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/OptionKeyCheck.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QCoreApplication>

#include <functional>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("EntryEdit", text);
}

using Result = EntryEdit::Result;

Result done(KeyValue* option = nullptr)
{
    Result result;
    result.option = option;
    return result;
}

// Runs a model change whose checks passed; a refusal the model still makes is the edit's refusal.
Result applying(const std::function<Result()>& change)
{
    try {
        return change();
    } catch (const AppError& error) {
        return Result::refusedWith(error.localizedDescription());
    }
}

// Why the store's document takes no edits (it could not be read); none when it does.
std::optional<QString> readOnlyReason(const Store* store)
{
    const QString reason = store
        ? store->userInfo().value(QString::fromLatin1(InMemoryDocument::readOnlyReasonKey)).toString()
        : QString();
    if (reason.isEmpty()) {
        return std::nullopt;
    }
    return translated("This configuration is open read-only: %1").arg(reason);
}

std::optional<QString> readOnlyReason(const ConfigEntry& entry)
{
    return readOnlyReason(entry.store());
}

// The keywords whose lines add up; ssh takes the first value of every other keyword.
bool addsUp(Keyword keyword)
{
    return keyword == Keyword::IdentityFile || keyword == Keyword::CertificateFile || keyword == Keyword::LocalForward
        || keyword == Keyword::RemoteForward || keyword == Keyword::DynamicForward || keyword == Keyword::SendEnv;
}

bool takesFirstValue(Keyword keyword)
{
    return !keyword.isApplicationKeyword() && !(keyword == Keyword::Unknown) && !(keyword == Keyword::Include)
        && !addsUp(keyword);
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
    for (const KeyValueGroup* group : entry.keyValueGroups()) {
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

// The entry and, for a group, everything below it.
void collectTree(const ConfigEntry& entry, QSet<const ConfigEntry*>& into)
{
    into.insert(&entry);
    for (const ConfigEntry* member : entry.childEntries()) {
        collectTree(*member, into);
    }
}

// A key ssh knows only through an IgnoreUnknown line (the application's own lines are comments to ssh).
bool isLetThrough(const KeyValue& option)
{
    return !option.key().startsWith(u'#') && !OptionKeyCheck::isOpenSSHKeyword(option.key());
}

// The options whose keys ssh knows only through an IgnoreUnknown line, and which pass the key check now.
QList<std::pair<const ConfigEntry*, const KeyValue*>> keysLetThrough(const Store* store)
{
    QList<std::pair<const ConfigEntry*, const KeyValue*>> options;
    if (!store) {
        return options;
    }
    for (const ConfigEntry* entry : store->fetch(FetchRequest<ConfigEntry> {})) {
        if (entry->isGroup() || entry->isTemplate() || entry->isInactive()) {
            continue;
        }
        for (const KeyValueGroup* group : entry->keyValueGroups()) {
            for (const KeyValue* option : group->keyValues()) {
                if (!option->disabled() && isLetThrough(*option)
                    && !OptionKeyCheck::check(option->key(), entry, option)) {
                    options.append({ entry, option });
                }
            }
        }
    }
    return options;
}

// The hosts of those options that fail the key check (under `assumption` when given).
QStringList hostsFailing(const QList<std::pair<const ConfigEntry*, const KeyValue*>>& options,
    const OptionKeyCheck::Assumption* assumption = nullptr)
{
    QStringList hosts;
    for (const auto& [entry, option] : options) {
        if (assumption
            && (assumption->goneEntries.contains(entry)
                || (option == assumption->option && !assumption->optionValue))) {
            continue;
        }
        std::optional<OptionKeyCheck::Assuming> assuming;
        if (assumption) {
            assuming.emplace(*assumption);
        }
        if (OptionKeyCheck::check(option->key(), entry, option) && !hosts.contains(entry->alias())) {
            hosts.append(entry->alias());
        }
    }
    return hosts;
}

// The hosts with an option that passes the key check now and would fail it under `assumption`.
QStringList hostsLosingTheirKeys(const Store* store, const OptionKeyCheck::Assumption& assumption)
{
    return hostsFailing(keysLetThrough(store), &assumption);
}

QString dependencyMessage(const QStringList& hosts)
{
    const QStringList named = hosts.mid(0, 5);
    QString list = named.join(QStringLiteral(", "));
    if (hosts.size() > named.size()) {
        list += translated(" and %1 more").arg(hosts.size() - named.size());
    }
    return translated("An IgnoreUnknown line lets ssh accept options of %1; without it ssh would refuse the whole "
                      "file. Change or remove those options first.")
        .arg(list);
}

std::optional<QString> dependencyProblem(const Store* store, const OptionKeyCheck::Assumption& assumption)
{
    const QStringList hosts = hostsLosingTheirKeys(store, assumption);
    if (hosts.isEmpty()) {
        return std::nullopt;
    }
    return dependencyMessage(hosts);
}

// True when the entry, or an entry below it, holds an option that `matches`.
bool holdsOption(const ConfigEntry& entry, const std::function<bool(const KeyValue&)>& matches)
{
    QSet<const ConfigEntry*> tree;
    collectTree(entry, tree);
    for (const ConfigEntry* member : std::as_const(tree)) {
        for (const KeyValueGroup* group : member->keyValueGroups()) {
            for (const KeyValue* option : group->keyValues()) {
                if (matches(*option)) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Only an entry that holds an IgnoreUnknown line can change what the key check lets through.
bool holdsIgnoreUnknown(const ConfigEntry& entry)
{
    return holdsOption(entry, [](const KeyValue& option) { return option.keyword() == Keyword::IgnoreUnknown; });
}

std::optional<QString> entryGoneProblem(const ConfigEntry& entry)
{
    if (!holdsIgnoreUnknown(entry)) {
        return std::nullopt;
    }
    OptionKeyCheck::Assumption assumption;
    collectTree(entry, assumption.goneEntries);
    return dependencyProblem(entry.store(), assumption);
}

// The option line ssh judges when the rules cannot: asked for unless ssh accepted it already.
std::optional<QString> lineForSsh(const QString& key, const QString& value, const EntryEdit::Judged& judged)
{
    if (!ConfigValueCheck::needsSshVerdict(key)) {
        return std::nullopt;
    }
    const QString line = key + u' ' + value;
    return judged == line ? std::nullopt : std::optional(line);
}

Result waitingForSsh(const QString& line)
{
    Result result;
    result.sshLine = line;
    return result;
}

} // namespace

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
        return entry.hostName().value_or(QString());
    case Field::user:
        return entry.user().value_or(QString());
    case Field::port:
        break;
    }
    return entry.port() ? QString::number(*entry.port()) : QString();
}

EntryEdit::Result EntryEdit::setField(ConfigEntry& entry, Field field, const QString& typed)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    // Only the blanks ssh drops are trimmed: anything else is part of the value.
    const QString text = LineContext::trimBlanks(typed);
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
            const QString word = ConfigValue(Keyword::Port, *admitted.text).word();
            bool ok = false;
            const int number = word.toInt(&ok);
            if (!ok || number < 1 || number > 65535) {
                return Result::refusedWith(ConfigValueCheck::portProblem(word).value_or(admitted.reason));
            }
            port = number;
        }
        if (port == entry.port()) {
            return done();
        }
        return applying([&] {
            entry.setPort(port);
            return done();
        });
    }
    std::optional<QString> value;
    if (!text.isEmpty()) {
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(fieldKey(field), text);
        if (!admitted.admitted()) {
            return Result::refusedWith(admitted.reason);
        }
        value = admitted.text;
    }
    return applying([&] {
        if (field == Field::hostName) {
            entry.setHostName(value);
        } else {
            entry.setUser(value);
        }
        return done();
    });
}

EntryEdit::Result EntryEdit::rename(ConfigEntry& entry, const QString& alias)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    const QString trimmed = LineContext::trimBlanks(alias);
    if (trimmed == entry.alias()) {
        return done();
    }
    if (trimmed.isEmpty()) {
        return Result::refusedWith(translated("A name cannot be empty."));
    }
    if (const auto problem = ConfigValueCheck::aliasProblem(trimmed, &entry)) {
        return Result::refusedWith(*problem);
    }
    if (holdsIgnoreUnknown(entry)) {
        OptionKeyCheck::Assumption assumption;
        assumption.renamed = &entry;
        assumption.alias = trimmed;
        if (const auto problem = dependencyProblem(entry.store(), assumption)) {
            return Result::refusedWith(*problem);
        }
    }
    return applying([&] {
        entry.setAlias(trimmed);
        return done();
    });
}

EntryEdit::Result EntryEdit::setComment(ConfigEntry& entry, const QString& comment)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    const std::optional<QString> value = comment.isEmpty() ? std::nullopt : std::optional(comment);
    if (value == entry.comment() || (!value && entry.comment() && entry.comment()->isEmpty())) {
        return done();
    }
    return applying([&] {
        entry.setComment(value);
        return done();
    });
}

EntryEdit::Result EntryEdit::setIcon(ConfigEntry& entry, const std::optional<QString>& icon)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (icon == entry.icon()) {
        return done();
    }
    if (icon) {
        if (const auto problem = ConfigValueCheck::markerProblem(*icon)) {
            return Result::refusedWith(*problem);
        }
    }
    return applying([&] {
        entry.setIcon(icon);
        return done();
    });
}

EntryEdit::Result EntryEdit::setShortcutNumber(ConfigEntry& entry, std::optional<int> number)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (number && (*number < 0 || *number > 9)) {
        return Result::refusedWith(translated("A shortcut number is a digit from 0 to 9."));
    }
    if (number == entry.shortcutNumber()) {
        return done();
    }
    return applying([&] {
        // A number belongs to one entry.
        if (number && entry.store()) {
            for (ConfigEntry* other : entry.store()->fetch(FetchConfiguration<>::entry(*number).fetchRequest)) {
                other->setShortcutNumber(std::nullopt);
            }
        }
        entry.setShortcutNumber(number);
        return done();
    });
}

EntryEdit::Result EntryEdit::setInactive(ConfigEntry& entry, bool inactive)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (inactive) {
        if (const auto problem = entryGoneProblem(entry)) {
            return Result::refusedWith(*problem);
        }
    }
    return applying([&] {
        if (auto* group = dynamic_cast<ConfigEntryGroup*>(&entry)) {
            group->setChildrenInactive(inactive);
        } else {
            entry.setInactive(inactive);
        }
        return done();
    });
}

EntryEdit::Result EntryEdit::setTemplate(ConfigEntry& entry, bool isTemplate)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (isTemplate == entry.isTemplate()) {
        return done();
    }
    if (isTemplate) {
        // A template is written commented out: its lines no longer count for ssh.
        if (const auto problem = entryGoneProblem(entry)) {
            return Result::refusedWith(*problem);
        }
        return setAppOption(entry, Keyword::VELLORANTemplate, QStringLiteral("yes"));
    }
    return setAppOption(entry, Keyword::VELLORANTemplate, std::nullopt);
}

EntryEdit::Result EntryEdit::move(ConfigEntry& entry, ConfigEntryGroup* group, std::optional<qint64> order)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    // A move changes the order ssh reads sections in, and with it which IgnoreUnknown lines come
    // before an option: the options that pass now must pass after it.
    // Only an entry holding such a line or such an option can change that; most hold neither.
    const auto letThrough = holdsIgnoreUnknown(entry) || holdsOption(entry, isLetThrough)
        ? keysLetThrough(entry.store())
        : QList<std::pair<const ConfigEntry*, const KeyValue*>>();
    ConfigEntryGroup* const oldGroup = entry.parentGroup();
    const std::optional<qint64> oldOrder = entry.order();
    return applying([&] {
        if (entry.parentGroup() != group) {
            entry.setParentGroup(group);
        }
        if (entry.order() != order) {
            entry.setOrder(order);
        }
        if (const QStringList hosts = hostsFailing(letThrough); !hosts.isEmpty()) {
            entry.setParentGroup(oldGroup);
            entry.setOrder(oldOrder);
            return Result::refusedWith(dependencyMessage(hosts));
        }
        return done();
    });
}

EntryEdit::Result EntryEdit::setAutoSort(ConfigEntryGroup& group, bool autoSort)
{
    if (const auto reason = readOnlyReason(group)) {
        return Result::refusedWith(*reason);
    }
    return applying([&] {
        group.setAutoSort(autoSort);
        return done();
    });
}

EntryEdit::Result EntryEdit::remove(ConfigEntry& entry)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (const auto problem = entryGoneProblem(entry)) {
        return Result::refusedWith(*problem);
    }
    Store* store = entry.store();
    if (!store) {
        return done();
    }
    return applying([&] {
        entry.deleteFromStore();
        return done();
    });
}

EntryEdit::Result EntryEdit::createEntry(
    ConfigFile& document, ConfigEntry* after, const ConfigEntry* templateEntry, ConfigEntry** created)
{
    if (const auto reason = readOnlyReason(document.managedObjectContext())) {
        return Result::refusedWith(*reason);
    }
    return applying([&] {
        ConfigEntry* entry = document.createConfigEntry(after, const_cast<ConfigEntry*>(templateEntry));
        if (created) {
            *created = entry;
        }
        return done();
    });
}

EntryEdit::Result EntryEdit::createHost(ConfigFile& document, ConfigEntry* after, const QString& alias,
    const QString& hostName, std::optional<int> port, ConfigEntry** created)
{
    if (const auto reason = readOnlyReason(document.managedObjectContext())) {
        return Result::refusedWith(*reason);
    }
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
        return Result::refusedWith(ConfigValueCheck::portProblem(QString::number(*port)).value_or(QString()));
    }
    return applying([&] {
        ConfigEntry* entry = document.createConfigEntry(after);
        entry->setAlias(alias);
        entry->setHostName(name.text);
        entry->setPort(port);
        if (created) {
            *created = entry;
        }
        return done();
    });
}

EntryEdit::Result EntryEdit::createGroup(ConfigFile& document, ConfigEntry* after, ConfigEntryGroup** created)
{
    if (const auto reason = readOnlyReason(document.managedObjectContext())) {
        return Result::refusedWith(*reason);
    }
    return applying([&] {
        ConfigEntryGroup* group = document.createGroupEntry(after, ConfigEntryGroupMode::normal);
        if (created) {
            *created = group;
        }
        return done();
    });
}

// --- Options --------------------------------------------------------------------------------------

EntryEdit::Result EntryEdit::addOption(
    ConfigEntry& entry, const QString& key, const QString& typed, const Judged& judged)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    const QString trimmedKey = key.trimmed();
    const Keyword keyword = Keyword::forKey(trimmedKey);
    if (keyword.isApplicationKeyword()) {
        return setAppOption(entry, keyword, typed);
    }
    if (isNormalGroup(entry)) {
        // A group gives the option to each member that is no group; every member passes first.
        const QList<ConfigEntry*> members = static_cast<ConfigEntryGroup&>(entry).unorderedNonGroupEntries();
        for (ConfigEntry* member : members) {
            if (const auto reason = readOnlyReason(*member)) {
                return Result::refusedWith(*reason);
            }
            if (const auto problem = OptionKeyCheck::check(trimmedKey, member)) {
                return Result::refusedWith(translated("%1: %2").arg(member->alias(), *problem));
            }
        }
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(trimmedKey, typed);
        if (!admitted.admitted()) {
            return Result::refusedWith(admitted.reason);
        }
        if (const auto line = lineForSsh(trimmedKey, *admitted.text, judged)) {
            return waitingForSsh(*line);
        }
        int added = 0;
        for (ConfigEntry* member : members) {
            const Result result = addOption(*member, trimmedKey, *admitted.text, judged);
            if (result.refused()) {
                return result;
            }
            added += result.option || fieldOf(keyword) ? 1 : 0;
        }
        static_cast<ConfigEntryGroup&>(entry).reportGroupUpdate(
            keyword == Keyword::Unknown ? trimmedKey : keyword.name(), added);
        return done();
    }
    if (const auto field = fieldOf(keyword)) {
        // The entry's own line: the field changes; a second line would be one ssh ignores.
        const ConfigValueCheck::Result admitted = ConfigValueCheck::option(trimmedKey, typed);
        if (!admitted.admitted()) {
            return Result::refusedWith(admitted.reason);
        }
        return setField(entry, *field, *admitted.text);
    }
    // Include lines stand before the first section only, where ssh reads them for every host.
    if (keyword == Keyword::Include && !entry.hasFeature(ConfigEntryFeature::global)) {
        return Result::refusedWith(translated("Include lines are added before the first host."));
    }
    if (const auto problem = keyword == Keyword::Include ? std::nullopt : OptionKeyCheck::check(trimmedKey, &entry)) {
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
    if (takesFirstValue(keyword)) {
        if (KeyValue* existing = firstEnabled(entry, keyword)) {
            // ssh reads the first line of the keyword: that one changes.
            return changeOptionValue(*existing, value, judged);
        }
    }
    return applying([&] {
        KeyValue* option = keyword == Keyword::Unknown ? nullptr : entry.addKeyword(keyword, value);
        if (!option) {
            option = entry.addCustomKeyValue(trimmedKey, value);
        }
        if (!option) {
            return Result::refusedWith(translated("This entry takes no %1 option.").arg(trimmedKey));
        }
        return done(option);
    });
}

EntryEdit::Result EntryEdit::addLiteralOption(ConfigEntry& entry, Keyword keyword, const QString& literal)
{
    const ConfigValueCheck::Result admitted = ConfigValueCheck::literalOption(keyword.name(), literal);
    if (!admitted.admitted()) {
        return Result::refusedWith(admitted.reason);
    }
    return addOption(entry, keyword.name(), *admitted.text);
}

EntryEdit::Result EntryEdit::changeOption(
    KeyValue& option, const QString& key, const QString& typed, const Judged& judged)
{
    ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
    if (!entry) {
        return Result::refusedWith(translated("The option was deleted."));
    }
    if (const auto reason = readOnlyReason(*entry)) {
        return Result::refusedWith(*reason);
    }
    const QString trimmedKey = key.trimmed();
    const bool sameKey = trimmedKey == option.key();
    const Keyword keyword = Keyword::forKey(trimmedKey);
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
    if (sameKey && option.value() == typed) {
        return done(&option);
    }
    if (!sameKey) {
        if (const auto problem = OptionKeyCheck::check(trimmedKey, entry, &option)) {
            return Result::refusedWith(*problem);
        }
        if (const auto field = fieldOf(keyword); field && !option.disabled()) {
            return Result::refusedWith(
                translated("%1 is the host's own field: change it in the host's details.").arg(fieldKey(*field)));
        }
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
    if (const auto line = lineForSsh(trimmedKey, value, judged)) {
        return waitingForSsh(*line);
    }
    if (option.keyword() == Keyword::IgnoreUnknown && !option.disabled()) {
        OptionKeyCheck::Assumption assumption;
        assumption.option = &option;
        if (keyword == Keyword::IgnoreUnknown) {
            assumption.optionValue = value;
        }
        if (const auto problem = dependencyProblem(entry->store(), assumption)) {
            return Result::refusedWith(*problem);
        }
    }
    return applying([&] {
        if (!sameKey) {
            option.setKey(trimmedKey);
        }
        option.setValue(value);
        return done(&option);
    });
}

EntryEdit::Result EntryEdit::changeOptionValue(KeyValue& option, const QString& typed, const Judged& judged)
{
    return changeOption(option, option.key(), typed, judged);
}

EntryEdit::Result EntryEdit::removeOption(KeyValue& option)
{
    ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
    if (!entry) {
        return done();
    }
    if (const auto reason = readOnlyReason(*entry)) {
        return Result::refusedWith(*reason);
    }
    if (option.keyword() == Keyword::IgnoreUnknown && !option.disabled()) {
        OptionKeyCheck::Assumption assumption;
        assumption.option = &option;
        if (const auto problem = dependencyProblem(entry->store(), assumption)) {
            return Result::refusedWith(*problem);
        }
    }
    return applying([&] {
        entry->removeKeyValue(&option);
        return done();
    });
}

EntryEdit::Result EntryEdit::setOptionDisabled(KeyValue& option, bool disabled)
{
    ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
    if (!entry) {
        return Result::refusedWith(translated("The option was deleted."));
    }
    if (const auto reason = readOnlyReason(*entry)) {
        return Result::refusedWith(*reason);
    }
    if (disabled == option.disabled()) {
        return done(&option);
    }
    const Keyword keyword = option.keyword();
    if (disabled && keyword == Keyword::IgnoreUnknown) {
        OptionKeyCheck::Assumption assumption;
        assumption.option = &option;
        if (const auto problem = dependencyProblem(entry->store(), assumption)) {
            return Result::refusedWith(*problem);
        }
    }
    if (!disabled) {
        if (const auto problem = OptionKeyCheck::check(option.key(), entry, &option)) {
            return Result::refusedWith(*problem);
        }
        const auto field = fieldOf(keyword);
        if ((field && !fieldText(*entry, *field).isEmpty())
            || (takesFirstValue(keyword) && firstEnabled(*entry, keyword, &option))) {
            return Result::refusedWith(
                translated("This entry has a %1 line already, and ssh reads only the first: change that one.")
                    .arg(option.key()));
        }
    }
    return applying([&] {
        option.setDisabled(disabled);
        return done(&option);
    });
}

EntryEdit::Result EntryEdit::setAppOption(ConfigEntry& entry, Keyword keyword, const std::optional<QString>& value)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (value) {
        if (const auto problem = ConfigValueCheck::markerProblem(*value)) {
            return Result::refusedWith(*problem);
        }
    }
    KeyValue* existing = entry.getAppOptionKeyValue(keyword);
    if (existing && existing->value() == value) {
        return done(existing);
    }
    return applying([&] {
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
        KeyValue* added = entry.addKeyword(keyword, *value);
        if (!added && !isNormalGroup(entry)) {
            return Result::refusedWith(translated("This entry takes no %1 option.").arg(keyword.name()));
        }
        return done(added);
    });
}

// --- Tags -----------------------------------------------------------------------------------------

EntryEdit::Result EntryEdit::toggleTag(ConfigEntry& entry, const ConfigEntryTag& tag)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    if (const auto problem = ConfigValueCheck::markerProblem(tag.label)) {
        return Result::refusedWith(*problem);
    }
    return applying([&] {
        TagsRepository::defaultRepository().toggle(tag, &entry);
        return done();
    });
}

EntryEdit::Result EntryEdit::removeTag(ConfigEntry& entry, const QString& label)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    return applying([&] {
        TagsRepository::removeLabel(label, &entry);
        return done();
    });
}

EntryEdit::Result EntryEdit::removeAllTags(ConfigEntry& entry)
{
    if (const auto reason = readOnlyReason(entry)) {
        return Result::refusedWith(*reason);
    }
    return applying([&] {
        TagsRepository::defaultRepository().detachAll(&entry);
        return done();
    });
}
