#pragma once

#include "Platform/Store/ObservationToken.h"
#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Files/ObjectRecords.h"
#include "VelloranCore/Foundation/SharedText.h"
#include "VelloranCore/Foundation/TextBlocks.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QExplicitlySharedDataPointer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

class ConfigEntry;
class GlobalConfigEntry;
class IncludedFile;
class Store;
struct StoreChange;

// The texts of the files as pieces, one per entry's rendering, each rendered once and again only after
// a change of the entry, its options or its group. A piece rendered anew with the text it had is the
// same shared string as before, so a reading can tell the pieces that changed by their data alone.
// Saving and ssh's reading both take their texts from here. Each file's list of pieces is kept too,
// and brought up to date by rendering again only the entries that changed. A top-level entry of the
// main file that comes, moves or goes among the others has its pieces taken out and put in again at
// its place, by the order of the pieces around it; the file is laid out anew only when an entry comes
// into it or moves in it otherwise (in a group, between files, the global entry), or something else
// than the entries changed. A change is noted only for the files the entry was laid in (and the one
// it moves to), so that a file no change reached is handed out as it was, whatever the number of files.
class EntryRenderings {
public:
    explicit EntryRenderings(const ConfigSourceMap& sources);

    // One run of whole lines: the tag definitions, the global lines of a file, a group's line, or an
    // entry after the empty line that stands before it. Its fields leave no gaps: a file holds one a section.
    struct Piece {
        Piece() = default;
        Piece(QString text, int lines, const ConfigEntry* entry, const IncludedFile* file, bool spanned, bool kept)
            : text(std::move(text))
            , entry(entry)
            , file(file)
            , lines(lines)
            , spanned(spanned)
            , kept(kept)
        {
        }
        QString text;
        // The entry it renders (none for the tag definitions); `file` is set for the global lines of an
        // included file.
        const ConfigEntry* entry = nullptr;
        const IncludedFile* file = nullptr;
        int lines = 0;
        // An entry's own section, whose lines make its span; false for the global lines and a group's line.
        bool spanned = false;
        // Kept for later renderings (false for a host without a name, rendered for each purpose anew).
        bool kept = false;
    };
    // A file's pieces in runs its copies share: a change copies the run it is in alone, so the pieces
    // handed out for a reading and those kept for the next stay shared wherever they are the same. A run
    // holds its pieces' texts in the list ssh's reading takes, and beside it the rest of each piece: a
    // piece is made up from both when asked for. The runs are held through pointers in blocks the copies
    // share as well, and what is asked of every run (where it begins, which entries it may hold) is kept
    // beside them: a change of a copy copies one block of pointers, not one pointer a run (each a count to
    // move in memory of its own), and a look across the runs touches little memory.
    class PieceList {
    public:
        // What a run keeps of a piece beside its text.
        class Record {
        public:
            Record() = default;
            // `owned`: of the global lines of the run's `file`.
            Record(const ConfigEntry* entry, qint32 lines, bool spanned, bool kept, bool owned);
            const ConfigEntry* entry() const { return reinterpret_cast<const ConfigEntry*>(word() & ~marks); }
            bool spanned() const { return (word() & spannedMark) != 0; }
            bool kept() const { return (word() & keptMark) != 0; }
            bool owned() const { return (word() & ownedMark) != 0; }
            qint32 lines = 0;

