/*
 * Implements the stored fields of a configuration entry, its option groups, adding and removing
 * options, and the checks for connecting and for availability. Setters check text for line breaks
 * first, then store through setStoredValue, or through setRareValue for fields kept in the lazily
 * allocated Rare block. Option groups come about in one of two ways. awakeFromInsert makes all of
 * them when undo is recording. Otherwise optionGroupForReading makes them one at a time, and
 * keyValueGroups makes the rest, with m_optionGroupsMade marking the point after which none is
 * made again. Two process-wide hooks, the command-options resolver and the password-removal
 * handler, live in function-local statics that the static setters replace.
 */
#include "ConfigEntry.h"

#include "ConfigEntryGroup.h"
#include "ConfigValue.h"
#include "KeyValue.h"
#include "KeyValueGroup.h"
#include "KeywordsCounter.h"
#include "ModelSupport.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QUrl>

#include <algorithm>

namespace {

// Created on first use and empty until setConnectionCommandOptionsResolver assigns it; one
// resolver serves every entry in the process.
ConfigEntry::ConnectionCommandOptionsResolver& commandOptionsResolver()
{
    static ConfigEntry::ConnectionCommandOptionsResolver resolver;
    return resolver;
}

// Empty until setPasswordAccountRemovalHandler assigns it; prepareForDeletion calls it only when
// it is set.
ConfigEntry::PasswordAccountRemovalHandler& passwordRemovalHandler()
{
    static ConfigEntry::PasswordAccountRemovalHandler handler;
    return handler;
}

// The fields the entry's connection command puts into the connection; without a resolver the
// command is taken to use the alias only, as the default command of this platform does.
QStringList commandOptions(const ConfigEntry& entry)
{
    const auto& resolver = commandOptionsResolver();
    return resolver ? resolver(entry.connectionCommandId()) : QStringList { QStringLiteral("alias") };
}

bool isAlphanumeric(QChar c)
{
    // Combining marks count as well, so a letter written as a base character plus an accent stays
    // inside a word.
    return c.isLetterOrNumber() || c.isMark();
}

// The first character of `text` that is not allowed by `allowed`, if any.
std::optional<QChar> firstDisallowed(const QString& text, const std::function<bool(QChar)>& allowed)
{
    // Scans in text order and stops at the first failure; empty text gives nullopt.
    for (const QChar c : text) {
        if (!allowed(c)) {
            return c;
        }
    }
    return std::nullopt;
}

bool allowedInConnection(QChar c)
{
    // In the App Store build only ASCII letters, digits, ':', '-' and '.' pass, so "host_1" fails
    // on '_'. Otherwise letters, digits, marks and the listed punctuation pass, and "host_1" is
    // accepted.
    if (ModelSupport::isAppStore()) {
        static const QString appStoreSet
            = QStringLiteral(":abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.");
        return appStoreSet.contains(c);
    }
    return isAlphanumeric(c) || QStringLiteral("*?@:-~._#%^+:,").contains(c);
}

bool convertsToUrl(const QString& text)
{
    // Empty text never counts as convertible, whatever QUrl would make of it.
    return !text.isEmpty() && QUrl(text, QUrl::StrictMode).isValid();
}

QString tr(const char* text)
{
    // The source text is decoded as UTF-8 and handed to ModelSupport::localized for the translated
    // form.
    return ModelSupport::localized(QString::fromUtf8(text));
}

} // namespace

// The shared success value: isValid true and no messages. The checks return it directly.
const ConfigEntry::ValidationResult ConfigEntry::ValidationResult::valid { true, {} };

const Entity& ConfigEntry::staticEntity()
{
    // One Entity per process, named "ConfigEntry"; entity() returns it for every instance.
    static const Entity entity("ConfigEntry");
    return entity;
}

