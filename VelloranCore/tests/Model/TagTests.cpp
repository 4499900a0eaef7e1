/*
 * Unit tests of TagsRepository and ConfigEntryTag on entries built by ModelFixture, with no files
 * involved. They cover the built-in tags and favourites and the definition text the repository
 * appends when tags are created. They also cover parsing definition lines, toggling tags while an
 * entry's `#VELLORANTags` option keeps in step, and how tags compare and round-trip through JSON.
 */
#include "ModelFixture.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "tests/support/ModelTestAccess.h"

namespace {

// Each test gets a fresh repository; entries use one too through `toggle`, which is what matters
// for `tagLabels`.
using TagTest = ModelFixture;

QStringList labels(const QList<ConfigEntryTag>& tags)
{
    QStringList list;
    for (const ConfigEntryTag& tag : tags) {
        list.push_back(tag.label);
    }
    return list;
}

// `appendToContent` adds to the given text, so an empty result means the repository writes
// nothing.
QString written(const TagsRepository& tags)
{
    QString content;
    tags.appendToContent(content);
    return content;
}

TEST_F(TagTest, AFreshRepositoryShowsTheBuiltInTagsAndWritesNothing)
{
    TagsRepository tags;
    // Tags are listed by label and looked up without regard to case. The built-ins alone produce
    // no definition text.
    EXPECT_EQ(labels(tags.allTags()), QStringList({ "Blue", "Gray", "Green", "Pink", "Purple", "Red", "Yellow" }));
    EXPECT_EQ(tags.tag("RED")->color, QStringLiteral("#B60205"));
    EXPECT_EQ(written(tags), QString());
    EXPECT_EQ(
        labels(tags.favouriteTags()), QStringList({ "Red", "Pink", "Yellow", "Green", "Blue", "Purple", "Gray" }));
    // Favourites follow the order in settings, match without regard to case, take the definition's
    // spelling and drop unknown names such as `nothing`.
    Settings::manager().setFavoriteTags({ "blue", "nothing", "Red" });
    EXPECT_EQ(labels(tags.favouriteTags()), QStringList({ "Blue", "Red" }));
}

TEST_F(TagTest, CreatingBeforeAnyReadKeepsOnlyTheNewTag)
{
    TagsRepository fresh;
    // With no earlier read, the built-ins are not kept: only Work exists and only Work is written,
    // followed by a blank line.
    fresh.createTag("Work", "#006B75");
    EXPECT_EQ(labels(fresh.allTags()), QStringList({ "Work" }));
    EXPECT_EQ(written(fresh), "#VELLORAN_TAG:#006B75:Work\n\n");

    TagsRepository readFirst;
    readFirst.allTags();
    // After a read, the built-ins stay. Creating `red` replaces Red and takes the new spelling and
    // colour, and then every tag is written in label order.
    readFirst.createTag("Work", "#006B75");
    readFirst.createTag("red", "#FF0000");
    EXPECT_EQ(labels(readFirst.allTags()),
        QStringList({ "Blue", "Gray", "Green", "Pink", "Purple", "red", "Work", "Yellow" }));
    const QString text = written(readFirst);
    EXPECT_TRUE(text.startsWith("#VELLORAN_TAG:#007AFF:Blue\n#VELLORAN_TAG:#8C8C8C:Gray\n")) << qPrintable(text);
    EXPECT_TRUE(
        text.contains("#VELLORAN_TAG:#FF0000:red\n#VELLORAN_TAG:#006B75:Work\n#VELLORAN_TAG:#FEBC2E:Yellow\n\n"));
}

TEST_F(TagTest, LabelsThatTheFileWouldSplitAreRefused)
{
    TagsRepository tags;
    // Empty labels and labels holding the file's separators are refused, as is a colour holding a
    // colon. After these refusals the repository still counts as not customized.
    for (const QString label : { "", "a:b", "a#b", "a,b", "a\nb" }) {
        EXPECT_THROW(tags.createTag(label, "#000000"), AppError) << qPrintable(label);
    }
    EXPECT_THROW(tags.createTag("ok", "#00:00"), AppError);
    EXPECT_FALSE(tags.tagsAreCustomized());
}

TEST_F(TagTest, DefinitionLinesOfOtherShapesAreIgnored)
{
    // Outcomes per line: the colour may be empty or any text, and one trailing colon is tolerated.
    // A missing or empty label, or a colon inside the label, makes the line ignored.
    const QList<std::pair<QString, std::optional<ConfigEntryTag>>> cases = {
        { "#B60205:Red", ConfigEntryTag { "Red", "#B60205" } },
        { ":Red", ConfigEntryTag { "Red", "" } },
        { "not-a-colour:Red", ConfigEntryTag { "Red", "not-a-colour" } },
        { "#B60205:Red:", ConfigEntryTag { "Red", "#B60205" } },
        { "#B60205", std::nullopt },
        { "#B60205:", std::nullopt },
        { "#B60205:Re:d", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [line, tag] : cases) {
        TagsRepository tags;
        tags.addTagDefinition(line);
        EXPECT_EQ(tags.tagsAreCustomized(), tag.has_value()) << qPrintable(line);
        if (tag) {
            const auto stored = tags.tag(tag->label);
            ASSERT_TRUE(stored) << qPrintable(line);
            EXPECT_EQ(stored->color, tag->color) << qPrintable(line);
            // A definition read from a line replaces the built-ins, leaving a single tag.
            EXPECT_EQ(tags.allTags().size(), 1);
        }
    }
}

TEST_F(TagTest, TogglingKeepsNewTagsFirstAndTheOptionInStep)
{
    TagsRepository tags;
    ConfigEntry* entry = host("web");
    const ConfigEntryTag red = *tags.tag("Red");
    const ConfigEntryTag blue = *tags.tag("Blue");
    QList<void*> announced;
    const auto token = NotificationCenter::defaultCenter().addObserver(NotificationName::entryChangedKeyValue, nullptr,
        [&](const Notification& notification) { announced.push_back(notification.object); });

    // The option exists as soon as the entry has a tag, though its value stays empty here.
    ModelTestAccess::toggle(&tags, red, entry);
    KeyValue* option = entry->getAppOptionKeyValue(Keyword::VELLORANTags);
    ASSERT_TRUE(option);
    EXPECT_EQ(option->value(), QStringLiteral(""));
    ModelTestAccess::toggle(&tags, blue, entry);
    // Blue, toggled last, is listed first.
    EXPECT_EQ(entry->tagLabels(), QStringLiteral("#Blue#Red#"));
    EXPECT_EQ(labels(tags.tags(entry)), QStringList({ "Blue", "Red" }));
    // The change is announced with the option as the notification's object.
    EXPECT_EQ(announced.last(), option);
    ModelTestAccess::toggle(&tags, red, entry);
    EXPECT_EQ(entry->tagLabels(), QStringLiteral("#Blue#"));
    ModelTestAccess::toggle(&tags, blue, entry);
    // With no tags left, the labels are empty and the option is gone. A null entry has no tags.
    EXPECT_EQ(entry->tagLabels(), QString());
    EXPECT_EQ(entry->getAppOptionKeyValue(Keyword::VELLORANTags), nullptr);
    EXPECT_TRUE(tags.tags(nullptr).isEmpty());
}

TEST_F(TagTest, UpdatingTakesTheDefinitionsSpellingAndKeepsOtherLabels)
{
    TagsRepository tags;
    ConfigEntry* entry = host("web");
    // The stored labels use other cases. `tags` matches them without regard to case, returns the
    // definitions' spelling and skips `gone`, which has no definition.
    ModelTestAccess::setTagLabels(entry, QStringLiteral("#blue#RED#gone#"));
    EXPECT_EQ(labels(tags.tags(entry)), QStringList({ "Blue", "Red" }));
    tags.remove(*tags.tag("Blue"));
    ModelTestAccess::updateTags(&tags, entry);
    // The update rewrites only labels that still have a definition (RED becomes Red). `blue`,
    // whose definition was removed, and `gone` stay as they were.
    EXPECT_EQ(entry->tagLabels(), QStringLiteral("#blue#Red#gone#"));
    EXPECT_EQ(labels(tags.tags(entry)), QStringList({ "Red" }));
    EXPECT_TRUE(entry->getAppOptionKeyValue(Keyword::VELLORANTags));
}

TEST_F(TagTest, TagsCompareByLabelAndCodeAsJson)
{
    // Equality compares labels only, with case, while ordering ignores case. So Red and red are
    // neither equal nor less than each other.
    const ConfigEntryTag red { "Red", "#B60205" };
    EXPECT_EQ(red, (ConfigEntryTag { "Red", "#000000" }));
    EXPECT_FALSE(red == (ConfigEntryTag { "red", "#B60205" }));
    EXPECT_FALSE(red < (ConfigEntryTag { "red", "" }));
    EXPECT_FALSE((ConfigEntryTag { "red", "" }) < red);
    EXPECT_LT((ConfigEntryTag { "blue", "" }), red);
    EXPECT_EQ(ConfigEntryTag::fromJson(red.toJson())->color, QStringLiteral("#B60205"));
    // `fromJson` needs both a label and a string colour.
    EXPECT_FALSE(ConfigEntryTag::fromJson(QJsonObject { { "label", "Red" } }));
    EXPECT_FALSE(ConfigEntryTag::fromJson(QJsonObject { { "label", "Red" }, { "color", 1 } }));
    EXPECT_EQ(ConfigEntryTag::empty.label, QString());
}

} // namespace