        private:
            static constexpr quintptr spannedMark = 1;
            static constexpr quintptr keptMark = 2;
            static constexpr quintptr ownedMark = 4;
            static constexpr quintptr marks = spannedMark | keptMark | ownedMark;
            quintptr word() const
            {
                quintptr word = 0;
                std::memcpy(&word, m_entry.data(), sizeof(word));
                return word;
            }
            // The entry's address with the marks in its lowest bits (an entry is aligned to 8 bytes), in two
            // halves: the record is aligned to 4 and takes 12 bytes, where the address and the marks beside
            // the line count took 16.
            std::array<quint32, 2> m_entry {};
        };
        struct Run : QSharedData {
            QList<Record> records;
            QStringList texts;
            // The included file whose global lines the pieces `owned` are: a list is of one file.
            const IncludedFile* file = nullptr;
            const IncludedFile* fileOf(qsizetype k) const { return records.at(k).owned() ? file : nullptr; }
            Piece piece(qsizetype k) const
            {
                const Record& record = records.at(k);
                return { texts.at(k), record.lines, record.entry(), fileOf(k), record.spanned(), record.kept() };
            }
        };
        // The `at`th piece of a run, looked at where it is kept: made up as a piece only where one is needed.
        struct PieceAt {
            const Run& run;
            qsizetype at;
            const Record& record() const { return run.records.at(at); }
            const QString& text() const { return run.texts.at(at); }
            const IncludedFile* file() const { return run.fileOf(at); }
            operator Piece() const { return run.piece(at); }
        };
        class const_iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Piece;
            using difference_type = qsizetype;
            using reference = Piece;
            // A piece made up for `->`, alive as long as the expression it is used in.
            struct Arrow {
                Piece piece;
                const Piece* operator->() const { return &piece; }
            };
            using pointer = Arrow;
            const_iterator() = default;
            const_iterator(const PieceList* list, qsizetype run)
                : m_list(list)
                , m_run(run)
                , m_held(run < list->runCount() ? &list->run(run) : nullptr)
            {
            }
            Piece operator*() const { return m_held->piece(m_at); }
            Arrow operator->() const { return { **this }; }
            // The piece's text, as the run holds it.
            const QString& text() const { return m_held->texts.at(m_at); }
            const_iterator& operator++()
            {
                if (++m_at == m_held->records.size()) {
                    *this = const_iterator(m_list, m_run + 1);
                }
                return *this;
            }
            const_iterator operator++(int)
            {
                const_iterator was = *this;
                ++*this;
                return was;
            }
            bool operator==(const const_iterator& other) const { return m_run == other.m_run && m_at == other.m_at; }

        private:
            const PieceList* m_list = nullptr;
            qsizetype m_run = 0;
            qsizetype m_at = 0;
            const Run* m_held = nullptr;
        };
        qsizetype size() const { return m_size; }
        bool isEmpty() const { return m_size == 0; }
        Piece at(qsizetype i) const;
        // The text of the `i`th piece, as its run holds it.
        const QString& textAt(qsizetype i) const;
        Piece constFirst() const { return run(0).piece(0); }
        const_iterator begin() const { return { this, 0 }; }
        const_iterator end() const { return { this, runCount() }; }
        const_iterator cbegin() const { return begin(); }
        const_iterator cend() const { return end(); }
        qsizetype runCount() const { return m_starts.size(); }
        const Run& run(qsizetype r) const { return *runPointer(r); }
        // Whether the other is a copy of this list, neither changed since.
        bool isSharedWith(const PieceList& other) const { return m_blocks.isSharedWith(other.m_blocks); }
        void append(const Piece& piece);
        // Appends the pieces `first` to `last` (excluded) of `other`, sharing its runs that lie whole in them.
        void append(const PieceList& other, qsizetype first, qsizetype last);
        void replace(qsizetype i, const Piece& piece);
        // Takes out the pieces of `entries`.
        void remove(const QSet<const ConfigEntry*>& entries);
        // The place of the first piece of `entry` from `from` on; -1 when there is none.
        qsizetype indexOf(const ConfigEntry* entry, qsizetype from = 0) const;
        // The lines of the pieces before the `i`th.
        qsizetype linesBefore(qsizetype i) const;
        // The piece whose lines hold line `line` (counted from 0); -1 past the last.
        qsizetype indexAtLine(qsizetype line) const;
        // How many pieces both lists begin with and end with that `same(i, j)` (of this list's `i`th and
        // the other's `j`th), as SshReading::sharedEnds counts them; runs both hold at the same place
        // are passed over whole, their pieces taken as the same but for each list's first.
        template <typename Same> SshReading::SharedEnds sharedEnds(const PieceList& other, Same same) const;
        // Calls `differ` with each pair of pieces (as PieceAt) at the same place in both lists (of the same
        // size) that are not in a run both hold there, until it returns false; false then.
        template <typename Differ> bool forEachUnshared(const PieceList& other, Differ differ) const;

