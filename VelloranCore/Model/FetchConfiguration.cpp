/*
 * Builds the named fetch requests of the model. Each request pairs a predicate with sort
 * descriptors, and each predicate is built from a text form and a C++ test over one object. Shared
 * predicates and orders are function-local statics: they are built on first use and then handed
 * out by reference. Helpers fold text for tag matching and turn key paths into their "~" and full
 * forms. The explicit instantiations at the end produce the presets for the three record types.
 */
#include "FetchConfiguration.h"

#include "ConfigEntryGroup.h"
#include "IncludeEntryGroup.h"
#include "KeyValueGroup.h"
#include "ModelSupport.h"

#include <QDir>

namespace {

// Lower case without diacritics, as a "[cd]" comparison sees text.
QString folded(const QString& text)
{
    // NFKD splits a letter from its combining marks, so "é" becomes "e" plus an accent mark.
    // Dropping the marks leaves the base letters, and case folding then runs on the shorter text.
    QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (!c.isMark()) {
            result += c;
        }
    }
    return result.toCaseFolded();
}

// `path` with the home folder in front replaced by "~", when the home folder is a leading run of
// whole path components; unchanged otherwise.
QString withTilde(const QString& path, const QString& home)
{
    // cleanPath drops a trailing slash, so "/home/a/" compares as "/home/a". An empty or root home
    // is never replaced.
    const QString cleanHome = QDir::cleanPath(home);
    if (cleanHome.isEmpty() || cleanHome == u"/") {
        return path;
    }
    if (path == cleanHome) {
        return QStringLiteral("~");
    }
    // The added "/" keeps home "/home/a" from matching "/home/ab/key", so only whole components
    // count. For example, "/home/a/.ssh/id" becomes "~/.ssh/id".
    if (path.startsWith(cleanHome + u'/')) {
        return u'~' + path.mid(cleanHome.size());
    }
    return path;
}

// `path` with a leading "~/" expanded to the home folder, standardized.
QString withHome(const QString& path, const QString& home)
{
    // Only a leading "~/" is expanded. A bare "~" or "~user/x" is only cleaned.
    if (path.startsWith(u"~/")) {
        return QDir::cleanPath(home + u'/' + path.mid(2));
    }
    return QDir::cleanPath(path);
}

} // namespace

const Predicate<ConfigEntry>& ConfigEntryPredicates::rootEntries()
{
    // Built once and shared by every caller, including rootEntries() below.
    static const Predicate<ConfigEntry> predicate(
        QStringLiteral("parentGroup == nil"), [](const ConfigEntry& entry) { return entry.parentGroup() == nullptr; });
    return predicate;
}

const SortDescriptor<ConfigEntry>& ConfigEntrySortDescriptors::byOrderAscending()
{
    static const auto descriptor = SortDescriptor<ConfigEntry>::number(
        QStringLiteral("order"), [](const ConfigEntry& entry) { return entry.order(); });
    return descriptor;
}

const SortDescriptor<ConfigEntry>& ConfigEntrySortDescriptors::byAliasAscending()
{
    static const auto descriptor = SortDescriptor<ConfigEntry>::text(
        QStringLiteral("alias"), [](const ConfigEntry& entry) { return std::optional<QString>(entry.alias()); }, true,
        SortDescriptor<ConfigEntry>::Comparison::LocalizedCaseInsensitive);
    return descriptor;
}

