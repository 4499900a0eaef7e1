#include "VelloranCore/Files/ConfigSourceMap.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/IncludedFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// A line as the reader meets it: its key as written, value, text, trailing comment and file.
struct LineRead {
    const char* key;
    std::optional<QString> value;
    const char* text;
    const char* comment;
    const IncludedFile* file;
};

// The record `map` makes of `read` at `position`.
ConfigSourceMap::Line lineRead(ConfigSourceMap& map, const LineRead& read, quint32 position)
{
    ConfigSourceMap::Line line = map.plainLine(QString::fromUtf8(read.key), read.file);
    line.position = position;
    line.setValue(read.value);
    line.setText(QString::fromUtf8(read.text));
    line.setTrailingComment(QString::fromUtf8(read.comment));
    return line;
}

// A record is kept for every option line and three for every section: a large file has tens of thousands
// of them. Records point to the keys their map keeps once each, instead of holding a copy of their own.
TEST(ConfigSourceMapTest, RecordsAreSmallAndShareTheKeysTheirMapKeeps)
{
    // The records were 64 and 232 bytes with a key of their own, and a section's with its alias as read;
    // 48 and 152 with a pointer to the key beside the part of what most lines lack; 40 and 128 with the
    // value as read in a QString of its own; a section's 104 with a record of a line for each field, 72
    // with a position of 4 bytes for each field line, and 64 with the value of each.
    EXPECT_LE(sizeof(ConfigSourceMap::Line), std::size_t(32));
    EXPECT_LE(sizeof(ConfigSourceMap::Entry), std::size_t(16));
    // An option's record is a line's without the value, which its option has: 16 bytes where a line takes 32.
    EXPECT_LE(sizeof(ConfigSourceMap::OptionLine), std::size_t(16));

    ConfigSourceMap map;
    const QString* user = map.keptKey(QStringLiteral("User"));
    EXPECT_EQ(map.keptKey(QStringLiteral("Us") + QStringLiteral("er")), user) << "one copy of each spelling";
    EXPECT_NE(map.keptKey(QStringLiteral("user")), user) << "the spelling is kept as read";

    // Keys stay where they are while the map keeps more of them, and when the map is moved (as a new
    // reading replaces it): records made before read their keys still.
    std::vector<std::pair<QString, ConfigSourceMap::Line>> lines;
    for (int i = 0; i < 2000; ++i) {
        ConfigSourceMap::Line line;
        const QString key = QStringLiteral("Key%1").arg(i);
        line.setKey(map.keptKey(key));
        line.setValue(QStringLiteral("value"));
        line.setText(key + QStringLiteral(" value"));
        lines.emplace_back(key, line);
    }
    const ConfigSourceMap moved = std::move(map);
    for (const auto& [key, line] : lines) {
        EXPECT_EQ(line.key(), key);
        EXPECT_EQ(line.text(), key + QStringLiteral(" value"));
    }
    EXPECT_EQ(moved.keys.size(), std::size_t(2002));
    EXPECT_EQ(ConfigSourceMap::Line().key(), QString()) << "a record without a key reads none";
}

// A line keeps its value as read in the buffer the value stands in (the line read, then the entry's
// rendering) instead of a copy of its own, and compares and writes it from there once the line read went.
TEST(ConfigSourceMapTest, ALineKeepsItsValueInTheBufferItStandsIn)
{
    const QString value = QStringLiteral("~/.ssh/id_1");
    const QString key = QStringLiteral("IdentityFile");
    QString buffer = QString::fromUtf8("IdentityFile ~/.ssh/id_1 # the key");
    std::optional<ConfigSourceMap::Line> line(std::in_place);
    line->setKey(&key);
    {
        const QString read = Utils::sharedPart(buffer, QStringView(buffer).sliced(13, value.size()));
        line->setValue(read);
        EXPECT_EQ(line->value().constData(), read.constData()) << "no copy of its own";
    }
    EXPECT_FALSE(buffer.isDetached()) << "the line holds the buffer";
    const ConfigSourceMap::Line copy = *line;
    const QString rendering = QString::fromUtf8("Host h\n\tIdentityFile ~/.ssh/id_1\n");
    line->shareValueWithin(rendering);
    EXPECT_EQ(line->value().constData(), rendering.constData() + rendering.indexOf(value))
        << "in the rendering from now on";
    line.reset();
    EXPECT_FALSE(buffer.isDetached()) << "the copy holds the buffer still";
    buffer = QString();
    EXPECT_EQ(copy.value(), value);
    EXPECT_TRUE(copy.valueEquals(value));
    EXPECT_FALSE(copy.valueEquals(value + u'2'));
    EXPECT_FALSE(copy.valueEquals(std::nullopt));
    EXPECT_EQ(copy.text(), key + u' ' + value);

    // None and empty are told apart, and neither holds a buffer.
    ConfigSourceMap::Line none;
    none.setValue(std::nullopt);
    EXPECT_TRUE(none.valueEquals(std::nullopt));
    EXPECT_FALSE(none.valueEquals(QString()));
    QString emptied = QString::fromUtf8("x");
    emptied.chop(1);
    ConfigSourceMap::Line empty;
    empty.setValue(emptied);
    EXPECT_TRUE(empty.valueEquals(QString()));
    EXPECT_FALSE(empty.valueEquals(std::nullopt));
    EXPECT_EQ(empty.value().data_ptr().d, nullptr);
}