const OneToMany<ConfigEntry, KeyValueGroup, MemberList<KeyValueGroup>>& ConfigEntry::keyValueGroupsRelationship()
{
    // Pairs KeyValueGroup::m_entry with this entry's m_keyValueGroups, each with its key, so the
    // store keeps both ends of the link in step.
    static const OneToMany<ConfigEntry, KeyValueGroup, MemberList<KeyValueGroup>> relationship {
        &KeyValueGroup::m_entry, &ConfigEntry::m_keyValueGroups, KeyValueGroup::entryKey, keyValueGroupsKey
    };
    return relationship;
}

void ConfigEntry::checkSingleLine(const std::optional<QString>& text, const QString& what)
{
    // An absent text passes; only a present one is checked. refuse throws, so the caller's store
    // step never runs.
    if (text && Utils::hasLineBreakOrNul(*text)) {
        ModelSupport::refuse(tr("%1 cannot contain line breaks or NUL characters.").arg(what));
    }
}

void ConfigEntry::checkSingleLine(const std::optional<QString>& text, const char* what)
{
    // Checks before translating, so the translation is built only on failure; the QString overload
    // then repeats the cheap check.
    if (text && Utils::hasLineBreakOrNul(*text)) {
        checkSingleLine(text, tr(what));
    }
}

void ConfigEntry::checkAlias(const QString& alias) const
{
    checkSingleLine(alias, "The alias");
}

QString ConfigEntry::firstPattern(const QString& alias)
{
    // Only a blank or a tab ends the word: "web  db" gives "web", and " web" gives the empty
    // string.
    for (qsizetype i = 0; i < alias.size(); ++i) {
        if (alias.at(i) == u' ' || alias.at(i) == u'\t') {
            return alias.left(i);
        }
    }
    return alias;
}

const ConfigEntry::Rare& ConfigEntry::rare() const
{
    // A function-local default Rare lets every reader skip a null check: no comment, no icon,
    // empty tag labels, no group.
    static const Rare none;
    return m_rare ? *m_rare : none;
}

template <class T> void ConfigEntry::setRareValue(T Rare::*field, T value, const char* key)
{
    // Without a Rare block, setting a field to its default allocates nothing; for example
    // setTagLabels("") on such an entry returns here. Once allocated, the block is kept.
    if (!m_rare) {
        if (value == rare().*field) {
            return;
        }
        m_rare = std::make_unique<Rare>();
    }
    setStoredValue(m_rare.get()->*field, std::move(value), key);
}

void ConfigEntry::linkParentGroup(ConfigEntryGroup* group)
{
    // A null group on an entry with no Rare block is a no-op. The link is written directly, with
    // no setStoredValue, because the store sets it itself.
    if (!m_rare) {
        if (!group) {
            return;
        }
        m_rare = std::make_unique<Rare>();
    }
    m_rare->parentGroup = group;
}

void ConfigEntry::setAlias(const QString& alias)
{
    checkAlias(alias);
    // Texts that read the same are no change, a null and an empty one included.
    if (QStringView(alias) == m_alias.view()) {
        return;
    }
    // The value undo keeps takes no rendering it shares along (see shareTexts).
    m_alias.shareWithin(QString());
    // A null alias is stored as a default SharedText; any other text, empty included, is wrapped
    // as given.
    setStoredValue(m_alias, alias.isNull() ? SharedText() : SharedText(alias), aliasKey);
}

void ConfigEntry::setComment(const std::optional<QString>& comment)
{
    // Several lines are fine (each is written as a comment line); CR and NUL are not.
    if (comment && (comment->contains(u'\r') || comment->contains(QChar(u'\0')))) {
        ModelSupport::refuse(tr("%1 cannot contain line breaks or NUL characters.").arg(tr("The comment")));
    }
    // The first present comment allocates the Rare block through setRareValue.
    setRareValue(&Rare::comment, comment, commentKey);
}