    private:
        // Runs made here hold at most this many pieces; two runs are made one where one of them is this
        // small.
        static constexpr qsizetype runLength = 64;
        static constexpr qsizetype smallRun = 16;
        using RunPointer = QExplicitlySharedDataPointer<Run>;
        static constexpr qsizetype blockLength = 16;
        struct Block : QSharedData {
            std::array<RunPointer, blockLength> runs;
        };
        // Two of these 1,024 bits for each entry a piece of a run was of since the run was made, set by
        // `note` and never cleared (other entries may share them): an entry one of whose two bits is clear
        // has no piece there, so that finding a piece looks into few runs.
        using EntryBits = std::array<quint64, 16>;
        static void note(EntryBits& bits, const ConfigEntry* entry);
        static bool mayHold(const EntryBits& bits, const ConfigEntry* entry);
        const RunPointer& runPointer(qsizetype r) const { return m_blocks.at(r / blockLength)->runs[r % blockLength]; }
        // The `r`th run, copied first where another list holds it or its block.
        Run& changeRun(qsizetype r);
        void setRun(qsizetype r, RunPointer run);
        // The run the `i`th piece is in.
        qsizetype runOf(qsizetype i) const;
        // Where the `r`th run ends: the place of the piece after its last, and the line after its last.
        qsizetype endOf(qsizetype r) const { return r + 1 < m_starts.size() ? m_starts.at(r + 1) : m_size; }
        qsizetype lineEndOf(qsizetype r) const
        {
            return r + 1 < m_lineStarts.size() ? m_lineStarts.at(r + 1) : m_lines;
        }
        // Begins a run at the end.
        void appendRun(RunPointer run, const EntryBits& bits, qsizetype pieces, qsizetype lines);
        // Takes out the `r`th run, which holds no piece.
        void removeRun(qsizetype r);
        // Whether the `r`th run of this list and the `s`th of `other` are one run at the same place.
        bool sameRun(const PieceList& other, qsizetype r, qsizetype s) const
        {
            return m_starts.at(r) == other.m_starts.at(s) && runPointer(r) == other.runPointer(s);
        }
        QList<QExplicitlySharedDataPointer<Block>> m_blocks;
        QList<EntryBits> m_entries;
        // The place in the list of each run's first piece, and its first line.
        QList<qsizetype> m_starts;
        QList<qsizetype> m_lineStarts;
        qsizetype m_size = 0;
        qsizetype m_lines = 0;
    };
    struct FileText {
        // The included file it is the text of; none for the main file.
        const IncludedFile* included = nullptr;
        PieceList pieces;
        // The first piece as the file begins: without the empty line before the first entry, which
        // would only move every line number ssh reports.
        QString first;
        // The file's text: the pieces without the empty line before the first.
        QString text() const;
        // The pieces as ssh's reading takes them (the first without that empty line), in runs.
        QList<QStringList> readingPieces() const;
        // The lines of the entry's section in this file, counted from 1; none when it is not in it.
        std::optional<ConfigWriter::Span> spanOf(const ConfigEntry* entry) const;
        // Whether both are of the same file and their pieces of the same entries, in the same order,
        // with equal texts.
        bool isEqual(const FileText& other) const;
    };

    // Called with an entry and its text each time its rendering is made anew (kept renderings alone).
    using Rendered = std::function<void(const ConfigEntry&, const QString&)>;
    void setOnRendered(Rendered rendered) { m_rendered = std::move(rendered); }
    // Follows the changes of `store`; a change of anything else than the entries and their options
    // renders everything anew.
    void follow(Store* store);
    // Renders everything anew (the sources were read again).
    void clear();

    // `forReading`: a host without a name yet is written under a name of its own, as ssh is to read it
    // when its name comes (a save refuses it).
    // `rootEntries` (in their order) is asked only when the file is laid out anew.
    FileText mainFile(const QString& tagDefinitions, const GlobalConfigEntry* global,
        const std::function<QList<ConfigEntry*>()>& rootEntries, bool forReading);
    FileText includedFile(const IncludedFile& file, const GlobalConfigEntry* global, bool forReading);

    // Takes up the pieces of texts rendered before, for the state the store is back in (a transaction
    // taken back): they are current again.
    void restore(const QList<FileText>& texts);
    // Takes up the strings of `texts`, rendered before for the reading, for those of the texts handed
    // out last, whose every piece is of the same entry with an equal text (an Undo brought the model
    // back to what `texts` were made of).
    void takeUpEqual(const QList<FileText>& texts);

    // The included files whose text for the reading may differ from the one handed out before the last
    // call (a change reached one of their entries, or an entry came into them or left them); none where
    // any may, or the files themselves may have changed (their paths, their entries, which there are),
    // the lines every file writes changed, or everything is rendered anew.
    std::optional<QSet<const IncludedFile*>> takeFilesChanged();
    // The files (none: the main file) whose texts for the reading a change may have reached since they were
    // last taken back (`restore`) or laid out; none where any may have been. The texts of every other file
    // are those handed out last.
    std::optional<QSet<const IncludedFile*>> filesTouched() const;

    // Calls `take` with each text kept: the renderings, the pieces handed out last and the room kept for
    // rendering.
    void forEachText(const std::function<void(const QString&)>& take) const;
    // About how many bytes the records beside those texts take: the tables of the renderings (an entry and
    // a byte a slot) and the runs of the pieces handed out last (their lists' room), each run once.
    qint64 recordBytes() const;

    // Whether both strings are one text in memory (the same characters of the same buffer): then they
    // hold the same text for as long as either is alive. Two strings of one buffer may differ (one may
    // be a part of the other), so sharing data alone does not tell it.
    static bool sameText(const QString& a, const QString& b)
    {
        return a.constData() == b.constData() && a.size() == b.size();
    }

    // Whether `a` comes before `b` among the top-level entries of the main file: by their order, and
    // those of the same order as they were made (where they stand in the store changes when a
    // deletion is undone, and the file must not).
    static bool precedes(const ConfigEntry* a, const ConfigEntry* b);
    // The places of the pieces of moving entries: from the first to the end of each, by the entry.
    using Stretches = QHash<const ConfigEntry*, std::pair<qsizetype, qsizetype>>;

