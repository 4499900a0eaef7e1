#include "DocumentFixture.h"

#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Files/ConfigReaderFileContext.h"
#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Reading/SshReading.h"

#include <QDir>

#include <functional>

namespace {

class UnreadFileTest : public DocumentFixture {
public:
    using DocumentFixture::entry;
    using DocumentFixture::option;
};

struct EditCase {
    const char* name;
    std::function<EntryEdit::Result(ConfigFile&)> edit;
    // A part of the refusal; empty: the edit is made.
    const char* refusal;
};

// Makes each edit on a document opened afresh and checks its outcome, then that the document still
// saves as it did.
void checkEdits(const std::function<std::unique_ptr<ConfigFile>()>& open, const std::vector<EditCase>& cases,
    const QString& unreadFile, const QString& why)
{
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = open();
        const EntryEdit::Result result = c.edit(*document);
        if (QString::fromLatin1(c.refusal).isEmpty()) {
            EXPECT_TRUE(result.done()) << result.refusal.toStdString();
        } else {
            ASSERT_TRUE(result.refused());
            EXPECT_TRUE(result.refusal.contains(QString::fromLatin1(c.refusal))) << result.refusal.toStdString();
            // It names the file and why it was not read, and claims nothing of what ssh would do.
            EXPECT_TRUE(result.refusal.contains(unreadFile)) << result.refusal.toStdString();
            EXPECT_TRUE(result.refusal.contains(why)) << result.refusal.toStdString();
        }
        EXPECT_NO_THROW(document->save());
    }
}

EntryEdit::Result setUser(ConfigFile& document, const char* host, const char* user)
{
    ConfigEntry* entry = UnreadFileTest::entry(document, QString::fromLatin1(host));
    return entry ? EntryEdit::setField(*entry, EntryEdit::Field::user, QString::fromLatin1(user))
                 : EntryEdit::Result::refusedWith(QStringLiteral("no such host"));
}

} // namespace

