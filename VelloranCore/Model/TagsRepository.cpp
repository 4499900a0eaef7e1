#include "TagsRepository.h"

#include "ConfigEntry.h"
#include "KeyValue.h"
#include "ModelSupport.h"

#include <algorithm>

namespace {

QList<ConfigEntryTag> sortedByLabel(QList<ConfigEntryTag> tags)
{
    std::stable_sort(tags.begin(), tags.end());
    return tags;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(u'\0'));
}

} // namespace

TagsRepository& TagsRepository::defaultRepository()
{
    static TagsRepository repository;
    return repository;
}

void TagsRepository::loadBuiltInTags()
{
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
        ModelSupport::refuse(ModelSupport::localized(QStringLiteral("A tag label cannot be empty.")));
    }
    if (hasLineBreak(label) || hasLineBreak(color)) {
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
    m_storage.insert(label.toLower(), tag);
    return tag;
}

void TagsRepository::remove(const ConfigEntryTag& tag)
{
    m_tagsAreCustomized = true;
    m_storage.remove(tag.label.toLower());
}

QList<ConfigEntryTag> TagsRepository::tags(const ConfigEntry* on)
{
    QList<ConfigEntryTag> tags;
    if (!on || on->tagLabels().isEmpty()) {
        return tags;
    }
    QStringList pieces = on->tagLabels().split(u'#');
    if (!pieces.isEmpty() && pieces.last().isEmpty()) {
        pieces.removeLast();
    }
    for (const QString& piece : std::as_const(pieces)) {
        if (piece.isEmpty()) {
            continue;
        }
        loadBuiltInTags();
        const auto found = m_storage.constFind(piece.toLower());
        if (found != m_storage.cend()) {
            tags.push_back(found.value());
        }
    }
    return tags;
}

void TagsRepository::toggle(const ConfigEntryTag& tag, ConfigEntry* on)
{
    QList<ConfigEntryTag> current = tags(on);
    if (!current.contains(tag)) {
        current.prepend(tag);
    } else {
        current.removeAll(tag);
    }
    setTags(current, on);
}

void TagsRepository::detachAll(ConfigEntry* from)
{
    setTags({}, from);
}

void TagsRepository::updateTags(ConfigEntry* forEntry)
{
    setTags(tags(forEntry), forEntry);
}

void TagsRepository::setTags(const QList<ConfigEntryTag>& tags, ConfigEntry* entry)
{
    if (!entry) {
        return;
    }
    KeyValue* option = entry->getAppOptionKeyValue(Keyword::VELLORANTags);
    if (!tags.isEmpty()) {
        QStringList labels;
        for (const ConfigEntryTag& tag : tags) {
            labels.push_back(tag.label);
        }
        entry->setTagLabels(u'#' + labels.join(u'#') + u'#');
        if (option) {
            ModelSupport::postEntryChangedKeyValue(option);
        } else {
            entry->addKeyword(Keyword::VELLORANTags, QString());
        }
    } else {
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
    m_storage.insert(pieces.at(1).toLower(), ConfigEntryTag { pieces.at(1), pieces.at(0) });
}

void TagsRepository::appendToContent(QString& content) const
{
    if (m_storage.isEmpty() || !m_tagsAreCustomized) {
        return;
    }
    for (const ConfigEntryTag& tag : sortedByLabel(m_storage.values())) {
        content += QStringLiteral("#VELLORAN_TAG:") + tag.color + u':' + tag.label + u'\n';
    }
    content += u'\n';
}
