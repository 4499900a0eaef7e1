/*
 * Pins down the exact text that the config writer produces for hosts, Match blocks, the global
 * entry, groups, templates, disabled entries and included files. Most tests build entries with the
 * fixture and ModelTestAccess, then compare the fixture's text() output with a literal. The
 * expected strings fix the order of the lines, the tab indent, the blank line written before each
 * block, and the '#VELLORAN' comment forms that carry data only the app reads. Group ids are
 * written upper-case and without braces, so each test derives them from the group's QUuid instead
 * of hard-coding them.
 */
#include "ModelFixture.h"

#include "VelloranCore/Files/ConfigWriter.h"
#include "VelloranCore/Model/IncludeEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "VelloranCore/Model/IncludedFile.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "tests/support/ModelTestAccess.h"

namespace {

using WritingTest = ModelFixture;

TEST_F(WritingTest, AnEntryWithoutFieldsWritesItsSectionAndOptions)
{
    ConfigEntry* entry = host("web");
    // A bare host is written as a blank line followed by its Host line.
    EXPECT_EQ(text(entry), "\nHost web\n");
    ModelTestAccess::addKeyword(entry, Keyword::Compression, "yes");
    ModelTestAccess::addKeyword(entry, Keyword::ConnectionAttempts, "0"); // below its bound: kept as written
    // Making the entry a Match entry swaps the section keyword, and the alias text is written as
    // the match criteria.
    ModelTestAccess::setMatchConfigEntry(entry, true);
    ModelTestAccess::setAlias(entry, "host web exec true");
    EXPECT_EQ(text(entry), "\nMatch host web exec true\n\tCompression yes\n\tConnectionAttempts 0\n");
}

TEST_F(WritingTest, FieldsOptionsAndApplicationFieldsStandInTheirOrder)
{
    ConfigEntryGroup* folder = group("folder");
    ConfigEntry* entry = host("web", folder);
    ModelTestAccess::setPort(entry, 2222);
    ModelTestAccess::setHostName(entry, QStringLiteral("web.example"));
    ModelTestAccess::setUser(entry, QStringLiteral("deploy"));
    ModelTestAccess::setIcon(entry, QStringLiteral("server"));
    ModelTestAccess::setShortcutNumber(entry, 3);
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANTerminal, "org.kde.konsole");
    ModelTestAccess::addKeyword(entry, Keyword::LocalForward, "8080 localhost:80");
    ModelTestAccess::addKeyword(entry, Keyword::IdentityFile, "~/.ssh/id");
    // The expected text puts User, HostName and Port first, whatever order they were set in. The
    // ssh options follow in the writer's own order, not in insertion order: IdentityFile was added
    // last but is written before LocalForward. The app fields come last as '#VELLORAN' comments,
    // ending with the group's id.
    const QString id = folder->id().toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(text(entry),
        "\nHost web\n\tUser deploy\n\tHostName web.example\n\tPort 2222\n\tIdentityFile ~/.ssh/id\n"
        "\tLocalForward 8080 localhost:80\n\t#VELLORANTerminal org.kde.konsole\n\t#VELLORANIcon server\n"
        "\t#VELLORANShortcut 3\n\t#VELLORANGroup "
            + id + "\n");
}

// A value holds its words as the file spells them (quotes, backslashes): the writer adds no quotes of
// its own, which would change what ssh reads (a quoted "~/my\\ keys" keeps its backslash).
TEST_F(WritingTest, ValuesAreWrittenAsTheyAreSpelled)
{
    // Each value spells its words a different way: an escaped blank, double quotes, single quotes,
    // a quoted ProxyCommand, and a list of two files.
    const struct {
        Keyword keyword;
        const char* value;
    } cases[] = {
        { Keyword::IdentityFile, "~/my\\ keys/id" },
        { Keyword::IdentityFile, "\"~/.ssh/my key\"" },
        { Keyword::IdentityFile, "'~/.ssh/my key'" },
        { Keyword::ControlPath, "/tmp/a\\ b" },
        { Keyword::ProxyCommand, "ssh -W '%h:%p' \"jump host\"" },
        { Keyword::UserKnownHostsFile, "~/a ~/b" },
    };
    for (const auto& c : cases) {
        ConfigEntry* entry = host("x");
        ModelTestAccess::addKeyword(entry, c.keyword, QString::fromLatin1(c.value));
        // The expected line is the keyword's name, one blank, and then the value byte for byte.
        EXPECT_EQ(text(entry), QStringLiteral("\nHost x\n\t%1 %2\n").arg(c.keyword.name(), QLatin1String(c.value)));
    }
}

