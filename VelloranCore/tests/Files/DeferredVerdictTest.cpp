#include "VelloranCore/Edit/DeferredVerdict.h"

#include "DocumentFixture.h"

#include "Platform/Store/UndoStack.h"
#include "VelloranCore/Edit/EntryEdit.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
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
// and one undo step when made, none when refused. The cases reach each check an edit goes through; new
// hosts moved while a verdict was awaited are put in the same places when the edit is made again.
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
        { "two new hosts, the first kept where it was made and the second placed before the pattern",
            "Host dup*\n  Port 2222\nHost web\n  HostName w.example\n", {},
            [](ConfigFile& d) {
                EntryEdit::Transaction transaction(d.managedObjectContext());
                EntryEdit::Result result = EntryEdit::createHost(
                    d, entry(d, QStringLiteral("web")), QStringLiteral("solo"), QStringLiteral("s.example"), 2202);
                if (result.done()) {
                    result = EntryEdit::createHost(
                        d, entry(d, QStringLiteral("web")), QStringLiteral("dup2"), QStringLiteral("d.example"), 2201);
                }
                return transaction.finish(result);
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

// The files Include lines inside Host and Match sections reach, by path or through `conf.d/*`, are kept by
// the document from its first reading on: an edit that changes no file opens none and looks up no folder,
// neither in the reading the document makes after it nor in those its verdict is worked out from on
// another thread.
TEST_F(DeferredVerdictTest, AnEditThatChangesNoFileOpensNone)
{
    QDir().mkpath(path(QStringLiteral("conf.d")));
    write(QStringLiteral("group.conf"), "User grouped\n");
    write(QStringLiteral("conf.d/a.conf"), "Port 2201\n");
    write(QStringLiteral("conf.d/b.conf"), "Hostname b.example\n");
    write(QStringLiteral("config"),
        "Host grp-*\n  Include group.conf\nMatch host mgrp-*\n  Include group.conf\nHost d-*\n  Include conf.d/*\n"
        "Host web\n  HostName w.example\nHost *\n  Port 22\n");
    // A state is taken of a file or folder that has not changed for two seconds.
    const QStringList still { ssh(), path(QStringLiteral("conf.d")), path(QStringLiteral("group.conf")),
        path(QStringLiteral("conf.d/a.conf")), path(QStringLiteral("conf.d/b.conf")) };
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::all_of(still.begin(), still.end(), [](const QString& file) {
            return QFileInfo(file).metadataChangeTime().secsTo(QDateTime::currentDateTime()) > 2;
        });
    }));
    const auto document = open();
    const auto first = document->reading()->ssh();
    EXPECT_EQ(first->reuse().opened, 3);
    EXPECT_EQ(first->reuse().globbed, 2);

    ASSERT_TRUE(setUser(*document, "web", "me").done());
    const auto edited = document->reading()->ssh();
    EXPECT_EQ(edited->reuse().opened, 0);
    EXPECT_EQ(edited->reuse().globbed, 0);
    EXPECT_EQ(
        edited->valueLine(QStringLiteral("mgrp-1"), QStringLiteral("user"))->text, QStringLiteral("User grouped"));
    EXPECT_EQ(edited->valueLine(QStringLiteral("d-1"), QStringLiteral("port"))->text, QStringLiteral("Port 2201"));

    DeferredVerdict deferred(DeferredVerdict::Mode::full);
    ASSERT_TRUE(setUser(*document, "web", "you").awaitsVerdict);
    ASSERT_TRUE(deferred.awaited());
    for (const SshReading::Source& source : { deferred.awaited()->beforeSource, deferred.awaited()->afterSource }) {
        const SshReading::Reuse reuse
            = std::async(std::launch::async, [&source] { return SshReading(source).reuse(); }).get();
        EXPECT_EQ(reuse.opened, 0);
        EXPECT_EQ(reuse.globbed, 0);
    }
}

// The document tells of a new entry (the window then selects it) once the edit that made it is kept: never
// of one made by a sketch awaiting its verdict, by a trial, or by an edit a later step of which is refused.
TEST_F(DeferredVerdictTest, OnlyAKeptEditTellsOfTheEntriesItMade)
{
    write(QStringLiteral("config"),
        "Host web\n  HostName w.example\nHost tpl\n  User deploy\n  #VELLORANTemplate yes\nHost *\n  User star\n");
    const auto copy = [](ConfigFile& d, ConfigEntry** made) {
        return EntryEdit::createEntry(d, entry(d, QStringLiteral("web")), entry(d, QStringLiteral("tpl")), made);
    };
    const struct {
        const char* what;
        std::function<EntryEdit::Result(ConfigFile&)> edit;
        bool kept;
        bool refused;
    } cases[] = {
        { "a copy of a template", [&](ConfigFile& d) { return copy(d, nullptr); }, true, false },
        { "a host",
            [](ConfigFile& d) {
                return EntryEdit::createHost(
                    d, entry(d, QStringLiteral("web")), QStringLiteral("new1"), QStringLiteral("n.example"), 2201);
            },
            true, false },
        { "a group", [](ConfigFile& d) { return EntryEdit::createGroup(d, entry(d, QStringLiteral("web"))); }, true,
            false },
        { "a trial of a copy",
            [&](ConfigFile& d) { return EntryEdit::trial(d.managedObjectContext(), [&] { return copy(d, nullptr); }); },
            false, false },
        { "a copy given a port out of range",
            [&](ConfigFile& d) {
                return EntryEdit::asOne(d.managedObjectContext(), [&] {
                    ConfigEntry* made = nullptr;
                    copy(d, &made);
                    return made ? EntryEdit::setField(*made, EntryEdit::Field::port, QStringLiteral("70000"))
                                : EntryEdit::Result();
                });
            },
            false, true },
    };
    int sketched = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = open();
        const auto live = [&] {
            QList<ConfigEntry*> entries = document->fetch(FetchRequest<ConfigEntry> {});
            entries.removeIf([](const ConfigEntry* e) { return e->isDeleted(); });
            return entries;
        };
        const QList<ConfigEntry*> before = live();
        QList<ConfigEntry*> told;
        const AnyCancellable listening
            = document->newEntryPublisher().sink([&](ConfigEntry* const& made) { told.append(made); });
        int elsewhere = 0;
        const EntryEdit::Result result = judgedElsewhere([&] { return c.edit(*document); }, elsewhere);
        sketched += elsewhere;
        EXPECT_FALSE(result.awaitsVerdict);
        EXPECT_EQ(result.refused(), c.refused) << result.refusal.toStdString();
        const QList<ConfigEntry*> after = live();
        EXPECT_EQ(told.size(), c.kept ? 1 : 0);
        EXPECT_EQ(after.size(), before.size() + (c.kept ? 1 : 0));
        for (const ConfigEntry* made : std::as_const(told)) {
            EXPECT_FALSE(before.contains(made));
            EXPECT_TRUE(after.contains(made));
        }
    }
    // The sketches of these edits made their entries too, and took them back.
    EXPECT_GE(sketched, 3);
}
