#include "VelloranCore/Edit/EntryEdit.h"

#include "ConfigFixture.h"

#include "Platform/Store/Store.h"
#include "VelloranCore/Files/ConfigValueCheck.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"

namespace {

class EntryEditTest : public ConfigFixture {
protected:
    ConfigEntry* entry(const ConfigFile& document, const QString& alias) const
    {
        for (ConfigEntry* candidate : document.fetch(FetchRequest<ConfigEntry> {})) {
            if (candidate->alias() == alias) {
                return candidate;
            }
        }
        return nullptr;
    }
    static KeyValue* option(const ConfigEntry& entry, const QString& key)
    {
        for (const KeyValueGroup* group : entry.keyValueGroups()) {
            for (KeyValue* candidate : group->keyValues()) {
                if (candidate->key() == key) {
                    return candidate;
                }
            }
        }
        return nullptr;
    }
    // The lines of `key` that ssh reads for `alias` from the saved file, or its refusal.
    QStringList sshLines(const QString& alias, const QString& key) const
    {
        QStringList lines;
        const QString meaning = oracle(alias);
        if (!meaning.contains(QStringLiteral("\nstatus 0\n"))) {
            return { meaning };
        }
        for (const QString& line : meaning.split(u'\n')) {
            if (line.startsWith(key.toLower() + u' ')) {
                lines.append(line.mid(key.size() + 1));
            }
        }
        return lines;
    }
};

// A key an IgnoreUnknown line lets through keeps that line: every edit that would take it away is
// refused and names the host, and the saved file stays one ssh reads.
TEST_F(EntryEditTest, AnIgnoreUnknownLineOthersDependOnIsKept)
{
    write(QStringLiteral("config"),
        "Host *\n\tIgnoreUnknown UseKeychain\n\nHost web\n\tUseKeychain yes\n\nHost db\n\tUser admin\n");
    auto document = open();
    ConfigEntry* all = entry(*document, QStringLiteral("*"));
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ASSERT_TRUE(all && web);
    KeyValue* ignore = option(*all, QStringLiteral("IgnoreUnknown"));
    ASSERT_TRUE(ignore);

    const struct {
        const char* what;
        std::function<EntryEdit::Result()> edit;
    } refused[] = {
        { "another value", [&] { return EntryEdit::changeOptionValue(*ignore, QStringLiteral("AddKeysToAgent2")); } },
        { "another key",
            [&] { return EntryEdit::changeOption(*ignore, QStringLiteral("Compression"), QStringLiteral("yes")); } },
        { "removed", [&] { return EntryEdit::removeOption(*ignore); } },
        { "disabled", [&] { return EntryEdit::setOptionDisabled(*ignore, true); } },
        { "section renamed", [&] { return EntryEdit::rename(*all, QStringLiteral("prod")); } },
        { "section disabled", [&] { return EntryEdit::setInactive(*all, true); } },
        { "section made a template", [&] { return EntryEdit::setTemplate(*all, true); } },
        { "section deleted", [&] { return EntryEdit::remove(*all); } },
    };
    for (const auto& c : refused) {
        const EntryEdit::Result result = c.edit();
        EXPECT_TRUE(result.refused()) << c.what;
        EXPECT_TRUE(result.refusal.contains(QStringLiteral("web"))) << c.what << ": " << qPrintable(result.refusal);
        EXPECT_FALSE(result.refusal.contains(QStringLiteral("db"))) << c.what;
    }
    EXPECT_FALSE(document->managedObjectContext()->hasChanges()) << "a refused edit changes nothing";

    // Moved below the host, the line would be read after the option it lets through.
    const std::optional<qint64> order = all->order();
    const EntryEdit::Result moved = EntryEdit::move(*all, nullptr, web->order().value_or(0) + 1);
    EXPECT_TRUE(moved.refusal.contains(QStringLiteral("web"))) << qPrintable(moved.refusal);
    EXPECT_EQ(all->order(), order);
    EXPECT_TRUE(EntryEdit::move(*entry(*document, QStringLiteral("db")), nullptr, -1).done())
        << "a host that holds neither moves freely";

    // A value that still names the key, or an edit once nothing depends on the line, goes through.
    document->save();
    EXPECT_TRUE(EntryEdit::changeOptionValue(*ignore, QStringLiteral("UseKeychain,AddKeysToAgent2")).done());
    document->save();
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("user")), QStringList { QStringLiteral("root") })
        << "ssh still reads the file";
    ASSERT_TRUE(EntryEdit::removeOption(*option(*web, QStringLiteral("UseKeychain"))).done());
    EXPECT_TRUE(EntryEdit::remove(*all).done());
}