void ConfigEntry::setHostName(const std::optional<QString>& hostName)
{
    checkSingleLine(hostName, "The host name");
    // Only a real change unshares the value, so an unchanged host name keeps using the document's
    // rendering.
    if (OptionalText(hostName) != m_hostName) {
        m_hostName.shareWithin(QString());
    }
    setStoredValue(m_hostName, OptionalText(hostName), hostNameKey);
}

void ConfigEntry::shareTexts(const QString& text)
{
    // Both fields may share the same rendering buffer.
    m_alias.shareWithin(text);
    m_hostName.shareWithin(text);
}

void ConfigEntry::setUser(const std::optional<QString>& user)
{
    checkSingleLine(user, "The user");
    setStoredValue(m_user, OptionalText(user), userKey);
}

void ConfigEntry::setPort(std::optional<int> port)
{
    // nullopt is stored as the noPort sentinel; port() turns it back into nullopt.
    setStoredValue(m_port, port.value_or(noPort), portKey);
}

void ConfigEntry::checkIcon(const QString& icon) const
{
    checkSingleLine(icon, "The icon name");
}

void ConfigEntry::setIcon(const std::optional<QString>& icon)
{
    // Clearing the icon (nullopt) skips the check and goes straight to the Rare field.
    if (icon) {
        checkIcon(*icon);
    }
    setRareValue(&Rare::icon, icon, iconKey);
}

void ConfigEntry::setShortcutNumber(std::optional<int> shortcutNumber)
{
    setRareValue(&Rare::shortcutNumber, shortcutNumber, shortcutNumberKey);
}

void ConfigEntry::setTagLabels(const QString& tagLabels)
{
    checkSingleLine(tagLabels, "A tag label");
    // The empty string is the default here, so an empty label list on an entry without Rare
    // allocates nothing.
    setRareValue(&Rare::tagLabels, tagLabels, tagLabelsKey);
}

void ConfigEntry::setIsGroup(bool isGroup)
{
    setStoredValue(m_isGroup, isGroup, isGroupKey);
}

void ConfigEntry::setInactive(bool inactive)
{
    setStoredValue(m_isInactive, inactive, isInactiveKey);
}

void ConfigEntry::setMatchConfigEntry(bool match)
{
    setStoredValue(m_matchConfigEntry, match, matchConfigEntryKey);
}

void ConfigEntry::setOrder(std::optional<qint64> order)
{
    setStoredValue(m_order, order.value_or(noOrder), orderKey);
}

void ConfigEntry::setParentGroup(ConfigEntryGroup* group)
{
    // A group inside itself would make every walk of the tree endless.
    for (const ConfigEntry* ancestor = group; ancestor; ancestor = ancestor->parentGroup()) {
        if (ancestor == this) {
            ModelSupport::refuse(tr("A group cannot be moved into itself or one of its groups."));
        }
    }
    // The store changes the group's member list and the entry's link together, following
    // entriesRelationship.
    store()->setOwner(ConfigEntryGroup::entriesRelationship(), this, group);
}

void ConfigEntry::setAvailability(HostAvailability availability)
{
    // Announced before the value changes, so observers still read the old availability at that
    // moment.
    announceChange(availabilityKey);
    setTransientValue(m_availability, availability, availabilityKey);
}

const MemberList<KeyValueGroup>& ConfigEntry::keyValueGroups() const
{
    // For an entry read from a file, the first call makes the missing groups; after that the list
    // is returned as it stands.
    if (!m_optionGroupsMade) {
        // Making them changes nothing anybody sees: they are as they would have been made with the entry.
        const_cast<ConfigEntry*>(this)->makeOptionGroups();
    }
    return m_keyValueGroups;
}

KeyValueGroup* ConfigEntry::optionGroupMade(KeywordGroup kind) const
{
    // Searches from the end, so a later group of the same kind wins, the same as in optionGroups.
    for (auto it = m_keyValueGroups.crbegin(); it != m_keyValueGroups.crend(); ++it) {
        if ((*it)->keywordGroup() == kind) {
            return *it;
        }
    }
    return nullptr;
}

