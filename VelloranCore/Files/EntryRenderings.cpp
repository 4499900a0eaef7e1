#include "VelloranCore/Files/EntryRenderings.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/StoreChange.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <algorithm>

namespace {

bool isUnnamedHost(const ConfigEntry& entry)
{
    return !entry.isGroup() && !entry.hasFeature(ConfigEntryFeature::global) && !entry.matchConfigEntry()
        && entry.alias().trimmed().isEmpty();
}

} // namespace

EntryRenderings::EntryRenderings(const ConfigSourceMap& sources)
    : m_sources(sources)
{
}

QString EntryRenderings::FileText::text() const
{
    qsizetype size = first.size();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        size += pieces.at(i).text.size();
    }
    QString text;
    text.reserve(size);
    text += first;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        text += pieces.at(i).text;
    }
    return text;
}

QStringList EntryRenderings::FileText::readingPieces() const
{
    QStringList texts;
    texts.reserve(pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        texts.append(i == 0 ? first : pieces.at(i).text);
    }
    return texts;
}

std::optional<ConfigWriter::Span> EntryRenderings::FileText::spanOf(const ConfigEntry* entry) const
{
    int line = 1;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces.at(i);
        const QString& text = i == 0 ? first : piece.text;
        const int lines = i == 0 ? int(first.count(u'\n')) : piece.lines;
        if (piece.entry == entry && piece.spanned) {
            const int firstLine = line + (text.startsWith(u'\n') ? 1 : 0);
            return ConfigWriter::Span { firstLine, std::max(firstLine, line + lines - 1) };
        }
        line += lines;
    }
    return std::nullopt;
}

void EntryRenderings::follow(Store* store)
{
    if (store == m_store) {
        return;
    }
    clear();
    m_store = store;
    m_observation = store ? store->observe([this](const StoreChange& change) { changed(change); }) : ObservationToken();
}

void EntryRenderings::clear()
{
    m_renderings.clear();
    m_changedAt.clear();
    m_plainTexts.clear();
    m_firsts.clear();
    m_everythingChangedAt = ++m_generation;
}

void EntryRenderings::entryChanged(const ConfigEntry* entry)
{
    m_changedAt.insert(entry, m_generation);
}

void EntryRenderings::changed(const StoreChange& change)
{
    ++m_generation;
    if (const auto* option = dynamic_cast<const KeyValue*>(change.object)) {
        // A deleted option has left its group already: the group's change names the entry.
        if (const KeyValueGroup* group = option->group(); group && group->entry()) {
            entryChanged(group->entry());
        }
        return;
    }
    if (const auto* group = dynamic_cast<const KeyValueGroup*>(change.object)) {
        if (group->entry()) {
            entryChanged(group->entry());
        }
        return;
    }
    if (const auto* entry = dynamic_cast<const ConfigEntry*>(change.object)) {
        entryChanged(entry);
        // The members write the id of the group they are in.
        if (const auto* group = dynamic_cast<const ConfigEntryGroup*>(entry);
            group && change.key && qstrcmp(change.key, ConfigEntryGroup::idKey) == 0) {
            for (const ConfigEntry* member : group->childEntries()) {
                entryChanged(member);
            }
        }
        return;
    }
    m_everythingChangedAt = m_generation;
}

void EntryRenderings::appendPiece(FileText& file, const ConfigEntry& entry, const IncludedFile* owner, bool spanned,
    bool forReading, const std::function<void(const ConfigWriter&, QString&)>& render)
{
    const Key key { &entry, owner };
    if (isUnnamedHost(entry)) {
        ConfigWriter writer(m_sources);
        writer.nameUnnamedHosts(forReading);
        QString text;
        render(writer, text);
        if (!text.isEmpty()) {
            const int lines = int(text.count(u'\n'));
            file.pieces.append({ std::move(text), lines, &entry, owner, spanned, false });
        }
        return;
    }
    const quint64 changedAt = std::max(m_everythingChangedAt, m_changedAt.value(&entry, 0));
    Rendering& rendering = m_renderings[key];
    if (rendering.renderedAt == 0 || rendering.renderedAt < changedAt) {
        ConfigWriter writer(m_sources);
        // Written into one buffer that keeps its room, then copied once at its size: no piece grows
        // through several allocations, and none keeps room it does not use.
        m_scratch.resize(0);
        render(writer, m_scratch);
        if (rendering.renderedAt == 0 || m_scratch != rendering.text) {
            rendering.text = QString(m_scratch.constData(), m_scratch.size());
            rendering.lines = int(rendering.text.count(u'\n'));
        }
        rendering.renderedAt = m_generation;
    }
    if (!rendering.text.isEmpty()) {
        file.pieces.append({ rendering.text, rendering.lines, &entry, owner, spanned, true });
    }
}

