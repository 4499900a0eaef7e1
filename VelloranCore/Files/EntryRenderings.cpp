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
#include <vector>

namespace {

bool isUnnamedHost(const ConfigEntry& entry)
{
    return !entry.isGroup() && !entry.hasFeature(ConfigEntryFeature::global) && !entry.matchConfigEntry()
        && QStringView(entry.alias()).trimmed().isEmpty();
}

// Past this many entries changed at once, laying the files out anew costs less than finding each.
constexpr qsizetype maxTrackedChanges = 64;

// Whether a change of `entry` can move it among the pieces, or bring it or take it away.
bool movesEntry(const StoreChange& change, const ConfigEntry& entry)
{
    if (change.type == StoreChange::Type::Inserted) {
        return true;
    }
    if (!change.key) {
        return false;
    }
    const auto is = [&](const char* key) { return qstrcmp(change.key, key) == 0; };
    if (is(ConfigEntry::orderKey) || is(ConfigEntry::parentGroupKey) || is(ConfigEntry::isGroupKey)
        || is(IncludedEntry::fileKey)) {
        return true;
    }
    // A group sorted by name orders its members by their names.
    if (is(ConfigEntry::aliasKey) && entry.parentGroup() && entry.parentGroup()->autoSort()) {
        return true;
    }
    // The members of an Include line's group are laid in their own files, by those files' entries.
    if (entry.hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
        return false;
    }
    if (entry.isGroup() && (is(ConfigEntryGroup::autoSortKey) || is(ConfigEntryGroup::entriesKey))) {
        // A member that is being deleted leaves its piece alone; the deletion takes it.
        return !(change.related && change.related->isDeleted());
    }
    return false;
}

// Whether a change of `entry` that moves it can be followed by putting its pieces in their place again
// (when it is a top-level entry of the main file then): it came, or its order or group changed.
bool movesInPlace(const StoreChange& change, const ConfigEntry& entry)
{
    if (dynamic_cast<const IncludedEntry*>(&entry)) {
        return false;
    }
    return change.type == StoreChange::Type::Inserted
        || (change.key
            && (qstrcmp(change.key, ConfigEntry::orderKey) == 0
                || qstrcmp(change.key, ConfigEntry::parentGroupKey) == 0));
}

// `text` without its first character, in the same buffer: the first piece of a file may be many
// megabytes, and its text as the file begins is all of it but the line feed before it.
QString withoutFirstCharacter(const QString& text)
{
    QString::DataPointer rest = text.data_ptr();
    ++rest.ptr;
    --rest.size;
    return QString(std::move(rest));
}

// Past this many characters a rendering keeps the buffer it was written in: a copy would take as much
// memory again, if only for a moment.
constexpr qsizetype largeRendering = qsizetype(1) << 16;

// The top-level entry whose pieces `entry`'s are among.
const ConfigEntry* rootOf(const ConfigEntry* entry)
{
    while (const ConfigEntry* group = entry->parentGroup()) {
        entry = group;
    }
    return entry;
}

} // namespace

EntryRenderings::EntryRenderings(const ConfigSourceMap& sources)
    : m_sources(sources)
{
}

namespace {

// The two bits of an entry in a run's `entries`: with two, a run that holds no piece of the entry is
// taken for one that may a fifth as often as with one.
struct EntryBit {
    std::size_t word;
    quint64 bit;
};
std::array<EntryBit, 2> entryBits(const ConfigEntry* entry)
{
    const quint64 hash = quint64(quintptr(entry)) * 0x9E3779B97F4A7C15ULL;
    const quint64 first = hash >> 54;
    const quint64 second = (hash >> 44) & 1023;
    return { EntryBit { std::size_t(first >> 6), quint64(1) << (first & 63) },
        EntryBit { std::size_t(second >> 6), quint64(1) << (second & 63) } };
}

} // namespace

EntryRenderings::PieceList::Record::Record(const ConfigEntry* entry, qint32 lines, bool spanned, bool kept, bool owned)
    : lines(lines)
{
    static_assert(alignof(ConfigEntry) > marks && sizeof(quintptr) == sizeof(m_entry));
    Q_ASSERT((quintptr(entry) & marks) == 0);
    const quintptr word
        = quintptr(entry) | (spanned ? spannedMark : 0) | (kept ? keptMark : 0) | (owned ? ownedMark : 0);
    std::memcpy(m_entry.data(), &word, sizeof(word));
}

void EntryRenderings::PieceList::note(EntryBits& bits, const ConfigEntry* entry)
{
    for (const auto& [word, bit] : entryBits(entry)) {
        bits[word] |= bit;
    }
}

bool EntryRenderings::PieceList::mayHold(const EntryBits& bits, const ConfigEntry* entry)
{
    const auto [first, second] = entryBits(entry);
    return (bits[first.word] & first.bit) != 0 && (bits[second.word] & second.bit) != 0;
}

qsizetype EntryRenderings::PieceList::runOf(qsizetype i) const
{
    return qsizetype(std::upper_bound(m_starts.cbegin(), m_starts.cend(), i) - m_starts.cbegin()) - 1;
}

EntryRenderings::Piece EntryRenderings::PieceList::at(qsizetype i) const
{
    const qsizetype r = runOf(i);
    return run(r).piece(i - m_starts.at(r));
}

const QString& EntryRenderings::PieceList::textAt(qsizetype i) const
{
    const qsizetype r = runOf(i);
    return run(r).texts.at(i - m_starts.at(r));
}

EntryRenderings::PieceList::Run& EntryRenderings::PieceList::changeRun(qsizetype r)
{
    QExplicitlySharedDataPointer<Block>& block = m_blocks[r / blockLength];
    block.detach();
    RunPointer& run = block->runs[r % blockLength];
    run.detach();
    return *run;
}