// The records of sections and options stand in the order their objects were made, without a node of their
// own and a table of buckets beside them: the map finds each by its object whatever order the records came
// in, and an object of another store that bears the same number has none. A record made at an end stays
// where it is while more are made (the writer holds pointers to records).
TEST(ConfigSourceMapTest, RecordsAreFoundByTheirObjectsInWhateverOrderTheyCame)
{
    Store store;
    std::vector<ConfigEntry*> entries;
    for (int i = 0; i < 300; ++i) {
        entries.push_back(store.insert<ConfigEntry>());
    }
    ConfigSourceMap map;
    using Field = ConfigSourceMap::Entry::Field;
    const auto positionOf = [](std::size_t i) { return quint32(i + 1); };
    const auto lineAt = [&](std::size_t i) {
        ConfigSourceMap::Line line = map.plainLine(QStringLiteral("User"), nullptr);
        line.position = positionOf(i);
        return line;
    };
    // The first entry's record comes last, as the global entry's does when its first field line follows
    // the sections of an included file; the middle one's after the others.
    const std::size_t middle = entries.size() / 2;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (i != middle) {
            map.entries[entries[i]].setLine(Field::user, lineAt(i));
        }
    }
    const ConfigSourceMap::Entry* last = map.entries.find(entries.back());
    ASSERT_TRUE(last);
    map.entries[entries.front()].setLine(Field::user, lineAt(0));
    EXPECT_EQ(map.entries.find(entries.back()), last) << "a record made at the start moves none";
    map.entries[entries[middle]].setLine(Field::user, lineAt(middle));
    ASSERT_EQ(map.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ConfigSourceMap::Entry* record = map.entries.find(entries[i]);
        ASSERT_TRUE(record) << i;
        EXPECT_EQ(record->line(Field::user).position, positionOf(i));
    }
    quint32 previous = 0;
    for (const auto& [entry, record] : map.entries) {
        EXPECT_GT(record.line(Field::user).position, previous) << "in the order the entries were made";
        previous = record.line(Field::user).position;
    }

    Store other;
    const ConfigEntry* foreign = other.insert<ConfigEntry>();
    ASSERT_EQ(foreign->objectID().number(), entries.front()->objectID().number());
    EXPECT_EQ(map.entries.find(foreign), nullptr);
}

