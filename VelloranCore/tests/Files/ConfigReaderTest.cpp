/*
 * Checks how reading a config turns the application's comment markers into entries, groups, icons,
 * shortcuts, disabled blocks and templates, and how saving writes them back. Each test writes
 * ~/.ssh/config, opens it, checks the model, and most then save and check the text on disk. Older
 * marker forms must be read, but only the current form is written.
 */
#include "DocumentFixture.h"

#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

namespace {

using ConfigReaderTest = DocumentFixture;

TEST_F(ConfigReaderTest, OlderMarkersAreReadAndWrittenInTheCurrentForm)
{
    // The older markers stand before Host b and apply to it alone: autosort and the Servers
    // separator, an icon, two shortcuts and a password account.
    write(QStringLiteral("config"),
        "#VELLORAN_AUTOSORT\n#VELLORAN_SEPARATOR:Servers\n#VELLORAN_ICON:star\n#VELLORAN_SHORTCUT:3\n"
        "#VELLORAN_SHORTCUT:4\n#VELLORAN_PASSWORD:account-1\nHost b\n  User u\nHost a\n");
    auto document = open();
    ConfigEntry* b = entry(*document, QStringLiteral("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->icon(), QStringLiteral("star"));
    // Of the two shortcut markers, 3 and then 4, the later one is kept.
    EXPECT_EQ(b->shortcutNumber(), 4);
    ASSERT_NE(b->getAppOptionKeyValue(Keyword::VELLORANPassword), nullptr);
    EXPECT_EQ(b->getAppOptionKeyValue(Keyword::VELLORANPassword)->value(), QStringLiteral("account-1"));
    ASSERT_NE(b->parentGroup(), nullptr);
    EXPECT_EQ(b->parentGroup()->alias(), QStringLiteral("Servers"));
    EXPECT_TRUE(b->parentGroup()->autoSort());
    EXPECT_EQ(entry(*document, QStringLiteral("a"))->icon(), std::nullopt);

    document->save();
    const QByteArray text = read(QStringLiteral("config"));
    // The separator marker is replaced on save by a group line ending in ":-a:Servers".
    EXPECT_FALSE(text.contains("#VELLORAN_SEPARATOR")) << text.toStdString();
    EXPECT_TRUE(text.contains(":-a:Servers\n")) << text.toStdString();
    // Sorted by alias now: a before b.
    EXPECT_LT(text.indexOf("Host a"), text.indexOf("Host b"));

    // Reading the saved file back gives the same icon, shortcut and group, so the new form carries
    // everything the old markers did.
    auto again = open();
    ConfigEntry* b2 = entry(*again, QStringLiteral("b"));
    EXPECT_EQ(b2->icon(), QStringLiteral("star"));
    EXPECT_EQ(b2->shortcutNumber(), 4);
    EXPECT_EQ(b2->parentGroup()->alias(), QStringLiteral("Servers"));
}

TEST_F(ConfigReaderTest, DisabledBlocksAndTemplates)
{
    // A disabled block wraps a commented-out Host between two #VELLORAN_DISABLED lines. Its "##
    // old box" line becomes the entry's comment, and its "#\t" lines are still read as options. A
    // template block does the same with #VELLORAN_TEMPLATE.
    write(QStringLiteral("config"),
        "#VELLORAN_DISABLED\n## old box\n#Host old\n#\tUser x\n#\t#VELLORAN_DISABLED:Port 22\n#VELLORAN_DISABLED\n"
        "#VELLORAN_TEMPLATE\n#Host tmpl\n#\tUser t\n#VELLORAN_TEMPLATE\nHost live\n");
    auto document = open();
    ConfigEntry* old = entry(*document, QStringLiteral("old"));
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->isInactive());
    EXPECT_EQ(old->comment(), QStringLiteral("old box"));
    EXPECT_EQ(old->user(), QStringLiteral("x"));
    ConfigEntry* tmpl = entry(*document, QStringLiteral("tmpl"));
    ASSERT_NE(tmpl, nullptr);
    EXPECT_TRUE(tmpl->isTemplate());
    EXPECT_FALSE(entry(*document, QStringLiteral("live"))->isInactive());
    document->save();
    const QByteArray text = read(QStringLiteral("config"));
    // Both blocks are written back byte for byte, including the disabled option nested inside the
    // disabled block.
    EXPECT_TRUE(text.contains("#VELLORAN_DISABLED\n## old box\n#Host old\n#\tUser x\n#\t#VELLORAN_DISABLED:Port 22\n"
                              "#VELLORAN_DISABLED\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("#VELLORAN_TEMPLATE\n#Host tmpl\n#\tUser t\n#VELLORAN_TEMPLATE\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("#VELLORANTemplate"));
}

TEST_F(ConfigReaderTest, AGroupLineThatCannotBeParsedLeavesItsMembersAtTheTop)
{
    // The group line has more colon fields than the reader accepts, so group x never exists, and
    // a's #VELLORANGroup line names nothing.
    write(QStringLiteral("config"), "#VELLORAN_GROUP:x:y:name:with:colon\nHost a\n  #VELLORANGroup x\n");
    auto document = open();
    ConfigEntry* a = entry(*document, QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->parentGroup(), nullptr);
}

TEST_F(ConfigReaderTest, KeywordCountsIncludeIncludedFiles)
{
    write(QStringLiteral("config"), "Include inc.conf\nHost a\n  Compression yes\n  ServerAliveInterval 5\n");
    write(QStringLiteral("inc.conf"), "Host b\n  Compression no\n  IdentityFile ~/.ssh/b\n");
    auto document = open();
    // Compression is counted once in config and once in inc.conf, so it ranks ahead of
    // ServerAliveInterval; that ranking needs the included file to be counted.
    EXPECT_EQ(ConfigFile::topKeywords(), QList<Keyword>({ Keyword::Compression, Keyword::ServerAliveInterval }));
}

} // namespace
