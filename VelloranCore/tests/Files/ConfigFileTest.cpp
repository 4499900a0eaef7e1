#include "ConfigFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/AtomicFileSet.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/FileWriteFailures.h"
#include "tests/support/ModelTestAccess.h"

#include <QFile>
#include <QMutex>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <sys/stat.h>

namespace {

struct stat statOf(const QString& path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

template <class T> QList<T*> all(const ConfigFile& document)
{
    return document.fetch(FetchRequest<T> {});
}

ConfigEntry* entryNamed(const ConfigFile& document, const QString& alias)
{
    for (ConfigEntry* entry : all<ConfigEntry>(document)) {
        if (entry->alias() == alias) {
            return entry;
        }
    }
    return nullptr;
}

class ConfigFileTest : public ConfigFixture {
protected:
    void TearDown() override
    {
        FileWriteFailures::set({});
        ConfigFile::setPasswordCleanup({});
        ConfigFixture::TearDown();
    }
};

TEST_F(ConfigFileTest, SavesOnlyFilesWhoseTextChangedAndKeepsTheirModes)
{
    write(QStringLiteral("config"), "Include inc.conf other.conf\nHost main\n  User m\n");
    write(QStringLiteral("inc.conf"), "Host inc\n    User before\n");
    write(QStringLiteral("other.conf"), "Host other\n    User o\n");
    ::chmod(QFile::encodeName(path(QStringLiteral("inc.conf"))).constData(), 0640);
    const ino_t incInode = statOf(path(QStringLiteral("inc.conf"))).st_ino;
    const ino_t otherInode = statOf(path(QStringLiteral("other.conf"))).st_ino;

    auto document = open();
    EXPECT_TRUE(document->readProblems().isEmpty());
    ASSERT_EQ(all<IncludedFile>(*document).size(), 2);
    document->save();
    EXPECT_EQ(statOf(path(QStringLiteral("inc.conf"))).st_ino, incInode) << "an unchanged included file was written";
    EXPECT_EQ(statOf(config()).st_mode & 07777, 0600u);

    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("inc")), QStringLiteral("after"));
    document->save();
    EXPECT_NE(statOf(path(QStringLiteral("inc.conf"))).st_ino, incInode);
    EXPECT_EQ(statOf(path(QStringLiteral("inc.conf"))).st_mode & 07777, 0640u);
    EXPECT_EQ(read(QStringLiteral("inc.conf")), QByteArray("Host inc\n\tUser after\n"));
    EXPECT_EQ(statOf(path(QStringLiteral("other.conf"))).st_ino, otherInode);
    EXPECT_TRUE(oracle(QStringLiteral("inc")).contains(QStringLiteral("user after")));
}

TEST_F(ConfigFileTest, AFailedWriteHalfwayLeavesEveryFileAsItWas)
{
    write(QStringLiteral("config"), "Include inc.conf\nHost main\n  User m\n");
    write(QStringLiteral("inc.conf"), "Host inc\n    User before\n");
    const auto before = files();
    auto document = open();
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("main")), QStringLiteral("changed"));
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("inc")), QStringLiteral("changed"));
    FileWriteFailures::set([](const QString& target) { return target.endsWith(u"/inc.conf"); });
    EXPECT_THROW(document->save(), AtomicFileSet::Error);
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(ConfigFileTest, AConfigThatCannotBeReadIsNeverOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(config()));
    auto document = open();
    EXPECT_FALSE(document->readProblems().isEmpty());
    ASSERT_NE(document->globalConfigEntry(), nullptr);
    EXPECT_THROW(document->save(), AppError);
    EXPECT_TRUE(QFileInfo(config()).isDir());
}

TEST_F(ConfigFileTest, AMissingConfigIsCreatedPrivateOnSave)
{
    auto document = open();
    EXPECT_TRUE(document->readProblems().isEmpty());
    ModelTestAccess::setAlias(ModelTestAccess::createConfigEntry(document, nullptr), QStringLiteral("new"));
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")), QByteArray("Host new\n"));
    EXPECT_EQ(statOf(config()).st_mode & 07777, 0600u);
}

TEST_F(ConfigFileTest, IncludeProblemsAreReportedAndNothingUnreadIsWritten)
{
    // A chain deeper than ssh follows, a loop, a dangling link, and two patterns reaching one file.
    QByteArray main = "Include chain1.conf loop-a.conf conf.d/* twice.conf *.twice\n";
    write(QStringLiteral("config"), main);
    for (int i = 1; i <= 18; ++i) {
        write(QStringLiteral("chain%1.conf").arg(i),
            QStringLiteral("Include chain%1.conf\nHost c%2\n  User u%2\n").arg(i + 1).arg(i).toUtf8());
    }
    write(QStringLiteral("loop-a.conf"), "Include loop-b.conf\nHost la\n  User a\n");
    write(QStringLiteral("loop-b.conf"), "Include loop-a.conf\nHost lb\n  User b\n");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("conf.d"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere/target.conf")), path(QStringLiteral("conf.d/dangling.conf"))));
    write(QStringLiteral("twice.conf"), "Host tw\n  User t\n");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("twice.conf")), path(QStringLiteral("x.twice"))));
    const auto before = files();

    auto document = open();
    const QString problems = document->readProblems().join(u'\n');
    EXPECT_TRUE(problems.contains(QStringLiteral("chain17.conf is not read"))) << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("dangling.conf"))) << problems.toStdString();
    EXPECT_NE(entryNamed(*document, QStringLiteral("c16")), nullptr);
    EXPECT_EQ(entryNamed(*document, QStringLiteral("c17")), nullptr);
    int twice = 0;
    for (const IncludedFile* file : all<IncludedFile>(*document)) {
        twice += QFileInfo(file->url()).canonicalFilePath() == path(QStringLiteral("twice.conf"));
    }
    EXPECT_EQ(twice, 1);

    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("tw")), QStringLiteral("t2"));
    document->save();
    auto after = files();
    EXPECT_EQ(after.at(QStringLiteral("twice.conf")), QByteArray("Host tw\n\tUser t2\n"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("nowhere/target.conf"))));
    after.erase(QStringLiteral("twice.conf"));
    after.erase(QStringLiteral("x.twice"));
    auto unchanged = before;
    unchanged.erase(QStringLiteral("twice.conf"));
    unchanged.erase(QStringLiteral("x.twice"));
    after.erase(QStringLiteral("config"));
    unchanged.erase(QStringLiteral("config"));
    EXPECT_EQ(after, unchanged);
    EXPECT_TRUE(read(QStringLiteral("config")).startsWith(main));
}