// For keywords ssh reads once, an edit changes the line ssh reads; lines that add up are added.
TEST_F(EntryEditTest, AKeywordSshReadsOnceChangesItsLineAndOthersAddUp)
{
    write(QStringLiteral("config"),
        "Host web\n\tHostName old.example\n\tUser old\n\tPort 2200\n\tProxyJump j1\n\tIdentityFile ~/.ssh/a\n");
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ASSERT_TRUE(web);
    for (const auto& [key, value] : QList<std::pair<QString, QString>> { { "HostName", "new.example" },
             { "user", "new" }, { "Port", "2222" }, { "ProxyJump", "j2" }, { "IdentityFile", "~/.ssh/b" } }) {
        EntryEdit::Result result = EntryEdit::addOption(*web, key, value);
        if (result.sshLine) {
            // A value the rules leave to ssh: asked, then made with ssh's word.
            ASSERT_EQ(ConfigValueCheck::sshVerdict(*result.sshLine), std::nullopt) << qPrintable(*result.sshLine);
            result = EntryEdit::addOption(*web, key, value, result.sshLine);
        }
        EXPECT_TRUE(result.done()) << qPrintable(key) << ": " << qPrintable(result.refusal);
    }
    document->save();
    const QByteArray text = read(QStringLiteral("config"));
    EXPECT_EQ(text.count("HostName"), 1) << text.toStdString();
    EXPECT_EQ(text.count("User"), 1) << text.toStdString();
    EXPECT_EQ(text.count("Port"), 1) << text.toStdString();
    EXPECT_EQ(text.count("ProxyJump"), 1) << text.toStdString();
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("hostname")), QStringList { "new.example" });
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("user")), QStringList { "new" });
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("port")), QStringList { "2222" });
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("proxyjump")), QStringList { "j2" });
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("identityfile")).size(), 2);

    // A key changed into one the entry reads already would be dead text.
    KeyValue* identity = option(*web, QStringLiteral("IdentityFile"));
    ASSERT_TRUE(identity);
    EXPECT_TRUE(EntryEdit::changeOption(*identity, QStringLiteral("ProxyJump"), QStringLiteral("j3")).refused());
    EXPECT_TRUE(EntryEdit::changeOption(*identity, QStringLiteral("HostName"), QStringLiteral("x")).refused());
}

// Fields take config text as the views show it: the spelling is kept, the same text changes nothing,
// and a number ssh would not read as the port is refused.
TEST_F(EntryEditTest, FieldsTakeTheTextTheyShow)
{
    write(QStringLiteral("config"), "Host web\n\tUser \"jo\\\"hn\"\n\tPort 2200\n");
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ASSERT_TRUE(web);
    EXPECT_EQ(EntryEdit::fieldText(*web, EntryEdit::Field::user), QStringLiteral("\"jo\\\"hn\""));
    EXPECT_EQ(ConfigValue::word(Keyword::User, web->user()), QStringLiteral("jo\"hn"));
    EXPECT_TRUE(
        EntryEdit::setField(*web, EntryEdit::Field::user, EntryEdit::fieldText(*web, EntryEdit::Field::user)).done());
    EXPECT_FALSE(document->managedObjectContext()->hasChanges()) << "confirming the shown text changes nothing";

    for (const char* port : { "0", "65536", "-1", "22 23", "0x16", "2 2" }) {
        const EntryEdit::Result result = EntryEdit::setField(*web, EntryEdit::Field::port, QString::fromUtf8(port));
        EXPECT_TRUE(result.refused()) << port;
        EXPECT_EQ(web->port(), 2200) << port;
    }
    // What ssh reads as a port is the number it reads.
    for (const char* port : { "\"2222\"", "+2222", "2222" }) {
        EXPECT_TRUE(EntryEdit::setField(*web, EntryEdit::Field::port, QString::fromUtf8(port)).done()) << port;
        EXPECT_EQ(web->port(), 2222) << port;
    }

    const struct {
        const char* typed;
        const char* stored;
    } users[] = {
        { "john doe", "\"john doe\"" },
        { "\"john doe\"", "\"john doe\"" },
        { "\"jo\\\"hn\"", "\"jo\\\"hn\"" },
        { "jo\"hn", nullptr },
    };
    for (const auto& c : users) {
        const EntryEdit::Result result = EntryEdit::setField(*web, EntryEdit::Field::user, QString::fromUtf8(c.typed));
        if (c.stored) {
            EXPECT_TRUE(result.done()) << c.typed << ": " << qPrintable(result.refusal);
            EXPECT_EQ(web->user(), QString::fromUtf8(c.stored)) << c.typed;
        } else {
            EXPECT_TRUE(result.refused()) << c.typed;
        }
    }
    ASSERT_TRUE(EntryEdit::setField(*web, EntryEdit::Field::user, QStringLiteral("john doe")).done());
    document->save();
    EXPECT_EQ(sshLines(QStringLiteral("web"), QStringLiteral("user")), QStringList { "john doe" });
}

TEST_F(EntryEditTest, AReadOnlyDocumentTakesNoEdit)
{
    write(QStringLiteral("config"), "Host web\n\tUser u\n\tCompression yes\n");
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ASSERT_TRUE(web);
    ModelTestAccess::setReadOnlyReason(document, QStringLiteral("Permission denied"));
    const QList<EntryEdit::Result> results = {
        EntryEdit::setField(*web, EntryEdit::Field::user, QStringLiteral("other")),
        EntryEdit::addOption(*web, QStringLiteral("ForwardAgent"), QStringLiteral("yes")),
        EntryEdit::removeOption(*option(*web, QStringLiteral("Compression"))),
        EntryEdit::rename(*web, QStringLiteral("www")),
        EntryEdit::setIcon(*web, QStringLiteral("server")),
        EntryEdit::remove(*web),
        EntryEdit::createEntry(*document, web, nullptr),
    };
    for (const EntryEdit::Result& result : results) {
        EXPECT_TRUE(result.refusal.contains(QStringLiteral("Permission denied"))) << qPrintable(result.refusal);
    }
    EXPECT_FALSE(document->managedObjectContext()->hasChanges());
}

} // namespace
