#include "VelloranCore/Edit/NewHostNaming.h"

#include "DocumentFixture.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"

#include <functional>

namespace {

// A host made without a name, named a keystroke at a time: each name is judged as its first, from
// where it was made, so the host ends where a new host of its final name goes (HostPlacement), and ssh
// reads the values it was given. The installed ssh judges the saved file.
class NewHostNamingTest : public DocumentFixture {
protected:
    // The value of `key` that ssh reads for `alias` from the saved file, or its refusal.
    QString sshValue(const QString& alias, const QString& key) const
    {
        const QString meaning = oracle(alias);
        if (!meaning.contains(QStringLiteral("\nstatus 0\n"))) {
            return meaning;
        }
        for (const QString& line : meaning.split(u'\n')) {
            if (line.startsWith(key + u' ')) {
                return line.mid(key.size() + 1);
            }
        }
        return {};
    }
};

// Every prefix of a name typed letter by letter, and the text after each keystroke of a sequence.
QStringList typed(const QString& name)
{
    QStringList texts;
    for (qsizetype length = 1; length <= name.size(); ++length) {
        texts.append(name.left(length));
    }
    return texts;
}

TEST_F(NewHostNamingTest, ACopyIsPlacedUnderTheNameItEndsWith)
{
    const QByteArray dupFirst = "Host dup*\n    User dupstar\n\nHost web\n    HostName web.example.org\n"
                                "    User webuser\n\nHost db\n    HostName db.example.org\n";
    const QByteArray starFirst = "Host *\n    User star\n\nHost web\n    HostName web.example.org\n"
                                 "    User webuser\n\nHost db\n    HostName db.example.org\n";
    const struct {
        const char* what;
        QByteArray file;
        QStringList keystrokes;
        // The section the copy ends before; empty: it stays after web.
        const char* before;
        // A part of the note; empty: none.
        const char* note;
    } cases[] = {
        { "typed into a pattern before it", dupFirst, typed(QStringLiteral("dup1")), "Host dup*", "“User dupstar”" },
        { "under Host *", starFirst, typed(QStringLiteral("dup1")), "Host *", "“User star”" },
        // Past a prefix the pattern matches, and back out of it: placed for the final name alone.
        { "out of the pattern again", dupFirst,
            typed(QStringLiteral("dup")) + QStringList { QStringLiteral("du"), QStringLiteral("dux") }, "", "" },
        { "into the pattern after a name outside it", dupFirst,
            typed(QStringLiteral("dux"))
                + QStringList { QStringLiteral("du"), QStringLiteral("dup"), QStringLiteral("dup2") },
            "Host dup*", "“User dupstar”" },
        // Emptied on the way: the copy is as it was made, then named.
        { "emptied and typed again", dupFirst,
            typed(QStringLiteral("dup"))
                + QStringList { QStringLiteral("du"), QStringLiteral("d"), QString(), QStringLiteral("w"),
                    QStringLiteral("w2") },
            "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("config"), c.file);
        auto document = open();
        ConfigEntry* web = entry(*document, QStringLiteral("web"));
        ASSERT_TRUE(web);
        ConfigEntry* copy = nullptr;
        ASSERT_TRUE(EntryEdit::createEntry(*document, web, web, &copy).done());
        ASSERT_TRUE(NewHostNaming::isFor(*copy));
        document->undoManager()->endImplicitGroup();
        const QString made = document->mainFileText();
        NewHostNaming naming(*copy, QStringLiteral("Typing"));
        EntryEdit::Result result;
        for (const QString& text : c.keystrokes) {
            result = naming.name(text);
            ASSERT_TRUE(result.done()) << text.toStdString() << ": " << result.refusal.toStdString();
            EXPECT_EQ(result.note, naming.note());
        }
        const QString name = c.keystrokes.last();
        EXPECT_EQ(copy->alias(), name);
        if (*c.note) {
            EXPECT_TRUE(naming.note().contains(QString::fromUtf8(c.note))) << naming.note().toStdString();
            EXPECT_TRUE(naming.note().startsWith(name + u' ')) << naming.note().toStdString();
        } else {
            EXPECT_TRUE(naming.note().isEmpty()) << naming.note().toStdString();
        }
        const QString text = document->mainFileText();
        const qsizetype at = text.indexOf(QStringLiteral("Host ") + name + u'\n');
        if (*c.before) {
            EXPECT_LT(at, text.indexOf(QString::fromLatin1(c.before))) << text.toStdString();
        } else {
            EXPECT_GT(at, text.indexOf(QStringLiteral("Host web\n"))) << text.toStdString();
            EXPECT_LT(at, text.indexOf(QStringLiteral("Host db\n"))) << text.toStdString();
        }
        const auto others = oracle({ QStringLiteral("web"), QStringLiteral("db"), QStringLiteral("dupx") });
        document->save();
        EXPECT_EQ(sshValue(name, QStringLiteral("user")), QStringLiteral("webuser"));
        EXPECT_EQ(sshValue(name, QStringLiteral("hostname")), QStringLiteral("web.example.org"));
        EXPECT_EQ(oracle({ QStringLiteral("web"), QStringLiteral("db"), QStringLiteral("dupx") }), others);
        // One undo takes the naming back with its placement: the copy as it was made.
        document->undoManager()->undo();
        EXPECT_EQ(copy->alias(), QString());
        EXPECT_EQ(document->mainFileText(), made);
    }
}

// A name under which no place lets ssh read the copy's values (before the `Host *` it would change
// what ssh reads for another host) is refused: the copy stays as it was made, and a name typed after it
// is judged as a first name again.
TEST_F(NewHostNamingTest, ANameNoPlaceSuitsIsRefusedAndTheCopyStaysAsMade)
{
    write(QStringLiteral("config"),
        "Host a.corp\n    HostName 10.0.0.1\n\nHost *\n    User star\n\nHost web\n    HostName web.example.org\n"
        "    User webuser\n\nHost db\n");
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ConfigEntry* copy = nullptr;
    ASSERT_TRUE(EntryEdit::createEntry(*document, web, web, &copy).done());
    document->undoManager()->endImplicitGroup();
    const QString made = document->mainFileText();
    NewHostNaming naming(*copy, QStringLiteral("Typing"));
    ASSERT_TRUE(naming.name(QStringLiteral("x")).done());
    EXPECT_FALSE(naming.note().isEmpty());
    const EntryEdit::Result refused = naming.name(QStringLiteral("*.corp"));
    ASSERT_TRUE(refused.refused());
    EXPECT_TRUE(refused.refusal.contains(QStringLiteral("a.corp"))) << refused.refusal.toStdString();
    EXPECT_EQ(copy->alias(), QString());
    EXPECT_EQ(document->mainFileText(), made);
    EXPECT_TRUE(naming.note().isEmpty());
    ASSERT_TRUE(naming.name(QStringLiteral("x2")).done());
    EXPECT_EQ(copy->alias(), QStringLiteral("x2"));
    EXPECT_TRUE(naming.note().startsWith(QStringLiteral("x2 "))) << naming.note().toStdString();
}

// Where another edit came after a name given, that name cannot be taken back: the copy is judged as a
// new host from where it stands, so ssh still reads what it was given.
TEST_F(NewHostNamingTest, AnEditBetweenKeystrokesLeavesTheCopyJudgedWhereItStands)
{
    write(QStringLiteral("config"),
        "Host dup*\n    User dupstar\n\nHost web\n    HostName web.example.org\n    User webuser\n\nHost db\n");
    auto document = open();
    ConfigEntry* web = entry(*document, QStringLiteral("web"));
    ConfigEntry* copy = nullptr;
    ASSERT_TRUE(EntryEdit::createEntry(*document, web, web, &copy).done());
    NewHostNaming naming(*copy, QStringLiteral("Typing"));
    ASSERT_TRUE(naming.name(QStringLiteral("d")).done());
    ASSERT_TRUE(
        EntryEdit::setField(*entry(*document, QStringLiteral("db")), EntryEdit::Field::port, QStringLiteral("2222"))
            .done());
    document->undoManager()->endImplicitGroup();
    const EntryEdit::Result result = naming.name(QStringLiteral("dup1"));
    ASSERT_TRUE(result.done()) << result.refusal.toStdString();
    EXPECT_TRUE(result.note.contains(QStringLiteral("“User dupstar”"))) << result.note.toStdString();
    EXPECT_EQ(entry(*document, QStringLiteral("db"))->port(), std::optional<int>(2222));
    document->save();
    EXPECT_EQ(sshValue(QStringLiteral("dup1"), QStringLiteral("user")), QStringLiteral("webuser"));
}

} // namespace
