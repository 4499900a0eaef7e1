#include "DocumentFixture.h"

#include "VelloranCore/Edit/EntryEdit.h"

#include <functional>

namespace {

using ReadingCheckTest = DocumentFixture;

// Sections apart by a blank line, as the application writes them: the file on disk numbers its lines
// as the application's text before the edit does.
const QByteArray prodConfig = "Host * !*.prod\n\tIgnoreUnknown UseKeychain\n\nHost *.prod\n\tIgnoreUnknown "
                              "UseKeychain\n\nHost web*\n\tIgnoreUnknown Foo\n\nHost *\n\tIgnoreUnknown "
                              "UseKeychain\n\nHost z\n\tUseKeychain yes\n";
const QByteArray execConfig
    = "Match exec false\n\tIgnoreUnknown Foo\nHost *\n\tIgnoreUnknown UseKeychain\nHost z\n\tUseKeychain yes\n";

// Edits whose harm only a name that two wildcard patterns share, a negation routes elsewhere, or an
// undecided Match shows. A refused edit names why, and ssh -G confirms it: the text the edit would
// write (taken inside its open transaction) makes ssh refuse the named host it read before. A made
// edit keeps ssh reading the names given.
TEST_F(ReadingCheckTest, EditsAreJudgedForEveryKindOfName)
{
    QByteArray sevenUndecided;
    for (int i = 0; i < 6; ++i) {
        sevenUndecided += "Match exec false\n\tUser u" + QByteArray::number(i) + '\n';
    }
    sevenUndecided += execConfig;
    QByteArray hundredFiles = "Host *\n";
    for (int i = 0; i < 100; ++i) {
        hundredFiles += "\tIdentityFile ~/.ssh/id_" + QByteArray::number(i) + '\n';
    }
    hundredFiles += "Host b\n\tUser b\n";
    auto judged = [](const std::function<EntryEdit::Result(const EntryEdit::Judged&)>& make) {
        EntryEdit::Result result = make({});
        return result.sshLine ? make(result.sshLine) : result;
    };
    const struct {
        const char* what;
        QByteArray config;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        // The host ssh would refuse after the edit (none: the edit is made), and what the refusal names.
        QString refusedHost;
        QStringList named;
        // For an edit made: names ssh still reads, and a line ssh -G prints for the first.
        QStringList kept = {};
        QString printed = {};
    } cases[] = {
        { "the IgnoreUnknown of one of two overlapping wildcard sections removed", prodConfig,
            [](ConfigFile& d) {
                return EntryEdit::removeOption(
                    *option(*entry(d, QStringLiteral("*.prod")), QStringLiteral("IgnoreUnknown")));
            },
            "web1.prod", { "*.prod", "line 14 " } },
        { "one of two overlapping wildcard sections deleted", prodConfig,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*.prod"))); }, "web1.prod",
            { "*.prod", "web*" } },
        { "a value a negation routes to another section is used",
            "Host * !github.com\n\tUser me\nHost git*\n\tUser git\n",
            [](ConfigFile& d) {
                return EntryEdit::setField(
                    *entry(d, QStringLiteral("git*")), EntryEdit::Field::user, QStringLiteral("gitnew"));
            },
            {}, {}, { "github.com", "gitlab" }, "user gitnew" },
        { "the IgnoreUnknown ssh reads where Match exec fails changed", execConfig,
            [](ConfigFile& d) {
                return EntryEdit::changeOptionValue(
                    *option(*entry(d, QStringLiteral("*")), QStringLiteral("IgnoreUnknown")), QStringLiteral("Bar"));
            },
            "z", { "z", "UseKeychain" } },
        { "the section ssh reads where Match exec fails deleted", execConfig,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*"))); }, "z", { "z" } },
        { "seven undecided Match sections before the section deleted", sevenUndecided,
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*"))); }, "z", { "z" } },
        { "a Match written with \"=\" renamed", "Match host=web\n\tUser m\nHost a\n\tUser a\n",
            [](ConfigFile& d) {
                return EntryEdit::rename(*entry(d, QStringLiteral("host=web")), QStringLiteral("db"));
            },
            "a", { "Match db" } },
        { "a ProxyJump to the host itself", "Host web\n\tUser w\n",
            [&](ConfigFile& d) {
                return judged([&](const EntryEdit::Judged& j) {
                    return EntryEdit::addOption(
                        *entry(d, QStringLiteral("web")), QStringLiteral("ProxyJump"), QStringLiteral("web"), j);
                });
            },
            "web", { "jumphost loop" } },
        { "an identity file past the hundred every host has", hundredFiles,
            [](ConfigFile& d) {
                return EntryEdit::addOption(
                    *entry(d, QStringLiteral("b")), QStringLiteral("IdentityFile"), QStringLiteral("~/.ssh/extra"));
            },
            "b", { "b:", "Too many identity files" } },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.config);
        auto document = open();
        const EntryEdit::Result result = c.edit(*document);
        if (c.refusedHost.isEmpty()) {
            ASSERT_TRUE(result.done()) << c.what << ": " << qPrintable(result.refusal);
            document->save();
            for (const QString& name : c.kept) {
                EXPECT_TRUE(sshAccepts(name)) << c.what << ", " << qPrintable(name);
            }
            EXPECT_TRUE(oracle(c.kept.value(0)).contains(c.printed + u'\n')) << c.what;
            continue;
        }
        ASSERT_TRUE(result.refused()) << c.what;
        for (const QString& named : c.named) {
            EXPECT_TRUE(result.refusal.contains(named)) << c.what << ": " << qPrintable(result.refusal);
        }
        EXPECT_TRUE(sshAccepts(c.refusedHost)) << c.what;
        {
            // The same edit inside a transaction left open: its text is what the edit would write.
            EntryEdit::Transaction open(document->managedObjectContext());
            ASSERT_TRUE(c.edit(*document).done()) << c.what;
            write(QStringLiteral("after"), document->mainFileText().toUtf8());
        }
        EXPECT_FALSE(sshAccepts(c.refusedHost, QStringLiteral("after"))) << c.what;
    }
}

} // namespace