void EntryRenderings::PieceList::setRun(qsizetype r, RunPointer run)
{
    if (r / blockLength == m_blocks.size()) {
        m_blocks.append(QExplicitlySharedDataPointer<Block>(new Block));
    }
    QExplicitlySharedDataPointer<Block>& block = m_blocks[r / blockLength];
    block.detach();
    block->runs[r % blockLength] = std::move(run);
}

void EntryRenderings::PieceList::appendRun(RunPointer run, const EntryBits& bits, qsizetype pieces, qsizetype lines)
{
    setRun(runCount(), std::move(run));
    m_entries.append(bits);
    m_starts.append(m_size);
    m_lineStarts.append(m_lines);
    m_size += pieces;
    m_lines += lines;
}

void EntryRenderings::PieceList::removeRun(qsizetype r)
{
    const qsizetype last = runCount() - 1;
    for (qsizetype s = r; s < last; ++s) {
        setRun(s, runPointer(s + 1));
    }
    if (last % blockLength == 0) {
        m_blocks.removeLast();
    } else {
        setRun(last, RunPointer());
    }
    m_entries.removeAt(r);
    m_starts.removeAt(r);
    m_lineStarts.removeAt(r);
}

void EntryRenderings::PieceList::append(const Piece& piece)
{
    if (m_starts.isEmpty() || m_size - m_starts.constLast() >= runLength) {
        appendRun(RunPointer(new Run), {}, 0, 0);
    }
    // The last run may be one another list holds too.
    Run& run = changeRun(runCount() - 1);
    run.records.append(Record(piece.entry, piece.lines, piece.spanned, piece.kept, piece.file != nullptr));
    run.texts.append(piece.text);
    if (piece.file) {
        run.file = piece.file;
    }
    // A run grows by doubling its room; once full it keeps none it does not use (a file's last run may).
    if (run.records.size() == runLength) {
        run.records.squeeze();
        run.texts.squeeze();
    }
    note(m_entries.last(), piece.entry);
    ++m_size;
    m_lines += piece.lines;
}

void EntryRenderings::PieceList::append(const PieceList& other, qsizetype first, qsizetype last)
{
    for (qsizetype r = first < other.m_size ? other.runOf(first) : other.runCount();
         r < other.runCount() && first < last; ++r) {
        const Run& pieces = other.run(r);
        const qsizetype start = other.m_starts.at(r);
        const qsizetype end = other.endOf(r);
        const bool whole = start == first && end <= last;
        // A small run and the one after it are made one where both fit in a run, rather than leave many
        // small runs.
        const qsizetype tail = m_starts.isEmpty() ? runLength : m_size - m_starts.constLast();
        const qsizetype size = pieces.records.size();
        const bool joined = tail + size <= runLength && (tail < smallRun || size < smallRun);
        if (whole && !joined) {
            appendRun(other.runPointer(r), other.m_entries.at(r), size, other.lineEndOf(r) - other.m_lineStarts.at(r));
            first = end;
            continue;
        }
        for (; first < std::min(end, last); ++first) {
            append(pieces.piece(first - start));
        }
    }
}

void EntryRenderings::PieceList::replace(qsizetype i, const Piece& piece)
{
    const qsizetype r = runOf(i);
    const qsizetype k = i - m_starts.at(r);
    Run& changed = changeRun(r);
    const qsizetype moreLines = piece.lines - changed.records.at(k).lines;
    changed.records[k] = Record(piece.entry, piece.lines, piece.spanned, piece.kept, piece.file != nullptr);
    changed.texts[k] = piece.text;
    if (piece.file) {
        changed.file = piece.file;
    }
    if (!mayHold(m_entries.at(r), piece.entry)) {
        note(m_entries[r], piece.entry);
    }
    if (moreLines != 0) {
        m_lines += moreLines;
        for (qsizetype s = r + 1; s < m_lineStarts.size(); ++s) {
            m_lineStarts[s] += moreLines;
        }
    }
}

void EntryRenderings::PieceList::remove(const QSet<const ConfigEntry*>& entries)
{
    // A run may hold a piece of one of a few entries where it has both bits of one of them; of more,
    // where it has any bit of any.
    constexpr qsizetype fewEntries = 8;
    QList<const ConfigEntry*> few;
    EntryBits any {};
    if (entries.size() <= fewEntries) {
        few = QList<const ConfigEntry*>(entries.cbegin(), entries.cend());
    } else {
        for (const ConfigEntry* entry : entries) {
            note(any, entry);
        }
    }
    const auto mayHoldAny = [&](const EntryBits& held) {
        if (entries.size() <= fewEntries) {
            return std::any_of(
                few.cbegin(), few.cend(), [&](const ConfigEntry* entry) { return mayHold(held, entry); });
        }
        for (std::size_t w = 0; w < held.size(); ++w) {
            if ((held[w] & any[w]) != 0) {
                return true;
            }
        }
        return false;
    };
    const auto goes = [&](const Record& piece) {
        return few.size() == 1 ? piece.entry() == few.constFirst() : entries.contains(piece.entry());
    };
    // The pieces and lines taken out of the runs before the one looked at, by which the later runs'
    // starts move.
    qsizetype pieces = 0;
    qsizetype lines = 0;
    bool emptied = false;
    for (qsizetype r = 0; r < runCount(); ++r) {
        if (pieces != 0) {
            m_starts[r] -= pieces;
        }
        if (lines != 0) {
            m_lineStarts[r] -= lines;
        }
        if (!mayHoldAny(m_entries.at(r)) || std::none_of(run(r).records.cbegin(), run(r).records.cend(), goes)) {
            continue;
        }
        Run& changed = changeRun(r);
        for (qsizetype i = changed.records.size() - 1; i >= 0; --i) {
            if (goes(changed.records.at(i))) {
                ++pieces;
                lines += changed.records.at(i).lines;
                changed.records.removeAt(i);
                changed.texts.removeAt(i);
            }
        }
        emptied = emptied || changed.records.isEmpty();
    }
    m_size -= pieces;
    m_lines -= lines;
    for (qsizetype r = emptied ? runCount() - 1 : -1; r >= 0; --r) {
        if (run(r).records.isEmpty()) {
            removeRun(r);
        }
    }
}