// A section gives back the position of each field line as it was set, whatever the distance between them
// (a byte says where a line stands after the first one, a far one is kept aside) and in whatever order
// they came, also where a line replaces one of its field.
TEST(ConfigSourceMapTest, ASectionGivesBackThePositionsOfItsFieldLinesHoweverFarApart)
{
    ConfigSourceMap map;
    using Field = ConfigSourceMap::Entry::Field;
    struct Set {
        Field field;
        quint32 position;
    };
    struct Case {
        const char* what;
        std::vector<Set> sets;
    };
    constexpr quint32 last = std::numeric_limits<quint32>::max();
    const Case cases[] = {
        { "side by side", { { Field::hostName, 7 }, { Field::user, 8 }, { Field::port, 9 } } },
        { "at the end of a byte",
            { { Field::user, 100 }, { Field::hostName, 100 + 253 }, { Field::port, 100 + 254 } } },
        { "far apart", { { Field::port, 1 }, { Field::user, 70000 }, { Field::hostName, last } } },
        { "an earlier one last", { { Field::user, 500 }, { Field::port, 900 }, { Field::hostName, 2 } } },
        { "a far one brought near again", { { Field::user, 10 }, { Field::port, 5000 }, { Field::user, 4990 } } },
        { "one replaced by an earlier one",
            { { Field::hostName, 300 }, { Field::user, 301 }, { Field::hostName, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigSourceMap::Entry record;
        std::map<Field, quint32> expected;
        for (const Set& set : c.sets) {
            ConfigSourceMap::Line line = map.plainLine(QStringLiteral("User"), nullptr);
            line.position = set.position;
            line.setValue(QStringLiteral("v"));
            record.setLine(set.field, line);
            expected[set.field] = set.position;
            for (const Field field : { Field::user, Field::hostName, Field::port }) {
                const auto wanted = expected.find(field);
                EXPECT_EQ(record.isRead(field), wanted != expected.end());
                EXPECT_EQ(record.line(field).position, wanted != expected.end() ? wanted->second : 0u);
            }
        }
        const ConfigSourceMap::Entry copy = record;
        for (const auto& [field, position] : expected) {
            EXPECT_EQ(copy.line(field).position, position) << "a copy reads the same";
        }
    }
}

// A field line written as the writer writes it (its key, the main file, no comment) whose value the field
// was read with keeps no value: it reads as the field's value now, which the writer writes it from alike.
// Any other keeps the value it was read with, whatever the field holds now.
TEST(ConfigSourceMapTest, OnlyAFieldLineTheWriterWouldWriteOtherwiseKeepsItsValue)
{
    Store store;
    const IncludedFile* included = store.insert<IncludedFile>();
    ConfigSourceMap map;
    using Field = ConfigSourceMap::Entry::Field;
    struct Case {
        Field field;
        LineRead read;
        bool valueOfField;
        bool kept;
    };
    const Case cases[] = {
        { Field::hostName, { "HostName", QStringLiteral("10.0.0.1"), "HostName 10.0.0.1", "", nullptr }, true, false },
        { Field::user, { "User", QStringLiteral("deploy"), "User deploy", "", nullptr }, true, false },
        { Field::port, { "Port", QStringLiteral("2200"), "Port 2200", "", nullptr }, true, false },
        { Field::port, { "Port", QStringLiteral("02200"), "Port 02200", "", nullptr }, false, true },
        { Field::port, { "Port", std::nullopt, "Port twenty", "", nullptr }, false, true },
        { Field::hostName, { "hostname", QStringLiteral("10.0.0.1"), "hostname 10.0.0.1", "", nullptr }, true, true },
        { Field::hostName, { "HostName", QStringLiteral("10.0.0.1"), "HostName=10.0.0.1", "", nullptr }, true, true },
        { Field::user, { "User", QStringLiteral("deploy"), "User deploy # the robot", "# the robot", nullptr }, true,
            true },
        { Field::user, { "User", QStringLiteral("deploy"), "User deploy", "", included }, true, true },
    };
    const std::optional<QString> now = QStringLiteral("changed");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read.text);
        const ConfigSourceMap::Line line = lineRead(map, c.read, 3);
        ConfigSourceMap::Entry record;
        record.setLine(c.field, line, c.valueOfField);
        const ConfigSourceMap::Line kept = record.line(c.field, now);
        EXPECT_EQ(kept.position, 3u);
        EXPECT_EQ(kept.valueEquals(c.read.value), c.kept);
        EXPECT_EQ(kept.valueEquals(now), !c.kept);
        EXPECT_EQ(kept.text(), c.kept ? QString::fromUtf8(c.read.text) : QString::fromUtf8(c.read.key) + u' ' + *now);

        // The same line read again without its field's value is kept with it.
        record.setLine(c.field, line);
        EXPECT_TRUE(record.line(c.field, now).valueEquals(c.read.value));
    }
}

// An option's record keeps the value its line was read with only for a line the writer would write otherwise
// (a text or comment of its own): any other reads as the option's value now, which the writer writes it from
// alike. Either gives back the line's key, file, position, text and comment.
TEST(ConfigSourceMapTest, AnOptionLineKeepsItsValueOnlyWhereTheWriterWouldWriteItOtherwise)
{
    Store store;
    const IncludedFile* included = store.insert<IncludedFile>();
    ConfigSourceMap map;
    struct Case {
        LineRead read;
        bool disabled;
        bool kept;
    };
    const Case cases[] = {
        { { "Compression", QStringLiteral("yes"), "Compression yes", "", nullptr }, false, false },
        { { "compression", QStringLiteral("yes"), "compression yes", "", included }, true, false },
        { { "Compression", QStringLiteral("yes"), "Compression=yes", "", nullptr }, false, true },
        { { "Compression", QStringLiteral("yes"), "Compression yes # squeeze", "# squeeze", nullptr }, false, true },
        { { "Compression", std::nullopt, "Compression", "", nullptr }, false, true },
    };
    const std::optional<QString> now = QStringLiteral("no");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read.text);
        ConfigSourceMap::Line line = lineRead(map, c.read, 5);
        line.disabled = c.disabled;
        const ConfigSourceMap::OptionLine record(line);
        const ConfigSourceMap::Line kept = record.line(now);
        EXPECT_EQ(kept.position, 5u);
        EXPECT_EQ(kept.disabled, c.disabled);
        EXPECT_EQ(kept.key(), QString::fromUtf8(c.read.key));
        EXPECT_EQ(kept.file(), c.read.file);
        EXPECT_EQ(kept.trailingComment(), QString::fromUtf8(c.read.comment));
        EXPECT_EQ(kept.valueEquals(c.read.value), c.kept);
        EXPECT_EQ(kept.valueEquals(now), !c.kept);
        EXPECT_EQ(kept.text(), c.kept ? QString::fromUtf8(c.read.text) : QString::fromUtf8(c.read.key) + u' ' + *now);
        EXPECT_EQ(record.line(c.read.value).text(), QString::fromUtf8(c.read.text)) << "read as the option was read";
    }
    // The lines above that keep their values kept them in parts of their own, not in the one plain lines share.
    ConfigSourceMap::Line plain = map.plainLine(QStringLiteral("Compression"), nullptr);
    plain.setValue(QStringLiteral("yes"));
    plain.setText(QStringLiteral("Compression yes"));
    EXPECT_TRUE(ConfigSourceMap::OptionLine(plain).line(now).valueEquals(now));
}