KeyValueGroup* ConfigEntry::optionGroupForReading(KeywordGroup kind)
{
    if (KeyValueGroup* group = optionGroupMade(kind)) {
        return group;
    }
    const auto& kinds = KeywordGroup::entryGroups();
    // Once every group has been made, a missing group was deleted and is not made again; a kind
    // outside entryGroups never gets a group here.
    if (m_optionGroupsMade || std::find(kinds.cbegin(), kinds.cend(), kind) == kinds.cend()) {
        return nullptr;
    }
    return makeOptionGroup(kind);
}

KeyValueGroup* ConfigEntry::makeOptionGroup(KeywordGroup kind)
{
    // Those made so far are in the order of KeywordGroup::entryGroups(), which is that of their cases.
    qsizetype index = 0;
    // Finds the first made group whose kind value is not lower; with made kinds of values 0 and 3,
    // kind 2 goes in at index 1.
    while (index < m_keyValueGroups.size() && m_keyValueGroups.at(index)->keywordGroup()->value() < kind.value()) {
        ++index;
    }
    // Fields are set directly instead of through setName and setEntry, so no change is announced
    // and no undo step is recorded.
    auto* group = store()->insertPart<KeyValueGroup>(*this);
    group->m_name = KeyValueGroup::codeOf(kind);
    group->m_entry = this;
    m_keyValueGroups.insert(index, group);
    return group;
}

void ConfigEntry::makeOptionGroups()
{
    // Kinds already made while reading are skipped, so their options stay where they are.
    for (const KeywordGroup kind : KeywordGroup::entryGroups()) {
        if (!optionGroupMade(kind)) {
            makeOptionGroup(kind);
        }
    }
    m_optionGroupsMade = true;
}

QHash<KeywordGroup, KeyValueGroup*> ConfigEntry::optionGroups() const
{
    QHash<KeywordGroup, KeyValueGroup*> groups;
    // Goes through keyValueGroups, so missing groups are made first. Groups without a known kind
    // are skipped, and a later group of a kind replaces an earlier one in the hash.
    for (KeyValueGroup* group : keyValueGroups()) {
        if (const auto kind = group->keywordGroup()) {
            groups.insert(*kind, group);
        }
    }
    return groups;
}

KeyValueGroup* ConfigEntry::optionGroup(KeywordGroup kind) const
{
    // Returns the first match, unlike optionGroupMade, which returns the last.
    for (KeyValueGroup* group : keyValueGroups()) {
        if (group->keywordGroup() == kind) {
            return group;
        }
    }
    return nullptr;
}

bool ConfigEntry::isTemplate() const
{
    const KeyValue* option = getAppOptionKeyValue(Keyword::VELLORANTemplate);
    // Case-sensitive and exact; an option without a value compares unequal.
    return option && option->value() == u"yes";
}

bool ConfigEntry::hasFeature(ConfigEntryFeature feature) const
{
    // Every feature not listed, global included, is false in this class; subclasses can override.
    switch (feature.kind()) {
    case ConfigEntryFeature::Kind::draggable:
    case ConfigEntryFeature::Kind::mainConfigContent:
    case ConfigEntryFeature::Kind::activeActions:
        return true;
    case ConfigEntryFeature::Kind::isRootEntry:
        return parentGroup() == nullptr;
    default:
        return false;
    }
}

