#include "VelloranCore/Edit/DeferredVerdict.h"

#include "DocumentFixture.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"

#include <functional>
#include <future>

namespace {

class DeferredVerdictTest : public DocumentFixture {
public:
    using DocumentFixture::entry;
    using DocumentFixture::option;

    // Makes `edit` as a script's edit is made: sketched, its verdict worked out on another thread and kept,
    // then made again with every check; counts the verdicts worked out there.
    static EntryEdit::Result judgedElsewhere(const std::function<EntryEdit::Result()>& edit, int& elsewhere)
    {
        for (int attempt = 0;; ++attempt) {
            DeferredVerdict deferred(attempt == 0 ? DeferredVerdict::Mode::sketch : DeferredVerdict::Mode::full);
            const EntryEdit::Result result = edit();
            if (result.refused() && deferred.sketching() && deferred.skippedChecks()) {
                continue;
            }
            if (!result.awaitsVerdict || attempt > 3) {
                return result;
            }
            if (const auto& awaited = deferred.awaited()) {
                DeferredVerdict::keep(*awaited,
                    std::async(std::launch::async, [before = awaited->beforeSource, after = awaited->afterSource] {
                        return DeferredVerdict::judge(before, after);
                    }).get());
                ++elsewhere;
            }
        }
    }

    // Every file's text, the main file first.
    static std::string texts(const ConfigFile& document)
    {
        QString all;
        for (const auto& [path, text] : document.reading()->files) {
            all += path + u'\n' + text.text();
        }
        return all.toStdString();
    }
};

EntryEdit::Result setUser(ConfigFile& document, const char* host, const char* user)
{
    return EntryEdit::setField(*DeferredVerdictTest::entry(document, QString::fromLatin1(host)), EntryEdit::Field::user,
        QString::fromLatin1(user));
}

EntryEdit::Result addOption(ConfigFile& document, const char* host, const char* key, const char* value)
{
    return EntryEdit::addOption(*DeferredVerdictTest::entry(document, QString::fromLatin1(host)),
        QString::fromLatin1(key), QString::fromLatin1(value));
}

} // namespace