private:
    using Key = std::pair<const ConfigEntry*, const IncludedFile*>;
    // An entry's lines as last rendered, and the file its piece was laid in: both are asked of every entry,
    // and one table of both takes an entry's key and a table's slots once.
    struct Rendering {
        // The text set last, as the same string (the same characters of the same buffer).
        QString text() const;
        void setText(const QString& text);
        // Its count of line feeds, and whether it is the entry's lines as they are now (false before it is
        // first rendered and after a change of the entry), in one word.
        quint32 lines : 31 = 0;
        quint32 current : 1 = 0;
        // The file it was laid in, as its place in `m_places`; `nowhere` before it was laid, `several` for
        // an entry laid in more than one (the global entry, whose lines of each file are in that file; one
        // that moved). A place rather than the file keeps an entry of the table within four words.
        qint32 place = nowhere;

    private:
        // The text as its buffer's reference, place and length: a string would take a word more in every
        // entry of the table.
        SharedText m_text;
    };
    static constexpr qint32 nowhere = -1;
    static constexpr qint32 several = -2;
    // A file's text as last handed out, with what changed since.
    struct Laid {
        FileText file;
        // What the main file was laid out with.
        QString tags;
        const GlobalConfigEntry* global = nullptr;
        // The entries whose lines changed, and those deleted, since.
        QSet<const ConfigEntry*> changed;
        QSet<const ConfigEntry*> removed;
        // The top-level entries of the main file that came, moved or went since, put in their places
        // again by `placeMoved`.
        QSet<const ConfigEntry*> moved;
        // False when an entry came or moved otherwise: the file is laid out anew.
        bool current = false;
        // False when `changed` and `removed` may miss an entry (too many changed, or something else).
        bool tracked = false;
    };
    void changed(const StoreChange& change);
    void entryChanged(const ConfigEntry* entry);
    void entryRemoved(const ConfigEntry* entry);
    // Every file is laid out anew.
    void relayOut();
    // The files `entry` was laid in, and the one it now goes to, are laid out anew.
    void relayOut(const ConfigEntry* entry);
    // `entry` came or moved: put in its place again in the main file where it can be, laid out anew
    // elsewhere.
    void entryMoved(const ConfigEntry* entry);
    // Puts the pieces of the entries `laid.moved` names in their places; false when one is not a
    // top-level entry of the main file.
    bool placeMoved(Laid& laid, bool forReading);
    // The entries of `laid.moved` still in the file into `coming`, `groups` set where one is a group; false
    // when one is not a top-level entry of the main file.
    static bool movedComing(const Laid& laid, QList<const ConfigEntry*>& coming, bool& groups);
    class KeptPlaces;
    // The pieces of `was` with those of each entry of `coming` (sorted) at its place: its stretch taken
    // over where `stretchOf` holds one, laid otherwise.
    PieceList placedAmong(const PieceList& was, const QList<const ConfigEntry*>& coming, const Stretches& stretchOf,
        const KeptPlaces& places, bool forReading);
    // The file's texts (for the reading and for saving) are laid out anew; none: the main file.
    void relayOut(const IncludedFile* file);
    // Calls `act` with each kept text that may hold a piece of `entry`.
    void forEachLaidOf(const ConfigEntry* entry, const std::function<void(Laid&)>& act);
    // Calls `act` with the kept texts of `file` (none: the main file), for saving and for the reading.
    void forEachLaidIn(const IncludedFile* file, const std::function<void(Laid&)>& act);
    // The rendering of the piece's entry is the piece's text again, current as of now.
    void takeUp(const Piece& piece);
    // Notes that `entry` is laid in `file` (none: the main file).
    void notePlace(const ConfigEntry& entry, const IncludedFile* file);
    // The place of `file` in `m_places`, given it there if it has none.
    qint32 placeOf(const IncludedFile* file);
    // Brings `laid` up to date; false when it must be laid out anew.
    bool update(Laid& laid, bool forReading);
    using Render = std::function<void(const ConfigWriter&, QString&)>;
    // The entry's lines as a piece; none when it writes none.
    std::optional<Piece> pieceOf(
        const ConfigEntry& entry, const IncludedFile* owner, bool spanned, bool forReading, const Render& render);
    void appendPiece(FileText& file, const ConfigEntry& entry, const IncludedFile* owner, bool spanned, bool forReading,
        const Render& render);
    // How the piece's lines are written.
    static Render renderOf(const Piece& piece, const IncludedFile* included);
    Laid& laid(const IncludedFile* included, bool forReading);
    void appendGroup(FileText& file, const ConfigEntryGroup& group, bool forReading);
    // The pieces of a top-level entry of the main file: its own, or its group's.
    void appendRoot(FileText& file, const ConfigEntry& entry, bool forReading);
    void appendText(FileText& file, const QString& text, const QString& purpose);
    void finish(FileText& file, const QString& purpose);

    // The rendering of `entry`'s lines in `owner` (the global lines of an included file), or its own.
    Rendering& renderingOf(const ConfigEntry* entry, const IncludedFile* owner);
    // The entry's own rendering, made when `make` and it has none; none otherwise. The one found last is
    // asked first: a change of an entry's options asks for it once an option.
    Rendering* ownRendering(const ConfigEntry* entry, bool make);

    const ConfigSourceMap& m_sources;
    // By the entry: its own lines' rendering, and its place. Found by the entry's number in its store rather
    // than hashed by its address: an entry of the table takes the number's 4 bytes beside the rendering, with
    // no slots, where a hash took the address and a node a third larger than both.
    ObjectRecords<ConfigEntry, Rendering> m_renderings;
    // The last found there; forgotten as one is made, which may move the others.
    const ConfigEntry* m_lastFound = nullptr;
    Rendering* m_lastRendering = nullptr;
    // The global entry's lines of each included file.
    QHash<Key, Rendering> m_fileRenderings;
    // The files entries were laid in (none: the main file), by the places of the renderings; the last
    // one found, as the pieces of a file are laid one after another.
    QList<const IncludedFile*> m_places;
    QHash<const IncludedFile*, qint32> m_placesByFile;
    qint32 m_lastPlace = nowhere;
    // The last texts without an entry (tag definitions, an included file's leading comment), by what
    // they stand for, so that an unchanged one is the same string.
    QHash<QString, QString> m_plainTexts;
    // The first piece of each file as last begun, with what it was made from.
    QHash<QString, std::pair<QString, QString>> m_firsts;
    QString m_scratch;
    // Where the renderings' texts are copied.
    TextBlocks m_blocks;
    Rendered m_rendered;
    // By the included file (none for the main file) and whether it is for the reading.
    QHash<std::pair<const IncludedFile*, bool>, Laid> m_laid;
    // What takeFilesChanged hands out, noted wherever a file's texts are to be brought up to date.
    QSet<const IncludedFile*> m_filesChanged;
    bool m_everyFileChanged = true;
    // What filesTouched hands out: the files whose texts for the reading may not be as laid out, kept until
    // `restore` finds them so again.
    QSet<const IncludedFile*> m_laidTouched;
    bool m_everyLaidTouched = true;
    ObservationToken m_observation;
    const Store* m_store = nullptr;
};