// A section line is written as read only while the entry keeps the alias and kind it was read with; the
// record keeps those only for a line the writer would not write the same way (most sections need none).
TEST(ConfigSourceMapTest, ASectionLineIsKeptWithTheAliasAndKindItWasReadWith)
{
    struct Case {
        const char* line;
        const char* alias;
        bool match;
        const char* comment;
        // What the record keeps as the section line as written; empty: none.
        const char* kept;
    };
    const Case cases[] = {
        { "Host web", "web", false, "", "" },
        { "Match host web", "host web", true, "", "" },
        { "Host  web", "web", false, "", "Host  web" },
        { "host web", "web", false, "", "host web" },
        { "Match  host web", "host web", true, "", "Match  host web" },
        { "Host web # the web", "web", false, "# the web", "Host web # the web" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConfigSourceMap::Entry entry;
        entry.setTrailingComment(QString::fromUtf8(c.comment));
        entry.setSectionText(QString::fromUtf8(c.line), QString::fromUtf8(c.alias), c.match);
        EXPECT_EQ(entry.sectionRaw(), QString::fromUtf8(c.kept));
        if (*c.kept) {
            EXPECT_TRUE(entry.sectionReadAs(QString::fromUtf8(c.alias), c.match));
            EXPECT_FALSE(entry.sectionReadAs(QString::fromUtf8(c.alias), !c.match)) << "another kind";
            EXPECT_FALSE(entry.sectionReadAs(QStringLiteral("renamed"), c.match)) << "another alias";
        }
    }
}

// A section keeps of most field lines only their value and position: the lines it gives back read as those it
// was given, whatever key spelling, text, comment or file they had, also when another line of the same field
// replaces one (as the first line of a kind read replaces none, and a test's record is written over).
TEST(ConfigSourceMapTest, ASectionGivesBackItsFieldLinesAsTheyWereRead)
{
    Store store;
    const IncludedFile* included = store.insert<IncludedFile>();
    ConfigSourceMap map;
    using Field = ConfigSourceMap::Entry::Field;
    struct Case {
        Field field;
        LineRead read;
    };
    const Case cases[] = {
        { Field::hostName, { "HostName", QStringLiteral("10.0.0.1"), "HostName 10.0.0.1", "", nullptr } },
        { Field::hostName, { "hostname", QStringLiteral("10.0.0.1"), "hostname 10.0.0.1", "", nullptr } },
        { Field::hostName, { "HostName", QStringLiteral("10.0.0.1"), "HostName=10.0.0.1", "", nullptr } },
        { Field::user, { "User", QStringLiteral("deploy"), "User deploy # the robot", "# the robot", nullptr } },
        { Field::user, { "User", QStringLiteral("deploy"), "User deploy", "", included } },
        { Field::port, { "Port", QStringLiteral("2200"), "Port 2200", "", nullptr } },
        { Field::port, { "Port", std::nullopt, "Port twenty", "", nullptr } },
    };
    quint32 position = 0;
    const LineRead plain = { "User", QStringLiteral("root"), "User root", "", nullptr };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read.text);
        ConfigSourceMap::Entry record;
        EXPECT_FALSE(record.isRead(c.field));
        const ConfigSourceMap::Line line = lineRead(map, c.read, ++position);
        record.setLine(c.field, line);
        for (const Field other : { Field::user, Field::hostName, Field::port }) {
            EXPECT_EQ(record.isRead(other), other == c.field);
        }
        const ConfigSourceMap::Line kept = record.line(c.field);
        EXPECT_EQ(kept.position, line.position);
        EXPECT_EQ(kept.key(), QString::fromUtf8(c.read.key));
        EXPECT_EQ(kept.file(), c.read.file);
        EXPECT_EQ(kept.text(), QString::fromUtf8(c.read.text));
        EXPECT_EQ(kept.trailingComment(), QString::fromUtf8(c.read.comment));
        EXPECT_TRUE(kept.valueEquals(c.read.value));

        const ConfigSourceMap::Line replacing = lineRead(map, plain, ++position);
        record.setLine(c.field, replacing);
        const ConfigSourceMap::Line replaced = record.line(c.field);
        EXPECT_EQ(replaced.position, replacing.position);
        EXPECT_EQ(replaced.text(), replacing.text());
        EXPECT_EQ(replaced.trailingComment(), QString());
        EXPECT_EQ(replaced.file(), nullptr);
    }
}