// An edit whose verdict is worked out on another thread ends as the same edit made and judged on the
// document's thread: made or refused, in the same words, with the same note, leaving the same texts,
// and one undo step when made, none when refused. The cases reach each check an edit goes through.
TEST_F(DeferredVerdictTest, AnEditJudgedElsewhereEndsAsTheEditJudgedInPlace)
{
    const struct {
        const char* what;
        QByteArray config;
        QByteArray included;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        bool refused;
        // Whether its verdict needs ssh's reading after it (else it is judged from the texts).
        bool judgedElsewhere;
    } cases[] = {
        { "a value made", "Host web\n  HostName w.example\nHost *\n  User star\n", {},
            [](ConfigFile& d) { return setUser(d, "web", "me"); }, false, true },
        { "a comment, judged from the texts", "Host web\n  HostName w.example\n", {},
            [](ConfigFile& d) {
                return EntryEdit::setComment(*entry(d, QStringLiteral("web")), QStringLiteral("kept"));
            },
            false, false },
        { "a Delete that leaves another host's line unknown to ssh",
            "Host *\n  IgnoreUnknown UseKeychain\nHost mac\n  UseKeychain yes\n", {},
            [](ConfigFile& d) { return EntryEdit::remove(*entry(d, QStringLiteral("*"))); }, true, true },
        { "a value ssh never uses", "Host *\n  User star\nHost web\n  HostName w.example\n", {},
            [](ConfigFile& d) { return setUser(d, "web", "me"); }, true, true },
        { "a new host placed before the pattern that would give its values first",
            "Host dup*\n  Port 2222\nHost web\n  HostName w.example\n", {},
            [](ConfigFile& d) {
                return EntryEdit::createHost(
                    d, entry(d, QStringLiteral("web")), QStringLiteral("dup1"), QStringLiteral("d.example"), 2201);
            },
            false, true },
        { "a host name that can never resolve once canonicalized",
            "Host web\n  HostName web\nHost *\n  CanonicalDomains a.invalid\n  CanonicalizeFallbackLocal no\n", {},
            [](ConfigFile& d) { return addOption(d, "web", "CanonicalizeHostname", "yes"); }, true, true },
        { "a host name the resolver decides, made with a note",
            "Host web\n  HostName web\nHost *\n  CanonicalDomains example.com\n  CanonicalizeFallbackLocal no\n", {},
            [](ConfigFile& d) { return addOption(d, "web", "CanonicalizeHostname", "yes"); }, false, true },
        { "a section read with a file not read here", "Host foo\n  Include inc.conf\n  User f\nHost bar\n  Port 22\n",
            "Host foo\n  User x\n" + QByteArray(4000, '#') + '\n', [](ConfigFile& d) { return setUser(d, "foo", "v"); },
            true, true },
        { "a section no name of the file not read reaches",
            "Host foo\n  Include inc.conf\n  User f\nHost bar\n  Port 22\n",
            "Host foo\n  User x\n" + QByteArray(4000, '#') + '\n', [](ConfigFile& d) { return setUser(d, "bar", "v"); },
            false, true },
    };
    const ReadLimitsOverride bounds(qsizetype(64) << 20, 3000);
    int judgedThere = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeConfigAndIncluded(c.config, c.included);
        const auto inPlace = open();
        const std::string original = texts(*inPlace);
        const EntryEdit::Result expected = c.edit(*inPlace);
        ASSERT_FALSE(expected.awaitsVerdict);
        EXPECT_EQ(expected.refused(), c.refused) << expected.refusal.toStdString();

        const auto document = open();
        int elsewhere = 0;
        const EntryEdit::Result result = judgedElsewhere([&] { return c.edit(*document); }, elsewhere);
        EXPECT_EQ(elsewhere > 0, c.judgedElsewhere);
        judgedThere += elsewhere;
        EXPECT_FALSE(result.awaitsVerdict);
        EXPECT_EQ(result.refusal, expected.refusal);
        EXPECT_EQ(result.note, expected.note);
        EXPECT_EQ(texts(*document), texts(*inPlace));
        if (result.refused()) {
            EXPECT_EQ(texts(*document), original);
            EXPECT_FALSE(document->undoManager()->canUndo());
        } else {
            document->undoManager()->undo();
            EXPECT_EQ(texts(*document), original);
            EXPECT_FALSE(document->undoManager()->canUndo());
        }
    }
    EXPECT_GE(judgedThere, 8);
}

// A verdict worked out for an edit of the document as it was is never taken once another edit changed
// it: the edit made again awaits a verdict of its own, and ends as it does on the document as it is now.
// Here the Delete takes away the IgnoreUnknown a host's line needs until the other edit removes that line.
TEST_F(DeferredVerdictTest, AVerdictOfTheDocumentBeforeAnotherEditIsNotTaken)
{
    write(QStringLiteral("config"),
        "Host *\n  IgnoreUnknown UseKeychain\nHost mac\n  HostName m.example\n  UseKeychain yes\n");
    const auto document = open();
    const auto removeStar = [&] { return EntryEdit::remove(*entry(*document, QStringLiteral("*"))); };
    {
        DeferredVerdict deferred(DeferredVerdict::Mode::full);
        ASSERT_TRUE(removeStar().awaitsVerdict);
        ASSERT_TRUE(deferred.awaited());
        const DeferredVerdict::Verdict stale
            = DeferredVerdict::judge(deferred.awaited()->beforeSource, deferred.awaited()->afterSource);
        ASSERT_TRUE(stale.problem);
        DeferredVerdict::keep(*deferred.awaited(), stale);
    }
    ASSERT_FALSE(document->undoManager()->canUndo());
    KeyValue* keychain = option(*entry(*document, QStringLiteral("mac")), QStringLiteral("UseKeychain"));
    ASSERT_TRUE(keychain);
    ASSERT_TRUE(EntryEdit::removeOption(*keychain).done());

    int elsewhere = 0;
    const EntryEdit::Result result = judgedElsewhere(removeStar, elsewhere);
    EXPECT_EQ(elsewhere, 1);
    EXPECT_TRUE(result.done()) << result.refusal.toStdString();
    EXPECT_FALSE(document->mainFileText().contains(QStringLiteral("IgnoreUnknown")));
}
