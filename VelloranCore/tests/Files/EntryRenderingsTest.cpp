#include "VelloranCore/Files/EntryRenderings.h"

#include "DocumentFixture.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "tests/support/ModelTestAccess.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <random>

namespace {

using Key = std::pair<const ConfigEntry*, const IncludedFile*>;

class EntryRenderingsTest : public DocumentFixture {
protected:
    ConfigEntry* entry(const QString& alias) const { return DocumentFixture::entry(*document, alias); }
    static QHash<Key, QString> pieces(const ConfigFile::Reading& reading)
    {
        QHash<Key, QString> all;
        for (const auto& file : reading.files) {
            for (const EntryRenderings::Piece& piece : file.second.pieces) {
                if (piece.entry) {
                    all.insert({ piece.entry, piece.file }, piece.text);
                }
            }
        }
        return all;
    }
    // The name of an entry for the messages: its alias, or what it is.
    static QString nameOf(const ConfigEntry* entry)
    {
        return entry->hasFeature(ConfigEntryFeature::global) ? QStringLiteral("(global)") : entry->alias();
    }

    std::unique_ptr<ConfigFile> document;
};

// A list of pieces changed in place, in a range taken from another, or by an entry's pieces taken out: it
// holds the pieces a plain list holds after the same changes, finds each entry's first piece, the lines
// before a piece and the piece of a line as a walk over the plain list does, and a copy made before the
// change still shares every run the change did not reach; what both begin and end with is counted as
// over the plain lists, and only pieces outside the runs both share are compared.
TEST(EntryRenderingsPieceListTest, AChangeCopiesOnlyTheRunsItReaches)
{
    // Stand-ins for the entries, never looked into: piece `i` renders the `i % 100`th.
    std::array<std::max_align_t, 100> entries {};
    const auto entryOf = [&](int i) { return reinterpret_cast<const ConfigEntry*>(&entries.at(std::size_t(i % 100))); };
    const auto piece = [&](int i) {
        const int lines = 2 + i % 3;
        return EntryRenderings::Piece { QStringLiteral("\nHost h%1\n").arg(i)
                + QStringLiteral("\tUser u\n").repeated(lines - 2),
            lines, entryOf(i), nullptr, true, true };
    };
    struct Plain {
        QStringList texts;
        QList<const ConfigEntry*> entries;
        QList<int> lines;
    };
    const auto plainOf = [](const EntryRenderings::PieceList& list) {
        Plain all;
        for (const EntryRenderings::Piece& p : list) {
            all.texts.append(p.text);
            all.entries.append(p.entry);
            all.lines.append(p.lines);
        }
        QStringList read;
        for (qsizetype r = 0; r < list.runCount(); ++r) {
            read += list.run(r).texts;
        }
        EXPECT_EQ(read, all.texts);
        return all;
    };
    EntryRenderings::PieceList whole;
    Plain plain;
    for (int i = 0; i < 300; ++i) {
        whole.append(piece(i));
        plain.texts.append(piece(i).text);
        plain.entries.append(piece(i).entry);
        plain.lines.append(piece(i).lines);
    }
    const auto takeOut = [](Plain& all, qsizetype i) {
        all.texts.removeAt(i);
        all.entries.removeAt(i);
        all.lines.removeAt(i);
    };
    const struct {
        const char* what;
        std::function<void(EntryRenderings::PieceList&, Plain&)> change;
        // How many runs of the copy the changed list holds no more, at most.
        qsizetype unshared;
    } changes[] = {
        { "a piece replaced by one of more lines",
            [&](EntryRenderings::PieceList& list, Plain& all) {
                EntryRenderings::Piece longer = piece(1000);
                longer.text += QStringLiteral("\tPort 2\n\tPort 3\n");
                longer.lines += 2;
                list.replace(130, longer);
                all.texts[130] = longer.text;
                all.entries[130] = longer.entry;
                all.lines[130] = longer.lines;
            },
            1 },
        { "the pieces of an entry taken out",
            [&](EntryRenderings::PieceList& list, Plain& all) {
                list.remove({ entryOf(70) });
                for (qsizetype i = all.entries.size() - 1; i >= 0; --i) {
                    if (all.entries.at(i) == entryOf(70)) {
                        takeOut(all, i);
                    }
                }
            },
            3 },
        { "a piece moved from the front to the middle, as placing an entry again does",
            [&](EntryRenderings::PieceList& list, Plain& all) {
                EntryRenderings::PieceList moved;
                moved.append(list, 1, 150);
                moved.append(list, 0, 1);
                moved.append(list, 150, list.size());
                list = moved;
                all.texts.move(0, 149);
                all.entries.move(0, 149);
                all.lines.move(0, 149);
            },
            2 },
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        EntryRenderings::PieceList list = whole;
        Plain expected = plain;
        c.change(list, expected);
        const Plain got = plainOf(list);
        EXPECT_EQ(got.texts, expected.texts);
        EXPECT_EQ(got.entries, expected.entries);
        EXPECT_EQ(list.size(), expected.texts.size());
        for (qsizetype i = 0; i < expected.texts.size(); i += 37) {
            EXPECT_EQ(list.at(i).text, expected.texts.at(i)) << "piece " << i;
        }
        // Each entry's pieces, found from the start and after each; the lines before every piece, and
        // the piece of each line.
        for (int e = 0; e < 100; ++e) {
            qsizetype from = 0;
            do {
                const qsizetype found = list.indexOf(entryOf(e), from);
                const qsizetype walked = expected.entries.indexOf(entryOf(e), from);
                ASSERT_EQ(found, walked) << "entry " << e << " from " << from;
                from = found + 1;
            } while (from > 0);
        }
        qsizetype line = 0;
        for (qsizetype i = 0; i < expected.lines.size(); ++i) {
            ASSERT_EQ(list.linesBefore(i), line) << "piece " << i;
            for (int l = 0; l < expected.lines.at(i); ++l) {
                ASSERT_EQ(list.indexAtLine(line + l), i) << "line " << line + l;
            }
            line += expected.lines.at(i);
        }
        EXPECT_EQ(list.linesBefore(list.size()), line);
        EXPECT_EQ(list.indexAtLine(line), -1);
        qsizetype shared = 0;
        for (qsizetype r = 0; r < list.runCount(); ++r) {
            for (qsizetype s = 0; s < whole.runCount(); ++s) {
                if (whole.run(s).records.isSharedWith(list.run(r).records)) {
                    ++shared;
                    break;
                }
            }
        }
        EXPECT_GE(shared, whole.runCount() - c.unshared);
        EXPECT_EQ(plainOf(whole).texts, plain.texts);
        // What both lists begin and end with, as over the plain lists, comparing few pieces.
        qsizetype compared = 0;
        const auto same = [&](qsizetype i, qsizetype j) {
            ++compared;
            return whole.at(i).text == list.at(j).text;
        };
        const SshReading::SharedEnds ends = whole.sharedEnds(list, same);
        const SshReading::SharedEnds plainEnds = SshReading::sharedEnds(plain.texts.size(), expected.texts.size(),
            [&](qsizetype i, qsizetype j) { return plain.texts.at(i) == expected.texts.at(j); });
        EXPECT_EQ(ends.prefix, plainEnds.prefix);
        EXPECT_EQ(ends.suffix, plainEnds.suffix);
        EXPECT_LE(compared, c.unshared * 64 + 4);
        // Lists of one size: the pieces outside the runs both share, until one differs.
        if (list.size() == whole.size()) {
            qsizetype differing = 0;
            qsizetype visited = 0;
            EXPECT_TRUE(
                list.forEachUnshared(whole, [&](const EntryRenderings::Piece& a, const EntryRenderings::Piece& b) {
                    ++visited;
                    differing += a.text != b.text;
                    return true;
                }));
            qsizetype moved = 0;
            for (qsizetype i = 0; i < plain.texts.size(); ++i) {
                moved += expected.texts.at(i) != plain.texts.at(i);
            }
            EXPECT_EQ(differing, moved);
            EXPECT_LE(visited, moved + 2 * 64);
            EXPECT_FALSE(list.forEachUnshared(whole,
                [](const EntryRenderings::Piece& a, const EntryRenderings::Piece& b) { return a.text == b.text; }));
        }
    }
}

// Two copies of a list of many runs, each changed apart by a series of edits (a piece replaced, entries'
// pieces taken out, down to whole runs, stretches moved as placing entries again does, a piece added, one
// list made a copy of the other): after every edit each holds what a plain list holds after the same
// edits, finds what a walk over the plain list finds, and what both begin and end with and where they
// differ is as over the plain lists; an edit of one never shows in the other.
TEST(EntryRenderingsPieceListTest, CopiesEditedApartEachHoldWhatAPlainListHolds)
{
    // Stand-ins for the entries and the file, never looked into. One piece in seven stands for the global
    // lines of the file, one in three for a group's line, one in five for a piece rendered for each purpose.
    std::array<std::max_align_t, 1500> entries {};
    const auto entryOf = [&](int e) { return reinterpret_cast<const ConfigEntry*>(&entries.at(std::size_t(e))); };
    std::max_align_t file {};
    const auto* owner = reinterpret_cast<const IncludedFile*>(&file);
    int made = 0;
    const auto piece = [&](const ConfigEntry* entry, int lines) {
        const int k = made++;
        return EntryRenderings::Piece { QStringLiteral("\nHost p%1\n").arg(k)
                + QStringLiteral("\tUser u\n").repeated(lines - 2),
            lines, entry, k % 7 == 0 ? owner : nullptr, k % 3 != 0, k % 5 != 0 };
    };
    struct Copy {
        EntryRenderings::PieceList list;
        QList<EntryRenderings::Piece> plain;
    };
    std::array<Copy, 2> copies;
    for (int i = 0; i < 2500; ++i) {
        const EntryRenderings::Piece p = piece(entryOf(i % 1500), 2 + i % 3);
        copies[0].list.append(p);
        copies[0].plain.append(p);
    }
    copies[1] = copies[0];
    const auto check = [&](const Copy& copy) {
        const EntryRenderings::PieceList& list = copy.list;
        const QList<EntryRenderings::Piece>& plain = copy.plain;
        ASSERT_EQ(list.size(), plain.size());
        QStringList texts;
        QStringList read;
        for (const EntryRenderings::Piece& p : list) {
            texts.append(p.text);
        }
        for (qsizetype r = 0; r < list.runCount(); ++r) {
            read += list.run(r).texts;
        }
        QStringList expected;
        for (const EntryRenderings::Piece& p : plain) {
            expected.append(p.text);
        }
        ASSERT_EQ(texts, expected);
        ASSERT_EQ(read, expected);
        qsizetype line = 0;
        for (qsizetype i = 0; i < plain.size(); ++i) {
            const EntryRenderings::Piece p = list.at(i);
            ASSERT_EQ(p.entry, plain.at(i).entry) << "piece " << i;
            ASSERT_EQ(p.file, plain.at(i).file) << "piece " << i;
            ASSERT_EQ(p.lines, plain.at(i).lines) << "piece " << i;
            ASSERT_EQ(std::pair(p.spanned, p.kept), std::pair(plain.at(i).spanned, plain.at(i).kept)) << "piece " << i;
            if (i % 5 == 0) {
                ASSERT_EQ(list.linesBefore(i), line) << "piece " << i;
                ASSERT_EQ(list.indexAtLine(line + plain.at(i).lines - 1), i) << "line " << line;
            }
            line += plain.at(i).lines;
        }
        ASSERT_EQ(list.linesBefore(list.size()), line);
        ASSERT_EQ(list.indexAtLine(line), -1);
        QHash<const ConfigEntry*, qsizetype> firsts;
        for (qsizetype i = plain.size() - 1; i >= 0; --i) {
            firsts.insert(plain.at(i).entry, i);
        }
        for (int e = 0; e < 1500; e += 7) {
            ASSERT_EQ(list.indexOf(entryOf(e)), firsts.value(entryOf(e), -1)) << "entry " << e;
        }
    };
    std::mt19937 random(7);
    const auto below
        = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random)); };
    int edits = 0;
    int emptiedRuns = 0;
    for (int step = 0; step < 300; ++step) {
        Copy& copy = copies[std::size_t(below(2))];
        Copy& other = &copy == &copies[0] ? copies[1] : copies[0];
        // A list grown short is given pieces.
        const qsizetype kind = copy.plain.size() < 1500 ? 8 : below(10);
        if (kind < 3) {
            // Mostly of the entry the piece was of, as a rendering anew is.
            const qsizetype at = below(copy.plain.size());
            const EntryRenderings::Piece p
                = piece(below(3) == 0 ? entryOf(int(below(1500))) : copy.plain.at(at).entry, 2 + int(below(4)));
            copy.list.replace(at, p);
            copy.plain[at] = p;
        } else if (kind < 6) {
            // A few entries; now and then every entry of one run, which takes the run out.
            QSet<const ConfigEntry*> gone;
            if (kind == 5) {
                const EntryRenderings::PieceList::Run& run = copy.list.run(below(copy.list.runCount()));
                for (const EntryRenderings::PieceList::Record& p : run.records) {
                    gone.insert(p.entry());
                }
                ++emptiedRuns;
            } else {
                for (qsizetype k = 1 + below(3); k > 0; --k) {
                    gone.insert(copy.plain.at(below(copy.plain.size())).entry);
                }
            }
            copy.list.remove(gone);
            copy.plain.removeIf([&](const EntryRenderings::Piece& p) { return gone.contains(p.entry); });
        } else if (kind < 8) {
            // The stretch [b, c) put before [a, b).
            std::array<qsizetype, 3> cuts { below(copy.plain.size() + 1), below(copy.plain.size() + 1),
                below(copy.plain.size() + 1) };
            std::sort(cuts.begin(), cuts.end());
            const auto [a, b, c] = cuts;
            EntryRenderings::PieceList moved;
            moved.append(copy.list, 0, a);
            moved.append(copy.list, b, c);
            moved.append(copy.list, a, b);
            moved.append(copy.list, c, copy.list.size());
            copy.list = moved;
            QList<EntryRenderings::Piece> plain = copy.plain.mid(0, a);
            plain += copy.plain.mid(b, c - b);
            plain += copy.plain.mid(a, b - a);
            plain += copy.plain.mid(c);
            copy.plain = plain;
        } else if (kind < 9) {
            for (qsizetype k = 1 + below(100); k > 0; --k) {
                const EntryRenderings::Piece p = piece(entryOf(int(below(1500))), 2);
                copy.list.append(p);
                copy.plain.append(p);
            }
        } else {
            copy = other;
            EXPECT_TRUE(copy.list.isSharedWith(other.list));
        }
        ++edits;
        SCOPED_TRACE(step);
        check(copy);
        if (HasFatalFailure()) {
            return;
        }
        // The other as it was: its texts are enough, the copy's checks having found each of its runs.
        ASSERT_EQ(other.list.size(), other.plain.size());
        qsizetype i = 0;
        for (const EntryRenderings::Piece& p : other.list) {
            ASSERT_TRUE(p.text.isSharedWith(other.plain.at(i++).text)) << "piece " << i - 1 << " of the other";
        }
        if (kind < 9) {
            EXPECT_FALSE(copy.list.isSharedWith(other.list));
        }
        // What both begin and end with, and the pieces they differ in.
        const auto& [a, b] = copies;
        const SshReading::SharedEnds ends = a.list.sharedEnds(
            b.list, [&](qsizetype i, qsizetype j) { return a.list.at(i).text == b.list.at(j).text; });
        const SshReading::SharedEnds plainEnds = SshReading::sharedEnds(a.plain.size(), b.plain.size(),
            [&](qsizetype i, qsizetype j) { return a.plain.at(i).text == b.plain.at(j).text; });
        EXPECT_EQ(ends.prefix, plainEnds.prefix);
        EXPECT_EQ(ends.suffix, plainEnds.suffix);
        if (a.plain.size() == b.plain.size()) {
            qsizetype differing = 0;
            EXPECT_TRUE(
                a.list.forEachUnshared(b.list, [&](const EntryRenderings::Piece& p, const EntryRenderings::Piece& q) {
                    differing += p.text != q.text;
                    return true;
                }));
            qsizetype plainDiffering = 0;
            for (qsizetype i = 0; i < a.plain.size(); ++i) {
                plainDiffering += a.plain.at(i).text != b.plain.at(i).text;
            }
            EXPECT_EQ(differing, plainDiffering);
        }
    }
    EXPECT_EQ(edits, 300);
    // Enough of them took whole runs out, and the lists are still of many runs.
    EXPECT_GE(emptiedRuns, 10);
    EXPECT_GT(copies[0].list.runCount(), 16);
    EXPECT_GT(copies[1].list.runCount(), 16);
}

