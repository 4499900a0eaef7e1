#include "VelloranCore/Files/EntryRenderings.h"

#include "DocumentFixture.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"

#include <QCoreApplication>

#include <functional>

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

} // namespace