TEST_F(ConfigFileTest, EditedValuesAreQuotedOnlyWhereSshNeedsIt)
{
    write(QStringLiteral("config"),
        "Host a\n  Port 2200 # note\n  IdentityFile ~/.ssh/id # mine\n  UserKnownHostsFile ~/.ssh/k1\n");
    auto document = open();
    ConfigEntry* entry = entryNamed(*document, QStringLiteral("a"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->port(), 2200);
    KeyValue* identity = optionOf(*entry, QStringLiteral("IdentityFile"));
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->value(), QStringLiteral("~/.ssh/id"));
    // Blanks in a one-word value are quoted for the user; a list keeps its words.
    ASSERT_TRUE(EntryEdit::changeOptionValue(*identity, QStringLiteral("~/.ssh/new key")).done());
    ASSERT_TRUE(EntryEdit::changeOptionValue(
        *optionOf(*entry, QStringLiteral("UserKnownHostsFile")), QStringLiteral("~/.ssh/k1\t~/.ssh/k2"))
                    .done());
    ASSERT_TRUE(EntryEdit::setField(*entry, EntryEdit::Field::port, QStringLiteral("2300")).done());
    document->save();
    const QByteArray text = read(QStringLiteral("config"));
    EXPECT_TRUE(text.contains("Port 2300 # note")) << text.toStdString();
    EXPECT_TRUE(text.contains("IdentityFile \"~/.ssh/new key\" # mine")) << text.toStdString();
    EXPECT_TRUE(text.contains("UserKnownHostsFile ~/.ssh/k1\t~/.ssh/k2\n")) << text.toStdString();
    const QString meaning = oracle(QStringLiteral("a"));
    EXPECT_TRUE(meaning.contains(QStringLiteral("identityfile ~/.ssh/new key\n"))) << meaning.toStdString();
    // ssh expands "~" in these paths itself.
    EXPECT_TRUE(meaning.contains(QStringLiteral("/.ssh/k1 ")) && meaning.contains(QStringLiteral("/.ssh/k2\n")))
        << meaning.toStdString();
    EXPECT_TRUE(meaning.contains(QStringLiteral("port 2300\n")));
}