qsizetype EntryRenderings::PieceList::indexOf(const ConfigEntry* entry, qsizetype from) const
{
    for (qsizetype r = from < m_size ? runOf(from) : runCount(); r < runCount(); ++r) {
        if (!mayHold(m_entries.at(r), entry)) {
            continue;
        }
        const QList<Record>& pieces = run(r).records;
        const qsizetype start = m_starts.at(r);
        for (qsizetype k = std::max<qsizetype>(0, from - start); k < pieces.size(); ++k) {
            if (pieces.at(k).entry() == entry) {
                return start + k;
            }
        }
    }
    return -1;
}

qsizetype EntryRenderings::PieceList::linesBefore(qsizetype i) const
{
    if (i >= m_size) {
        return m_lines;
    }
    const qsizetype r = runOf(i);
    qsizetype lines = m_lineStarts.at(r);
    const QList<Record>& pieces = run(r).records;
    for (qsizetype k = 0; k < i - m_starts.at(r); ++k) {
        lines += pieces.at(k).lines;
    }
    return lines;
}

qsizetype EntryRenderings::PieceList::indexAtLine(qsizetype line) const
{
    if (line < 0 || line >= m_lines) {
        return -1;
    }
    const qsizetype r
        = qsizetype(std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), line) - m_lineStarts.cbegin()) - 1;
    qsizetype end = m_lineStarts.at(r);
    const QList<Record>& pieces = run(r).records;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        end += pieces.at(k).lines;
        if (line < end) {
            return m_starts.at(r) + k;
        }
    }
    return -1;
}

QString EntryRenderings::FileText::text() const
{
    qsizetype size = first.size() - (pieces.isEmpty() ? 0 : pieces.textAt(0).size());
    for (auto piece = pieces.cbegin(); piece != pieces.cend(); ++piece) {
        size += piece.text().size();
    }
    QString text;
    text.reserve(size);
    bool begins = true;
    for (auto piece = pieces.cbegin(); piece != pieces.cend(); ++piece) {
        text += begins ? first : piece.text();
        begins = false;
    }
    return text;
}

QList<QStringList> EntryRenderings::FileText::readingPieces() const
{
    QList<QStringList> runs;
    runs.reserve(pieces.runCount());
    for (qsizetype r = 0; r < pieces.runCount(); ++r) {
        runs.append(pieces.run(r).texts);
    }
    if (!runs.isEmpty() && !sameText(runs.constFirst().constFirst(), first)) {
        runs.first().first() = first;
    }
    return runs;
}

std::optional<ConfigWriter::Span> EntryRenderings::FileText::spanOf(const ConfigEntry* entry) const
{
    qsizetype at = pieces.indexOf(entry);
    while (at >= 0 && !pieces.at(at).spanned) {
        at = pieces.indexOf(entry, at + 1);
    }
    if (at < 0) {
        return std::nullopt;
    }
    // The first piece counts the lines of `first`, without the empty line before it.
    const int firstLines = int(first.count(u'\n'));
    const Piece piece = pieces.at(at);
    const int line = at == 0 ? 1 : 1 + firstLines + int(pieces.linesBefore(at) - pieces.constFirst().lines);
    const QString& text = at == 0 ? first : piece.text;
    const int lines = at == 0 ? firstLines : piece.lines;
    const int firstLine = line + (text.startsWith(u'\n') ? 1 : 0);
    return ConfigWriter::Span { firstLine, std::max(firstLine, line + lines - 1) };
}

bool EntryRenderings::FileText::isEqual(const FileText& other) const
{
    const auto equal = [](const PieceList::PieceAt& a, const PieceList::PieceAt& b) {
        const PieceList::Record& x = a.record();
        const PieceList::Record& y = b.record();
        return x.entry() == y.entry() && a.file() == b.file() && x.spanned() == y.spanned() && x.kept() == y.kept()
            && x.lines == y.lines && (sameText(a.text(), b.text()) || a.text() == b.text());
    };
    return included == other.included && (sameText(first, other.first) || first == other.first)
        && pieces.size() == other.pieces.size()
        && (pieces.isSharedWith(other.pieces) || pieces.forEachUnshared(other.pieces, equal));
}

void EntryRenderings::forEachText(const std::function<void(const QString&)>& take) const
{
    for (const auto& [number, rendering] : m_renderings) {
        take(rendering.text());
    }
    for (const Rendering& rendering : m_fileRenderings) {
        take(rendering.text());
    }
    for (const QString& text : m_plainTexts) {
        take(text);
    }
    for (const auto& [from, begun] : m_firsts) {
        take(from);
        take(begun);
    }
    for (const Laid& laid : m_laid) {
        take(laid.file.first);
        for (auto piece = laid.file.pieces.cbegin(); piece != laid.file.pieces.cend(); ++piece) {
            take(piece.text());
        }
    }
    take(m_scratch);
}

