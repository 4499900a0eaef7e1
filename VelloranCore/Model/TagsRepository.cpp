/*
 * Keeps tag definitions in a hash keyed by lower-case label, and each entry's labels in its
 * tag-label text as "#a#b#", mirrored by a VELLORANTags app option. Reads load the seven built-in
 * tags only while nothing is customised and the hash is empty. createTag, remove and
 * addTagDefinition set the customised flag, which stops that loading and lets appendToContent
 * write the definitions back as "#VELLORAN_TAG:colour:label" lines. Every entry change made here
 * goes through setLabels.
 */
#include "TagsRepository.h"

#include "ConfigEntry.h"
#include "KeyValue.h"
#include "ModelSupport.h"

#include "VelloranCore/Foundation/Utils.h"

#include <algorithm>

namespace {

QList<ConfigEntryTag> sortedByLabel(QList<ConfigEntryTag> tags)
{
    // Uses ConfigEntryTag's own ordering; the stable sort keeps the hash's order among tags that
    // compare equal.
    std::stable_sort(tags.begin(), tags.end());
    return tags;
}

} // namespace

TagsRepository& TagsRepository::defaultRepository()
{
    // A function-local static, built on the first call.
    static TagsRepository repository;
    return repository;
}

void TagsRepository::loadBuiltInTags()
{
    // Once customised, the built-ins never come back, even after every tag is removed. A createTag
    // on a fresh repository therefore leaves that tag alone, with no built-ins.
    if (m_tagsAreCustomized || !m_storage.isEmpty()) {
        return;
    }
    static const QList<ConfigEntryTag> builtIn = {
        { QStringLiteral("Red"), QStringLiteral("#B60205") },
        { QStringLiteral("Pink"), QStringLiteral("#E99695") },
        { QStringLiteral("Yellow"), QStringLiteral("#FEBC2E") },
        { QStringLiteral("Green"), QStringLiteral("#62BA46") },
        { QStringLiteral("Blue"), QStringLiteral("#007AFF") },
        { QStringLiteral("Purple"), QStringLiteral("#5319E7") },
        { QStringLiteral("Gray"), QStringLiteral("#8C8C8C") },
    };
    for (const ConfigEntryTag& tag : builtIn) {
        // The lower-case key lets "red" and "Red" find the same definition.
        m_storage.insert(tag.label.toLower(), tag);
    }
}

QList<ConfigEntryTag> TagsRepository::allTags()
{
    loadBuiltInTags();
    return sortedByLabel(m_storage.values());
}

QList<ConfigEntryTag> TagsRepository::favouriteTags()
{
    QList<ConfigEntryTag> tags;
    for (const QString& label : ModelSupport::favoriteTags()) {
        loadBuiltInTags();
        const auto found = m_storage.constFind(label.toLower());
        if (found != m_storage.cend()) {
            tags.push_back(found.value());
        }
    }
    return tags;
}

std::optional<ConfigEntryTag> TagsRepository::tag(const QString& byLabel)
{
    loadBuiltInTags();
    const auto found = m_storage.constFind(byLabel.toLower());
    if (found == m_storage.cend()) {
        return std::nullopt;
    }
    return found.value();
}

ConfigEntryTag TagsRepository::createTag(const QString& label, const QString& color)
{
    if (label.isEmpty()) {
        // refuse throws, so a refused label stores nothing and leaves the flag unchanged.
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("A tag label cannot be empty.")));
    }
    if (Utils::hasLineBreakOrNul(label) || Utils::hasLineBreakOrNul(color)) {
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("%1 cannot contain line breaks or NUL characters."))
                                 .arg(ModelSupport::localized(QStringLiteral("A tag"))));
    }
    if (label.contains(u':') || label.contains(u'#') || label.contains(u',')) {
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("A tag label cannot contain ':', '#' or ','.")));
    }
    if (color.contains(u':')) {
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("A tag colour cannot contain ':'.")));
    }
    m_tagsAreCustomized = true;
    const ConfigEntryTag tag { label, color };
    // An existing definition with the same lower-case key is replaced, so "RED" replaces "Red".
    m_storage.insert(label.toLower(), tag);
    return tag;
}

void TagsRepository::remove(const ConfigEntryTag& tag)
{
    // Even a label that was never defined marks the repository as customised.
    m_tagsAreCustomized = true;
    m_storage.remove(tag.label.toLower());
}

QList<ConfigEntryTag> TagsRepository::tags(const ConfigEntry* on)
{
    QList<ConfigEntryTag> tags;
    for (const QString& label : labels(on)) {
        loadBuiltInTags();
        const auto found = m_storage.constFind(label.toLower());
        if (found != m_storage.cend()) {
            tags.push_back(found.value());
        }
    }
    return tags;
}