// A field line is written as it was read while its field has the value it was read with, also again after
// an edit that was changed back or undone, and from the field where it stood once the field changed; a line
// spelt otherwise than the writer spells it keeps its spelling and comment as long as ssh reads the same.
TEST_F(ConfigFileTest, FieldLinesAreWrittenAsReadUntilTheirFieldChanges)
{
    using Field = EntryEdit::Field;
    struct Edit {
        Field field;
        // None: the last edit is undone.
        const char* typed;
    };
    struct Case {
        const char* line;
        std::vector<Edit> edits;
        // None: the section has no line of the field.
        const char* written;
    };
    const Case cases[] = {
        { "HostName 10.0.0.1", {}, "HostName 10.0.0.1" },
        { "HostName 10.0.0.1", { { Field::hostName, "10.0.0.2" } }, "HostName 10.0.0.2" },
        { "HostName 10.0.0.1", { { Field::hostName, "10.0.0.2" }, { Field::hostName, "10.0.0.1" } },
            "HostName 10.0.0.1" },
        { "HostName 10.0.0.1", { { Field::hostName, "10.0.0.2" }, { Field::hostName, nullptr } }, "HostName 10.0.0.1" },
        { "hostname 10.0.0.1 # where", {}, "hostname 10.0.0.1 # where" },
        { "hostname 10.0.0.1 # where", { { Field::hostName, "10.0.0.2" } }, "HostName 10.0.0.2 # where" },
        { "User deploy", { { Field::user, "root" } }, "User root" },
        { "User deploy", { { Field::user, "root" }, { Field::user, nullptr } }, "User deploy" },
        { "User deploy", { { Field::user, "" } }, nullptr },
        { "Port 2200", { { Field::port, "2300" } }, "Port 2300" },
        { "Port 2200", { { Field::port, "2300" }, { Field::port, "2200" } }, "Port 2200" },
        { "Port \"2200\"", {}, "Port \"2200\"" },
        { "Port \"2200\"", { { Field::port, "2300" }, { Field::port, nullptr } }, "Port \"2200\"" },
        { "Port \"2200\"", { { Field::port, "2300" } }, "Port 2300" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write(QStringLiteral("config"),
            QByteArray("Host a\n  Compression yes\n  ") + c.line + "\n  ForwardAgent no\nHost b\n  User other\n");
        auto document = open();
        ConfigEntry* entry = entryNamed(*document, QStringLiteral("a"));
        ASSERT_NE(entry, nullptr);
        UndoStack& undo = document->managedObjectContext()->undoStack();
        for (const Edit& edit : c.edits) {
            if (edit.typed) {
                undo.beginGroup();
                ASSERT_TRUE(EntryEdit::setField(*entry, edit.field, QString::fromUtf8(edit.typed)).done());
                undo.endGroup();
            } else {
                undo.undo();
            }
        }
        document->save();
        const QByteArray text = read(QStringLiteral("config"));
        const qsizetype before = text.indexOf("Compression yes\n");
        const qsizetype after = text.indexOf("ForwardAgent no\n");
        ASSERT_TRUE(before >= 0 && after > before) << text.toStdString();
        const QByteArray section = text.mid(before, after - before);
        if (c.written) {
            EXPECT_TRUE(section.contains(QByteArray(c.written) + '\n')) << text.toStdString();
        } else {
            EXPECT_EQ(section.count('\n'), 1) << text.toStdString();
        }
        EXPECT_TRUE(text.contains("Host b\n\tUser other\n") || text.contains("Host b\n  User other\n"))
            << text.toStdString();
    }
}

// An option line is written as it was read while the option has the key and value it was read with, also
// again after an edit that was changed back or undone, and from the option where it stood once it changed.
TEST_F(ConfigFileTest, OptionLinesAreWrittenAsReadUntilTheirOptionChanges)
{
    struct Case {
        const char* line;
        // Values typed one after the other; none: the last edit is undone.
        std::vector<const char*> edits;
        const char* written;
    };
    const Case cases[] = {
        { "Compression yes", {}, "Compression yes" },
        { "Compression yes", { "no" }, "Compression no" },
        { "Compression yes", { "no", "yes" }, "Compression yes" },
        { "Compression yes", { "no", nullptr }, "Compression yes" },
        { "compression yes", { "no" }, "compression no" },
        { "Compression=yes", {}, "Compression yes" },
        { "Compression=yes", { "no", nullptr }, "Compression yes" },
        { "Compression yes # squeeze", {}, "Compression yes # squeeze" },
        { "Compression yes # squeeze", { "no", nullptr }, "Compression yes # squeeze" },
        { "Compression yes # squeeze", { "no" }, "Compression no # squeeze" },
        { "Compression yes # squeeze", { "no", "yes" }, "Compression yes # squeeze" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write(QStringLiteral("config"),
            QByteArray("Host a\n  User u\n  ") + c.line + "\n  ForwardAgent no\nHost b\n  Compression yes\n");
        auto document = open();
        ConfigEntry* entry = entryNamed(*document, QStringLiteral("a"));
        ASSERT_NE(entry, nullptr);
        KeyValue* option = optionOf(*entry, QStringLiteral("Compression"));
        if (!option) {
            option = optionOf(*entry, QStringLiteral("compression"));
        }
        ASSERT_NE(option, nullptr);
        UndoStack& undo = document->managedObjectContext()->undoStack();
        for (const char* typed : c.edits) {
            if (typed) {
                undo.beginGroup();
                ASSERT_TRUE(EntryEdit::changeOptionValue(*option, QString::fromUtf8(typed)).done());
                undo.endGroup();
            } else {
                undo.undo();
            }
        }
        document->save();
        const QByteArray text = read(QStringLiteral("config"));
        const qsizetype before = text.indexOf("User u\n");
        const qsizetype after = text.indexOf("ForwardAgent no\n");
        ASSERT_TRUE(before >= 0 && after > before) << text.toStdString();
        EXPECT_TRUE(text.mid(before, after - before).contains(QByteArray(c.written) + '\n')) << text.toStdString();
        EXPECT_TRUE(text.contains("Host b\n\tCompression yes\n") || text.contains("Host b\n  Compression yes\n"))
            << text.toStdString();
    }
}

TEST_F(ConfigFileTest, NewOptionsFollowTheirGroupAndKeepReadOrder)
{
    write(QStringLiteral("config"), "Host a\n  Include ~/.ssh/inc.conf\n  User late\n");
    write(QStringLiteral("inc.conf"), "User early\n");
    auto document = open();
    ConfigEntry* entry = entryNamed(*document, QStringLiteral("a"));
    ASSERT_NE(ModelTestAccess::addKeyword(entry, Keyword::Compression, QStringLiteral("yes")), nullptr);
    document->save();
    // The new option joins its group (after the Include line); the lines read keep their order.
    EXPECT_EQ(read(QStringLiteral("config")).toStdString(),
        "Host a\n\tInclude ~/.ssh/inc.conf\n\tCompression yes\n\tUser late\n");
    EXPECT_TRUE(oracle(QStringLiteral("a")).contains(QStringLiteral("user early\n")));
}

TEST_F(ConfigFileTest, PasswordsNoEntryNamesAreCleanedUpAfterSave)
{
    write(QStringLiteral("config"), "Host a\n  #VELLORANPassword acc1\nHost b\n  #VELLORANPassword acc2\n");
    QMutex mutex;
    std::optional<QSet<QString>> inUse;
    ConfigFile::setPasswordCleanup([&](const QSet<QString>& accounts) {
        QMutexLocker lock(&mutex);
        inUse = accounts;
    });
    auto document = open();
    ModelTestAccess::deleteConfigEntry(document, entryNamed(*document, QStringLiteral("b")));
    document->save();
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        QMutexLocker lock(&mutex);
        return inUse.has_value();
    }));
    QMutexLocker lock(&mutex);
    EXPECT_EQ(*inUse, QSet<QString>({ QStringLiteral("acc1") }));
}