qint64 EntryRenderings::recordBytes() const
{
    const auto table = [](const auto& hash, std::size_t entry) {
        return qint64(hash.size()) * qint64(entry) + qint64(hash.capacity());
    };
    qint64 bytes = qint64(m_renderings.size()) * qint64(sizeof(quint32) + sizeof(Rendering))
        + table(m_fileRenderings, sizeof(Key) + sizeof(Rendering));
    QSet<const void*> counted;
    for (const Laid& laid : m_laid) {
        const PieceList& pieces = laid.file.pieces;
        for (qsizetype r = 0; r < pieces.runCount(); ++r) {
            const PieceList::Run& run = pieces.run(r);
            if (!counted.contains(&run)) {
                counted.insert(&run);
                bytes += qint64(sizeof(PieceList::Run) + run.records.capacity() * qsizetype(sizeof(PieceList::Record))
                    + run.texts.capacity() * qsizetype(sizeof(QString)));
            }
        }
    }
    return bytes;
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
    m_laid.clear();
    m_renderings = {};
    m_lastFound = nullptr;
    m_lastRendering = nullptr;
    m_fileRenderings.clear();
    m_places.clear();
    m_placesByFile.clear();
    m_lastPlace = nowhere;
    m_plainTexts.clear();
    m_firsts.clear();
    m_everyFileChanged = true;
    m_everyLaidTouched = true;
}

std::optional<QSet<const IncludedFile*>> EntryRenderings::takeFilesChanged()
{
    if (std::exchange(m_everyFileChanged, false)) {
        m_filesChanged.clear();
        return std::nullopt;
    }
    return std::exchange(m_filesChanged, {});
}

std::optional<QSet<const IncludedFile*>> EntryRenderings::filesTouched() const
{
    return m_everyLaidTouched ? std::nullopt : std::optional(m_laidTouched);
}

void EntryRenderings::forEachLaidOf(const ConfigEntry* entry, const std::function<void(Laid&)>& act)
{
    // An entry laid nowhere has no piece to bring up to date: it comes into a file by a move.
    const Rendering* placed = ownRendering(entry, false);
    if (!placed || placed->place == nowhere) {
        return;
    }
    if (placed->place == several || entry->hasFeature(ConfigEntryFeature::global)) {
        m_everyFileChanged = true;
        m_everyLaidTouched = true;
        for (Laid& laid : m_laid) {
            act(laid);
        }
        return;
    }
    forEachLaidIn(m_places.at(placed->place), act);
}

void EntryRenderings::forEachLaidIn(const IncludedFile* file, const std::function<void(Laid&)>& act)
{
    if (file) {
        m_filesChanged.insert(file);
    }
    m_laidTouched.insert(file);
    for (const bool forReading : { false, true }) {
        if (const auto laid = m_laid.find({ file, forReading }); laid != m_laid.end()) {
            act(*laid);
        }
    }
}

void EntryRenderings::notePlace(const ConfigEntry& entry, const IncludedFile* file)
{
    Rendering& placed = *ownRendering(&entry, true);
    const qint32 place = placeOf(file);
    if (placed.place == nowhere) {
        placed.place = place;
    } else if (placed.place != place) {
        placed.place = several;
    }
}

qint32 EntryRenderings::placeOf(const IncludedFile* file)
{
    if (m_lastPlace != nowhere && m_places.at(m_lastPlace) == file) {
        return m_lastPlace;
    }
    auto found = m_placesByFile.constFind(file);
    if (found == m_placesByFile.constEnd()) {
        found = m_placesByFile.insert(file, qint32(m_places.size()));
        m_places.append(file);
    }
    m_lastPlace = *found;
    return m_lastPlace;
}

void EntryRenderings::entryChanged(const ConfigEntry* entry)
{
    if (Rendering* own = ownRendering(entry, false)) {
        own->current = false;
    }
    // The global entry's lines of each included file: one rendering a file.
    for (auto it = m_fileRenderings.begin(); it != m_fileRenderings.end(); ++it) {
        if (it.key().first == entry) {
            it->current = false;
        }
    }
    forEachLaidOf(entry, [entry](Laid& laid) {
        if (laid.tracked) {
            laid.changed.insert(entry);
            if (laid.changed.size() > maxTrackedChanges) {
                laid.current = laid.tracked = false;
            }
        }
    });
}

void EntryRenderings::entryRemoved(const ConfigEntry* entry)
{
    forEachLaidOf(entry, [entry](Laid& laid) {
        if (laid.tracked) {
            laid.removed.insert(entry);
        }
    });
}

void EntryRenderings::relayOut()
{
    m_everyFileChanged = true;
    m_everyLaidTouched = true;
    for (Laid& laid : m_laid) {
        laid.current = false;
    }
}

void EntryRenderings::relayOut(const IncludedFile* file)
{
    forEachLaidIn(file, [](Laid& laid) { laid.current = false; });
}

void EntryRenderings::relayOut(const ConfigEntry* entry)
{
    forEachLaidOf(entry, [](Laid& laid) { laid.current = false; });
    // Where it goes: its own file for an included host; the main file for any other, and for one in a
    // group of the main file.
    const auto* included = dynamic_cast<const IncludedEntry*>(entry);
    if (included && included->file()) {
        relayOut(included->file());
    }
    const ConfigEntryGroup* group = entry->parentGroup();
    if (!included || (group && group->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal)))) {
        relayOut(static_cast<const IncludedFile*>(nullptr));
    }
}