TEST_F(WritingTest, EmptyValuesOfSshOptionsAreNotWritten)
{
    ConfigEntry* entry = host("web");
    // Empty values and values made only of blanks are dropped for ssh options. This holds for
    // custom options and disabled ones too, while an app option is still written with nothing
    // after its blank.
    ModelTestAccess::addKeyword(entry, Keyword::Compression, "");
    ModelTestAccess::addKeyword(entry, Keyword::ServerAliveInterval, "  ");
    ModelTestAccess::addCustomKeyValue(entry, "SessionType", "");
    KeyValue* disabled = ModelTestAccess::addKeyword(entry, Keyword::ForwardAgent, "");
    // Even a disabled option, which would be written inside a comment, is dropped when its value
    // is empty.
    ModelTestAccess::setDisabled(disabled, true);
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANPassword, "");
    // OpenSSH refuses a whole file with a lone key ("no argument after keyword").
    EXPECT_EQ(text(entry), "\nHost web\n\t#VELLORANPassword \n");
}

TEST_F(WritingTest, DisabledHostIsOneCommentedBlock)
{
    ConfigEntryGroup* folder = group("folder");
    ConfigEntry* entry = host("web", folder);
    ModelTestAccess::setUser(entry, QStringLiteral("deploy"));
    ModelTestAccess::setComment(entry, QStringLiteral("prod"));
    ModelTestAccess::setInactive(entry, true);
    ModelTestAccess::setDisabled(ModelTestAccess::addKeyword(entry, Keyword::ForwardAgent, "yes"), true);
    const QString id = folder->id().toString(QUuid::WithoutBraces).toUpper();
    // Two '#VELLORAN_DISABLED' lines frame the host, and every line between them gets a leading
    // '#'. The comment becomes '## prod', and the disabled option keeps its own marker inside the
    // block.
    EXPECT_EQ(text(entry),
        "\n#VELLORAN_DISABLED\n## prod\n#Host web\n#\tUser deploy\n#\t#VELLORAN_DISABLED:ForwardAgent yes\n"
        "#\t#VELLORANGroup "
            + id + "\n#VELLORAN_DISABLED\n");
}

TEST_F(WritingTest, TemplatesAreFramedAndNeverWriteTheirOption)
{
    ConfigEntry* entry = host("base");
    ModelTestAccess::setComment(entry, QStringLiteral("one\ntwo\nthree"));
    ModelTestAccess::addKeyword(entry, Keyword::VELLORANTemplate, "yes");
    ModelTestAccess::addKeyword(entry, Keyword::Compression, "yes");
    // A template uses the same framing with its own marker. Each line of a multi-line comment gets
    // its own '## ' line. The VELLORANTemplate option itself is never written, because the frame
    // already carries it.
    EXPECT_EQ(text(entry),
        "\n#VELLORAN_TEMPLATE\n## one\n## two\n## three\n#Host base\n#\tCompression yes\n#VELLORAN_TEMPLATE\n");
}

TEST_F(WritingTest, TheGlobalEntryWritesBareOptions)
{
    GlobalConfigEntry* global = GlobalConfigEntry::insertInto(store);
    ModelTestAccess::addKeyword(global, Keyword::Include, "conf.d/*");
    ModelTestAccess::addKeyword(global, Keyword::ServerAliveInterval, "30");
    // Global options are written with no Host line, no indent and no blank line before them.
    EXPECT_EQ(text(global), "Include conf.d/*\nServerAliveInterval 30\n");
}