template <class T> FetchConfiguration<GlobalConfigEntry> FetchConfiguration<T>::globalConfigEntry()
{
    return {};
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::allEntries()
{
    // The first member is a default predicate; the only sort is by order.
    return { { {}, { ConfigEntrySortDescriptors::byOrderAscending() } } };
}

namespace {
Predicate<ConfigEntry> activeNonGroup()
{
    // Returned by value as a copy of the static, so both active-entry presets use one test.
    static const Predicate<ConfigEntry> predicate(QStringLiteral("isGroup == NO AND isInactive == NO"),
        [](const ConfigEntry& entry) { return !entry.isGroup() && !entry.isInactive(); });
    return predicate;
}
} // namespace

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::activeNonGroupEntries()
{
    return { { activeNonGroup(), {} } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::activeNonGroupEntriesSorted()
{
    return { { activeNonGroup(), { ConfigEntrySortDescriptors::byAliasAscending() } } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::templateEntries()
{
    static const Predicate<ConfigEntry> predicate(
        QStringLiteral("SUBQUERY(keyValueGroups, $group, $group.name == %@\n  AND SUBQUERY($group.keyValues, $kv, "
                       "$kv.key == %@ AND $kv.value == %@).@count > 0\n).@count > 0"),
        [](const ConfigEntry& entry) {
            // An entry matches when any of its option groups named as the application's group
            // holds "#VELLORANTemplate" with the exact value "yes". The match is case-sensitive,
            // so "Yes" does not mark a template.
            static const QString groupName = KeywordGroup(KeywordGroup::appOptions).rawValue();
            static const QString key = QStringLiteral("#VELLORANTemplate");
            for (const KeyValueGroup* group : entry.optionGroupsMade()) {
                if (group->name() != groupName) {
                    continue;
                }
                for (const KeyValue* option : group->keyValues()) {
                    if (option->key() == key && option->value() == u"yes") {
                        return true;
                    }
                }
            }
            return false;
        });
    return { { predicate, { ConfigEntrySortDescriptors::byAliasAscending() } } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::rootEntries()
{
    return { { ConfigEntryPredicates::rootEntries(), { ConfigEntrySortDescriptors::byOrderAscending() } } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::rootMainEntries()
{
    static const Predicate<ConfigEntry> predicate(
        QStringLiteral("parentGroup == nil AND entity.name != 'GlobalConfigEntry' AND entity.name != "
                       "'IncludeEntryGroup' AND order != nil"),
        [](const ConfigEntry& entry) {
            // The entity comparisons are by address: each staticEntity() is a single local object,
            // so the address identifies the type. Entries without an order are left out as well.
            return entry.parentGroup() == nullptr && &entry.entity() != &GlobalConfigEntry::staticEntity()
                && &entry.entity() != &IncludeEntryGroup::staticEntity() && entry.order().has_value();
        });
    return { { predicate, { ConfigEntrySortDescriptors::byOrderAscending() } } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::entry(int withShortcut)
{
    // The number is put into the text form; the test compares shortcutNumber() with it directly.
    return { { Predicate<ConfigEntry>(QStringLiteral("shortcutNumber == %1").arg(withShortcut),
                   [withShortcut](const ConfigEntry& entry) { return entry.shortcutNumber() == withShortcut; }),
        {} } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::entry(const QString& withAlias)
{
    // Host patterns may be separated by tabs as well as blanks.
    const QString blank = withAlias + u' ';
    // For example, "web" matches the aliases "web", "WEB", "web db" and "web\tdb", but not
    // "webserver". The text form names only the blank case; the test also accepts the tab.
    const QString tab = withAlias + u'\t';
    return { { Predicate<ConfigEntry>(QStringLiteral("alias ==[c] %1 OR alias BEGINSWITH[c] %2").arg(withAlias, blank),
                   [withAlias, blank, tab](const ConfigEntry& entry) {
                       const QString& alias = entry.alias();
                       return alias.compare(withAlias, Qt::CaseInsensitive) == 0
                           || alias.startsWith(blank, Qt::CaseInsensitive)
                           || alias.startsWith(tab, Qt::CaseInsensitive);
                   }),
        { ConfigEntrySortDescriptors::byAliasAscending() } } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::entriesAfter(const ConfigEntry& entry)
{
    ConfigEntryGroup* parent = entry.parentGroup();
    // An entry without an order counts as 0, so siblings with order 1 and up follow it. Candidates
    // without an order never match. Root siblings compare equal through their null parent.
    const qint64 order = entry.order().value_or(0);
    const QString format = parent ? QStringLiteral("parentGroup = %@ AND order > %1").arg(order)
                                  : QStringLiteral("parentGroup = nil AND order > %1").arg(order);
    return { { Predicate<ConfigEntry>(format,
                   [parent, order](const ConfigEntry& candidate) {
                       return candidate.parentGroup() == parent && candidate.order() && *candidate.order() > order;
                   }),
        { ConfigEntrySortDescriptors::byOrderAscending() } } };
}

template <class T> FetchConfiguration<ConfigEntry> FetchConfiguration<T>::entries(const QString& withTagLabel)
{
    // The label is folded once here, and each entry's tag text is folded per test. For example,
    // "Cafe" matches the tag text "café, work", since both fold to contain "cafe".
    const QString label = folded(withTagLabel);
    return { { Predicate<ConfigEntry>(QStringLiteral("tagLabels contains[cd] %1").arg(withTagLabel),
                   [label](const ConfigEntry& entry) { return folded(entry.tagLabels()).contains(label); }),
        {} } };
}

template <class T> FetchConfiguration<KeyValue> FetchConfiguration<T>::identities(const QString& withURL)
{
    // Both spellings are made from whichever form `withURL` has. For example, "/home/a/.ssh/id"
    // yields "~/.ssh/id" and itself. The key must be exactly "IdentityFile", and options with no
    // value never match.
    const QString home = ModelSupport::homeDir();
    const QString tilde = withTilde(withURL, home);
    const QString expanded = withHome(withURL, home);
    return { { Predicate<KeyValue>(
                   QStringLiteral("key == %@ AND (value ==[c] %1 OR value ==[c] %2)").arg(tilde, expanded),
                   [tilde, expanded](const KeyValue& option) {
                       // The stored spelling is compared, ignoring case, so a path written in
                       // quotes in the file does not match.
                       return option.key() == u"IdentityFile" && option.value()
                           && (option.value()->compare(tilde, Qt::CaseInsensitive) == 0
                               || option.value()->compare(expanded, Qt::CaseInsensitive) == 0);
                   }),
        {} } };
}

// These definitions back the extern declarations in the header, which otherwise leave other
// translation units without the preset functions.
template struct FetchConfiguration<ConfigEntry>;
template struct FetchConfiguration<GlobalConfigEntry>;
template struct FetchConfiguration<KeyValue>;