void EntryRenderings::entryMoved(const ConfigEntry* entry)
{
    const auto note = [entry](Laid& laid) {
        if (laid.file.included) {
            laid.current = false;
        } else {
            laid.moved.insert(entry);
        }
    };
    // An entry laid in the main file alone (most are: a renumbering moves every entry after a place) is
    // noted there once.
    const Rendering* placed = ownRendering(entry, false);
    if (placed && placed->place != nowhere
        && (placed->place == several || m_places.at(placed->place) || entry->hasFeature(ConfigEntryFeature::global))) {
        forEachLaidOf(entry, note);
    }
    forEachLaidIn(nullptr, note);
}

void EntryRenderings::changed(const StoreChange& change)
{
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
        // An entry's lines do not tell its order: only its place changes.
        if (!change.key || qstrcmp(change.key, ConfigEntry::orderKey) != 0) {
            entryChanged(entry);
        }
        if (entry->isDeleted() && !entry->isGroup()) {
            entryRemoved(entry);
        } else if (entry->isDeleted()) {
            relayOut(entry);
        } else if (movesEntry(change, *entry)) {
            if (movesInPlace(change, *entry)) {
                entryMoved(entry);
            } else {
                relayOut(entry);
            }
        }
        // The members write the id of the group they are in.
        if (const auto* group = dynamic_cast<const ConfigEntryGroup*>(entry);
            group && change.key && qstrcmp(change.key, ConfigEntryGroup::idKey) == 0) {
            for (const ConfigEntry* member : group->childEntries()) {
                entryChanged(member);
            }
        }
        return;
    }
    // An included file's path, entries or Include line: which entries it lays out, and in what order.
    if (const auto* file = dynamic_cast<const IncludedFile*>(change.object)) {
        m_everyFileChanged = true;
        relayOut(file);
        return;
    }
    m_renderings.forEachRecord([](Rendering& rendering) { rendering.current = false; });
    for (Rendering& rendering : m_fileRenderings) {
        rendering.current = false;
    }
    m_everyFileChanged = true;
    m_everyLaidTouched = true;
    for (Laid& laid : m_laid) {
        laid.current = laid.tracked = false;
    }
}

std::optional<EntryRenderings::Piece> EntryRenderings::pieceOf(
    const ConfigEntry& entry, const IncludedFile* owner, bool spanned, bool forReading, const Render& render)
{
    if (isUnnamedHost(entry)) {
        ConfigWriter writer(m_sources);
        writer.nameUnnamedHosts(forReading);
        QString text;
        render(writer, text);
        if (text.isEmpty()) {
            return std::nullopt;
        }
        const int lines = int(text.count(u'\n'));
        return Piece { std::move(text), lines, &entry, owner, spanned, false };
    }
    Rendering& rendering = renderingOf(&entry, owner);
    if (!rendering.current) {
        ConfigWriter writer(m_sources);
        // Written into one buffer that keeps its room, then copied once at its size beside the renderings
        // made before it: no piece grows through several allocations, and none keeps room it does not use.
        // A large one keeps the buffer itself, let go of its room, rather than be copied.
        m_scratch.resize(0);
        render(writer, m_scratch);
        if (m_scratch != rendering.text()) {
            QString text;
            if (m_scratch.size() > largeRendering) {
                text = std::exchange(m_scratch, QString());
                text.squeeze();
            } else {
                text = m_blocks.copy(m_scratch);
            }
            rendering.lines = quint32(text.count(u'\n'));
            rendering.setText(std::move(text));
        }
        rendering.current = true;
        if (m_rendered) {
            m_rendered(entry, rendering.text());
        }
    }
    QString text = rendering.text();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return Piece { std::move(text), int(rendering.lines), &entry, owner, spanned, true };
}

void EntryRenderings::appendPiece(FileText& file, const ConfigEntry& entry, const IncludedFile* owner, bool spanned,
    bool forReading, const Render& render)
{
    notePlace(entry, file.included);
    if (std::optional<Piece> made = pieceOf(entry, owner, spanned, forReading, render)) {
        file.pieces.append(std::move(*made));
    }
}

EntryRenderings::Render EntryRenderings::renderOf(const Piece& piece, const IncludedFile* included)
{
    const ConfigEntry* entry = piece.entry;
    if (piece.file) {
        return [entry, file = piece.file](const ConfigWriter& writer, QString& text) {
            writer.appendGlobalLines(text, static_cast<const GlobalConfigEntry&>(*entry), *file);
        };
    }
    if (!piece.spanned && entry->isGroup()) {
        return [entry](const ConfigWriter& writer, QString& text) {
            writer.appendGroupLine(text, static_cast<const ConfigEntryGroup&>(*entry));
        };
    }
    return [entry, included](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *entry, included); };
}

QString EntryRenderings::Rendering::text() const
{
    return m_text.text();
}

void EntryRenderings::Rendering::setText(const QString& text)
{
    m_text = text.isNull() ? SharedText() : SharedText(text);
}

EntryRenderings::Rendering& EntryRenderings::renderingOf(const ConfigEntry* entry, const IncludedFile* owner)
{
    return owner ? m_fileRenderings[{ entry, owner }] : *ownRendering(entry, true);
}

EntryRenderings::Rendering* EntryRenderings::ownRendering(const ConfigEntry* entry, bool make)
{
    if (entry == m_lastFound) {
        return m_lastRendering;
    }
    Rendering* found = m_renderings.find(entry);
    if (!found && make) {
        found = &m_renderings[entry];
    }
    if (found) {
        m_lastFound = entry;
        m_lastRendering = found;
    }
    return found;
}

EntryRenderings::Laid& EntryRenderings::laid(const IncludedFile* included, bool forReading)
{
    return m_laid[{ included, forReading }];
}

