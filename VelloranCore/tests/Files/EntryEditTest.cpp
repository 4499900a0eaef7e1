#include "VelloranCore/Edit/EntryEdit.h"

#include "DocumentFixture.h"

#include "Platform/Store/Store.h"
#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/SSHCommandImport.h"
#include "VelloranCore/Files/SSHCommandLineParser.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Reading/ConfigValueCheck.h"
#include "tests/support/ModelTestAccess.h"

namespace {

class EntryEditTest : public DocumentFixture {
protected:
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
// refused and names the host and the key, and the saved file stays one ssh reads.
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
        EXPECT_TRUE(result.refusal.contains(QStringLiteral("UseKeychain"))) << c.what;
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

namespace {

class WholeFileEditTest : public EntryEditTest {
protected:
    // The text the document would write: the main file, then each included file.
    static QString texts(const ConfigFile& document)
    {
        QString all = document.mainFileText();
        const auto included = document.includedFileTexts();
        for (auto it = included.constBegin(); it != included.constEnd(); ++it) {
            all += u'\n' + it.key() + u'\n' + it.value();
        }
        return all;
    }
};

// An open transaction is one edit: what it tells the user runs once its outermost end keeps it, and
// never for an edit taken back; what it is asked before the user is asked (refusalOf) is judged
// against its start, as its end will judge it; noting a value ssh reads from elsewhere is a matter of
// its own chain, not of an edit of another document.
TEST_F(WholeFileEditTest, ATransactionTellsJudgesAndNotesAsOneEdit)
{
    write(QStringLiteral("config"),
        "Host *\n\tIgnoreUnknown UseKeychain\n\tUser root\n\nHost web\n\tUseKeychain yes\n\nHost db\n\tPort 22\n");
    auto document = open();
    Store* store = document->managedObjectContext();
    ConfigEntry* db = entry(*document, QStringLiteral("db"));
    KeyValue* ignore = option(*entry(*document, QStringLiteral("*")), QStringLiteral("IgnoreUnknown"));
    ASSERT_TRUE(db && ignore);

    int told = 0;
    const auto tell = [&] { ++told; };
    {
        EntryEdit::Transaction outer(store);
        {
            EntryEdit::Transaction inner(store);
            inner.whenKept(tell);
            EXPECT_TRUE(inner.finish(EntryEdit::setIcon(*db, QStringLiteral("server"))).done());
        }
        EXPECT_EQ(told, 0) << "told before the edit is kept";
        EXPECT_TRUE(outer.finish().done());
    }
    EXPECT_EQ(told, 1);
    {
        EntryEdit::Transaction outer(store);
        outer.whenKept(tell);
        EXPECT_TRUE(EntryEdit::removeOption(*ignore).done()) << "judged at the outermost end";
        EXPECT_TRUE(outer.finish().refusal.contains(QStringLiteral("web")));
    }
    {
        EntryEdit::Transaction unfinished(store);
        unfinished.whenKept(tell);
        EXPECT_TRUE(EntryEdit::setIcon(*db, QStringLiteral("desktop")).done());
    }
    EXPECT_EQ(told, 1) << "told of an edit taken back";
    EXPECT_EQ(db->icon(), QStringLiteral("server"));

    const QString beforeAsking = texts(*document);
    {
        EntryEdit::Transaction outer(store);
        const auto removal = [&] { return EntryEdit::removeOption(*ignore); };
        EXPECT_TRUE(EntryEdit::refusalOf(store, removal).value_or(QString()).contains(QStringLiteral("web")));
        EXPECT_TRUE(
            EntryEdit::removeOption(*option(*entry(*document, QStringLiteral("web")), QStringLiteral("UseKeychain")))
                .done());
        EXPECT_FALSE(EntryEdit::refusalOf(store, removal)) << "web no longer needs the line";
        EXPECT_TRUE(removal().done());
        EXPECT_FALSE(option(*entry(*document, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")));
        const auto broken
            = [&] { return EntryEdit::addOption(*db, QStringLiteral("UseKeychain"), QStringLiteral("no")); };
        EXPECT_TRUE(EntryEdit::refusalOf(store, broken)) << "db would be refused where it was read at the start";
        outer.finish(EntryEdit::Result::refusedWith(QStringLiteral("cancelled")));
    }
    EXPECT_EQ(texts(*document), beforeAsking);

    // The user's value for web is one ssh never reads (Host * gives User first): refused, unless a
    // transaction of the same document notes it.
    auto other = open();
    ConfigEntry* otherWeb = entry(*other, QStringLiteral("web"));
    EntryEdit::Transaction noting(store);
    noting.noteShadowedValues();
    EXPECT_TRUE(EntryEdit::setField(*otherWeb, EntryEdit::Field::user, QStringLiteral("bob")).refused());
    EXPECT_TRUE(
        EntryEdit::setField(*entry(*document, QStringLiteral("web")), EntryEdit::Field::user, QStringLiteral("bob"))
            .done());
    const EntryEdit::Result noted = noting.finish();
    EXPECT_TRUE(noted.done()) << qPrintable(noted.refusal);
    EXPECT_TRUE(noted.note.contains(QStringLiteral("line 3"))) << qPrintable(noted.note);
}

// Each route by which an edit right on its own line made ssh refuse the file for some host: refused
// with the file unchanged and no undo or redo step, or, where ssh still reads it, made.
TEST_F(WholeFileEditTest, AnEditThatWouldMakeSshRefuseAHostIsRefusedWhole)
{
    const QString inc = path(QStringLiteral("inc.conf"));
    const QByteArray dependent = "Host a\n\tCompression yes\n\nHost *\n\tIgnoreUnknown UseKeychain\n\nHost web\n\t"
                                 "UseKeychain yes\n";
    const struct {
        const char* what;
        QByteArray main;
        QByteArray included;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
    } cases[] = {
        { "an IgnoreUnknown added before the line that covers a key", dependent, {},
            [&](ConfigFile& d) {
                return EntryEdit::addOption(
                    *entry(d, QStringLiteral("a")), QStringLiteral("IgnoreUnknown"), QStringLiteral("Foo"));
            } },
        { "an option's key changed to IgnoreUnknown before that line", dependent, {},
            [&](ConfigFile& d) {
                return EntryEdit::changeOption(*option(*entry(d, QStringLiteral("a")), QStringLiteral("Compression")),
                    QStringLiteral("IgnoreUnknown"), QStringLiteral("Foo"));
            } },
        { "a key added to an included file read before the global IgnoreUnknown",
            ("Include " + inc + "\nIgnoreUnknown UseKeychain\n").toUtf8(), "Host i\n\tUser u\n",
            [&](ConfigFile& d) {
                return EntryEdit::addOption(
                    *entry(d, QStringLiteral("i")), QStringLiteral("UseKeychain"), QStringLiteral("yes"));
            } },
        { "the template marker set on the section that holds the IgnoreUnknown", dependent, {},
            [&](ConfigFile& d) {
                return EntryEdit::addOption(
                    *entry(d, QStringLiteral("*")), QStringLiteral("#VELLORANTemplate"), QStringLiteral("yes"));
            } },
        { "the group marker set as an option", dependent, {},
            [&](ConfigFile& d) {
                return EntryEdit::addOption(*entry(d, QStringLiteral("web")), QStringLiteral("#VELLORANGroup"),
                    QStringLiteral("0C3E3B8A-0000-4000-8000-000000000000"));
            } },
        { "a host enabled again after the IgnoreUnknown it needed went",
            "#VELLORAN_DISABLED\n#Host web\n#\tUseKeychain yes\n#VELLORAN_DISABLED\n\nHost *\n\tUser u\n", {},
            [&](ConfigFile& d) { return EntryEdit::setInactive(*entry(d, QStringLiteral("web")), false); } },
        { "a template that holds a key only an IgnoreUnknown lets through, unmarked",
            "#VELLORAN_TEMPLATE\n#Host t\n#\tUseKeychain yes\n#VELLORAN_TEMPLATE\n\nHost *\n\tUser u\n", {},
            [&](ConfigFile& d) { return EntryEdit::setTemplate(*entry(d, QStringLiteral("t")), false); } },
        { "a host made from such a template before the IgnoreUnknown",
            "Host first\n\tUser f\n\nHost *\n\tIgnoreUnknown UseKeychain\n\n#VELLORAN_TEMPLATE\n#Host "
            "t\n#\tUseKeychain "
            "yes\n#VELLORAN_TEMPLATE\n",
            {},
            [&](ConfigFile& d) {
                return EntryEdit::createEntry(d, entry(d, QStringLiteral("first")), entry(d, QStringLiteral("t")));
            } },
        { "a host moved before the IgnoreUnknown it needs", dependent, {},
            [&](ConfigFile& d) { return EntryEdit::move(*entry(d, QStringLiteral("web")), nullptr, -1); } },
        { "an import placed before the IgnoreUnknown",
            "Host first\n\tUser f\n\nHost *\n\tIgnoreUnknown UseKeychain\n\nHost web\n\tUseKeychain yes\n", {},
            [&](ConfigFile& d) {
                return SSHCommandImport::createHost(d, entry(d, QStringLiteral("first")),
                    SSHCommandLineParser(QStringLiteral("ssh -o IgnoreUnknown=Foo newh")), {});
            } },
        { "the user of a host whose User ssh reads from an earlier section",
            "Host *\n\tUser root\n\nHost web\n\tHostName w.example\n", {},
            [&](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("web")), EntryEdit::Field::user, QStringLiteral("bob"));
            } },
        { "a ProxyJump added after the host's ProxyCommand", "Host web\n\tProxyCommand nc %h %p\n", {},
            [&](ConfigFile& d) {
                return EntryEdit::addOption(*entry(d, QStringLiteral("web")), QStringLiteral("ProxyJump"),
                    QStringLiteral("j1"), QStringLiteral("ProxyJump j1"));
            } },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.main);
        write(QStringLiteral("inc.conf"), c.included);
        auto document = open();
        const QString before = texts(*document);
        const EntryEdit::Result result = c.edit(*document);
        EXPECT_TRUE(result.refused()) << c.what;
        EXPECT_EQ(texts(*document), before) << c.what;
        EXPECT_TRUE(document->undoManager()->isClean() && !document->undoManager()->canRedo()) << c.what;
    }
}

// A refusal comes with what the user needs to mend it: the hosts, the options ssh would refuse and
// the line it would stop at; a value ssh would never use names the line it uses instead.
TEST_F(WholeFileEditTest, ARefusalNamesHostsOptionsAndLines)
{
    write(
        QStringLiteral("config"), "Host *\n\tIgnoreUnknown UseKeychain\n\tUser root\n\nHost web\n\tUseKeychain yes\n");
    auto document = open();
    const EntryEdit::Result removed
        = EntryEdit::removeOption(*option(*entry(*document, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")));
    EXPECT_TRUE(removed.refusal.contains(QStringLiteral("web"))) << qPrintable(removed.refusal);
    EXPECT_TRUE(removed.refusal.contains(QStringLiteral("UseKeychain"))) << qPrintable(removed.refusal);
    // The line as the file on disk numbers it, not as it would stand once the edit took a line out.
    EXPECT_TRUE(removed.refusal.contains(QStringLiteral("line 6 "))) << qPrintable(removed.refusal);

    const EntryEdit::Result user
        = EntryEdit::setField(*entry(*document, QStringLiteral("web")), EntryEdit::Field::user, QStringLiteral("bob"));
    EXPECT_TRUE(user.refusal.contains(QStringLiteral("line 3"))) << qPrintable(user.refusal);

    // Asked before anything happens, a delete gives the same verdict and changes nothing.
    ConfigEntry* all = entry(*document, QStringLiteral("*"));
    EXPECT_TRUE(EntryEdit::refusalOf(document->managedObjectContext(), [&] { return EntryEdit::remove(*all); }));
    EXPECT_FALSE(all->isDeleted());
    EXPECT_FALSE(EntryEdit::refusalOf(
        document->managedObjectContext(), [&] { return EntryEdit::remove(*entry(*document, QStringLiteral("web"))); }));
    EXPECT_FALSE(entry(*document, QStringLiteral("web"))->isDeleted());
}

// A Delete asked whether it would be refused, then made, is judged once: the verdict asked is the one
// the Delete made next takes, and only where it comes to the same texts from the same reading.
TEST_F(WholeFileEditTest, AVerdictAskedFirstIsTakenOnlyByTheSameEdit)
{
    const struct {
        const char* what;
        const char* asked;
        const char* made;
        bool refused;
    } cases[] = {
        { "the same refused Delete", "*", "*", true },
        { "another Delete after a refused one", "*", "db", false },
        { "a refused Delete after another", "db", "*", true },
        { "the same Delete made", "db", "db", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"),
            "Host *\n\tIgnoreUnknown UseKeychain\n\tUser root\n\nHost web\n\tUseKeychain yes\n\nHost db\n\tPort 22\n");
        auto document = open();
        Store* store = document->managedObjectContext();
        const std::optional<QString> asked
            = EntryEdit::refusalOf(store, [&] { return EntryEdit::remove(*entry(*document, QLatin1String(c.asked))); });
        ASSERT_EQ(asked.has_value(), std::string(c.asked) == "*");
        const EntryEdit::Result made = EntryEdit::remove(*entry(*document, QLatin1String(c.made)));
        EXPECT_EQ(made.refused(), c.refused) << qPrintable(made.refusal);
        EXPECT_EQ(made.refused() && made.refusal.contains(QStringLiteral("web")), c.refused);
        EXPECT_EQ(entry(*document, QLatin1String(c.made)) == nullptr, !c.refused);
    }
}

// A file ssh refuses already stays editable: only what an edit makes worse is refused.
TEST_F(WholeFileEditTest, AFileSshRefusesAlreadyStaysEditable)
{
    write(QStringLiteral("config"), "Host web\n\tUseKeychain yes\n\tUser u\n\nHost db\n\tUser d\n");
    auto document = open();
    ASSERT_FALSE(sshAccepts(QStringLiteral("db")));
    EXPECT_TRUE(
        EntryEdit::setField(*entry(*document, QStringLiteral("db")), EntryEdit::Field::user, QStringLiteral("admin"))
            .done());
    // The mend itself goes through, and ssh reads the file then.
    ASSERT_TRUE(
        EntryEdit::removeOption(*option(*entry(*document, QStringLiteral("web")), QStringLiteral("UseKeychain")))
            .done());
    document->save();
    EXPECT_TRUE(sshAccepts(QStringLiteral("db")));
}

// The port ssh reads is the field, however its line spells it; an edit changes that line.
TEST_F(WholeFileEditTest, AQuotedPortIsTheFieldAndAnEditChangesItsLine)
{
    write(QStringLiteral("config"), "Host web\n\tPort \"2200\"\n");
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    EXPECT_EQ(web->port(), 2200);
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")), "Host web\n\tPort \"2200\"\n") << "kept as written";
    ASSERT_TRUE(EntryEdit::setField(*web, EntryEdit::Field::port, QStringLiteral("2300")).done());
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")), "Host web\n\tPort 2300\n");
    EXPECT_TRUE(oracle(QStringLiteral("web")).contains(QStringLiteral("\nport 2300\n")));
}

} // namespace