void EntryRenderings::appendText(FileText& file, const QString& text, const QString& purpose)
{
    if (text.isEmpty()) {
        return;
    }
    QString& kept = m_plainTexts[purpose];
    if (kept != text) {
        kept = text;
    }
    file.pieces.append({ kept, int(kept.count(u'\n')), nullptr, nullptr, false, false });
}

void EntryRenderings::finish(FileText& file, const QString& purpose)
{
    if (file.pieces.isEmpty()) {
        return;
    }
    const QString& first = file.pieces.constFirst().text;
    if (!first.startsWith(u'\n')) {
        file.first = first;
        return;
    }
    auto& [from, begun] = m_firsts[purpose];
    if (from != first) {
        from = first;
        begun = first.mid(1);
    }
    file.first = begun;
}

void EntryRenderings::appendGroup(FileText& file, const ConfigEntryGroup& group, bool forReading)
{
    appendPiece(file, group, nullptr, false, forReading,
        [&](const ConfigWriter& writer, QString& text) { writer.appendGroupLine(text, group); });
    for (const ConfigEntry* member : group.childEntries()) {
        if (member->isGroup()) {
            appendGroup(file, static_cast<const ConfigEntryGroup&>(*member), forReading);
        } else {
            appendPiece(file, *member, nullptr, true, forReading,
                [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *member, nullptr); });
        }
    }
}

EntryRenderings::FileText EntryRenderings::mainFile(const QString& tagDefinitions, const GlobalConfigEntry* global,
    const QList<ConfigEntry*>& rootEntries, bool forReading)
{
    FileText file;
    file.pieces.reserve(rootEntries.size() + 2);
    appendText(file, tagDefinitions, QStringLiteral("tags"));
    if (global) {
        appendPiece(file, *global, nullptr, false, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *global, nullptr); });
    }
    for (const ConfigEntry* entry : rootEntries) {
        if (!entry->hasFeature(ConfigEntryFeature::mainConfigContent)
            || entry->hasFeature(ConfigEntryFeature::global)) {
            continue;
        }
        if (entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal))) {
            appendGroup(file, static_cast<const ConfigEntryGroup&>(*entry), forReading);
        } else {
            appendPiece(file, *entry, nullptr, true, forReading,
                [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *entry, nullptr); });
        }
    }
    finish(file, QString());
    return file;
}

EntryRenderings::FileText EntryRenderings::includedFile(
    const IncludedFile& included, const GlobalConfigEntry* global, bool forReading)
{
    FileText file;
    const auto source = m_sources.files.constFind(&included);
    if (source != m_sources.files.constEnd()) {
        QString comment;
        ConfigWriter::appendComment(comment, source->leftoverComment);
        appendText(file, comment, u'#' + included.url());
    }
    if (global) {
        appendPiece(file, *global, &included, false, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendGlobalLines(text, *global, included); });
    }
    QList<IncludedEntry*> entries = included.entries();
    std::stable_sort(entries.begin(), entries.end(),
        [](const IncludedEntry* a, const IncludedEntry* b) { return a->order().value_or(0) < b->order().value_or(0); });
    file.pieces.reserve(file.pieces.size() + entries.size());
    for (const IncludedEntry* entry : std::as_const(entries)) {
        appendPiece(file, *entry, nullptr, true, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *entry, &included); });
    }
    finish(file, included.url());
    return file;
}

void EntryRenderings::restore(const QList<FileText>& texts)
{
    for (const FileText& file : texts) {
        for (const Piece& piece : file.pieces) {
            if (piece.kept && piece.entry) {
                Rendering& rendering = m_renderings[{ piece.entry, piece.file }];
                rendering.text = piece.text;
                rendering.lines = piece.lines;
                rendering.renderedAt = m_generation;
            }
        }
    }
}