// An entry's lines are rendered again after a change of the entry, its options or its group, and
// only then: the pieces handed to ssh's reading after each edit are the same strings as before for
// every other entry, and each piece is what a fresh rendering writes. What an edit taken back leaves
// is the reading from before it, and so are its pieces.
TEST_F(EntryRenderingsTest, AnEditRendersTheEntriesItChangedAndNoOther)
{
    write(QStringLiteral("inc.conf"), "Host inc1\n\tUser i\n\nHost inc2\n\tPort 2200\n");
    write(QStringLiteral("config"),
        "IgnoreUnknown UseKeychain\nInclude " + path(QStringLiteral("inc.conf")).toUtf8()
            + "\nCompression yes\n\nHost web\n\tHostName w\n\tUseKeychain yes\n\nHost db\n\tPort 2222\n\tUseKeychain "
              "yes\n\nMatch host x\n"
              "\tUser m\n");
    document = open();
    Store* store = document->managedObjectContext();
    UndoStack& undo = store->undoStack();
    ConfigEntryGroup* group = nullptr;
    ASSERT_TRUE(EntryEdit::createGroup(*document, entry(QStringLiteral("db")), &group).done());
    ASSERT_TRUE(EntryEdit::rename(*group, QStringLiteral("team")).done());
    QCoreApplication::processEvents();

    const struct {
        const char* what;
        std::function<EntryEdit::Result()> edit;
        QStringList changed;
    } steps[] = {
        { "a field", [&] { return EntryEdit::setField(*entry("web"), EntryEdit::Field::hostName, "w2"); }, { "web" } },
        { "an option added", [&] { return EntryEdit::addOption(*entry("db"), "ForwardAgent", "yes"); }, { "db" } },
        { "renamed", [&] { return EntryEdit::rename(*entry("db"), "db2"); }, { "db2" } },
        { "moved into a group", [&] { return EntryEdit::move(*entry("web"), group, 0); }, { "web" } },
        { "the group renamed", [&] { return EntryEdit::rename(*group, "crew"); }, { "crew" } },
        { "the group disabled", [&] { return EntryEdit::setInactive(*group, true); }, { "web" } },
        { "a tag of an included host",
            [&] {
                return EntryEdit::toggleTag(*entry("inc1"), ConfigEntryTag { "ops", "red" });
            },
            { "inc1" } },
        { "a global line disabled",
            [&] { return EntryEdit::setOptionDisabled(*option(*document->globalConfigEntry(), "Compression"), true); },
            { "(global)" } },
        { "undone", [&] { return undo.undo(), EntryEdit::Result {}; }, { "(global)" } },
        { "a comment of a Match", [&] { return EntryEdit::setComment(*entry("host x"), "matches x"); }, { "host x" } },
        { "refused, taken back",
            [&] { return EntryEdit::removeOption(*option(*document->globalConfigEntry(), "IgnoreUnknown")); }, {} },
        { "deleted", [&] { return EntryEdit::remove(*entry("inc2")); }, {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = document->reading();
        const QHash<Key, QString> old = pieces(*before);
        const EntryEdit::Result result = step.edit();
        QCoreApplication::processEvents();
        ASSERT_FALSE(result.sshLine);
        EXPECT_EQ(result.refused(), QString::fromLatin1(step.what).startsWith(u"refused"))
            << qPrintable(result.refusal);
        const auto after = document->reading();
        if (result.refused()) {
            EXPECT_EQ(after, before) << "a rollback hands the reading before it back";
        }
        QStringList changed;
        int kept = 0;
        const QHash<Key, QString> now = pieces(*after);
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            const auto previous = old.constFind(it.key());
            if (previous == old.constEnd() || !EntryRenderings::sameText(*previous, *it)) {
                changed.append(nameOf(it.key().first));
            } else {
                ++kept;
            }
            // What was kept or rendered anew is what the entry's lines are now.
            const ConfigEntry* owner = it.key().first;
            if (owner->isGroup()) {
                EXPECT_TRUE(document->entryText(*owner).startsWith(*it)) << qPrintable(*it);
            } else if (!owner->hasFeature(ConfigEntryFeature::global)) {
                EXPECT_EQ(*it, document->entryText(*owner));
            }
        }
        changed.sort();
        QStringList expected = step.changed;
        expected.sort();
        EXPECT_EQ(changed, expected);
        EXPECT_GE(kept, now.size() - expected.size());
        EXPECT_GT(kept, 4) << "the other entries' pieces are handed on";
    }

    // The texts the document saves are those the reading was made of.
    const auto reading = document->reading();
    EXPECT_EQ(reading->files.first().second.text(), document->mainFileText());
    document->save();
    auto reopened = open();
    EXPECT_EQ(reopened->mainFileText(), document->mainFileText());
    EXPECT_EQ(reopened->includedFileTexts(), document->includedFileTexts());
}

// The files' pieces are kept between edits and only the changed entries' lines are put in again: after
// any run of edits (fields, names in a group sorted by name, options, moves, deletions, new hosts, a
// group's sorting, edits of an included file, Undo and Redo, edits refused or asked about and taken
// back) the texts the reading and the save take are those laid out and rendered from nothing.
TEST_F(EntryRenderingsTest, KeptPiecesAreAlwaysTheFilesLaidOutAnew)
{
    write(QStringLiteral("inc.conf"), "Host inc1\n\tUser i\n\nHost inc2\n\tPort 2200\n");
    QByteArray config = "Compression yes\nInclude " + path(QStringLiteral("inc.conf")).toUtf8() + '\n';
    for (int i = 0; i < 12; ++i) {
        config += "\nHost h" + QByteArray::number(i) + "\n\tHostName 10.0.0." + QByteArray::number(i) + '\n';
    }
    write(QStringLiteral("config"), config);
    document = open();
    Store* store = document->managedObjectContext();
    UndoStack& undo = store->undoStack();
    QList<ConfigEntryGroup*> groups(2, nullptr);
    ASSERT_TRUE(EntryEdit::createGroup(*document, entry("h3"), &groups[0]).done());
    ASSERT_TRUE(EntryEdit::createGroup(*document, entry("h8"), &groups[1]).done());
    ASSERT_TRUE(EntryEdit::setAutoSort(*groups[1], true).done());
    QCoreApplication::processEvents();

    std::mt19937 random(40);
    const auto pick = [&](int size) { return int(std::uniform_int_distribution<int>(0, size - 1)(random)); };
    int made = 0;
    int named = 0;
    const auto texts = [&](const ConfigFile::Reading& reading) {
        QHash<QString, QString> byPath;
        for (qsizetype i = 0; i < reading.files.size(); ++i) {
            byPath.insert(i == 0 ? QString() : reading.files.at(i).first, reading.files.at(i).second.text());
        }
        return byPath;
    };
    for (int step = 0; step < 400; ++step) {
        // The hosts as the store holds them, groups and included hosts among them.
        QList<ConfigEntry*> hosts;
        for (ConfigEntry* candidate : document->fetch(FetchRequest<ConfigEntry> {})) {
            if (!candidate->isDeleted() && !candidate->hasFeature(ConfigEntryFeature::global)) {
                hosts.append(candidate);
            }
        }
        ASSERT_FALSE(hosts.isEmpty());
        const int kind = pick(13);
        // Half the renames are of members of the group sorted by name, whose order they change.
        const QList<ConfigEntry*> sorted = groups[1]->isDeleted() ? QList<ConfigEntry*> {} : groups[1]->childEntries();
        ConfigEntry& host = kind == 1 && !sorted.isEmpty() && pick(2) == 0 ? *sorted.at(pick(int(sorted.size())))
                                                                           : *hosts.at(pick(int(hosts.size())));
        ConfigEntryGroup* group = pick(3) == 0 ? nullptr : groups.at(pick(2));
        SCOPED_TRACE(testing::Message() << "step " << step << ", edit " << kind << " of " << qPrintable(host.alias()));
        EntryEdit::Result result;
        switch (kind) {
        case 0:
            result = EntryEdit::setField(host, EntryEdit::Field::hostName, QStringLiteral("n%1").arg(step));
            break;
        case 1:
            result = EntryEdit::rename(host, QStringLiteral("r%1").arg(pick(1000)));
            break;
        case 2:
            result = EntryEdit::addOption(host, QStringLiteral("ServerAliveInterval"), QString::number(step));
            break;
        case 3:
            result = host.isGroup() ? EntryEdit::Result {} : EntryEdit::move(host, group, pick(16) - 1);
            break;
        case 4:
            result = host.isGroup() ? EntryEdit::Result {} : EntryEdit::remove(host);
            break;
        case 5:
            result = EntryEdit::createHost(
                *document, host.isGroup() ? nullptr : &host, QStringLiteral("c%1").arg(step), QStringLiteral("c"), {});
            break;
        case 6:
            result = EntryEdit::setAutoSort(*groups.at(pick(2)), pick(2) == 0);
            break;
        case 7:
            if (undo.canUndo()) {
                undo.undo();
            }
            break;
        case 8:
            if (undo.canRedo()) {
                undo.redo();
            }
            break;
        case 9:
            EntryEdit::refusalOf(store, [&] { return EntryEdit::remove(host); });
            break;
        case 10:
            result = EntryEdit::addOption(host, QStringLiteral("Port"), QStringLiteral("not a port"));
            break;
        case 11:
            result = EntryEdit::setComment(host, QStringLiteral("note %1").arg(step));
            break;
        default:
            result = EntryEdit::setInactive(host, pick(2) == 0);
            break;
        }
        QCoreApplication::processEvents();
        made += result.done() && kind != 7 && kind != 8 && kind != 9 ? 1 : 0;
        named += kind == 1 && result.done() && host.parentGroup() == groups[1] ? 1 : 0;

        const auto reading = document->reading();
        const QHash<QString, QString> anew = ModelTestAccess::textsLaidOutAnew(document, true);
        const QHash<QString, QString> read = texts(*reading);
        ASSERT_EQ(read.keys(), anew.keys());
        for (auto it = anew.constBegin(); it != anew.constEnd(); ++it) {
            ASSERT_EQ(read.value(it.key()).toStdString(), it->toStdString()) << qPrintable(it.key());
        }
        ASSERT_EQ(document->mainFileText().toStdString(),
            ModelTestAccess::textsLaidOutAnew(document, false).value(QString()).toStdString());
    }
    EXPECT_GT(made, 200) << "edits made";
    EXPECT_GT(named, 5) << "renames in the group sorted by name";
    EXPECT_TRUE(document->includedFileTexts().contains(path(QStringLiteral("inc.conf"))));
}

// Beside many included files an edit lays out again only the files it reached: the others are handed
// to the reading as the same lists of pieces as before, and every text is still the one laid out and
// rendered from nothing. An edit of the lines before an included file's first section reaches every
// included file, as those lines are the global entry's.
TEST_F(EntryRenderingsTest, AnEditLaysOutOnlyTheFilesItReached)
{
    QByteArray config = "Include";
    for (int i = 0; i < 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        write(QStringLiteral("inc%1.conf").arg(i),
            QByteArray(i == 0 ? "ServerAliveCountMax 3\n\n" : "") + "Host a" + n + "\n\tUser u\n\nHost b" + n
                + "\n\tPort 2200\n");
        config += ' ' + path(QStringLiteral("inc%1.conf").arg(i)).toUtf8();
    }
    write(QStringLiteral("config"), config + "\n\nHost web\n\tHostName w\n\nHost db\n\tUser d\n");
    document = open();
    UndoStack& undo = document->managedObjectContext()->undoStack();
    const QString main = document->fileURL();
    const auto inc = [&](int i) { return path(QStringLiteral("inc%1.conf").arg(i)); };

    const struct {
        const char* what;
        std::function<EntryEdit::Result()> edit;
        QStringList reached;
    } steps[] = {
        { "an included host's field",
            [&] { return EntryEdit::setField(*entry("a1"), EntryEdit::Field::hostName, "h"); }, { inc(1) } },
        { "an included host renamed", [&] { return EntryEdit::rename(*entry("b2"), "c2"); }, { inc(2) } },
        { "an included host deleted", [&] { return EntryEdit::remove(*entry("a3")); }, { inc(3) } },
        { "the deletion undone", [&] { return undo.undo(), EntryEdit::Result {}; }, { inc(3) } },
        { "redone", [&] { return undo.redo(), EntryEdit::Result {}; }, { inc(3) } },
        { "a deletion asked about",
            [&] {
                EntryEdit::refusalOf(document->managedObjectContext(), [&] { return EntryEdit::remove(*entry("b1")); });
                return EntryEdit::Result {};
            },
            {} },
        { "a refused value", [&] { return EntryEdit::addOption(*entry("b0"), "Port", "not a port"); }, {} },
        { "a host of the main file made",
            [&] { return EntryEdit::createHost(*document, entry("web"), "new", "n", {}); }, { main } },
        { "a host of the main file deleted", [&] { return EntryEdit::remove(*entry("db")); }, { main } },
        { "a line before an included file's first host",
            [&] {
                return EntryEdit::setOptionDisabled(
                    *option(*document->globalConfigEntry(), "ServerAliveCountMax"), true);
            },
            { inc(0), inc(1), inc(2), inc(3) } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = document->reading();
        step.edit();
        QCoreApplication::processEvents();
        const auto after = document->reading();
        ASSERT_EQ(after->files.size(), before->files.size());
        QStringList reached;
        for (qsizetype i = 0; i < after->files.size(); ++i) {
            const auto& [path, text] = after->files.at(i);
            ASSERT_EQ(path, before->files.at(i).first);
            if (!text.pieces.isSharedWith(before->files.at(i).second.pieces)) {
                reached.append(path);
            }
        }
        EXPECT_EQ(reached.join(u' ').toStdString(), step.reached.join(u' ').toStdString());
        const QHash<QString, QString> anew = ModelTestAccess::textsLaidOutAnew(document, true);
        for (qsizetype i = 0; i < after->files.size(); ++i) {
            EXPECT_EQ(after->files.at(i).second.text().toStdString(),
                anew.value(i == 0 ? QString() : after->files.at(i).first).toStdString())
                << qPrintable(after->files.at(i).first);
        }
    }
    EXPECT_TRUE(document->includedFileTexts().value(inc(0)).startsWith(u'#'));
}

// An edit undone brings back the reading made before it, with what that reading worked out (one that
// read the model more than once too), and one redone the reading made after it; texts equal to those of the reading
// before but of other entries (a host deleted and made again with the same lines) are read anew, so that each entry's
// place is its own. A verdict asked before an edit is made, as the window asks it, leaves its reading to
// the edit, and a refused edit's reading is not taken for the model's.
TEST_F(EntryRenderingsTest, AnUndoneEditTakesTheReadingFromBeforeIt)
{
    write(QStringLiteral("inc.conf"), "Host inc1\n\tUser i\n");
    write(QStringLiteral("config"),
        "Include " + path(QStringLiteral("inc.conf")).toUtf8()
            + "\n\nHost web\n\tHostName w\n\nHost db\n\tHostName d\n\nHost *\n\tUser me\n");
    document = open();
    UndoStack& undo = document->managedObjectContext()->undoStack();
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const QHash<QString, QString> anew = ModelTestAccess::textsLaidOutAnew(document, true);
        const auto reading = document->reading();
        for (qsizetype i = 0; i < reading->files.size(); ++i) {
            EXPECT_EQ(reading->files.at(i).second.text().toStdString(),
                anew.value(i == 0 ? QString() : reading->files.at(i).first).toStdString());
            EXPECT_EQ(reading->ssh()->textOf(reading->files.at(i).first), reading->files.at(i).second.text());
        }
        EXPECT_EQ(document->mainFileText(), ModelTestAccess::textsLaidOutAnew(document, false).value(QString()));
    };

    for (const auto& edit : std::vector<std::function<EntryEdit::Result()>> {
             [&] { return EntryEdit::setField(*entry("web"), EntryEdit::Field::hostName, "w2"); },
             [&] { return EntryEdit::remove(*entry("inc1")); },
             [&] { return EntryEdit::createHost(*document, entry("web"), "new", "n", {}); },
             // Made after Host *, its User is read from there first: moved before it, read again.
             [&] {
                 EntryEdit::Transaction transaction(document->managedObjectContext());
                 ConfigEntry* made = nullptr;
                 EntryEdit::Result result = EntryEdit::createEntry(*document, entry("*"), nullptr, &made);
                 for (const auto& step :
                     std::vector<std::function<EntryEdit::Result()>> { [&] { return EntryEdit::rename(*made, "late"); },
                         [&] { return EntryEdit::setField(*made, EntryEdit::Field::user, "l"); } }) {
                     result = result.done() ? step() : result;
                 }
                 result = transaction.finish(result);
                 EXPECT_FALSE(result.note.isEmpty());
                 return result;
             } }) {
        const auto before = document->reading();
        ASSERT_TRUE(before->ssh()->verdict(QStringLiteral("web")).accepted());
        ASSERT_TRUE(edit().done());
        QCoreApplication::processEvents();
        const auto after = document->reading();
        ASSERT_NE(after, before);
        undo.undo();
        EXPECT_EQ(document->reading(), before);
        check("undone");
        undo.redo();
        EXPECT_EQ(document->reading(), after);
        check("redone");
        undo.undo();
        check("undone again");
    }

    // db deleted, then made again with the same lines where it stood.
    const auto withDb = document->reading();
    ASSERT_TRUE(EntryEdit::remove(*entry("db")).done());
    QCoreApplication::processEvents();
    ConfigEntry* made = nullptr;
    ASSERT_TRUE(EntryEdit::createHost(*document, entry("web"), "db", "d", {}, &made).done());
    QCoreApplication::processEvents();
    const auto again = document->reading();
    ASSERT_NE(again, withDb);
    EXPECT_EQ(again->files.constFirst().second.text(), withDb->files.constFirst().second.text());
    EXPECT_TRUE(again->place(made));
    check("made again");

    // Refused: the reading before it stays, and an Undo after it finds the one before the last edit.
    const auto beforeRefused = document->reading();
    ASSERT_TRUE(EntryEdit::addOption(*entry("web"), "Port", "not a port").refused());
    EXPECT_EQ(document->reading(), beforeRefused);
    undo.undo();
    check("undone after a refusal");

    std::shared_ptr<const ConfigFile::Reading> judged;
    const auto remove = [&] {
        const EntryEdit::Result removed = EntryEdit::remove(*entry("web"));
        judged = document->reading();
        return removed;
    };
    const auto beforeVerdict = document->reading();
    ASSERT_FALSE(EntryEdit::refusalOf(document->managedObjectContext(), remove));
    EXPECT_EQ(document->reading(), beforeVerdict);
    ASSERT_NE(judged, beforeVerdict);
    ASSERT_TRUE(EntryEdit::remove(*entry("web")).done());
    EXPECT_EQ(document->reading(), judged);
    check("made after its verdict");
}

// Beside more included files than one block of the reading's list holds, a run of edits of hosts of any
// file, undos, redos, deletions asked about (taken back) and refused edits leaves every text of the
// reading the one laid out from nothing, and the one ssh's reading reads; an edit taken back leaves the
// reading before it the model's: the renderings, taking back the texts of an earlier reading, take up
// every piece of the files that reading holds apart from the one made last.
TEST_F(EntryRenderingsTest, BesideManyIncludedFilesTextsTakenBackAreThoseLaidOutAnew)
{
    constexpr int included = 150;
    for (int i = 0; i < included; ++i) {
        const QByteArray n = QByteArray::number(i).rightJustified(3, '0');
        write(QStringLiteral("inc%1.conf").arg(QString::fromLatin1(n)),
            "Host a" + n + "\n\tUser u\n" + (i % 7 == 0 ? "\nHost b" + n + "\n\tPort 2200\n" : ""));
    }
    write(QStringLiteral("config"),
        "Include " + path(QStringLiteral("inc*.conf")).toUtf8() + "\n\nHost web\n\tHostName w\n");
    document = open();
    Store* store = document->managedObjectContext();
    UndoStack& undo = store->undoStack();
    ASSERT_EQ(document->reading()->files.size(), included + 1);

    std::mt19937 random(7);
    const auto pick = [&](int size) { return int(std::uniform_int_distribution<int>(0, size - 1)(random)); };
    // Each edit of a host, made, refused or asked about only.
    const std::vector<std::function<EntryEdit::Result(ConfigEntry&, int)>> edits {
        [](ConfigEntry& host, int step) {
            return EntryEdit::setField(host, EntryEdit::Field::hostName, QStringLiteral("n%1").arg(step));
        },
        [](ConfigEntry& host, int step) { return EntryEdit::rename(host, QStringLiteral("r%1").arg(step)); },
        [](ConfigEntry& host, int) { return EntryEdit::remove(host); },
        [&](ConfigEntry& host, int) {
            EntryEdit::refusalOf(store, [&] { return EntryEdit::remove(host); });
            return EntryEdit::Result {};
        },
        [](ConfigEntry& host, int) {
            return EntryEdit::addOption(host, QStringLiteral("Port"), QStringLiteral("not a port"));
        },
        [&](ConfigEntry&, int step) {
            return EntryEdit::createHost(
                *document, entry("web"), QStringLiteral("c%1").arg(step), QStringLiteral("c"), {});
        },
        [&](ConfigEntry&, int) { return undo.canUndo() ? (undo.undo(), EntryEdit::Result {}) : EntryEdit::Result {}; },
        [&](ConfigEntry&, int) { return undo.canRedo() ? (undo.redo(), EntryEdit::Result {}) : EntryEdit::Result {}; },
    };
    int made = 0;
    int undone = 0;
    for (int step = 0; step < 120; ++step) {
        QList<ConfigEntry*> hosts;
        for (ConfigEntry* candidate : document->fetch(FetchRequest<ConfigEntry> {})) {
            if (!candidate->isDeleted() && !candidate->isGroup()
                && !candidate->hasFeature(ConfigEntryFeature::global)) {
                hosts.append(candidate);
            }
        }
        ASSERT_FALSE(hosts.isEmpty());
        // Undos and redos come as often as the edits they take back.
        const int kind = pick(3) == 0 ? 6 + pick(2) : pick(6);
        ConfigEntry& host = *hosts.at(pick(int(hosts.size())));
        SCOPED_TRACE(testing::Message() << "step " << step << ", edit " << kind << " of " << qPrintable(host.alias()));
        const auto before = document->reading();
        const auto* inFile = dynamic_cast<const IncludedEntry*>(&host);
        const QString hostFile = inFile && inFile->file() && kind != 5 ? inFile->file()->url() : QString();
        const EntryEdit::Result result = edits[std::size_t(kind)](host, step);
        made += result.done() ? 1 : 0;
        undone += kind == 6 ? 1 : 0;
        QCoreApplication::processEvents();

        const auto reading = document->reading();
        // A deletion asked about and a refused edit are taken back with the reading before them.
        if (kind == 3 || result.refused()) {
            ASSERT_EQ(reading, before);
        }
        // An edit made reaches the file of its host and the main file alone: the others are those read before.
        if (result.done() && kind <= 5) {
            for (qsizetype i = 1; i < reading->files.size(); ++i) {
                const auto& [file, text] = reading->files.at(i);
                if (file != hostFile) {
                    ASSERT_TRUE(text.pieces.isSharedWith(before->files.at(i).second.pieces)) << qPrintable(file);
                }
            }
        }
        const QHash<QString, QString> anew = ModelTestAccess::textsLaidOutAnew(document, true);
        ASSERT_EQ(reading->files.size(), anew.size());
        for (qsizetype i = 0; i < reading->files.size(); ++i) {
            const auto& [file, text] = reading->files.at(i);
            ASSERT_EQ(text.text().toStdString(), anew.value(i == 0 ? QString() : file).toStdString())
                << qPrintable(file);
        }
        for (const qsizetype i : { qsizetype(0), qsizetype(pick(included) + 1) }) {
            ASSERT_EQ(reading->ssh()->textOf(reading->files.at(i).first).toStdString(),
                reading->files.at(i).second.text().toStdString());
        }
    }
    EXPECT_GT(made, 40) << "edits made";
    EXPECT_GT(undone, 10) << "undos";
}

// The reading begun on a worker when a window opens is the one the first edits start from: an edit
// that would take away a line another host needs is refused as it is without it, and a model changed
// before the reading is taken up is read anew, not taken for the one begun. A document read again or
// let go while its reading is being made ends it cleanly.
TEST_F(EntryRenderingsTest, AReadingBegunOnAWorkerIsTheModelsWhenTakenUp)
{
    write(QStringLiteral("config"), "Host *\n\tIgnoreUnknown UseKeychain\n\nHost web\n\tUseKeychain yes\n");
    const auto textRead
        = [](const ConfigFile& file) { return file.reading()->ssh()->textOf(file.fileURL()).toStdString(); };

    document = open();
    document->prepareReading();
    KeyValue* ignore = option(*entry(QStringLiteral("*")), QStringLiteral("IgnoreUnknown"));
    ASSERT_TRUE(ignore);
    const EntryEdit::Result removed = EntryEdit::removeOption(*ignore);
    EXPECT_TRUE(removed.refused());
    EXPECT_TRUE(removed.refusal.contains(QStringLiteral("web"))) << qPrintable(removed.refusal);

    auto changed = open();
    changed->prepareReading();
    ModelTestAccess::setHostName(DocumentFixture::entry(*changed, QStringLiteral("web")), QStringLiteral("w.example"));
    EXPECT_EQ(textRead(*changed), changed->mainFileText().toStdString());
    EXPECT_NE(changed->mainFileText().indexOf(QStringLiteral("w.example")), -1);

    auto readAgain = open();
    readAgain->prepareReading();
    readAgain->revert(config(), QStringLiteral("SSH Config File"));
    EXPECT_EQ(textRead(*readAgain), readAgain->mainFileText().toStdString());

    auto letGo = open();
    letGo->prepareReading();
    letGo.reset();
}

// An edit that changes only lines ssh reads past (a note, which is written as comment lines) is judged
// from the texts: made as the window opens, it waits for no reading of the files, and neither the
// reading before it nor the one after is made for it. Any other edit is judged on ssh's readings of
// the model as it is, the notes made before it among its texts: one that takes away a line another
// host needs is refused even when the lines it changes become comments, and a note stays through it.
TEST_F(EntryRenderingsTest, AnEditOfLinesSshReadsPastIsJudgedWithoutAReading)
{
    write(QStringLiteral("config"),
        "Host *\n\tIgnoreUnknown UseKeychain\n\n# deployed by hand\nHost web\n\tUseKeychain yes\n");
    const QString note = QStringLiteral("first line\nPort 99\nHost evil");
    struct Case {
        const char* what;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        bool refused;
        // Whether the edit changes a line ssh reads, so that ssh's readings are made to judge it.
        bool read;
    };
    const std::vector<Case> cases {
        { "a note", [&](ConfigFile& file) { return EntryEdit::setComment(*DocumentFixture::entry(file, "web"), note); },
            false, false },
        { "a note of Host *",
            [](ConfigFile& file) { return EntryEdit::setComment(*DocumentFixture::entry(file, "*"), "defaults"); },
            false, false },
        { "a note taken away",
            [](ConfigFile& file) { return EntryEdit::setComment(*DocumentFixture::entry(file, "web"), QString()); },
            false, false },
        { "Host * made inactive",
            [](ConfigFile& file) { return EntryEdit::setInactive(*DocumentFixture::entry(file, "*"), true); }, true,
            true },
        { "web's User",
            [](ConfigFile& file) {
                return EntryEdit::setField(*DocumentFixture::entry(file, "web"), EntryEdit::Field::user, "deploy");
            },
            false, true },
    };
    for (const Case& step : cases) {
        SCOPED_TRACE(step.what);
        document = open();
        document->prepareReading();
        const auto before = document->reading();
        const EntryEdit::Result result = step.edit(*document);
        EXPECT_EQ(result.refused(), step.refused) << qPrintable(result.refusal);
        EXPECT_TRUE(!result.refused() || result.refusal.contains(QStringLiteral("web"))) << qPrintable(result.refusal);
        const auto after = document->reading();
        EXPECT_EQ(after == before, step.refused) << "an edit made changes the texts; one refused leaves them";
        EXPECT_EQ(ModelTestAccess::sshMade(before), step.read);
        EXPECT_EQ(ModelTestAccess::sshMade(after), step.read);
        // The reading follows the model: what it reads is what a save writes.
        EXPECT_EQ(after->ssh()->textOf(document->fileURL()).toStdString(), document->mainFileText().toStdString());
    }

    // A note made as the window opens, then an edit that ssh would refuse for web.
    document = open();
    document->prepareReading();
    ConfigEntry* web = entry(QStringLiteral("web"));
    ASSERT_TRUE(EntryEdit::setComment(*web, note).done());
    const EntryEdit::Result removed = EntryEdit::removeOption(*option(*entry(QStringLiteral("*")), "IgnoreUnknown"));
    EXPECT_TRUE(removed.refused());
    EXPECT_TRUE(removed.refusal.contains(QStringLiteral("web"))) << qPrintable(removed.refusal);
    EXPECT_EQ(web->comment(), note);
    document->save();
    auto reopened = open();
    EXPECT_EQ(DocumentFixture::entry(*reopened, QStringLiteral("web"))->comment(), note);
    EXPECT_EQ(reopened->mainFileText(), document->mainFileText());
}

// The main file as a second set of renderings keeps it beside the document's, counting how often it
// is laid out anew, and the text laid out from nothing.
class KeptMainFile {
public:
    explicit KeptMainFile(const ConfigFile& document)
        : m_document(document)
    {
        m_renderings.follow(document.managedObjectContext());
    }
    // The top-level entries in the order they are written.
    QList<ConfigEntry*> roots() const
    {
        QList<ConfigEntry*> roots;
        for (ConfigEntry* entry : m_document.fetch(FetchRequest<ConfigEntry> {})) {
            if (!entry->isDeleted() && !entry->parentGroup()) {
                roots.append(entry);
            }
        }
        std::sort(roots.begin(), roots.end(), EntryRenderings::precedes);
        return roots;
    }
    // The kept text, and whether it was laid out anew.
    std::pair<QString, bool> text()
    {
        bool anew = false;
        const QString text = m_renderings
                                 .mainFile(
                                     QString(), m_document.globalConfigEntry(),
                                     [&] {
                                         anew = true;
                                         return roots();
                                     },
                                     true)
                                 .text();
        return { text, anew };
    }
    qint64 recordBytes() const { return m_renderings.recordBytes(); }
    QString textAnew() const
    {
        return EntryRenderings(m_sources)
            .mainFile(
                QString(), m_document.globalConfigEntry(), [&] { return roots(); }, true)
            .text();
    }

private:
    const ConfigFile& m_document;
    ConfigSourceMap m_sources;
    EntryRenderings m_renderings { m_sources };
};

// Beside the texts, the renderings keep a few words a section: a piece's record without gaps between its
// fields and without its text, the string ssh's reading takes of it in a run of them (the piece's one copy),
// and one entry of one table for the entry's rendering and its place, not one of each. A full run keeps no
// room it does not use.
TEST_F(EntryRenderingsTest, TheRecordsBesideTheTextsTakeAFewWordsASection)
{
    EXPECT_LE(sizeof(EntryRenderings::Piece), std::size_t(48));
    EXPECT_LE(sizeof(EntryRenderings::PieceList::Record), std::size_t(12));
    constexpr int hosts = 2048;
    QByteArray config;
    for (int i = 0; i < hosts; ++i) {
        config += "Host h" + QByteArray::number(i) + "\n\tHostName 10.0.0." + QByteArray::number(i % 256)
            + "\n\tUser u\n\n";
    }
    write(QStringLiteral("config"), config);
    document = open();
    KeptMainFile kept(*document);
    const QString text = kept.text().first;
    ASSERT_EQ(text.count(QStringLiteral("Host ")), hosts);
    // 12 bytes a piece's record, 24 its string in the run, 28 the table's entry (the entry's number beside its
    // rendering, with no slots nor a second copy of the address).
    EXPECT_LE(kept.recordBytes(), qint64(68) * hosts);
}

// A top-level entry of the main file that is made, moved among the others (a group with its members
// too) or deleted, and the Undo and Redo of each, has its pieces put in their new place without the
// file being laid out anew; a move into, out of or between groups lays it out anew. Either way the
// kept texts, the document's and those of renderings of its own, are those laid out from nothing.
TEST_F(EntryRenderingsTest, AnEntryMovedAtTheTopLevelIsPutInItsPlace)
{
    QByteArray config = "Compression yes\n\nHost *.corp\n\tUser corp\n";
    for (const char* host : { "a", "b", "c", "d", "e" }) {
        config += QByteArray("\nHost ") + host + "\n\tHostName " + host + ".example\n";
    }
    write(QStringLiteral("config"), config + "\nHost *\n\tUser me\n");
    ConfigEntryGroup* team = nullptr;
    ConfigEntryGroup* crew = nullptr;
    ConfigEntryGroup* sorted = nullptr;
    const auto check = [&](KeptMainFile& kept, const char* what, bool anew) {
        SCOPED_TRACE(what);
        QCoreApplication::processEvents();
        const auto [text, laidAnew] = kept.text();
        EXPECT_EQ(text.toStdString(), kept.textAnew().toStdString());
        EXPECT_EQ(laidAnew, anew);
        const auto reading = document->reading();
        const QHash<QString, QString> texts = ModelTestAccess::textsLaidOutAnew(document, true);
        EXPECT_EQ(reading->files.constFirst().second.text().toStdString(), texts.value(QString()).toStdString());
        EXPECT_EQ(document->mainFileText().toStdString(),
            ModelTestAccess::textsLaidOutAnew(document, false).value(QString()).toStdString());
    };
    const auto makeHost = [&](const QString& alias, ConfigEntry* after) {
        EntryEdit::Transaction transaction(document->managedObjectContext());
        ConfigEntry* made = nullptr;
        EntryEdit::Result result = EntryEdit::createEntry(*document, after, nullptr, &made);
        result = result.done() ? EntryEdit::rename(*made, alias) : result;
        result = result.done() ? EntryEdit::setField(*made, EntryEdit::Field::user, "u") : result;
        return transaction.finish(result);
    };

    const struct {
        const char* what;
        std::function<EntryEdit::Result()> edit;
        // Whether the edit, and its Undo, lay the main file out anew.
        bool anew;
        bool undoneAnew;
    } cases[] = {
        { "a host made at the end", [&] { return EntryEdit::createHost(*document, nullptr, "n", "n", {}); }, false,
            false },
        { "a host made after another", [&] { return EntryEdit::createHost(*document, entry("b"), "n", "n", {}); },
            false, false },
        { "a new host moved before the section that would shadow it",
            [&] {
                const EntryEdit::Result result = makeHost("x.corp", nullptr);
                EXPECT_FALSE(result.note.isEmpty());
                return result;
            },
            false, false },
        { "a host moved to the top", [&] { return EntryEdit::move(*entry("d"), nullptr, 0); }, false, false },
        { "a host given the order of another",
            [&] { return EntryEdit::move(*entry("a"), nullptr, entry("d")->order()); }, false, false },
        { "a host given no order", [&] { return EntryEdit::move(*entry("c"), nullptr, std::nullopt); }, false, false },
        { "a group moved among the hosts", [&] { return EntryEdit::move(*team, nullptr, entry("e")->order()); }, false,
            false },
        { "a host deleted", [&] { return EntryEdit::remove(*entry("c")); }, false, false },
        // A group is made a group by a change of what the entry is.
        { "a group made", [&] { return EntryEdit::createGroup(*document, entry("a")); }, true, true },
        { "a host moved into a group", [&] { return EntryEdit::move(*entry("a"), team, 1); }, true, true },
        { "a member moved out of its group", [&] { return EntryEdit::move(*entry("m1"), nullptr, 3); }, true, true },
        { "a member moved to another group", [&] { return EntryEdit::move(*entry("m1"), crew, 0); }, true, true },
        { "a host moved into the group sorted by name", [&] { return EntryEdit::move(*entry("e"), sorted, 0); }, true,
            true },
        { "a host made in a group", [&] { return EntryEdit::createHost(*document, entry("m1"), "n", "n", {}); }, true,
            true },
        { "a group deleted", [&] { return EntryEdit::remove(*team); }, true, true },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.what);
        document = open();
        ASSERT_TRUE(EntryEdit::createGroup(*document, entry("b"), &team).done());
        ASSERT_TRUE(EntryEdit::createHost(*document, team, "m2", "m", {}).done());
        ASSERT_TRUE(EntryEdit::createHost(*document, team, "m1", "m", {}).done());
        ASSERT_TRUE(EntryEdit::createGroup(*document, entry("d"), &crew).done());
        ASSERT_TRUE(EntryEdit::createHost(*document, crew, "k", "k", {}).done());
        ASSERT_TRUE(EntryEdit::createGroup(*document, entry("e"), &sorted).done());
        ASSERT_TRUE(EntryEdit::createHost(*document, sorted, "s", "s", {}).done());
        ASSERT_TRUE(EntryEdit::setAutoSort(*sorted, true).done());
        KeptMainFile kept(*document);
        check(kept, "before", true);
        UndoStack& undo = document->managedObjectContext()->undoStack();
        ASSERT_TRUE(step.edit().done());
        check(kept, "made", step.anew);
        undo.undo();
        check(kept, "undone", step.undoneAnew);
        undo.redo();
        check(kept, "redone", step.anew);
        undo.undo();
        check(kept, "undone again", step.undoneAnew);
    }
}

