/*
 * Tests how tag definition lines and an entry's `#VELLORANTags` line survive reading, editing and
 * saving a config file, including labels that have no definition. Edits go through the default
 * TagsRepository and ModelTestAccess, the same way the tags manager makes them. The saved text is
 * then compared line by line, and the fixture's oracle checks that ssh's reading of the file does
 * not change.
 */
#include "../Files/ConfigFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "tests/support/ModelTestAccess.h"

namespace {

using TagFileTest = ConfigFixture;

// Red and Reddish have definitions, undefined-label has none. Reddish begins with Red, which the
// prefix checks below rely on.
const QByteArray taggedConfig = "#VELLORAN_TAG:#B60205:Red\n"
                                "#VELLORAN_TAG:#FF8800:Reddish\n"
                                "\n"
                                "Host web\n"
                                "  HostName web.example\n"
                                "  #VELLORANTags Red,Reddish,undefined-label\n"
                                "\n"
                                "Host lab\n"
                                "  HostName lab.example\n"
                                "  #VELLORANTags Reddish,undefined-label\n";

// The file's tag definition and tag lines, without their indentation.
QStringList tagLines(const QByteArray& text)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        // Trimmed, so the indentation of tag lines under a Host does not matter.
        if (line.trimmed().startsWith(u"#VELLORAN_TAG:") || line.trimmed().startsWith(u"#VELLORANTags")) {
            lines.append(line.trimmed());
        }
    }
    return lines;
}

ConfigEntry* entry(const ConfigFile& document, const QString& alias)
{
    const QList<ConfigEntry*> found = document.fetch(FetchConfiguration<ConfigEntry>::entry(alias).fetchRequest);
    // The first match, or null when the alias is not in the file.
    return found.isEmpty() ? nullptr : found.first();
}

TEST_F(TagFileTest, LabelsWithoutADefinitionSurviveReadingEditingAndSaving)
{
    write(QStringLiteral("config"), taggedConfig);
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ASSERT_TRUE(web);
    // `tagLabels` wraps each label in `#` delimiters, e.g. `#Red#Reddish#undefined-label#`.
    EXPECT_EQ(web->tagLabels(), QStringLiteral("#Red#Reddish#undefined-label#"));
    TagsRepository& tags = TagsRepository::defaultRepository();
    EXPECT_EQ(TagsRepository::labels(web), QStringList({ "Red", "Reddish", "undefined-label" }));
    // Reddish is toggled off and Blue toggled on. `updateTags` then writes the entry's labels:
    // Blue, Red, undefined-label. After saving no definition line for Blue appears, and lab's line
    // is untouched.
    ModelTestAccess::toggle(&tags, *tags.tag(QStringLiteral("Reddish")), web);
    ModelTestAccess::toggle(&tags, ConfigEntryTag { QStringLiteral("Blue"), QString() }, web);
    ModelTestAccess::updateTags(&tags, web);
    EXPECT_EQ(web->tagLabels(), QStringLiteral("#Blue#Red#undefined-label#"));
    document->save();
    EXPECT_EQ(tagLines(read(QStringLiteral("config"))),
        QStringList({ "#VELLORAN_TAG:#B60205:Red", "#VELLORAN_TAG:#FF8800:Reddish",
            "#VELLORANTags Blue,Red,undefined-label", "#VELLORANTags Reddish,undefined-label" }));
}

// Removing a tag as the tags manager does: the definition goes, the label leaves exactly the
// entries that carry it, and a label that merely begins with it stays, as does every label without
// a definition.
TEST_F(TagFileTest, RemovingATagTakesExactlyItsLabelFromTheEntries)
{
    write(QStringLiteral("config"), taggedConfig);
    // ssh's view of both hosts before any edit. Tag lines are comments, so it must be identical
    // after saving.
    const auto meaning = oracle(QStringList { QStringLiteral("web"), QStringLiteral("lab") });
    auto document = open();
    TagsRepository& tags = TagsRepository::defaultRepository();
    ConfigEntry* lab = entry(*document, QStringLiteral("lab"));
    ASSERT_TRUE(lab);
    const KeyValue* labOption = lab->getAppOptionKeyValue(Keyword::VELLORANTags);
    // Collects the object of every entry-change notification, to show below that lab's unchanged
    // tag option is not announced.
    QList<void*> announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationName::entryChangedKeyValue, nullptr,
        [&](const Notification& notification) { announced.push_back(notification.object); });

    // The definition is removed first, then the label is taken from each entry.
    tags.remove(*tags.tag(QStringLiteral("Red")));
    // The fetch matches "Red" inside "Reddish" too: both entries come back.
    const QList<ConfigEntry*> candidates
        = document->fetch(FetchConfiguration<ConfigEntry>::entries(QStringLiteral("Red")).fetchRequest);
    ASSERT_EQ(candidates.size(), 2);
    QStringList changed;
    for (ConfigEntry* candidate : candidates) {
        // True only when the entry carried exactly this label. lab carries Reddish, not Red, so it
        // stays out of `changed`.
        if (ModelTestAccess::removeLabel(QStringLiteral("Red"), candidate)) {
            changed.append(candidate->alias());
        }
    }
    EXPECT_EQ(changed, QStringList({ "web" }));
    EXPECT_EQ(lab->tagLabels(), QStringLiteral("#Reddish#undefined-label#"));
    EXPECT_FALSE(announced.contains(labOption));
    EXPECT_EQ(entry(*document, QStringLiteral("web"))->tagLabels(), QStringLiteral("#Reddish#undefined-label#"));

    document->save();
    const QByteArray saved = read(QStringLiteral("config"));
    // The removed definition leaves no line: the remaining one comes first, followed by its blank
    // line.
    EXPECT_TRUE(saved.startsWith("#VELLORAN_TAG:#FF8800:Reddish\n\n")) << saved.toStdString();
    EXPECT_EQ(tagLines(saved),
        QStringList({ "#VELLORAN_TAG:#FF8800:Reddish", "#VELLORANTags Reddish,undefined-label",
            "#VELLORANTags Reddish,undefined-label" }));
    EXPECT_EQ(oracle(QStringList { QStringLiteral("web"), QStringLiteral("lab") }), meaning);
}

TEST_F(TagFileTest, RemovingTheLastLabelDropsTheTagLineAndIgnoresCase)
{
    write(QStringLiteral("config"), "Host solo\n  #VELLORANTags undefined-label\n");
    auto document = open();
    ConfigEntry* solo = entry(*document, QStringLiteral("solo"));
    ASSERT_TRUE(solo);
    // `undefined` is only a prefix of the label, so nothing is removed.
    EXPECT_FALSE(ModelTestAccess::removeLabel(QStringLiteral("undefined"), solo));
    // The match ignores case. Removing the last label clears `tagLabels`, drops the option, and so
    // drops the line from the saved file.
    EXPECT_TRUE(ModelTestAccess::removeLabel(QStringLiteral("UNDEFINED-label"), solo));
    EXPECT_EQ(solo->tagLabels(), QString());
    EXPECT_EQ(solo->getAppOptionKeyValue(Keyword::VELLORANTags), nullptr);
    document->save();
    EXPECT_FALSE(read(QStringLiteral("config")).contains("VELLORANTags"));
}

} // namespace