TEST_F(ConfigFileTest, RevertIsAnnouncedAndReadsAnew)
{
    write(QStringLiteral("config"), "Host a\n");
    auto document = open();
    QStringList seen;
    auto will = NotificationCenter::defaultCenter().addObserver(NotificationName::configFileWillRevert, nullptr,
        [&](const Notification&) { seen.append(QStringLiteral("will")); });
    auto did = NotificationCenter::defaultCenter().addObserver(NotificationName::configFileDidRevert, nullptr,
        [&](const Notification&) { seen.append(QStringLiteral("did")); });
    write(QStringLiteral("config"), "Host b\n");
    document->revert(config(), QStringLiteral("SSH Config File"));
    EXPECT_EQ(seen, QStringList({ QStringLiteral("will"), QStringLiteral("did") }));
    EXPECT_NE(entryNamed(*document, QStringLiteral("b")), nullptr);
    EXPECT_EQ(entryNamed(*document, QStringLiteral("a")), nullptr);
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(ConfigFileTest, AnUntitledDocumentHasAStoreAndItsGlobalEntry)
{
    ConfigFile document;
    document.initWithType(QStringLiteral("SSH Config File"));
    ASSERT_NE(document.managedObjectContext(), nullptr);
    EXPECT_FALSE(document.persistentStoreURL().has_value());
    EXPECT_EQ(
        document.contextUserInfo().value(InMemoryDocument::userInfoClassName).toString(), QStringLiteral("ConfigFile"));
    ASSERT_NE(document.globalConfigEntry(), nullptr);
    EXPECT_EQ(document.globalConfigEntry()->alias(), QStringLiteral("Global Config Options"));
    EXPECT_EQ(document.mainFileText(), QString());
}

TEST_F(ConfigFileTest, EntriesArePlacedAfterTheGivenEntry)
{
    write(QStringLiteral("config"),
        "Host a\nHost b\n#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\nHost m\n"
        "  #VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n");
    auto document = open();
    ConfigEntry* first = ModelTestAccess::createConfigEntry(document, document->globalConfigEntry());
    ModelTestAccess::setAlias(first, QStringLiteral("first"));
    ConfigEntry* afterA = ModelTestAccess::createConfigEntry(document, entryNamed(*document, QStringLiteral("a")));
    ModelTestAccess::setAlias(afterA, QStringLiteral("after-a"));
    auto* group = static_cast<ConfigEntryGroup*>(entryNamed(*document, QStringLiteral("g")));
    ConfigEntry* inGroup = ModelTestAccess::createConfigEntry(document, group);
    ModelTestAccess::setAlias(inGroup, QStringLiteral("in-group"));
    document->save();
    const QByteArray text = read(QStringLiteral("config"));
    EXPECT_LT(text.indexOf("Host first"), text.indexOf("Host a\n"));
    EXPECT_LT(text.indexOf("Host a\n"), text.indexOf("Host after-a"));
    EXPECT_LT(text.indexOf("Host after-a"), text.indexOf("Host b"));
    EXPECT_LT(text.indexOf("Host in-group"), text.indexOf("Host m"));
    EXPECT_GT(text.indexOf("Host in-group"), text.indexOf("#VELLORAN_GROUP:"));
}

TEST(InMemoryDocument, ErrorsWithManyCausesShowFiveBullets)
{
    const auto shown = InMemoryDocument::willPresentError(QStringLiteral("Could not save"),
        { QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
            QStringLiteral("6"), QStringLiteral("7") });
    EXPECT_EQ(shown.recoverySuggestion, QStringLiteral("• 1\n• 2\n• 3\n• 4\n• 5"));
    EXPECT_TRUE(InMemoryDocument::willPresentError(QStringLiteral("x"), {}).recoverySuggestion.isEmpty());
}

// Where entries stand: the top-level sections and groups of the main file, and the members of one
// group, each in its order. The global entry and the Include lines' groups are left out.
struct Standing {
    QList<ConfigEntry*> top;
    QList<ConfigEntry*> members;
    bool operator==(const Standing&) const = default;
};

// As the entries' orders put them, from every entry of the store; siblings sharing an order are noted,
// since their place would rest on when they were made.
Standing standingByOrder(const ConfigFile& document, const ConfigEntryGroup* group, QStringList& ties)
{
    Standing standing;
    for (ConfigEntry* entry : all<ConfigEntry>(document)) {
        if (entry->parentGroup() == group) {
            standing.members.append(entry);
        } else if (!entry->parentGroup() && entry->hasFeature(ConfigEntryFeature::mainConfigContent)
            && !entry->hasFeature(ConfigEntryFeature::global)) {
            standing.top.append(entry);
        }
    }
    for (QList<ConfigEntry*>* list : { &standing.top, &standing.members }) {
        std::sort(list->begin(), list->end(), [](const ConfigEntry* a, const ConfigEntry* b) {
            return std::pair(a->order().value_or(-1), a->objectID().number())
                < std::pair(b->order().value_or(-1), b->objectID().number());
        });
        for (qsizetype i = 1; i < list->size(); ++i) {
            if (list->at(i - 1)->order() == list->at(i)->order()) {
                ties.append(list->at(i - 1)->alias() + u'=' + list->at(i)->alias());
            }
        }
    }
    return standing;
}

// The section lines of the main file as the standing writes them: "Host <alias>", and "[g]" for the
// group's line followed by its members.
QStringList sectionLines(const Standing& standing, const ConfigEntryGroup* group)
{
    QStringList lines;
    for (const ConfigEntry* entry : standing.top) {
        if (entry == group) {
            lines.append(QStringLiteral("[g]"));
            for (const ConfigEntry* member : standing.members) {
                lines.append(QStringLiteral("Host ") + member->alias());
            }
        } else {
            lines.append(QStringLiteral("Host ") + entry->alias());
        }
    }
    return lines;
}

QStringList sectionLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("Host "))) {
            lines.append(line);
        } else if (line.startsWith(QStringLiteral("#VELLORAN_GROUP:"))) {
            lines.append(QStringLiteral("[g]"));
        }
    }
    return lines;
}