KeyValue* ConfigEntry::addKeyword(Keyword keyword, const QString& value)
{
    // The catch-all has no key of its own: an option "Unknown" would make ssh refuse the file.
    KeyValueGroup* group = keyword == Keyword::Unknown ? nullptr : optionGroup(keyword.group());
    if (!group) {
        return nullptr;
    }
    // Checked only after a group is found, so an entry without that group returns nullptr even for
    // a bad value.
    checkSingleLine(value, "An option value");
    auto* option = store()->insert<KeyValue>();
    option->setKey(keyword.name());
    option->setValue(value);
    option->setGroup(group);
    // Known keywords keep their group sorted. Only keywords the counter tracks change its counts
    // and top list.
    group->sortKeyValues();
    announceChange(keyValueGroupsKey);
    ModelSupport::postEntryChangedKeyValue(option);
    KeywordsCounter& counter = KeywordsCounter::shared();
    if (counter.counts(keyword)) {
        counter.increment(keyword);
        counter.updateTopKeywords();
    }
    return option;
}

KeyValue* ConfigEntry::addCustomKeyValue(const QString& key, const QString& value)
{
    // Custom keys are neither sorted nor counted, and no keyValueGroups change is announced for
    // them.
    KeyValueGroup* group = optionGroup(KeywordGroup::others);
    if (!group) {
        return nullptr;
    }
    checkSingleLine(key, "An option key");
    checkSingleLine(value, "An option value");
    auto* option = store()->insert<KeyValue>();
    option->setKey(key);
    option->setValue(value);
    option->setGroup(group);
    ModelSupport::postEntryChangedKeyValue(option);
    return option;
}

void ConfigEntry::removeKeyValue(KeyValue* keyValue)
{
    if (!keyValue) {
        return;
    }
    // The option is detached before the notices go out and deleted last, so the handlers still see
    // a live object. The counter is decremented only from one or more, so it never goes below
    // zero.
    keyValue->setGroup(nullptr);
    announceChange(keyValueGroupsKey);
    ModelSupport::postEntryChangedKeyValue(keyValue);
    KeywordsCounter& counter = KeywordsCounter::shared();
    const Keyword keyword = keyValue->keyword();
    if (counter.counts(keyword) && counter.count(keyword) >= 1) {
        counter.decrement(keyword);
        counter.updateTopKeywords();
    }
    keyValue->deleteFromStore();
}

KeyValue* ConfigEntry::getAppOptionKeyValue(Keyword keyword) const
{
    // The name is computed once per process. Only the first group with this name is searched, and
    // only m_keyValueGroups, so no groups are made here.
    static const QString appOptionsName = KeywordGroup(KeywordGroup::appOptions).rawValue();
    for (const KeyValueGroup* group : m_keyValueGroups) {
        if (group->name() != appOptionsName) {
            continue;
        }
        // Keys are compared as their lower-case forms, which is what a keyword's raw value is.
        const QString rawValue = keyword.rawValue();
        for (KeyValue* option : group->keyValues()) {
            if (option->key().compare(rawValue, Qt::CaseInsensitive) == 0) {
                return option;
            }
        }
        return nullptr;
    }
    return nullptr;
}

QList<QString> ConfigEntry::aliasErrors(const QString& terminal) const
{
    // Only the first pattern is checked; later names in the alias are not.
    const QString word = firstPattern(alias());
    QStringList errors;
    if (word.contains(u'*') || word.contains(u'?')) {
        errors.push_back(tr("Alias cannot contains matching characters '*' or '?'"));
    }
    if (word.contains(u'@')) {
        errors.push_back(tr("Alias contains '@' that collide with 'user@host' ssh url notation."));
    }
    // Returns early, so a '!' alias gets no character-set or URL messages, though the '*', '?' and
    // '@' ones added above stay.
    if (word.startsWith(u'!')) {
        errors.push_back(tr("Host is configured as negated entry (alias has prefix '!')"));
        return errors;
    }
    // At most one of these can match, since the word has one first character.
    for (const QChar c : { QChar(u'-'), QChar(u'~'), QChar(u'#') }) {
        if (word.startsWith(c)) {
            errors.push_back(
                tr("Alias '%1' begins with character '%2'. This character is not allowed in ssh connection string.")
                    .arg(word, c));
        }
    }
    // In the App Store build the URL form is always checked, and the character set only for the
    // Konsole terminal; otherwise only the character set is checked.
    if (ModelSupport::isAppStore()) {
        if (!convertsToUrl(word)) {
            errors.push_back(tr("Alias '%1' cannot be converted to ssh url for connection.").arg(word));
        }
        if (terminal == ModelSupport::konsoleDesktopId()) {
            if (const auto c = firstDisallowed(word, allowedInConnection)) {
                errors.push_back(
                    tr("Alias '%1' contains character '%2' that is not allowed in ssh connection string in Konsole.")
                        .arg(word, *c));
            }
        }
    } else if (const auto c = firstDisallowed(word, allowedInConnection)) {
        errors.push_back(
            tr("Alias '%1' contains character '%2' that is not allowed in ssh connection string.").arg(word, *c));
    }
    return errors;
}