QStringList TagsRepository::labels(const ConfigEntry* on)
{
    if (!on || on->tagLabels().isEmpty()) {
        return {};
    }
    // "#web#db#" splits, with empty pieces skipped, into ["web", "db"].
    return on->tagLabels().split(u'#', Qt::SkipEmptyParts);
}

void TagsRepository::toggle(const ConfigEntryTag& tag, ConfigEntry* on)
{
    QStringList current = labels(on);
    const qsizetype before = current.size();
    // Every copy of the label is removed, in any letter case.
    current.removeIf([&tag](const QString& label) { return label.compare(tag.label, Qt::CaseInsensitive) == 0; });
    // When nothing was removed, the entry did not carry the label, so it is attached.
    if (current.size() == before) {
        current.prepend(tag.label);
    }
    setLabels(current, on);
}

bool TagsRepository::removeLabel(const QString& label, ConfigEntry* from)
{
    QStringList current = labels(from);
    const qsizetype before = current.size();
    current.removeIf([&label](const QString& carried) { return carried.compare(label, Qt::CaseInsensitive) == 0; });
    // An entry without the label returns before setLabels, so neither its text nor its option is
    // touched.
    if (current.size() == before) {
        return false;
    }
    setLabels(current, from);
    return true;
}

void TagsRepository::detachAll(ConfigEntry* from)
{
    setLabels({}, from);
}

void TagsRepository::updateTags(ConfigEntry* forEntry)
{
    QStringList current = labels(forEntry);
    for (QString& label : current) {
        if (const auto definition = tag(label)) {
            label = definition->label;
        }
    }
    setLabels(current, forEntry);
}

void TagsRepository::setLabels(const QStringList& labels, ConfigEntry* entry)
{
    if (!entry) {
        return;
    }
    // "#" separates the labels of the entry and "," those of the file's tag line: a label holding
    // either could not be read back as itself.
    QStringList kept;
    for (const QString& label : labels) {
        // Empty labels are dropped as well, since "##" would read back as nothing.
        if (!label.isEmpty() && !label.contains(u'#') && !label.contains(u',')) {
            kept.push_back(label);
        }
    }
    KeyValue* option = entry->getAppOptionKeyValue(Keyword::VELLORANTags);
    if (!kept.isEmpty()) {
        // Each label is enclosed by "#" on both sides, so ["web", "db"] becomes "#web#db#".
        entry->setTagLabels(u'#' + kept.join(u'#') + u'#');
        if (option) {
            // An existing option is only announced as changed; otherwise an empty-valued
            // VELLORANTags option is added.
            ModelSupport::postEntryChangedKeyValue(option);
        } else {
            entry->addKeyword(Keyword::VELLORANTags, QString());
        }
    } else {
        // With no labels left, the text is cleared and the option removed.
        entry->setTagLabels(QString());
        if (option) {
            entry->removeKeyValue(option);
        }
    }
}

void TagsRepository::addTagDefinition(const QString& fromLine)
{
    // At most two splits at ":", empty pieces kept except an empty last one.
    QStringList pieces;
    // "#B60205:Red" gives ["#B60205", "Red"]. "c:l:" gives ["c", "l", ""], whose empty last piece
    // is then dropped. "c:l:x" gives three pieces and "Red" gives one, and both are ignored.
    const qsizetype first = fromLine.indexOf(u':');
    if (first < 0) {
        pieces = { fromLine };
    } else {
        const qsizetype second = fromLine.indexOf(u':', first + 1);
        pieces.push_back(fromLine.left(first));
        if (second < 0) {
            pieces.push_back(fromLine.mid(first + 1));
        } else {
            pieces.push_back(fromLine.mid(first + 1, second - first - 1));
            pieces.push_back(fromLine.mid(second + 1));
        }
    }
    if (!pieces.isEmpty() && pieces.last().isEmpty()) {
        pieces.removeLast();
    }
    if (pieces.size() != 2) {
        return;
    }
    m_tagsAreCustomized = true;
    // The first piece is the colour and the second the label; ":Red" is kept with an empty colour.
    m_storage.insert(pieces.at(1).toLower(), ConfigEntryTag { pieces.at(1), pieces.at(0) });
}

void TagsRepository::appendToContent(QString& content) const
{
    // Built-ins alone, with no customisation, write nothing into the file.
    if (m_storage.isEmpty() || !m_tagsAreCustomized) {
        return;
    }
    for (const ConfigEntryTag& tag : sortedByLabel(m_storage.values())) {
        content += QStringLiteral("#VELLORAN_TAG:") + tag.color + u':' + tag.label + u'\n';
    }
    // An empty line closes the block of definitions.
    content += u'\n';
}