// A pattern past the bound of paths looked at: none of its files is read, so no edit a file of it could
// change is made; an edit of comments, and saving, go on.
TEST_F(UnreadFileTest, AGlobPastTheBoundRefusesEveryEditItsFilesCouldChange)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("conf.d"))));
    for (qsizetype i = 0; i <= GlobParser::maxMatches; ++i) {
        QFile file(path(QStringLiteral("conf.d/f%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Foo 1\n");
    }
    write(QStringLiteral("config"),
        "Host *\n  IgnoreUnknown Foo\n  User star\n\nMatch all\n  Include conf.d/*\n\nHost a\n  User u\n");
    const auto open = [&] { return this->open(); };
    const auto unread = open();
    const QList<SshReading::UnreadFile> files = unread->reading()->ssh()->unreadFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().file, path(QStringLiteral("conf.d/*")));
    EXPECT_EQ(files.first().include.number, 6);
    EXPECT_EQ(files.first().hostPatterns, std::nullopt);

    const std::vector<EditCase> cases = {
        { "IgnoreUnknown changed",
            [](ConfigFile& d) {
                return EntryEdit::changeOptionValue(
                    *UnreadFileTest::option(
                        *UnreadFileTest::entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")),
                    QStringLiteral("Bar"));
            },
            "What it holds may change what ssh makes of this edit" },
        { "Host * deleted",
            [](ConfigFile& d) { return EntryEdit::remove(*UnreadFileTest::entry(d, QStringLiteral("*"))); },
            "the pattern reaches more than" },
        { "a host's host name",
            [](ConfigFile& d) {
                return EntryEdit::setField(*UnreadFileTest::entry(d, QStringLiteral("a")), EntryEdit::Field::hostName,
                    QStringLiteral("a.example"));
            },
            "line 6 of" },
        { "a comment",
            [](ConfigFile& d) {
                return EntryEdit::setComment(*UnreadFileTest::entry(d, QStringLiteral("a")), QStringLiteral("note"));
            },
            "" },
    };
    checkEdits(open, cases, QStringLiteral("~/.ssh/conf.d/*"), QStringLiteral("none of its files is read"));
}

// A file not read (here: larger than the bound of a reading) under a Host section, which ssh's reading
// reads itself: only edits of sections that apply to a name ssh obeys it for are refused.
TEST_F(UnreadFileTest, AFileNotReadUnderAHostSectionRefusesOnlyTheEditsOfNamesItIsReadFor)
{
    const QByteArray config = "Host foo\n  Include inc.conf\n  User f\n\n"
                              "Host bar\n  HostName bar.example\n  Port 22\n\n"
                              "Host baz\n  HostName FOO\n  Port 22\n\n"
                              "Host qux\n  Port 22\n\n"
                              "Host *\n  User star\n";
    write(QStringLiteral("config"), config);
    write(QStringLiteral("inc.conf"), "Host foo\n  User x\n" + QByteArray(4000, '#') + '\n');
    const ReadLimitsOverride bounds(qsizetype(64) << 20, 3000);
    const auto open = [&] { return this->open(); };
    const auto document = open();
    const QList<SshReading::UnreadFile> files = document->reading()->ssh()->unreadFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().hostPatterns, QStringList { QStringLiteral("foo") });

    const std::vector<EditCase> cases = {
        { "the section the Include line stands in", [](ConfigFile& d) { return setUser(d, "foo", "v"); },
            "line 2 of ~/.ssh/config" },
        { "a section every name reads", [](ConfigFile& d) { return setUser(d, "*", "v"); }, "inc.conf" },
        { "a host whose host name a second pass tests there", [](ConfigFile& d) { return setUser(d, "baz", "v"); },
            "inc.conf" },
        { "a host of another name", [](ConfigFile& d) { return setUser(d, "bar", "v"); }, "" },
        { "a host of another name without a host name of its own", [](ConfigFile& d) { return setUser(d, "qux", "v"); },
            "" },
        { "an IgnoreUnknown a file read for every name may need",
            [](ConfigFile& d) {
                return EntryEdit::addOption(*UnreadFileTest::entry(d, QStringLiteral("qux")),
                    QStringLiteral("IgnoreUnknown"), QStringLiteral("Foo"));
            },
            "inc.conf" },
    };
    checkEdits(
        open, cases, QStringLiteral("~/.ssh/inc.conf"), QStringLiteral("it is 4019 bytes, more than what is left"));
}

// A file the document read in part, included for every name: every edit of a line ssh reads is
// refused, naming it; an edit of comments is made, and the document saves as before.
TEST_F(UnreadFileTest, AFileTheDocumentReadInPartRefusesEveryEditItCouldChange)
{
    write(QStringLiteral("config"), "Include inc.conf\n\nHost a\n  Port 22\n");
    write(QStringLiteral("inc.conf"), "Host b\n  User x\n" + QByteArray(200, '#') + "\nHost c\n  User y\n");
    const ReadLimitsOverride bounds(100, qint64(256) << 20);
    const auto open = [&] { return this->open(); };
    const auto document = open();
    ASSERT_NE(entry(*document, QStringLiteral("b")), nullptr);
    EXPECT_EQ(entry(*document, QStringLiteral("c")), nullptr);
    const std::vector<EditCase> cases = {
        { "a host's port",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *UnreadFileTest::entry(d, QStringLiteral("a")), EntryEdit::Field::port, QStringLiteral("2222"));
            },
            "line 1 of ~/.ssh/config" },
        { "a comment",
            [](ConfigFile& d) {
                return EntryEdit::setComment(*UnreadFileTest::entry(d, QStringLiteral("a")), QStringLiteral("note"));
            },
            "" },
    };
    checkEdits(open, cases, QStringLiteral("~/.ssh/inc.conf"), QStringLiteral("line 3 is longer than 100 bytes"));
}