// A new entry goes at the end, after the entry it is made after (first in a group made after the group,
// first of the file made after the global entry or an Include line's group), or just before the section
// a new host is moved in front of; a deleted one leaves its place. After any run of these, with Undo and
// Redo between, the entries' orders put every entry where a plain list of them would, and the file is
// written in that order.
TEST_F(ConfigFileTest, EntriesStandWhereTheyWereMadeAndMovedThroughAnyRunOfEdits)
{
    write(QStringLiteral("inc.conf"), "Host inc1\n\tUser i\n\nHost inc2\n\tUser j\n");
    write(QStringLiteral("config"),
        "Compression yes\nInclude " + path(QStringLiteral("inc.conf")).toUtf8()
            + "\n\nHost a\n\tUser a\n\nHost b\n\tUser b\n\n#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\n"
              "Host m1\n\t#VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n\n"
              "Host m2\n\t#VELLORANGroup 6B1E3C0A-0000-4000-8000-000000000003\n\nHost c\n\tUser c\n\n"
              "Host *\n\tUser star\n");
    auto document = open();
    auto* group = static_cast<ConfigEntryGroup*>(entryNamed(*document, QStringLiteral("g")));
    ConfigEntry* includeGroup = nullptr;
    for (ConfigEntry* entry : all<ConfigEntry>(*document)) {
        if (entry->hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
            includeGroup = entry;
        }
    }
    ASSERT_TRUE(group && includeGroup);
    UndoStack& undo = document->managedObjectContext()->undoStack();
    QStringList ties;
    Standing expected = standingByOrder(*document, group, ties);
    ASSERT_EQ(sectionLines(expected, group),
        QStringList({ "Host a", "Host b", "[g]", "Host m1", "Host m2", "Host c", "Host *" }));
    std::vector<Standing> undone;
    std::vector<Standing> redone;

    std::mt19937 random(15);
    const auto pick
        = [&](qsizetype size) { return qsizetype(std::uniform_int_distribution<qsizetype>(0, size - 1)(random)); };
    std::array<int, 6> made {};
    for (int step = 0; step < 400; ++step) {
        // The hosts, and every entry a new one may follow or be moved before.
        QList<ConfigEntry*> hosts = expected.members;
        for (ConfigEntry* entry : std::as_const(expected.top)) {
            if (entry != group) {
                hosts.append(entry);
            }
        }
        const int kind = int(pick(6));
        SCOPED_TRACE(testing::Message() << "step " << step << ", edit " << kind);
        Standing next = expected;
        undo.beginGroup();
        if (kind == 0) {
            ConfigEntry* made = ModelTestAccess::createConfigEntry(document, nullptr);
            ModelTestAccess::setAlias(made, QStringLiteral("e%1").arg(step));
            next.top.append(made);
        } else if (kind == 1) {
            QList<ConfigEntry*> after = hosts;
            after.append({ group, document->globalConfigEntry(), includeGroup });
            ConfigEntry* previous = after.at(pick(after.size()));
            ConfigEntry* made = ModelTestAccess::createConfigEntry(document, previous);
            ModelTestAccess::setAlias(made, QStringLiteral("n%1").arg(step));
            if (previous == group) {
                next.members.prepend(made);
            } else if (!previous->hasFeature(ConfigEntryFeature::mainConfigContent)
                || previous->hasFeature(ConfigEntryFeature::global)) {
                next.top.prepend(made);
            } else {
                QList<ConfigEntry*>& list = next.members.contains(previous) ? next.members : next.top;
                list.insert(list.indexOf(previous) + 1, made);
            }
        } else if (kind == 2) {
            ConfigEntry* moving = hosts.at(pick(hosts.size()));
            QList<ConfigEntry*> before = hosts;
            before.append(group);
            before.removeAll(moving);
            ConfigEntry* target = before.at(pick(before.size()));
            ModelTestAccess::placeEntryBefore(document, moving, target);
            next.top.removeAll(moving);
            next.members.removeAll(moving);
            QList<ConfigEntry*>& list = next.members.contains(target) ? next.members : next.top;
            list.insert(list.indexOf(target), moving);
        } else if (kind == 3 && hosts.size() > 4) {
            ConfigEntry* doomed = hosts.at(pick(hosts.size()));
            ModelTestAccess::deleteConfigEntry(document, doomed);
            next.top.removeAll(doomed);
            next.members.removeAll(doomed);
        } else if (kind == 4 && !undone.empty()) {
            next = undone.back();
            undone.pop_back();
        } else if (kind == 5 && !redone.empty()) {
            next = redone.back();
            redone.pop_back();
        } else {
            undo.endGroup();
            continue;
        }
        undo.endGroup();
        if (kind == 4) {
            undo.undo();
            redone.push_back(expected);
        } else if (kind == 5) {
            undo.redo();
            undone.push_back(expected);
        } else {
            undone.push_back(expected);
            redone.clear();
        }
        ++made[std::size_t(kind)];
        expected = next;
        const Standing byOrder = standingByOrder(*document, group, ties);
        ASSERT_EQ(sectionLines(byOrder, group).join(u' ').toStdString(),
            sectionLines(expected, group).join(u' ').toStdString());
        ASSERT_TRUE(ties.isEmpty()) << qPrintable(ties.join(u' '));
        ASSERT_EQ(sectionLines(document->mainFileText()).join(u' ').toStdString(),
            sectionLines(expected, group).join(u' ').toStdString());
        ASSERT_EQ(document->reading()->files.constFirst().second.text(),
            ModelTestAccess::textsLaidOutAnew(document, true).value(QString()));
    }
    for (std::size_t kind = 0; kind < made.size(); ++kind) {
        EXPECT_GT(made[kind], 10) << "edits of kind " << kind;
    }
}