template <typename Same>
SshReading::SharedEnds EntryRenderings::PieceList::sharedEnds(const PieceList& other, Same same) const
{
    SshReading::SharedEnds ends;
    for (qsizetype r = 0, s = 0; ends.prefix < m_size && ends.prefix < other.m_size;) {
        while (endOf(r) <= ends.prefix) {
            ++r;
        }
        while (other.endOf(s) <= ends.prefix) {
            ++s;
        }
        if (m_starts.at(r) == ends.prefix && sameRun(other, r, s) && (ends.prefix > 0 || same(0, 0))) {
            ends.prefix = endOf(r);
            continue;
        }
        if (!same(ends.prefix, ends.prefix)) {
            break;
        }
        ++ends.prefix;
    }
    const qsizetype room = std::min(m_size, other.m_size) - ends.prefix;
    for (qsizetype r = runCount() - 1, s = other.runCount() - 1; ends.suffix < room;) {
        const qsizetype i = m_size - 1 - ends.suffix;
        const qsizetype j = other.m_size - 1 - ends.suffix;
        while (m_starts.at(r) > i) {
            --r;
        }
        while (other.m_starts.at(s) > j) {
            --s;
        }
        const qsizetype whole = endOf(r) - m_starts.at(r);
        if (endOf(r) - 1 == i && other.endOf(s) - 1 == j && m_starts.at(r) > 0 && other.m_starts.at(s) > 0
            && ends.suffix + whole <= room && runPointer(r) == other.runPointer(s)) {
            ends.suffix += whole;
            continue;
        }
        if (!same(i, j)) {
            break;
        }
        ++ends.suffix;
    }
    return ends;
}

template <typename Differ> bool EntryRenderings::PieceList::forEachUnshared(const PieceList& other, Differ differ) const
{
    for (qsizetype i = 0, r = 0, s = 0; i < m_size;) {
        while (endOf(r) <= i) {
            ++r;
        }
        while (other.endOf(s) <= i) {
            ++s;
        }
        if (m_starts.at(r) == i && sameRun(other, r, s)) {
            i = endOf(r);
            continue;
        }
        if (!differ(PieceAt { run(r), i - m_starts.at(r) }, PieceAt { other.run(s), i - other.m_starts.at(s) })) {
            return false;
        }
        ++i;
    }
    return true;
}