bool EntryRenderings::update(Laid& laid, bool forReading)
{
    if (!laid.current) {
        return false;
    }
    if (laid.changed.isEmpty() && laid.removed.isEmpty() && laid.moved.isEmpty()) {
        return true;
    }
    FileText& file = laid.file;
    if (!laid.removed.isEmpty()) {
        file.pieces.remove(laid.removed);
    }
    if (!placeMoved(laid, forReading)) {
        return false;
    }
    for (const ConfigEntry* entry : std::as_const(laid.changed)) {
        if (laid.removed.contains(entry)) {
            continue;
        }
        const qsizetype at = file.pieces.indexOf(entry);
        // Every section writes its own line: an entry without lines here is in another file, unless it
        // is the global one, whose lines in this file may have come.
        if (at < 0) {
            if (entry->hasFeature(ConfigEntryFeature::global)) {
                return false;
            }
            continue;
        }
        const Piece was = file.pieces.at(at);
        std::optional<Piece> again = pieceOf(*entry, was.file, was.spanned, forReading, renderOf(was, file.included));
        if (!again) {
            return false;
        }
        if (!sameText(again->text, was.text)) {
            file.pieces.replace(at, *again);
        }
    }
    laid.changed.clear();
    laid.removed.clear();
    laid.moved.clear();
    finish(file, file.included ? file.included->url() : QString());
    return true;
}

namespace {

// The tag definitions and the global lines, which lead the file.
bool leads(const EntryRenderings::Piece& piece)
{
    return !piece.entry || piece.entry->hasFeature(ConfigEntryFeature::global);
}

// The pieces of the moving entries `coming` found by walking the file `was`: the stretch of each top-level
// entry, into `stretchOf` for those that must go elsewhere; those that keep their places leave `coming`.
// False where an entry moved stands in two stretches.
bool stretchesByWalk(const EntryRenderings::PieceList& was, const QSet<const ConfigEntry*>& moved,
    QList<const ConfigEntry*>& coming, EntryRenderings::Stretches& stretchOf)
{
    // The stretch of each top-level entry, in the file's order.
    struct Stretch {
        const ConfigEntry* root;
        qsizetype first;
        qsizetype end;
        bool moved;
    };
    std::vector<Stretch> laidOut;
    qsizetype at = 0;
    for (auto piece = was.cbegin(); piece != was.cend(); ++piece, ++at) {
        if (leads(*piece)) {
            continue;
        }
        const ConfigEntry* root = rootOf(piece->entry);
        if (!laidOut.empty() && laidOut.back().root == root && laidOut.back().end == at) {
            laidOut.back().end = at + 1;
        } else {
            laidOut.push_back({ root, at, at + 1, moved.contains(root) });
        }
    }
    // A moving entry that still comes after the entry kept before it and before the next one that
    // did not move keeps its place too: renumbering the entries after a place moves them all, and
    // only the one put there must go elsewhere.
    std::vector<const ConfigEntry*> nextUnmoved(laidOut.size());
    for (std::size_t k = laidOut.size(), after = laidOut.size(); k-- > 0;) {
        nextUnmoved[k] = after < laidOut.size() ? laidOut[after].root : nullptr;
        after = laidOut[k].moved ? after : k;
    }
    QSet<const ConfigEntry*> staying;
    const ConfigEntry* lastKept = nullptr;
    for (std::size_t k = 0; k < laidOut.size(); ++k) {
        const Stretch& stretch = laidOut[k];
        if (stretch.moved && (staying.contains(stretch.root) || stretchOf.contains(stretch.root))) {
            return false;
        }
        if (stretch.moved
            && ((lastKept && !EntryRenderings::precedes(lastKept, stretch.root))
                || (nextUnmoved[k] && !EntryRenderings::precedes(stretch.root, nextUnmoved[k])))) {
            stretchOf.insert(stretch.root, { stretch.first, stretch.end });
            continue;
        }
        if (stretch.moved) {
            staying.insert(stretch.root);
        }
        lastKept = stretch.root;
    }
    coming.removeIf([&](const ConfigEntry* entry) { return staying.contains(entry); });
    return true;
}

// The piece of each moving host of `coming`, looked up among the runs of `was` that may hold it, into
// `stretchOf`.
void stretchesByLookup(const EntryRenderings::PieceList& was, const QList<const ConfigEntry*>& coming,
    EntryRenderings::Stretches& stretchOf)
{
    for (const ConfigEntry* entry : std::as_const(coming)) {
        if (const qsizetype at = was.indexOf(entry); at >= 0) {
            stretchOf.insert(entry, { at, at + 1 });
        }
    }
}

} // namespace