// A reading after an edit takes from the reading before the pieces of every file the edit did not reach: the
// same lists, which ssh's reading passes over whole. Through a run of edits of hosts in several files,
// a deletion and undos, each file's pieces stay those laid out from nothing, a file no edit reached keeps
// the lists of the first reading, ssh's reading looks at no other file's pieces, and ssh's reading made
// after the one before answers as one made from the texts alone.
TEST_F(ConfigFileTest, AReadingTakesOverTheFilesNoEditReached)
{
    QDir().mkpath(path(QStringLiteral("conf.d")));
    write(QStringLiteral("conf.d/a.conf"), "Host a1\n\tUser a\n\nHost a2\n\tHostName a2.example\n");
    write(QStringLiteral("conf.d/b.conf"), "Host b1\n\tUser b\n\nHost b2\n\tPort 2202\n");
    write(QStringLiteral("conf.d/c.conf"), "Host c1\n\tUser c\n\nHost c2\n\tUser c2\n");
    write(QStringLiteral("conf.d/d.conf"), "Host d1\n\tUser d\n\nHost !d1\n\tUser never\n");
    write(QStringLiteral("config"),
        "Include conf.d/*\n\nHost m1\n\tUser m\n\nHost !m1\n\tPort 2222\n\nHost *\n\tUser star\n");
    auto document = open();
    UndoStack& undo = document->managedObjectContext()->undoStack();
    const auto field = [&](const char* host, EntryEdit::Field which, const char* value) {
        return [&document, host, which, value] {
            return EntryEdit::setField(
                *entryNamed(*document, QString::fromLatin1(host)), which, QString::fromLatin1(value));
        };
    };
    const auto undone = [&] {
        undo.undo();
        return EntryEdit::Result {};
    };
    struct Step {
        const char* what;
        // The file it changes, by its name in conf.d (the main file's: "config"; none: "").
        const char* file;
        std::function<EntryEdit::Result()> edit;
    };
    const Step steps[] = {
        { "a1's User", "a.conf", field("a1", EntryEdit::Field::user, "x") },
        { "m1's User", "config", field("m1", EntryEdit::Field::user, "y") },
        { "b2's Port", "b.conf", field("b2", EntryEdit::Field::port, "2300") },
        { "c1 deleted", "c.conf", [&] { return EntryEdit::remove(*entryNamed(*document, QStringLiteral("c1"))); } },
        { "the deletion undone", "c.conf", undone },
        { "b2's Port undone", "b.conf", undone },
        { "a2 renamed", "a.conf",
            [&] { return EntryEdit::rename(*entryNamed(*document, QStringLiteral("a2")), QStringLiteral("a3")); } },
        { "the rename undone", "a.conf", undone },
        { "b1's HostName", "b.conf", field("b1", EntryEdit::Field::hostName, "b1.example") },
        { "b1's HostName undone", "b.conf", undone },
        // An edit whose verdict alone is asked is taken back, with the reading made before it.
        { "d1's User asked and taken back", "",
            [&] {
                EXPECT_EQ(
                    EntryEdit::refusalOf(document->managedObjectContext(), field("d1", EntryEdit::Field::user, "z")),
                    std::nullopt);
                return EntryEdit::Result {};
            } },
        { "a1's User again", "a.conf", field("a1", EntryEdit::Field::user, "w") },
    };
    const QStringList names { "a1", "a2", "a3", "b1", "b2", "c1", "c2", "d1", "m1", "other" };
    const auto fileOf
        = [&](const QString& path) { return path == config() ? QStringLiteral("config") : QFileInfo(path).fileName(); };
    QHash<QString, QList<QStringList>> first;
    QSet<QString> reached;
    for (qsizetype s = -1; s < qsizetype(std::size(steps)); ++s) {
        if (s >= 0) {
            SCOPED_TRACE(steps[s].what);
            const EntryEdit::Result result = steps[s].edit();
            ASSERT_TRUE(result.done()) << result.refusal.toStdString();
            // Each edit is an undo step of its own, as the user's actions are.
            undo.endImplicitGroup();
            reached.insert(QString::fromLatin1(steps[s].file));
        }
        SCOPED_TRACE(s < 0 ? "as read" : steps[s].what);
        const auto reading = document->reading();
        const SshReading::Source source = reading->source();
        const QHash<QString, QString> anew = ModelTestAccess::textsLaidOutAnew(document, true);
        SshReading::Source texts;
        texts.mainPath = source.mainPath;
        ASSERT_EQ(reading->files.size(), 5);
        for (const auto& [file, text] : reading->files) {
            const QList<QStringList> pieces = source.pieces.value(file);
            EXPECT_EQ(pieces, text.readingPieces()) << file.toStdString();
            QString joined;
            for (const QStringList& run : pieces) {
                joined += run.join(QString());
            }
            EXPECT_EQ(joined, anew.value(file == config() ? QString() : file)) << file.toStdString();
            texts.texts.insert(file, joined);
            if (s < 0) {
                first.insert(file, pieces);
            } else if (!reached.contains(fileOf(file))) {
                EXPECT_TRUE(pieces.isSharedWith(first.value(file))) << file.toStdString();
            }
        }
        const SshReading fresh(texts);
        const auto carried = reading->ssh();
        // ssh's reading looks one by one at the pieces of the file the edit reached alone (a reading taken
        // back on Undo is the one made before, which did the same), and opens none: the document gives them.
        EXPECT_EQ(carried->reuse().opened, 0);
        if (s >= 0) {
            EXPECT_LE(carried->reuse().filesLookedAt, 1);
        }
        for (const auto& [file, text] : reading->files) {
            EXPECT_EQ(carried->textOf(file), fresh.textOf(file)) << file.toStdString();
        }
        for (const QString& name : names) {
            EXPECT_EQ(carried->verdict(name).outcome, fresh.verdict(name).outcome) << name.toStdString();
        }
        expectValueLinesOfAFreshReading(
            *carried, fresh, names, { QStringLiteral("user"), QStringLiteral("hostname"), QStringLiteral("port") });
        // Sections found by the lines they stand on, the main file's past the files its Include reads: only
        // a Host line of negated patterns applies to no host.
        for (const auto& [file, text] : reading->files) {
            const QStringList lines = fresh.textOf(file).split(u'\n');
            for (int line = 1; line <= lines.size(); ++line) {
                SCOPED_TRACE(QStringLiteral("%1:%2").arg(fileOf(file)).arg(line).toStdString());
                EXPECT_EQ(carried->neverApplies(file, line, line), lines[line - 1].startsWith(u"Host !"));
            }
        }
    }
    EXPECT_EQ(document->mainFileText().toStdString(),
        "Include conf.d/*\n\nHost m1\n\tUser y\n\nHost !m1\n\tPort 2222\n\nHost *\n\tUser star\n");
}

// A host moved up its list renumbers only the sections it passes over: those after the place it left keep
// their orders, so that a move in a long file costs what it passes over.
TEST_F(ConfigFileTest, AHostMovedUpRenumbersOnlyTheSectionsItPasses)
{
    QByteArray text;
    for (int i = 0; i < 40; ++i) {
        text += "Host h" + QByteArray::number(i) + "\n\tUser u\n\n";
    }
    write(QStringLiteral("config"), text);
    auto document = open();
    ConfigEntry* made = ModelTestAccess::createConfigEntry(document, entryNamed(*document, QStringLiteral("h20")));
    ModelTestAccess::setAlias(made, QStringLiteral("n"));
    QHash<QString, std::optional<qint64>> after;
    for (int i = 21; i < 40; ++i) {
        const QString alias = QStringLiteral("h%1").arg(i);
        after.insert(alias, entryNamed(*document, alias)->order());
    }
    ModelTestAccess::placeEntryBefore(document, made, entryNamed(*document, QStringLiteral("h5")));
    for (auto kept = after.cbegin(); kept != after.cend(); ++kept) {
        EXPECT_EQ(entryNamed(*document, kept.key())->order(), kept.value()) << qPrintable(kept.key());
    }
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        if (i == 5) {
            expected.append(QStringLiteral("Host n"));
        }
        expected.append(QStringLiteral("Host h%1").arg(i));
    }
    EXPECT_EQ(sectionLines(document->mainFileText()), expected);
}