ConfigEntry::ValidationResult ConfigEntry::validateForConnection() const
{
    // Global entries and groups are invalid with no messages, so nothing is shown to the user.
    if (hasFeature(ConfigEntryFeature::global) || m_isGroup) {
        return { false, {} };
    }
    if (m_isInactive) {
        return { false, { tr("This configuration is disabled.") } };
    }
    if (isTemplate()) {
        return { false, { tr("This configuration is marked as a template.") } };
    }
    if (m_alias.view().isEmpty()) {
        return { false, { tr("Alias is empty") } };
    }
    // The user name needs no check of its own: a command gets it as one argument, a URL percent-encoded.
    const QStringList options = commandOptions(*this);
    const std::optional<QString> hostName = this->hostName();
    if (hostName && options.contains(QStringLiteral("hostname")) && !hostName->trimmed().isEmpty()) {
        return ValidationResult::valid;
    }
    const QStringList errors = aliasErrors(terminalDesktopId());
    if (errors.isEmpty()) {
        return ValidationResult::valid;
    }
    return { false, errors };
}

const QStringList& ConfigEntry::keyPathsAffectingConnectionChecks()
{
    // "isTemplate" is not a stored key of this class; changes to the application options are
    // reported under it.
    static const QStringList keys = { QString::fromLatin1(aliasKey), QString::fromLatin1(hostNameKey),
        QStringLiteral("isTemplate"), QString::fromLatin1(userKey) };
    return keys;
}

ConfigEntry::ValidationResult ConfigEntry::validateForAvailabilityCheck() const
{
    if (m_isGroup) {
        return ValidationResult::valid;
    }
    if (hasFeature(ConfigEntryFeature::global)) {
        return { false, {} };
    }
    // A pattern stands for hosts that are only named when connecting, and several plain names without a
    // HostName for several hosts: neither is one host that can be checked.
    const QStringList patterns = alias().simplified().split(u' ', Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        if (pattern.contains(u'*') || pattern.contains(u'?') || pattern.startsWith(u'!')) {
            return { false,
                { tr("Host '%1' is a pattern for many hosts, not one host that can be checked.")
                        .arg(alias().simplified()) } };
        }
    }
    // Several plain names pass when a HostName is set.
    if (!m_hostName.has_value() && patterns.size() > 1) {
        return { false,
            { tr("Host '%1' names several hosts: give it a HostName to check the host they reach.")
                    .arg(alias().simplified()) } };
    }
    // The host ssh reads: the file's quotes are not part of it.
    const std::optional<QString> hostName = this->hostName();
    // Without a HostName this is the alias's first pattern.
    const QString host = hostName ? ConfigValue(Keyword::Hostname, *hostName).word() : sshHost();
    qsizetype start = 0;
    qsizetype end = host.size();
    // Trims non-alphanumeric characters from both ends only to learn whether any letter or digit
    // remains: "--" leaves nothing and is refused. The URL test still uses the whole host.
    while (start < end && !isAlphanumeric(host.at(start))) {
        ++start;
    }
    while (end > start && !isAlphanumeric(host.at(end - 1))) {
        --end;
    }
    if (end > start && convertsToUrl(host)) {
        return ValidationResult::valid;
    }
    return { false, { tr("Host '%1' cannot be converted to ssh url availability check.").arg(host) } };
}