// The lines of one key in one file share the part that holds their key and file: writing what one line
// has beyond them (its text, comment, file or key) gives it a part of its own and leaves the others as
// they were.
TEST(ConfigSourceMapTest, LinesOfOneKeyAndFileShareAPartThatAWriteToOneOfThemDoesNotChange)
{
    Store store;
    const IncludedFile* included = store.insert<IncludedFile>();
    ConfigSourceMap map;
    const auto made = [&](const QString& key, const IncludedFile* file) {
        ConfigSourceMap::Line line = map.plainLine(key, file);
        line.setValue(QStringLiteral("v"));
        line.setText(key + QStringLiteral(" v"));
        return line;
    };
    const QString user = QStringLiteral("User");
    const ConfigSourceMap::Line plain = made(user, nullptr);
    const ConfigSourceMap::Line inIncluded = made(user, included);
    EXPECT_EQ(plain.key(), user);
    EXPECT_EQ(plain.file(), nullptr);
    EXPECT_EQ(inIncluded.key(), user);
    EXPECT_EQ(inIncluded.file(), included);
    EXPECT_EQ(map.plainLines.size(), 2) << "one shared part for each key and file";

    struct Write {
        const char* what;
        std::function<void(ConfigSourceMap::Line&)> write;
        QString text;
        QString comment;
        QString key;
        const IncludedFile* file;
    };
    const QString other = QStringLiteral("user");
    const std::vector<Write> writes = {
        { "text", [](ConfigSourceMap::Line& line) { line.setText(QStringLiteral("User  v")); },
            QStringLiteral("User  v"), QString(), user, nullptr },
        { "comment", [](ConfigSourceMap::Line& line) { line.setTrailingComment(QStringLiteral("# c")); },
            QStringLiteral("User v"), QStringLiteral("# c"), user, nullptr },
        { "file", [&](ConfigSourceMap::Line& line) { line.setFile(included); }, QStringLiteral("User v"), QString(),
            user, included },
        { "key", [&](ConfigSourceMap::Line& line) { line.setKey(map.keptKey(other)); }, QStringLiteral("user v"),
            QString(), other, nullptr },
    };
    for (const Write& write : writes) {
        SCOPED_TRACE(write.what);
        ConfigSourceMap::Line line = made(user, nullptr);
        write.write(line);
        EXPECT_EQ(line.text(), write.text);
        EXPECT_EQ(line.trailingComment(), write.comment);
        EXPECT_EQ(line.key(), write.key);
        EXPECT_EQ(line.file(), write.file);

        const ConfigSourceMap::Line next = made(user, nullptr);
        for (const ConfigSourceMap::Line* kept : { &plain, &next }) {
            EXPECT_EQ(kept->text(), QStringLiteral("User v"));
            EXPECT_EQ(kept->trailingComment(), QString());
            EXPECT_EQ(kept->key(), user);
            EXPECT_EQ(kept->file(), nullptr);
        }
        EXPECT_EQ(inIncluded.file(), included);
    }
    // Writing what a line has already changes nothing.
    ConfigSourceMap::Line same = made(user, included);
    same.setFile(included);
    same.setTrailingComment(QString());
    same.setKey(map.keptKey(user));
    EXPECT_EQ(same.text(), QStringLiteral("User v"));
    EXPECT_EQ(same.file(), included);
}

} // namespace