// Where the moving stretches of a file are, and the place each moving entry goes.
class EntryRenderings::KeptPlaces {
public:
    KeptPlaces(const PieceList& was, const Stretches& stretchOf)
        : m_was(was)
        , m_stretches(stretchOf.cbegin(), stretchOf.cend())
    {
        std::sort(m_stretches.begin(), m_stretches.end());
        // Where the moving stretches that follow one another from each stretch on end: a sort of the whole
        // file moves every entry, and each look for a place must not walk them all.
        m_runEnds.resize(m_stretches.size());
        for (std::size_t k = m_stretches.size(); k-- > 0;) {
            m_runEnds[k] = k + 1 < m_stretches.size() && m_stretches[k + 1].first == m_stretches[k].second
                ? m_runEnds[k + 1]
                : m_stretches[k].second;
        }
        // Each moving entry goes before the first piece that keeps its place (after the lines that lead
        // the file) of an entry it comes before; these are in the order of their entries.
        while (m_leading < was.size() && leads(was.at(m_leading))) {
            ++m_leading;
        }
    }
    // The moving stretches, in the file's order.
    const std::vector<std::pair<qsizetype, qsizetype>>& stretches() const { return m_stretches; }
    // The first piece from `i` on that keeps its place.
    qsizetype kept(qsizetype i) const
    {
        const auto after = std::upper_bound(m_stretches.cbegin(), m_stretches.cend(), i,
            [](qsizetype at, const std::pair<qsizetype, qsizetype>& stretch) { return at < stretch.first; });
        if (after == m_stretches.cbegin() || i >= std::prev(after)->second) {
            return i;
        }
        return m_runEnds[std::size_t(std::prev(after) - m_stretches.cbegin())];
    }
    // Where `entry` goes: before the first piece that keeps its place of an entry it comes before.
    qsizetype placeOf(const ConfigEntry* entry) const
    {
        qsizetype low = m_leading;
        qsizetype high = m_was.size();
        while (low < high) {
            const qsizetype middle = low + (high - low) / 2;
            const qsizetype stays = kept(middle);
            if (stays >= m_was.size() || precedes(entry, rootOf(m_was.at(stays).entry))) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        return kept(low);
    }

private:
    const PieceList& m_was;
    std::vector<std::pair<qsizetype, qsizetype>> m_stretches;
    std::vector<qsizetype> m_runEnds;
    qsizetype m_leading = 0;
};

bool EntryRenderings::movedComing(const Laid& laid, QList<const ConfigEntry*>& coming, bool& groups)
{
    coming.reserve(laid.moved.size());
    for (const ConfigEntry* entry : std::as_const(laid.moved)) {
        if (entry->isDeleted()) {
            continue;
        }
        if (entry->parentGroup() || entry->hasFeature(ConfigEntryFeature::global)
            || !entry->hasFeature(ConfigEntryFeature::mainConfigContent)) {
            return false;
        }
        groups = groups || entry->isGroup();
        coming.append(entry);
    }
    return true;
}

EntryRenderings::PieceList EntryRenderings::placedAmong(const PieceList& was, const QList<const ConfigEntry*>& coming,
    const Stretches& stretchOf, const KeptPlaces& places, bool forReading)
{
    // The pieces that keep their places are taken over in stretches, sharing the runs they fill; one
    // that came is laid.
    FileText file;
    qsizetype taken = 0;
    const auto keep = [&](qsizetype end) {
        file.pieces.append(was, taken, end);
        taken = end;
    };
    const std::vector<std::pair<qsizetype, qsizetype>>& stretches = places.stretches();
    auto stretch = stretches.cbegin();
    for (const ConfigEntry* entry : std::as_const(coming)) {
        const qsizetype place = places.placeOf(entry);
        for (; stretch != stretches.cend() && stretch->first < place; ++stretch) {
            keep(stretch->first);
            taken = stretch->second;
        }
        keep(place);
        if (const auto moving = stretchOf.constFind(entry); moving != stretchOf.constEnd()) {
            file.pieces.append(was, moving->first, moving->second);
        } else {
            appendRoot(file, *entry, forReading);
        }
    }
    for (; stretch != stretches.cend(); ++stretch) {
        keep(stretch->first);
        taken = stretch->second;
    }
    keep(was.size());
    return std::move(file.pieces);
}

bool EntryRenderings::placeMoved(Laid& laid, bool forReading)
{
    if (laid.moved.isEmpty()) {
        return true;
    }
    if (laid.file.included) {
        return false;
    }
    // Those still in the file, in the order they go in. One deleted has had its pieces taken away.
    QList<const ConfigEntry*> coming;
    bool groups = false;
    if (!movedComing(laid, coming, groups)) {
        return false;
    }
    // Where the pieces of each moving entry are (one stretch: its own, or its group's); the others keep
    // their places, which no change of order reached. A host has one piece, found among the runs that
    // may hold it; a group's members, or hosts so many that looking each up costs more than a look at
    // every piece (a sort of the whole file), are found by walking the file.
    const PieceList& was = laid.file.pieces;
    Stretches stretchOf;
    stretchOf.reserve(coming.size());
    if (groups || coming.size() * 16 > was.size()) {
        if (!stretchesByWalk(was, laid.moved, coming, stretchOf)) {
            return false;
        }
    } else {
        stretchesByLookup(was, coming, stretchOf);
    }
    std::sort(coming.begin(), coming.end(), precedes);
    const KeptPlaces places(was, stretchOf);
    laid.file.pieces = placedAmong(was, coming, stretchOf, places, forReading);
    return true;
}

void EntryRenderings::appendText(FileText& file, const QString& text, const QString& purpose)
{
    if (text.isEmpty()) {
        return;
    }
    QString& kept = m_plainTexts[purpose];
    if (!sameText(kept, text) && kept != text) {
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
    if (!sameText(from, first) && from != first) {
        from = first;
        begun = withoutFirstCharacter(first);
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

void EntryRenderings::appendRoot(FileText& file, const ConfigEntry& entry, bool forReading)
{
    if (entry.hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::normal))) {
        appendGroup(file, static_cast<const ConfigEntryGroup&>(entry), forReading);
    } else {
        appendPiece(file, entry, nullptr, true, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, entry, nullptr); });
    }
}

bool EntryRenderings::precedes(const ConfigEntry* a, const ConfigEntry* b)
{
    const qint64 first = a->order().value_or(-1);
    const qint64 second = b->order().value_or(-1);
    return first != second ? first < second : a->objectID().number() < b->objectID().number();
}