QString ConfigEntry::terminalDesktopId() const
{
    const KeyValue* option = getAppOptionKeyValue(Keyword::VELLORANTerminal);
    // An option that is present but has no value falls back to the terminal setting.
    if (option && option->value()) {
        return *option->value();
    }
    return ModelSupport::sshTerminal();
}

std::optional<QString> ConfigEntry::connectionCommandId() const
{
    const KeyValue* option = getAppOptionKeyValue(Keyword::VELLORANConnectionCommand);
    // Also nullopt when the option exists but has no value.
    return option ? option->value() : std::nullopt;
}

QString ConfigEntry::sshHost() const
{
    const std::optional<QString> hostName = this->hostName();
    // An empty alias with no HostName gives the empty string.
    return hostName ? *hostName : firstPattern(alias());
}

std::optional<QString> ConfigEntry::portKnockingText() const
{
    const KeyValue* option = getAppOptionKeyValue(Keyword::VELLORANPortKnocking);
    return option ? option->value() : std::nullopt;
}

void ConfigEntry::setPortKnockingText(const QString& text)
{
    KeyValue* option = getAppOptionKeyValue(Keyword::VELLORANPortKnocking);
    // Adds the option for a non-empty text, changes it, or removes it for the empty text; empty
    // text with no option changes nothing.
    if (!option) {
        if (!text.isEmpty()) {
            addKeyword(Keyword::VELLORANPortKnocking, text);
        }
    } else if (!text.isEmpty()) {
        option->setValue(text);
    } else {
        removeKeyValue(option);
    }
}

void ConfigEntry::setConnectionCommandOptionsResolver(ConnectionCommandOptionsResolver resolver)
{
    // Applies to all entries; an empty function brings back the default of "alias" only.
    commandOptionsResolver() = std::move(resolver);
}

void ConfigEntry::setPasswordAccountRemovalHandler(PasswordAccountRemovalHandler handler)
{
    passwordRemovalHandler() = std::move(handler);
}

void ConfigEntry::awakeFromInsert()
{
    // An entry made by an edit gets its groups in the same undo step. One read from a file (undo
    // registration is off then) gets each when first asked for: a large file has tens of thousands of
    // entries, and most of them are never shown with their groups.
    if (!store()->undoStack().isRecording()) {
        // Entries read from a file return here; their groups come later through
        // optionGroupForReading or keyValueGroups.
        return;
    }
    for (const KeywordGroup kind : KeywordGroup::entryGroups()) {
        // Made through setName and setEntry, so they become part of the recording undo step,
        // unlike makeOptionGroup.
        auto* group = store()->insert<KeyValueGroup>();
        group->setName(kind.rawValue());
        group->setEntry(this);
    }
    m_optionGroupsMade = true;
}

void ConfigEntry::prepareForDeletion()
{
    const KeyValue* password = getAppOptionKeyValue(Keyword::VELLORANPassword);
    // Nothing is reported when there is no handler, no password option, or no value.
    if (password && password->value() && passwordRemovalHandler()) {
        passwordRemovalHandler()(*password->value());
    }
}

void ConfigEntry::collectCascade(std::vector<StoreObject*>& objects) const
{
    // All of them, so that a deleted entry has every group, deleted with it, and makes none later.
    const MemberList<KeyValueGroup>& groups = keyValueGroups();
    // keyValueGroups makes any missing groups first and sets m_optionGroupsMade, so a deleted
    // entry makes none afterwards.
    objects.insert(objects.end(), groups.cbegin(), groups.cend());
}

void ConfigEntry::nullifyRelationships()
{
    // Detaches from the group through the setter; with a null group its loop over ancestors is
    // empty.
    setParentGroup(nullptr);
}
