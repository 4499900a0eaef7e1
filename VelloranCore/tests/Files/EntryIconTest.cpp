/*
 * Checks that icon names read from the config survive a save: host icons containing dashes must
 * come back byte for byte, and older icon markers and group lines are read and then rewritten in
 * the current form. Each test writes files through the fixture, opens them, compares the icons
 * collected per alias, then saves and compares the written text.
 */
#include "ConfigFixture.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/IncludedEntry.h"
#include "tests/support/ModelTestAccess.h"

namespace {

// Icon names from the config are kept as written: a host's may hold "-" (eight built-in names do);
// only a group's icon, which its group line carries after "-i", cannot.
class EntryIconTest : public ConfigFixture {
protected:
    // Maps every alias to its icon, skipping only the global entry; an include group appears with
    // no icon.
    static std::map<QString, std::optional<QString>> icons(const ConfigFile& document)
    {
        std::map<QString, std::optional<QString>> result;
        for (const ConfigEntry* entry : document.fetch(FetchRequest<ConfigEntry> {})) {
            if (entry != document.globalConfigEntry()) {
                result[entry->alias()] = entry->icon();
            }
        }
        return result;
    }
};

TEST_F(EntryIconTest, HostIconsWithDashesAreReadAndWrittenVerbatim)
{
    const QStringList names
        = { "free-bsd", "git-alt", "node-js", "ruby-on-rails", "stack-overflow", "user-class", "user-secret" };
    // The Include makes inc.conf's host and its include group show up in the map beside h0 to h6.
    QByteArray text = "Include inc.conf\n";
    std::map<QString, std::optional<QString>> expected;
    for (qsizetype i = 0; i < names.size(); ++i) {
        text
            += QStringLiteral("\nHost h%1\n\tHostName h%1.example\n\t#VELLORANIcon %2\n").arg(i).arg(names[i]).toUtf8();
        expected[QStringLiteral("h%1").arg(i)] = names[i];
    }
    write(QStringLiteral("config"), text);
    write(QStringLiteral("inc.conf"), "Host inc\n\t#VELLORANIcon user-tie\n");
    expected[QStringLiteral("inc")] = QStringLiteral("user-tie");
    expected[QStringLiteral("inc.conf")] = std::nullopt; // the include group
    // Taken before opening, so the save below must reproduce every file exactly.
    const auto bytes = files();

    auto document = open();
    EXPECT_TRUE(document->readProblems().isEmpty()) << qPrintable(document->readProblems().join(u'\n'));
    EXPECT_EQ(icons(*document), expected);
    document->save();
    EXPECT_EQ(files().at(QStringLiteral("config")).toStdString(), bytes.at(QStringLiteral("config")).toStdString());
    EXPECT_EQ(files(), bytes);
}

TEST_F(EntryIconTest, OlderIconMarkersAndGroupLinesAreRead)
{
    const QString id = QStringLiteral("6F1C2E0A-3C57-4C1B-9E39-0D5B8B7C5A11");
    write(QStringLiteral("config"),
        QStringLiteral("#VELLORAN_ICON:node-js\nHost old\n  HostName old.example\n"
                       "#VELLORAN_GROUP:%1::-a-ifree-bsd:Systems\n"
                       "Host member\n  HostName member.example\n  #VELLORANGroup %1\n")
            .arg(id)
            .toUtf8());
    // Taken before the rewrite; the check at the end requires the save to change nothing this
    // reports for the two hosts.
    const auto before = oracle(QStringList { "old", "member" });
    {
        auto document = open();
        EXPECT_TRUE(document->readProblems().isEmpty()) << qPrintable(document->readProblems().join(u'\n'));
        EXPECT_EQ(icons(*document)[QStringLiteral("old")], QStringLiteral("node-js"));
        // A group line splits its options at "-": as for any unknown option letter, "bsd" is left
        // out and the rest of the line still makes the group.
        const QList<ConfigEntryGroup*> groups = document->fetch(FetchRequest<ConfigEntryGroup> {});
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0]->alias(), QStringLiteral("Systems"));
        EXPECT_EQ(groups[0]->icon(), QStringLiteral("free"));
        // Set by the "-a" option of the group line.
        EXPECT_TRUE(groups[0]->autoSort());
        ASSERT_EQ(groups[0]->childEntries().size(), 1);
        EXPECT_EQ(groups[0]->childEntries()[0]->alias(), QStringLiteral("member"));
        // A dash could not be told apart from the option separator on the group line, so the
        // setter refuses it.
        EXPECT_THROW(ModelTestAccess::setIcon(groups[0], QStringLiteral("free-bsd")), AppError);
        document->save();
    }
    // The old standalone marker moves into its host as #VELLORANIcon, indentation becomes tabs,
    // blank lines separate sections, and the group line keeps only "free".
    EXPECT_EQ(read(QStringLiteral("config")).toStdString(),
        QStringLiteral("Host old\n\tHostName old.example\n\t#VELLORANIcon node-js\n\n"
                       "#VELLORAN_GROUP:%1::-a-ifree:Systems\n\n"
                       "Host member\n\tHostName member.example\n\t#VELLORANGroup %1\n")
            .arg(id)
            .toStdString());
    EXPECT_EQ(oracle(QStringList { "old", "member" }), before);
}

} // namespace