TEST_F(WritingTest, GroupsWriteTheirLineAndMembersDepthFirst)
{
    ConfigEntryGroup* folder = group("Servers");
    ModelTestAccess::setAutoSort(folder, true);
    ModelTestAccess::setIcon(folder, QStringLiteral("folder"));
    // The orders put b before a, so a appearing first in the output proves that automatic sorting
    // by alias is applied.
    ModelTestAccess::setOrder(host("b", folder), 1);
    ModelTestAccess::setOrder(host("a", folder), 2);
    ConfigEntryGroup* sub = group("Sub", folder);
    ModelTestAccess::setInactive(sub, true);
    host("c", sub);
    const QString id = folder->id().toString(QUuid::WithoutBraces).toUpper();
    const QString subId = sub->id().toString(QUuid::WithoutBraces).toUpper();
    const QString written = text(folder);
    // The top-level group line has an empty parent id between its '::'. Its flags '-a-ifolder'
    // match the automatic sorting and the 'folder' icon set above, and the inactive sub-group's
    // line carries '-d'.
    EXPECT_TRUE(written.startsWith("\n#VELLORAN_GROUP:" + id + "::-a-ifolder:Servers\n")) << qPrintable(written);
    // Members by alias (automatic sorting), whatever their order; the sub-group with its member inside.
    const qsizetype a = written.indexOf("Host a\n");
    const qsizetype b = written.indexOf("Host b\n");
    const qsizetype subLine = written.indexOf("#VELLORAN_GROUP:" + subId + u':' + id + ":-d:Sub\n");
    const qsizetype c = written.indexOf("Host c\n");
    // a > 0 also requires 'Host a' to be found after the group line, rather than at the very start
    // of the text.
    EXPECT_TRUE(a > 0 && a < b && b < subLine && subLine < c) << qPrintable(written);
}

TEST_F(WritingTest, TagsAreWrittenFromTheRepository)
{
    ConfigEntry* entry = host("web");
    TagsRepository& tags = TagsRepository::defaultRepository();
    ModelTestAccess::toggle(&tags, *tags.tag("Blue"), entry);
    ModelTestAccess::toggle(&tags, *tags.tag("Red"), entry);
    // Red comes before Blue in both the labels and the written line although Blue was toggled
    // first, so the written order is not the order of toggling.
    EXPECT_EQ(entry->tagLabels(), QStringLiteral("#Red#Blue#"));
    EXPECT_EQ(text(entry), "\nHost web\n\t#VELLORANTags Red,Blue\n");
    // Detaching every tag removes the tags line entirely instead of leaving an empty one behind.
    ModelTestAccess::detachAll(&tags, entry);
    EXPECT_EQ(text(entry), "\nHost web\n");
}

TEST_F(WritingTest, IncludedFilesWriteTheirEntriesInOrderWithoutGroupLines)
{
    auto* include = store.insert<IncludeEntryGroup>();
    ModelTestAccess::setAlias(include, QStringLiteral("conf.d/*"));
    // The include group is given an explicit id, as its own kind of entry.
    ModelTestAccess::setId(include, QUuid::createUuid());
    IncludedFile* file = IncludedFile::insert(store, home.filePath(QStringLiteral("included")), include);
    // The entries are inserted in reverse of their order values, so the expected text proves that
    // the writer sorts by order.
    for (const auto& [alias, order] : QList<std::pair<QString, int>> { { "second", 2 }, { "first", 1 } }) {
        auto* entry = store.insert<IncludedEntry>();
        ModelTestAccess::setAlias(entry, alias);
        ModelTestAccess::setOrder(entry, order);
        ModelTestAccess::setParentGroup(entry, include);
        entry->setFile(file);
    }
    // Included files get no group lines and no leading blank line, and a single blank line
    // separates their entries.
    EXPECT_EQ(ConfigWriter(ConfigSourceMap {}).includedFileText(*file, nullptr), "Host first\n\nHost second\n");
}

} // namespace
