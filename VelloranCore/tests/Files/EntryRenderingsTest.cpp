#include "VelloranCore/Files/EntryRenderings.h"

#include "DocumentFixture.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "tests/support/ModelTestAccess.h"

#include <QCoreApplication>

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
            if (previous == old.constEnd() || !previous->isSharedWith(*it)) {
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
            if (text.pieces.constData() != before->files.at(i).second.pieces.constData()) {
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
// place is its own. A refused edit keeps no reading of its own.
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

} // namespace