// Hosts each made at the end and moved before the one made last, or made after the one made first, take
// orders one after another: each makes room by moving up all those whose orders follow on from its place,
// and none after them.
TEST_F(ConfigFileTest, HostsPlacedAmongOrdersThatFollowOnStandWherePlaced)
{
    QByteArray text;
    for (int i = 0; i < 4; ++i) {
        text += "Host h" + QByteArray::number(i) + "\n\tUser u\n\n";
    }
    write(QStringLiteral("config"), text);
    for (const bool before : { true, false }) {
        auto document = open();
        QStringList made;
        ConfigEntry* previous = entryNamed(*document, QStringLiteral("h1"));
        ConfigEntry* first = nullptr;
        for (int i = 0; i < 6; ++i) {
            const QString alias = QStringLiteral("n%1").arg(i);
            ConfigEntry* entry = ModelTestAccess::createConfigEntry(document, before || !first ? nullptr : first);
            ModelTestAccess::setAlias(entry, alias);
            if (before) {
                ModelTestAccess::placeEntryBefore(document, entry, previous);
                made.prepend(QStringLiteral("Host ") + alias);
            } else if (!first) {
                ModelTestAccess::placeEntryBefore(document, entry, previous);
                made.append(QStringLiteral("Host ") + alias);
            } else {
                made.insert(1, QStringLiteral("Host ") + alias);
            }
            previous = entry;
            first = first ? first : entry;
        }
        const QStringList expected = QStringList { QStringLiteral("Host h0") } + made
            + QStringList { QStringLiteral("Host h1"), QStringLiteral("Host h2"), QStringLiteral("Host h3") };
        EXPECT_EQ(sectionLines(document->mainFileText()), expected) << (before ? "moved before" : "made after");
    }
}

// A new host made after a section of a file read, or at its end, and moved before another, changes the
// order of no section but the one it goes before: a long file is not renumbered for it, and an undo
// gives every section its order and place back.
TEST_F(ConfigFileTest, ANewHostPlacedInAFileReadRenumbersNoOtherSection)
{
    QByteArray text;
    for (int i = 0; i < 40; ++i) {
        text += "Host h" + QByteArray::number(i) + "\n\tUser u\n\n";
    }
    write(QStringLiteral("config"), text);
    const struct {
        const char* what;
        int madeAfter; // -1: at the end
        int placedBefore; // -1: left where made
        int standsBefore;
    } cases[] = {
        { "made at the end", -1, -1, 40 },
        { "made after a section", 20, -1, 21 },
        { "made at the end, moved before an early section", -1, 3, 3 },
        { "made after a section, moved up", 20, 5, 5 },
        { "made after a section, moved down", 5, 30, 30 },
        { "moved before the first section", -1, 0, 0 },
    };
    for (const auto& c : cases) {
        auto document = open();
        QHash<QString, std::optional<qint64>> orders;
        QStringList expected;
        for (int i = 0; i < 40; ++i) {
            const QString alias = QStringLiteral("h%1").arg(i);
            orders.insert(alias, entryNamed(*document, alias)->order());
            expected.append(QStringLiteral("Host ") + alias);
        }
        const QStringList before = expected;
        expected.insert(c.standsBefore, QStringLiteral("Host n"));
        UndoStack* undo = document->undoManager();
        undo->beginGroup();
        ConfigEntry* made = ModelTestAccess::createConfigEntry(
            document, c.madeAfter < 0 ? nullptr : entryNamed(*document, QStringLiteral("h%1").arg(c.madeAfter)));
        ModelTestAccess::setAlias(made, QStringLiteral("n"));
        if (c.placedBefore >= 0) {
            ModelTestAccess::placeEntryBefore(
                document, made, entryNamed(*document, QStringLiteral("h%1").arg(c.placedBefore)));
        }
        undo->endGroup();
        EXPECT_EQ(sectionLines(document->mainFileText()), expected) << c.what;
        const QString movedUp = QStringLiteral("h%1").arg(c.placedBefore);
        for (auto kept = orders.cbegin(); kept != orders.cend(); ++kept) {
            if (kept.key() != movedUp) {
                EXPECT_EQ(entryNamed(*document, kept.key())->order(), kept.value())
                    << c.what << ": " << qPrintable(kept.key());
            }
        }
        undo->undo();
        EXPECT_EQ(sectionLines(document->mainFileText()), before) << c.what;
        for (auto kept = orders.cbegin(); kept != orders.cend(); ++kept) {
            EXPECT_EQ(entryNamed(*document, kept.key())->order(), kept.value())
                << c.what << ": " << qPrintable(kept.key());
        }
    }
}

} // namespace