EntryRenderings::FileText EntryRenderings::mainFile(const QString& tagDefinitions, const GlobalConfigEntry* global,
    const std::function<QList<ConfigEntry*>()>& rootEntries, bool forReading)
{
    Laid& kept = laid(nullptr, forReading);
    if (kept.tags == tagDefinitions && kept.global == global && update(kept, forReading)) {
        return kept.file;
    }
    const QList<ConfigEntry*> roots = rootEntries();
    FileText file;
    appendText(file, tagDefinitions, QStringLiteral("tags"));
    if (global) {
        appendPiece(file, *global, nullptr, false, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *global, nullptr); });
    }
    for (const ConfigEntry* entry : roots) {
        if (entry->hasFeature(ConfigEntryFeature::mainConfigContent)
            && !entry->hasFeature(ConfigEntryFeature::global)) {
            appendRoot(file, *entry, forReading);
        }
    }
    finish(file, QString());
    kept = Laid { file, tagDefinitions, global, {}, {}, {}, true, true };
    return file;
}

EntryRenderings::FileText EntryRenderings::includedFile(
    const IncludedFile& included, const GlobalConfigEntry* global, bool forReading)
{
    Laid& kept = laid(&included, forReading);
    if (kept.global == global && update(kept, forReading)) {
        return kept.file;
    }
    FileText file;
    file.included = &included;
    const auto source = m_sources.files.constFind(&included);
    if (source != m_sources.files.constEnd()) {
        appendText(file, source->leftoverLines, u'#' + included.url());
    }
    if (global) {
        appendPiece(file, *global, &included, false, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendGlobalLines(text, *global, included); });
    }
    QList<IncludedEntry*> entries = included.entries();
    std::stable_sort(entries.begin(), entries.end(),
        [](const IncludedEntry* a, const IncludedEntry* b) { return a->order().value_or(0) < b->order().value_or(0); });
    for (const IncludedEntry* entry : std::as_const(entries)) {
        appendPiece(file, *entry, nullptr, true, forReading,
            [&](const ConfigWriter& writer, QString& text) { writer.appendEntry(text, *entry, &included); });
    }
    finish(file, included.url());
    kept = Laid { file, {}, global, {}, {}, {}, true, true };
    return file;
}

void EntryRenderings::restore(const QList<FileText>& texts)
{
    // The entries changed since the texts were made are those the taking back changed again: only
    // their renderings go back, unless the changes were not all followed.
    QSet<const ConfigEntry*> touched;
    bool all = false;
    const auto note = [&](const Laid& laid) {
        all = all || !laid.tracked;
        touched.unite(laid.changed);
        touched.unite(laid.removed);
    };
    if (m_everyLaidTouched) {
        for (auto it = m_laid.cbegin(); it != m_laid.cend(); ++it) {
            if (it.key().second) {
                note(*it);
            }
        }
    } else {
        for (const IncludedFile* file : std::as_const(m_laidTouched)) {
            if (const auto kept = m_laid.constFind({ file, true }); kept != m_laid.cend()) {
                note(*kept);
            }
        }
    }
    all = all || touched.size() > maxTrackedChanges;
    for (const FileText& file : texts) {
        Laid& kept = laid(file.included, true);
        // A file no change reached since is kept as it is.
        if (kept.current && kept.changed.isEmpty() && kept.removed.isEmpty() && kept.moved.isEmpty()
            && kept.file.pieces.isSharedWith(file.pieces) && sameText(kept.file.first, file.first)) {
            continue;
        }
        if (all) {
            for (const Piece& piece : file.pieces) {
                takeUp(piece);
            }
        } else {
            for (const ConfigEntry* entry : std::as_const(touched)) {
                if (const qsizetype at = file.pieces.indexOf(entry); at >= 0) {
                    takeUp(file.pieces.at(at));
                }
            }
        }
        // The model is back in the state the texts were laid out for.
        const QString tags = !file.included && !file.pieces.isEmpty() && !file.pieces.constFirst().entry
            ? file.pieces.constFirst().text
            : QString();
        kept = Laid { file, tags, kept.global, {}, {}, {}, true, true };
    }
    // The files still touched are those whose texts `texts` did not hold.
    const auto asLaid = [this](const IncludedFile* file) {
        const auto kept = m_laid.constFind({ file, true });
        return kept != m_laid.cend() && kept->current && kept->tracked && kept->changed.isEmpty()
            && kept->removed.isEmpty() && kept->moved.isEmpty();
    };
    if (std::exchange(m_everyLaidTouched, false)) {
        m_laidTouched.clear();
        for (auto it = m_laid.cbegin(); it != m_laid.cend(); ++it) {
            if (it.key().second && !asLaid(it.key().first)) {
                m_laidTouched.insert(it.key().first);
            }
        }
        return;
    }
    m_laidTouched.removeIf([&](const IncludedFile* file) { return asLaid(file); });
}

void EntryRenderings::takeUp(const Piece& piece)
{
    if (piece.kept && piece.entry) {
        Rendering& rendering = renderingOf(piece.entry, piece.file);
        rendering.setText(piece.text);
        rendering.lines = quint32(piece.lines);
        rendering.current = true;
    }
}

void EntryRenderings::takeUpEqual(const QList<FileText>& texts)
{
    for (const FileText& file : texts) {
        Laid& kept = laid(file.included, true);
        if (kept.file.pieces.isSharedWith(file.pieces)) {
            continue;
        }
        // The pieces laid out last are of the same entries in the same order; where one holds the very
        // string `texts` does, its rendering is that string already (so does every piece of a run both
        // hold).
        if (kept.file.pieces.size() == file.pieces.size()) {
            file.pieces.forEachUnshared(
                kept.file.pieces, [this](const PieceList::PieceAt& piece, const PieceList::PieceAt& laidLast) {
                    if (!sameText(piece.text(), laidLast.text())) {
                        takeUp(piece);
                    }
                    return true;
                });
        } else {
            for (const Piece& piece : file.pieces) {
                takeUp(piece);
            }
        }
        kept.file = file;
    }
}