// Runs of new hosts (some moved before a section that would shadow them), moves at the top level and
// into and out of groups, deletions, Undo and Redo leave the main file kept as it is laid out from
// nothing after each edit, and most of them are put in place without laying it out anew; each host's
// place in the reading is the line of its Host line in that text. A file of one run of pieces and one
// of several.
TEST_F(EntryRenderingsTest, KeptPlacesAreAlwaysThoseLaidOutAnew)
{
    for (const int count : { 30, 200 }) {
        SCOPED_TRACE(testing::Message() << count << " hosts");
        QByteArray config = "Host *.corp\n\tUser corp\n";
        for (int i = 0; i < count; ++i) {
            config += "\nHost h" + QByteArray::number(i) + "\n\tHostName 10.0." + QByteArray::number(i / 250) + '.'
                + QByteArray::number(i % 250) + '\n';
        }
        write(QStringLiteral("config"), config + "\nHost *\n\tUser me\n");
        document = open();
        QList<ConfigEntryGroup*> groups(2, nullptr);
        ASSERT_TRUE(EntryEdit::createGroup(*document, entry("h5"), &groups[0]).done());
        ASSERT_TRUE(EntryEdit::createGroup(*document, entry("h20"), &groups[1]).done());
        UndoStack& undo = document->managedObjectContext()->undoStack();
        KeptMainFile kept(*document);
        std::mt19937 random(55);
        const auto pick = [&](int size) { return int(std::uniform_int_distribution<int>(0, size - 1)(random)); };
        int made = 0;
        int inPlace = 0;
        for (int step = 0; step < 300; ++step) {
            QList<ConfigEntry*> hosts;
            for (ConfigEntry* candidate : document->fetch(FetchRequest<ConfigEntry> {})) {
                if (!candidate->isDeleted() && !candidate->hasFeature(ConfigEntryFeature::global)) {
                    hosts.append(candidate);
                }
            }
            ASSERT_FALSE(hosts.isEmpty());
            ConfigEntry& host = *hosts.at(pick(int(hosts.size())));
            const qint64 order = pick(count + 10) - 2;
            const int kind = pick(9);
            SCOPED_TRACE(
                testing::Message() << "step " << step << ", edit " << kind << " of " << qPrintable(host.alias()));
            EntryEdit::Result result;
            switch (kind) {
            case 0:
                result = EntryEdit::createHost(*document, pick(3) == 0 ? nullptr : &host,
                    QStringLiteral("c%1").arg(step), QStringLiteral("c"), {});
                break;
            case 1: {
                // Named under *.corp, whose User it would read first at the end.
                EntryEdit::Transaction transaction(document->managedObjectContext());
                ConfigEntry* new_ = nullptr;
                result = EntryEdit::createEntry(*document, nullptr, nullptr, &new_);
                result = result.done() ? EntryEdit::rename(*new_, QStringLiteral("n%1.corp").arg(step)) : result;
                result = result.done() ? EntryEdit::setField(*new_, EntryEdit::Field::user, "u") : result;
                result = transaction.finish(result);
                break;
            }
            case 2:
            case 3:
                result = EntryEdit::move(host, host.isGroup() || pick(4) != 0 ? nullptr : groups.at(pick(2)), order);
                break;
            case 4:
                result = host.isGroup() && pick(4) != 0 ? EntryEdit::Result {} : EntryEdit::remove(host);
                break;
            case 5:
            case 6:
                if (undo.canUndo()) {
                    undo.undo();
                }
                break;
            case 7:
                if (undo.canRedo()) {
                    undo.redo();
                }
                break;
            default:
                result = EntryEdit::createGroup(*document, &host);
                break;
            }
            QCoreApplication::processEvents();
            made += result.done() && kind != 5 && kind != 6 && kind != 7 ? 1 : 0;
            const auto [text, anew] = kept.text();
            inPlace += anew ? 0 : 1;
            ASSERT_EQ(text.toStdString(), kept.textAnew().toStdString());
            const auto reading = document->reading();
            const QString laidOut = ModelTestAccess::textsLaidOutAnew(document, true).value(QString());
            ASSERT_EQ(reading->files.constFirst().second.text().toStdString(), laidOut.toStdString());
            ASSERT_EQ(document->mainFileText().toStdString(),
                ModelTestAccess::textsLaidOutAnew(document, false).value(QString()).toStdString());
            QHash<QString, int> hostLines;
            const QStringList lines = laidOut.split(u'\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (lines.at(i).startsWith(QStringLiteral("Host "))) {
                    hostLines.insert(lines.at(i).mid(5), int(i) + 1);
                }
            }
            for (const ConfigEntry* live : document->fetch(FetchRequest<ConfigEntry> {})) {
                if (live->isDeleted() || live->isGroup() || live->hasFeature(ConfigEntryFeature::global)) {
                    continue;
                }
                const auto place = reading->place(live);
                ASSERT_TRUE(place.has_value()) << qPrintable(live->alias());
                EXPECT_EQ(place->second.first, hostLines.value(live->alias(), -1)) << qPrintable(live->alias());
            }
        }
        EXPECT_GT(made, 150) << "edits made";
        EXPECT_GT(inPlace, 200) << "edits put in place";
    }
}

} // namespace