// A reading made after another takes over the maps of its sections by name, renumbered, and an undo
// brings back a reading the next edit's reading takes them over from: through edits, moves and undos, each
// name reads its User from the line a reading of the same texts made fresh finds, and the sections filling
// the User of the names of each kind of pattern are found alike (also by a pattern with no literal end).
TEST_F(ConfigFileTest, MapsTakenOverThroughEditsAndUndosFindWhatFreshMapsFind)
{
    QByteArray text = "Host *\n\tServerAliveInterval 30\n\n";
    QStringList names { QStringLiteral("web-new7-a"), QStringLiteral("other") };
    for (int i = 0; i < 12; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "Host web" + n + "-*\n\tUser w" + n + "\n\nHost *.dc" + n + ".example\n\tUser d" + n + "\n\nHost *mid"
            + n + "*\n\tUser m" + n + "\n\nMatch host db" + n + "-*\n\tUser b" + n + "\n\nHost h" + n
            + "\n\tHostName 10.0.0." + n + "\n\n";
        names += { QStringLiteral("web%1-a").arg(i), QStringLiteral("x.dc%1.example").arg(i),
            QStringLiteral("amid%1b").arg(i), QStringLiteral("db%1-x").arg(i), QStringLiteral("h%1").arg(i),
            QStringLiteral("web%1-new").arg(i) };
    }
    write(QStringLiteral("config"), text);
    auto document = open();
    UndoStack* undo = document->undoManager();
    const auto check = [&](const QString& step) {
        const auto reading = document->reading();
        const SshReading& kept = *reading->ssh();
        const SshReading fresh(reading->source());
        for (const QString& name : std::as_const(names)) {
            const auto keptLine = kept.valueLine(name, QStringLiteral("user"));
            const auto freshLine = fresh.valueLine(name, QStringLiteral("user"));
            EXPECT_EQ(keptLine ? keptLine->text : QString(), freshLine ? freshLine->text : QString())
                << qPrintable(step) << ": " << qPrintable(name);
        }
        for (const QString& pattern :
            { QStringLiteral("web3-*"), QStringLiteral("*.dc5.example"), QStringLiteral("db7-*"),
                QStringLiteral("web-new*"), QStringLiteral("*"), QStringLiteral("*mid5*"), QStringLiteral("*DC1*") }) {
            const std::optional<SshReading::Reach> reach = kept.reachInEitherPass({ pattern });
            ASSERT_TRUE(reach.has_value());
            const auto covered = [&](const QList<SshReading::NamePattern>& patterns) {
                QStringList found;
                for (const SshReading::NamePattern& filling : patterns) {
                    if (reach->covers(SshReading::nameOfKind(filling.pattern))) {
                        found.append(filling.pattern);
                    }
                }
                return found.join(u' ').toStdString();
            };
            EXPECT_EQ(covered(kept.patternsFillingNear(QStringLiteral("user"), QString(), 0, -1, *reach)),
                covered(fresh.patternsFilling(QStringLiteral("user"), QString(), 0, -1)))
                << qPrintable(step) << ": " << qPrintable(pattern);
        }
    };
    const auto section = [&](const QString& alias) {
        ConfigEntry* found = entryNamed(*document, alias);
        EXPECT_NE(found, nullptr) << qPrintable(alias);
        return found;
    };
    // A new host given a User, as a script makes one: a Host web5-* before it gives the User of web5-new
    // first, so it is put before that section.
    const auto makeHost = [&](const QString& alias) {
        EntryEdit::Transaction transaction(document->managedObjectContext());
        ConfigEntry* made = nullptr;
        EntryEdit::Result result = EntryEdit::createEntry(*document, nullptr, nullptr, &made);
        if (result.done()) {
            result = EntryEdit::rename(*made, alias);
        }
        if (result.done()) {
            result = EntryEdit::setField(*made, EntryEdit::Field::user, QStringLiteral("n"));
        }
        return transaction.finish(result);
    };
    const std::vector<std::pair<QString, std::function<EntryEdit::Result()>>> edits {
        { QStringLiteral("a User"),
            [&] {
                return EntryEdit::setField(
                    *section(QStringLiteral("web5-*")), EntryEdit::Field::user, QStringLiteral("v"));
            } },
        { QStringLiteral("a rename"),
            [&] {
                return EntryEdit::rename(*section(QStringLiteral("*.dc3.example")), QStringLiteral("*.dc3b.example"));
            } },
        { QStringLiteral("a Delete"), [&] { return EntryEdit::remove(*section(QStringLiteral("*mid4*"))); } },
        { QStringLiteral("a new host moved"), [&] { return makeHost(QStringLiteral("web5-new")); } },
        { QStringLiteral("a new host of a new kind"), [&] { return makeHost(QStringLiteral("web-new7-*")); } },
        { QStringLiteral("a Match renamed"),
            [&] { return EntryEdit::rename(*section(QStringLiteral("host db7-*")), QStringLiteral("host db7-x*")); } },
    };
    check(QStringLiteral("opened"));
    // Each edit taken back at once, then all of them one after another and taken back in turn.
    for (const auto& [what, edit] : edits) {
        ASSERT_TRUE(edit().done()) << qPrintable(what);
        check(what);
        undo->undo();
        check(what + QStringLiteral(" undone"));
    }
    for (const auto& [what, edit] : edits) {
        ASSERT_TRUE(edit().done()) << qPrintable(what);
        check(what + QStringLiteral(" after the others"));
    }
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        undo->undo();
        check(edit->first + QStringLiteral(" undone after the others"));
    }
}

TEST_F(ConfigFileTest, GroupLinesThatMakeNoGroupStayInTheirFile)
{
    // An included file's group line makes no group, and one without its fields is refused; neither may
    // vanish when an entry beside it is edited and its file written again: they stay as comments.
    write(QStringLiteral("config"), "#VELLORAN_GROUP:broken\nInclude inc.conf\nHost main\n  User m\n");
    write(QStringLiteral("inc.conf"),
        "#VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g\nHost inc\n    User before\n");
    auto document = open();
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("inc")), QStringLiteral("after"));
    ModelTestAccess::setUser(entryNamed(*document, QStringLiteral("main")), QStringLiteral("n"));
    document->save();
    EXPECT_TRUE(read(QStringLiteral("inc.conf")).contains("VELLORAN_GROUP:6B1E3C0A-0000-4000-8000-000000000003:::g"))
        << read(QStringLiteral("inc.conf")).toStdString();
    EXPECT_TRUE(read(QStringLiteral("config")).contains("VELLORAN_GROUP:broken"))
        << read(QStringLiteral("config")).toStdString();
    EXPECT_TRUE(oracle(QStringLiteral("inc")).contains(QStringLiteral("user after")));

    const QByteArray main = read(QStringLiteral("config"));
    const QByteArray included = read(QStringLiteral("inc.conf"));
    auto reopened = open();
    reopened->save();
    EXPECT_EQ(read(QStringLiteral("config")), main);
    EXPECT_EQ(read(QStringLiteral("inc.conf")), included);
}
