#include "VelloranCore/Reading/SshReading.h"

#include "ConfigFixture.h"

#include "VelloranCore/Files/ConfigReaderFileContext.h"
#include "VelloranCore/Reading/NameRegions.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <functional>
#include <latch>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <thread>

namespace {

// `count` copies of `format`, "%1" in each its number from 1.
QString repeated(const QString& format, int count)
{
    QString text;
    for (int i = 1; i <= count; ++i) {
        text += format.arg(i);
    }
    return text;
}

// ssh's wildcard match, written apart from the reading's.
bool matches(QStringView text, QStringView pattern)
{
    if (pattern.isEmpty()) {
        return text.isEmpty();
    }
    if (pattern[0] == u'*') {
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (matches(text.mid(i), pattern.mid(1))) {
                return true;
            }
        }
        return false;
    }
    return !text.isEmpty() && (pattern[0] == u'?' || pattern[0] == text[0]) && matches(text.mid(1), pattern.mid(1));
}

// A name of one to `most` parts, joined by a dot, a dash or nothing.
QString joinedName(std::mt19937& random, const QStringList& parts, int most)
{
    static const QStringList joins = { QStringLiteral("."), QStringLiteral("-"), QString() };
    const auto pick = [&](const QStringList& from) { return from.at(qsizetype(random() % from.size())); };
    QString name = pick(parts);
    for (int k = int(random() % quint32(most)); k > 0; --k) {
        name += pick(joins) + pick(parts);
    }
    return name;
}

// The first name of `found` that `written` does not hold after the names before it; none where `found`
// keeps to the order of `written`.
std::optional<QString> outOfOrder(const QStringList& found, const QStringList& written)
{
    qsizetype at = 0;
    for (const QString& name : found) {
        at = written.indexOf(name, at);
        if (at < 0) {
            return name;
        }
        ++at;
    }
    return std::nullopt;
}

// A probe cut from `text`, with one to three "*" or "?" put in.
QString probeCutFrom(std::mt19937& random, const QString& text)
{
    const qsizetype from = qsizetype(random() % quint32(text.size()));
    QString pattern = text.mid(from, qsizetype(random() % quint32(text.size() - from)) + 1);
    for (int k = int(random() % 3); k >= 0; --k) {
        const qsizetype at = qsizetype(random() % quint32(pattern.size() + 1));
        const bool star = random() % 3 != 0;
        if (star || at == pattern.size()) {
            pattern.insert(at, star ? u'*' : u'?');
        } else {
            pattern[at] = u'?';
        }
    }
    return pattern;
}

// What `editPieces` did to the pieces.
enum class PieceEdit { replaced, added, deleted, moved, none, callers };

// One edit of the main file's pieces, as an editor makes them: a piece after the first replaced by one
// `made`, one `made` put in, one deleted while more than `fewest` are left, or one moved. With `kinds` 5,
// one draw in five is left to the caller (`callers`).
PieceEdit editPieces(std::mt19937& random, QStringList& pieces, const std::function<QString()>& made, qsizetype fewest,
    unsigned kinds = 4)
{
    const qsizetype at = qsizetype(1 + random() % std::size_t(pieces.size() - 1));
    switch (random() % kinds) {
    case 0:
        pieces[at] = made();
        return PieceEdit::replaced;
    case 1:
        pieces.insert(at, made());
        return PieceEdit::added;
    case 2:
        if (pieces.size() <= fewest) {
            return PieceEdit::none;
        }
        pieces.removeAt(at);
        return PieceEdit::deleted;
    case 3:
        pieces.move(at, qsizetype(1 + random() % std::size_t(pieces.size() - 1)));
        return PieceEdit::moved;
    default:
        return PieceEdit::callers;
    }
}

using ReadingOf
    = std::function<std::shared_ptr<const SshReading>(const QStringList&, std::shared_ptr<const SshReading>)>;

// Edits `pieces` `editCount` times (each piece `made` from the edit's number), each edit read by `readingOf`
// after `current`; on three edits in four `asked` is given the reading before, its pieces, the reading
// after and the edit's number, to ask them as the check of the edit does (the reading before first); one
// edit in three is then taken back by a reading of the pieces before made after the edit's. Returns how many
// edits were taken back.
int editsAndUndos(std::mt19937& random, QStringList& pieces, std::shared_ptr<const SshReading> current,
    const std::function<QString(int)>& made, int editCount, const ReadingOf& readingOf,
    const std::function<void(const SshReading&, const QStringList&, const SshReading&, int)>& asked)
{
    int undone = 0;
    for (int edit = 0; edit < editCount; ++edit) {
        const QStringList was = pieces;
        editPieces(
            random, pieces, [&] { return made(edit); }, 20);
        std::shared_ptr<const SshReading> after = readingOf(pieces, current);
        if (edit % 4 != 3) {
            asked(*current, was, *after, edit);
        }
        if (random() % 3 == 0) {
            pieces = was;
            after = readingOf(pieces, after);
            ++undone;
        }
        current = after;
    }
    return undone;
}

class SshReadingTest : public ConfigFixture {
protected:
    // A reading of the main file's `pieces`, made after `previous` (none: a first reading).
    std::shared_ptr<const SshReading> readingAfter(
        const QStringList& pieces, std::shared_ptr<const SshReading> previous) const
    {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), { pieces });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    }

    // The same, counting in `opened` every file the reading reads from disk.
    std::shared_ptr<const SshReading> readingCountingFilesAfter(
        const QStringList& pieces, std::shared_ptr<const SshReading> previous, int& opened) const
    {
        SshReading::Source source;
        source.mainPath = config();
        source.read = [&opened](const QString& file, QString& error, SshReading::ReadFailure& failure) {
            ++opened;
            return ConfigReaderFileContext::fileText(file, error, failure);
        };
        source.pieces.insert(config(), { pieces });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    }

    SshReading reading(const QString& main, const QString& included = {}) const
    {
        SshReading::Source source;
        source.mainPath = config();
        source.read = &ConfigReaderFileContext::fileText;
        source.texts.insert(config(), main);
        if (!included.isEmpty()) {
            source.texts.insert(path(QStringLiteral("inc.conf")), included);
        }
        return SshReading(source);
    }

    // ssh's answer for the files as written, and the value it reads for `key`.
    std::pair<bool, QString> ssh(const QString& name, const QString& key = {}) const
    {
        const QString meaning = oracle(name);
        const bool accepted = meaning.contains(QStringLiteral("\nstatus 0\n"));
        QString value;
        for (const QString& line : meaning.split(u'\n')) {
            if (!key.isEmpty() && line.startsWith(key + u' ')) {
                value = line.mid(key.size() + 1);
            }
        }
        return { accepted, value };
    }
};

// Each case is written, read by the model and by ssh -G: the verdicts agree for each name. The cases
// are the places where ssh's reading of the whole file is easy to get wrong.
TEST_F(SshReadingTest, VerdictsAgreeWithSsh)
{
    const QString inc = path(QStringLiteral("inc.conf"));
    const struct {
        const char* what;
        QString main;
        QString included;
        QStringList names;
    } cases[] = {
        { "an IgnoreUnknown read after the key covers nothing",
            "Host a\n\tIgnoreUnknown Foo\nHost *\n\tIgnoreUnknown UseKeychain\nHost web\n\tUseKeychain yes\n", {},
            { "a", "web", "other" } },
        { "an IgnoreUnknown of a section that does not apply covers nothing",
            "Host a\n\tIgnoreUnknown UseKeychain\nHost *\n\tUseKeychain yes\n", {}, { "a", "b" } },
        { "the key and the pattern list ignore letter case",
            "IgnoreUnknown usekeychain,FOO*\nUseKEYCHAIN yes\nFoobar 1\n", {}, { "a" } },
        { "a negated pattern in the list", "IgnoreUnknown *,!Foo\nFoo 1\n", {}, { "a" } },
        { "an included file is read at the place of its Include line",
            "Include " + inc + "\nIgnoreUnknown UseKeychain\n", "Host i\n\tUseKeychain yes\n", { "i", "x" } },
        { "an Include in a section that does not apply is still read",
            "Host nomatch\n\tInclude " + inc + "\nHost *\n\tIgnoreUnknown Foo*\n", "Foo1 yes\n", { "h" } },
        { "the Include's section decides for the included file's first lines",
            "Host h\n\tInclude " + inc + "\nIgnoreUnknown Bar\nBar 1\n", "IgnoreUnknown Bar\n", { "h", "g" } },
        { "Host patterns match letter case as written", "Host web\n\tFoo 1\nHost *\n\tIgnoreUnknown Foo\n", {},
            { "web", "WEB" } },
        { "a negated pattern keeps a section from applying", "Host !a *\n\tIgnoreUnknown Foo\nHost *\n\tFoo 1\n", {},
            { "a", "b" } },
        { "Match host reads the host name set before it",
            "Host a\n\tHostName web.example\nMatch host *.example\n\tIgnoreUnknown Foo\nHost *\n\tFoo 1\n", {},
            { "a", "b" } },
        { "Match originalhost, user and all",
            "Match originalhost a\n\tIgnoreUnknown Foo\nMatch user nobody\n\t"
            "IgnoreUnknown Bar\nMatch all\n\tIgnoreUnknown Baz\nFoo 1\n",
            {}, { "a", "b" } },
        { "a keyword without a value", "Host a\n\tUser\n", {}, { "a", "b" } },
        { "a quote left open", "Host a\n\tProxyCommand nc \"%h\n", {}, { "a", "b" } },
        { "an unknown Match attribute", "Match colour blue\n\tUser u\n", {}, { "a" } },
        { "a variable that is not set, where ssh expands it whether or not the section applies",
            "Host a\n\tLocalForward ${VELLORAN_UNSET_VARIABLE}:1 x:2\n", {}, { "a", "b" } },
        { "a variable that is not set, where ssh expands it only for the value it uses",
            "Host a\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n", {}, { "a", "b" } },
        { "an included file that includes itself", "Include " + path(QStringLiteral("loop.conf")) + u'\n', {},
            { "a" } },
        { "extra words for a one-word keyword, in a section that does not apply", "Host zz\n\tUser x y\n", {},
            { "a" } },
        { "a value that is only a comment", "Host zz\n\tUser #x\n", {}, { "a" } },
        { "values ssh refuses", "Host zz\n\tPort abc\nHost yy\n\tCompression maybe\n", {}, { "a" } },
        { "a service name for a port", "Port ssh\n", {}, { "a" } },
        { "a quoted keyword", "\"Host\" a\n\tUser q\n", {}, { "a", "b" } },
        { "Match criteria written with \"=\"",
            "Match host=web\n\tIgnoreUnknown Foo\nMatch Host = db\n\tIgnoreUnknown Foo\nMatch user=nobody\n\t"
            "IgnoreUnknown Foo\nFoo 1\n",
            {}, { "web", "db", "a" } },
        { "a ProxyJump to the host itself",
            "Host web\n\tProxyJump web\nHost x\n\tHostName h.example\n\tProxyJump h.example\n", {},
            { "web", "x", "h.example", "a" } },
        { "the second pass of Match final reads a value ssh refuses where it uses it",
            "Match final\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n", {}, { "a" } },
        { "the second pass keeps what the first set",
            "Host a\n\tControlPath /tmp/c\nMatch final\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n", {}, { "a", "b" } },
        { "an IgnoreUnknown under Match final does not take back what the first pass let through",
            "Match final\n\tIgnoreUnknown Bar\nHost *\n\tIgnoreUnknown Foo\n\tFoo 1\n", {}, { "a" } },
        { "Match host names tested against the host name set before them, in any letter case",
            "Host a\n\tHostName WEB\nHost b\n\tHostName %h.example\nMatch host web,b.example,!x\n\tIgnoreUnknown "
            "Foo\nMatch originalhost C,d\n\tIgnoreUnknown Foo\nHost *\n\tFoo 1\n",
            {}, { "a", "b", "c", "C", "web", "Web", "x", "e" } },
        { "Match host names where a name is both negated and listed",
            "Match host web,!web\n\tIgnoreUnknown Foo\nMatch !host db\n\tIgnoreUnknown Foo\nHost *\n\tFoo 1\n", {},
            { "web", "db", "other" } },
        { "a HostName read in the second pass changes no host name",
            "Match final\n\tHostName web\nMatch host web\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n", {},
            { "a", "web" } },
        { "a host name set in an included file reaches a Match host in the main file",
            "Include " + inc + "\nMatch final host web\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n",
            "Host a\n\tHostName web\n", { "a", "b", "web" } },
        { "a jump host that is the host itself, however it is written",
            "Host a\n\tProxyJump ssh://a\nHost b\n\tProxyJump b:\nHost c\n\tProxyJump [c]:22\nHost d\n\t"
            "ProxyJump ssh://u;x=1@d/\nHost e\n\tProxyJump E\nHost f\n\tProxyJump x,ssh://f:22\n",
            {}, { "a", "b", "c", "d", "e", "f" } },
        { "a hundred identity files are the most: one more line stops ssh, even one naming a file it has",
            repeated(QStringLiteral("IdentityFile ~/.ssh/f%1\n"), 100) + "Host b\n\tIdentityFile ~/.ssh/f1\n", {},
            { "a", "b" } },
        { "a host's own identity files count with those every host has",
            repeated(QStringLiteral("IdentityFile ~/.ssh/f%1\n"), 99)
                + "Host b\n\tIdentityFile ~/.ssh/x\n\tIdentityFile2 ~/.ssh/y\nHost c\n\t"
                  "IdentityFile ~/.ssh/x\n\tIdentityFile ~/.ssh/x\n",
            {}, { "a", "b", "c" } },
        { "the second pass reads a hundred identity files again",
            repeated(QStringLiteral("IdentityFile ~/.ssh/f%1\n"), 100) + "Match final\n\tUser u\n", {}, { "a" } },
        { "the second pass tests Host sections against the HostName, in lower case, and originalhost against the "
          "name typed",
            "Host web\n\tHostName DB.example\nMatch final\nHost db.example\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n"
            "Match originalhost zz\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n",
            {}, { "web", "DB.EXAMPLE", "db.example", "zz", "other" } },
        { "a final beside criteria that fail still asks for the second pass",
            "Match host nomatch final\nHost db.example\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n", {},
            { "DB.example", "x" } },
        { "Match canonical alone makes no second pass", "Match canonical\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n",
            {}, { "a" } },
        { "the first CanonicalizeHostname that applies decides the second pass",
            "Host zz\n\tCanonicalizeHostname yes\nHost a\n\tCanonicalizeHostname no\nHost *\n\tCanonicalizeHostname "
            "always\nMatch canonical\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n",
            {}, { "a", "b", "zz" } },
        { "a final in a file included under a section that does not apply",
            "Host nomatch\n\tInclude " + inc + "\nMatch canonical\n\tControlPath ${VELLORAN_UNSET_VARIABLE}\n",
            "Match final\n", { "a" } },
        { "certificate files are counted on their own",
            repeated(QStringLiteral("IdentityFile ~/.ssh/f%1\n"), 60)
                + repeated(QStringLiteral("CertificateFile ~/.ssh/f%1\n"), 60) + "Host b\n"
                + repeated(QStringLiteral("CertificateFile ~/.ssh/f%1\n"), 41),
            {}, { "a", "b" } },
    };
    write(QStringLiteral("loop.conf"), ("Include " + path(QStringLiteral("loop.conf")) + u'\n').toUtf8());
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.main.toUtf8());
        write(QStringLiteral("inc.conf"), c.included.toUtf8());
        const SshReading model = reading(c.main, c.included);
        for (const QString& name : c.names) {
            const SshReading::Verdict verdict = model.verdict(name);
            EXPECT_EQ(verdict.accepted(), ssh(name).first)
                << c.what << ", " << qPrintable(name) << ": " << qPrintable(verdict.reason);
        }
    }
}

// ssh's limit of identity and certificate files is a part of the verdicts only where one name can
// collect more lines than it: sections whose literal beginnings or ends no name shares never apply
// together, however many lines they hold in all. Where one name can (sections whose texts one name has
// all, a second pass, a Match host before and after a HostName, an included file), it is still judged,
// as ssh judges it.
TEST_F(SshReadingTest, TheLimitOfFilesIsJudgedOnlyWhereOneNameCanCollectMoreLinesThanIt)
{
    const QString inc = path(QStringLiteral("inc.conf"));
    const struct {
        const char* what;
        QString main;
        QString included;
        QStringList names;
        bool judged;
    } cases[] = {
        { "wildcard sections whose literal beginnings no name shares",
            repeated(QStringLiteral("Host grp%1-*\n\tIdentityFile ~/.ssh/g%1\n"), 101)
                + "Host *\n\tIdentityFile ~/.ssh/last\n",
            {}, { "grp1-x", "grp10-x", "x" }, false },
        { "literal ends and literal names no name shares, certificate files as identity files",
            repeated(
                QStringLiteral("Host *.d%1.example\n\tCertificateFile ~/.ssh/c%1\n\tIdentityFile ~/.ssh/e%1\n"), 101)
                + repeated(QStringLiteral("Host h%1 H%1.example\n\tIdentityFile ~/.ssh/h%1\n"), 101),
            {}, { "a.d1.example", "h1", "h10", "H10.example" }, false },
        { "Match host sections of literal beginnings and of lists of names, in a second pass",
            repeated(QStringLiteral("Match host m%1-*\n\tIdentityFile ~/.ssh/m%1\n"), 60)
                + repeated(QStringLiteral("Match host k%1,K%1.example\n\tIdentityFile ~/.ssh/k%1\n"), 60)
                + "Match final\n\tUser u\n",
            {}, { "m1-x", "k1", "K1.example" }, false },
        { "files included in sections whose literal beginnings no name shares",
            repeated(
                QStringLiteral("Host grp%1-*\n\tInclude %2\nMatch host mgrp%1-*\n\tInclude %2\n").arg(u"%1", inc), 60),
            "User g\nIdentityFile ~/.ssh/g\n", { "grp1-x", "mgrp1-x" }, false },
        { "wildcard sections one literal beginning of which begins the other",
            repeated(QStringLiteral("Host a*\n\tIdentityFile ~/.ssh/a%1\n"), 60)
                + repeated(QStringLiteral("Host ab*\n\tIdentityFile ~/.ssh/b%1\n"), 41),
            {}, { "abc", "ax" }, true },
        { "a literal beginning and a literal end one name has both",
            repeated(QStringLiteral("Host a*\n\tIdentityFile ~/.ssh/a%1\n"), 60)
                + repeated(QStringLiteral("Host *z\n\tIdentityFile ~/.ssh/z%1\n"), 41),
            {}, { "az", "ab", "bz" }, true },
        { "the second pass tests the Host sections against the HostName",
            "Host web\n\tHostName db\n" + repeated(QStringLiteral("Host w*\n\tIdentityFile ~/.ssh/w%1\n"), 60)
                + repeated(QStringLiteral("Host d*\n\tIdentityFile ~/.ssh/d%1\n"), 41) + "Match final\n\tUser u\n",
            {}, { "web", "wx", "dx" }, true },
        { "Match host sections before and after a HostName changes the host name they test",
            repeated(QStringLiteral("Match host a*\n\tIdentityFile ~/.ssh/a%1\n"), 60)
                + "Match host a*\n\tHostName bx\n"
                + repeated(QStringLiteral("Match host b*\n\tIdentityFile ~/.ssh/b%1\n"), 41),
            {}, { "a1", "b1" }, true },
        { "an included file's lines count in the section of its Include",
            "Host g*\n\tInclude " + inc + u'\n' + repeated(QStringLiteral("Host gx*\n\tIdentityFile ~/.ssh/x%1\n"), 41),
            repeated(QStringLiteral("IdentityFile ~/.ssh/i%1\n"), 60), { "gxy", "gy", "x" }, true },
        { "literal Host names a wildcard section's literal beginning begins",
            repeated(QStringLiteral("Host a*\n\tIdentityFile ~/.ssh/a%1\n"), 60)
                + repeated(QStringLiteral("Host abc x%1\n\tIdentityFile ~/.ssh/b%1\n"), 41),
            {}, { "abc", "ab", "x1" }, true },
        { "Match sections listing one name among others",
            repeated(QStringLiteral("Match host n%1,shared\n\tIdentityFile ~/.ssh/s%1\n"), 101), {}, { "shared", "n1" },
            true },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.main.toUtf8());
        write(QStringLiteral("inc.conf"), c.included.toUtf8());
        const SshReading model = reading(c.main, c.included);
        EXPECT_EQ(model.dividingPatterns(SshReading::fileCount).isEmpty(), !c.judged) << c.what;
        int refused = 0;
        for (const QString& name : c.names) {
            const bool accepted = ssh(name).first;
            refused += accepted ? 0 : 1;
            const SshReading::Verdict verdict = model.verdict(name);
            EXPECT_EQ(verdict.accepted(), accepted)
                << c.what << ", " << qPrintable(name) << ": " << qPrintable(verdict.reason);
        }
        // Where the limit is judged, a name of the case reaches it; elsewhere none does.
        EXPECT_EQ(refused > 0, c.judged) << c.what;
    }
}

// The lines of one literal name count together wherever its sections stand among the runs of pieces
// readings share, before and after an edit that takes one of them away; those of other names do not.
TEST_F(SshReadingTest, TheFilesOfOneLiteralNameCountTogetherAcrossThePiecesOfAFile)
{
    QStringList pieces { QStringLiteral("Host *\n\tIdentityFile ~/.ssh/all\n") };
    for (int i = 0; i < 300; ++i) {
        pieces.append(i % 3 == 0 ? QStringLiteral("Host shared\n\tIdentityFile ~/.ssh/s%1\n").arg(i)
                                 : QStringLiteral("Host h%1\n\tIdentityFile ~/.ssh/h%1\n").arg(i));
    }
    std::shared_ptr<const SshReading> before;
    // The name collects 101 lines, then 100 once one of its sections is gone.
    for (const bool edited : { false, true }) {
        if (edited) {
            pieces.removeAt(1);
        }
        write(QStringLiteral("config"), pieces.join(QString()).toUtf8());
        const std::shared_ptr<const SshReading> reading = readingAfter(pieces, before);
        for (const QString& name : { QStringLiteral("shared"), QStringLiteral("h1"), QStringLiteral("other") }) {
            const bool accepted = ssh(name).first;
            EXPECT_EQ(accepted, edited || name != u"shared") << qPrintable(name);
            EXPECT_EQ(reading->verdict(name).accepted(), accepted) << qPrintable(name) << (edited ? ", edited" : "");
        }
        before = reading;
    }
}

// The line ssh takes a value from: the first that applies, ProxyJump and ProxyCommand sharing one
// setting, an included file's lines where its Include stands; a Match ssh decides by running a command
// leaves it open. A keyword ssh takes in every section has its first or last line wherever it stands.
TEST_F(SshReadingTest, ValueLinesAreTheLinesSshUses)
{
    const QString inc = path(QStringLiteral("inc.conf"));
    const struct {
        const char* what;
        QString main;
        QString included;
        QString name;
        QString key;
        int line; // 0: none certain
    } cases[] = {
        { "the first value wins", "Host *\n\tUser root\nHost web\n\tUser bob\n", {}, "web", "user", 2 },
        { "ProxyCommand none keeps a later ProxyJump out", "Host h\n\tProxyCommand none\nHost *\n\tProxyJump j\n", {},
            "h", "proxyjump", 2 },
        { "ProxyJump none leaves a later ProxyCommand", "Host h\n\tProxyJump none\nHost *\n\tProxyCommand nc %h %p\n",
            {}, "h", "proxycommand", 4 },
        { "ProxyJump keeps a later ProxyCommand out", "Host h\n\tProxyJump j1\nHost *\n\tProxyCommand nc %h %p\n", {},
            "h", "proxycommand", 2 },
        { "an Include in a section that does not apply gives nothing",
            "Host nomatch\n\tInclude " + inc + "\nHost *\n\tUser after\n", "User inc\n", "h", "user", 4 },
        { "Match exec leaves the value open", "Match exec true\n\tUser m\nHost *\n\tUser after\n", {}, "h", "user", 0 },
        { "StreamLocalBindMask: the last line, whether its section applies or not",
            "Host *\n\tStreamLocalBindMask 0111\nHost other\n\tStreamLocalBindMask 0122\n", {}, "h",
            "streamlocalbindmask", 4 },
        { "StreamLocalBindMask: a Match exec decides nothing",
            "Host *\n\tStreamLocalBindMask 0111\nMatch exec false\n\tStreamLocalBindMask 0133\n", {}, "h",
            "streamlocalbindmask", 4 },
        { "the second pass reads the section named by the HostName",
            "Host web\n\tHostName DB.Example\nMatch "
            "final\nHost db.example\n\tUser second\n",
            {}, "web", "user", 5 },
        { "CanonicalizeHostname makes the second pass as Match final does",
            "Host web\n\tHostName db.example\n\tCanonicalizeHostname yes\nHost db.example\n\tUser second\n", {}, "web",
            "user", 5 },
        { "SyslogFacility: the first line, whether its section applies or not",
            "Host other\n\tSyslogFacility LOCAL1\nHost *\n\tSyslogFacility LOCAL2\n", {}, "h", "syslogfacility", 2 },
        // Wildcard sections are visited only for the names their literal start or end lets through.
        { "a pattern ending in literal text", "Host *-prod\n\tUser p\nHost *\n\tUser after\n", {}, "api-prod", "user",
            2 },
        { "a pattern with literal text at both ends", "Host db*.example.com\n\tUser d\nHost *\n\tUser after\n", {},
            "db7.example.com", "user", 2 },
        { "a ? pattern", "Host w?b\n\tUser q\nHost *\n\tUser after\n", {}, "web", "user", 2 },
        { "an upper-case pattern matches no name ssh tests", "Host WEB*\n\tUser upper\nHost *\n\tUser after\n", {},
            "web1", "user", 4 },
        { "a negated name beside a wildcard", "Host web* !web2\n\tUser w\nHost *\n\tUser after\n", {}, "web2", "user",
            4 },
        { "a literal name beside a wildcard", "Host db1 web*\n\tUser w\nHost *\n\tUser after\n", {}, "db1", "user", 2 },
        { "a wildcard Match host tests the HostName come to",
            "Host web\n\tHostName db.example\nMatch host DB.*\n\tUser m\nHost *\n\tUser after\n", {}, "web", "user",
            4 },
        { "a wildcard Match originalhost tests the name asked",
            "Host web1\n\tHostName x.example\nMatch originalhost WEB*\n\tUser o\nHost *\n\tUser after\n", {}, "web1",
            "user", 4 },
        { "the second pass tests a wildcard Host section with the HostName",
            "Host web\n\tHostName db.example\nMatch final\nHost db.*\n\tUser second\n", {}, "web", "user", 5 },
        // A value the first pass gives for sure is ssh's whatever comes after, in that pass or the second.
        { "the first pass's value is kept through the second",
            "Host web\n\tUser first\n\tHostName db.example\nMatch final\nHost db.example\n\tUser second\n", {}, "web",
            "user", 2 },
        { "the first pass's HostName is kept through the second",
            "Host web\n\tHostName db.example\nMatch final\n\tHostName other.example\n", {}, "web", "hostname", 2 },
        { "a value given for sure before an undecided section",
            "Host web\n\tUser w\nMatch exec true\n\tUser m\nHost *\n\tUser after\n", {}, "web", "user", 2 },
        { "a value given for sure after an undecided section",
            "Match exec true\n\tUser m\nHost web\n\tUser w\nHost *\n\tUser after\n", {}, "web", "user", 0 },
    };
    for (const auto& c : cases) {
        write(QStringLiteral("config"), c.main.toUtf8());
        write(QStringLiteral("inc.conf"), c.included.toUtf8());
        const SshReading model = reading(c.main, c.included);
        const auto line = model.valueLine(c.name, c.key);
        EXPECT_EQ(line ? line->number : 0, c.line) << c.what;
        if (line
            && QStringList(
                { QStringLiteral("user"), QStringLiteral("streamlocalbindmask"), QStringLiteral("syslogfacility") })
                   .contains(c.key)) {
            // ssh uses the value of that line.
            EXPECT_EQ(ssh(c.name, c.key).second.toLower(), line->text.section(u' ', -1).toLower()) << c.what;
        }
    }
}

// Where ssh canonicalizes a name through DNS before its second pass, the name it comes to is the
// resolver's answer: the sections that tell the names it may try apart are undecided, never guessed.
TEST_F(SshReadingTest, DnsCanonicalizationLeavesTheSecondPassUndecided)
{
    QString text = "CanonicalizeHostname yes\nCanonicalDomains example.com\nHost web.example.com\n\t"
                   "ControlPath ${VELLORAN_UNSET_VARIABLE}\n";
    const SshReading model = reading(text);
    EXPECT_EQ(model.verdict(QStringLiteral("web")).outcome, SshReading::Outcome::undecided);
    // A name with more dots than ssh canonicalizes, or a name given to a proxy, is read as written.
    EXPECT_TRUE(model.verdict(QStringLiteral("web.example.org")).accepted());
    const SshReading proxied = reading(QStringLiteral("ProxyJump j\n") + text);
    EXPECT_TRUE(proxied.verdict(QStringLiteral("web")).accepted());
    EXPECT_EQ(reading(text.replace(QStringLiteral("yes"), QStringLiteral("always")) + QStringLiteral("ProxyJump j\n"))
                  .verdict(QStringLiteral("web"))
                  .outcome,
        SshReading::Outcome::undecided);
}

// The patterns and sections a reading tells apart for each of `parts`, over the file and within each of
// `reaches`, in the terms a reading taken over and a fresh one must agree on.
std::string dividingTold(
    const SshReading& reading, std::span<const unsigned> parts, std::span<const SshReading::Reach> reaches)
{
    QStringList found;
    for (const unsigned part : parts) {
        for (const SshReading::NamePattern& pattern : reading.dividingPatterns(part)) {
            found.append(QString::number(part) + u':' + pattern.pattern);
        }
        found.append(QString::number(reading.dividingSections(part).size()));
        for (const SshReading::Reach& asked : reaches) {
            found.append(asked.patterns.front().pattern + u'=');
            for (const SshReading::NamePattern& pattern : reading.dividingPatterns(part, asked)) {
                found.append(pattern.pattern);
            }
        }
    }
    return found.join(u' ').toStdString();
}

// What a reading tells of a name, in the terms two readings of one text must agree on.
std::string described(const SshReading& reading, const QString& name)
{
    const SshReading::Verdict verdict = reading.verdict(name);
    QString text = QString::number(int(verdict.outcome)) + u' ' + verdict.reason;
    if (verdict.line) {
        text
            += QStringLiteral(" at %1:%2 %3").arg(verdict.line->file).arg(verdict.line->number).arg(verdict.line->text);
    }
    for (const SshReading::Verdict::World& world : verdict.worlds) {
        text += QStringLiteral(" [%1 %2]").arg(world.world.text()).arg(world.refused);
    }
    for (const QString& key : { QStringLiteral("user"), QStringLiteral("hostname"), QStringLiteral("proxyjump") }) {
        const auto line = reading.valueLine(name, key);
        text += u' ' + key + u'=' + (line ? QString::number(line->number) + line->text : QStringLiteral("-"));
    }
    return text.toStdString();
}

// Whether ssh accepts the name, in each outcome of the undecided sections: what an edit's check compares.
std::string acceptance(const SshReading& reading, const QString& name)
{
    const SshReading::Verdict verdict = reading.verdict(name);
    QString text = QString::number(int(verdict.outcome));
    for (const SshReading::Verdict::World& world : verdict.worlds) {
        text += QStringLiteral(" [%1 %2]").arg(world.world.text()).arg(world.refused);
    }
    return text.toStdString();
}

// An undecided section is named by its header and how many sections before it share that header,
// however many runs of pieces the file is read in and whether they were taken from the reading before:
// every IgnoreUnknown of the `Match exec` sections can come first, and each names its own outcome.
TEST_F(SshReadingTest, UndecidedOutcomesCountTheSectionsBeforeThemWithTheSameHeader)
{
    const QString first = QStringLiteral("Match exec \"test -e /a\"");
    const QString second = QStringLiteral("Match exec \"test -e /b\"");
    QStringList pieces { QStringLiteral("Host *\n\tServerAliveInterval 30\n") };
    QHash<QString, int> written;
    for (int i = 0; i < 400; ++i) {
        const QString n = QString::number(i);
        if (i % 23 == 5 || i % 31 == 7) {
            const QString& header = i % 23 == 5 ? first : second;
            ++written[header];
            pieces.append(header + QStringLiteral("\n\tIgnoreUnknown Foo\n"));
        } else if (i % 3 == 0) {
            pieces.append(QStringLiteral("Host w%1-*\n\tUser w\n").arg(n));
        } else {
            pieces.append(QStringLiteral("Host h%1\n\tUser u\n").arg(n));
        }
    }
    pieces.append(QStringLiteral("Host *\n\tFoo yes\n"));
    const auto outcomes = [&](const SshReading& reading) {
        QHash<QString, QList<int>> found;
        for (const SshReading::Verdict::World& world : reading.verdict(QStringLiteral("h1")).worlds) {
            if (world.world.setting == u"ignoreunknown" && world.world.section) {
                found[*world.world.section].append(world.world.sameBefore);
            }
        }
        for (QList<int>& counts : found) {
            std::sort(counts.begin(), counts.end());
        }
        return found;
    };
    QHash<QString, QList<int>> expected;
    for (auto header = written.cbegin(); header != written.cend(); ++header) {
        for (int k = 0; k < header.value(); ++k) {
            expected[header.key()].append(k);
        }
    }
    const auto fresh = readingAfter(pieces, nullptr);
    ASSERT_EQ(outcomes(*fresh), expected);
    // An edit near the end: the runs before it are taken over as they were.
    pieces[390] = QStringLiteral("Host h390\n\tUser v\n");
    EXPECT_EQ(outcomes(*readingAfter(pieces, fresh)), expected);
    // One more of the first header near the start: every later one of it counts it.
    pieces[3] = first + QStringLiteral("\n\tIgnoreUnknown Foo\n");
    expected[first].append(int(expected[first].size()));
    EXPECT_EQ(outcomes(*readingAfter(pieces, fresh)), expected);
}

// A file in pieces, edited piece by piece as the application edits entries: each reading after an edit
// parses exactly the pieces whose strings are new, takes the others from the reading before, and tells
// every name what a reading of the same text from scratch tells it. The names it says an edit cannot
// affect read the same before and after.
TEST_F(SshReadingTest, ReadingsAfterEditsReusePiecesAndAgreeWithAFreshReading)
{
    // With a Match that tests the host name, each name has a verdict of its own; with one that tests the
    // local user, names whose own sections hold nothing a verdict reads share one.
    for (const QString& match : { QStringLiteral("\nMatch host *.example\n\tUser matched\n"),
             QStringLiteral("\nMatch localuser nobody\n\tUser matched\n") }) {
        QStringList pieces = { QStringLiteral("Match exec false\n\tIgnoreUnknown Foo\n"),
            QStringLiteral("\nHost * !*.prod\n\tIgnoreUnknown UseKeychain\n"), match };
        for (int i = 0; i < 12; ++i) {
            QString piece = QStringLiteral("\nHost h%1\n\tHostName h%1.example\n\tUser u%1\n").arg(i);
            if (i % 4 == 0) {
                piece += QStringLiteral("\tUseKeychain yes\n");
            }
            if (i == 6) {
                piece += QStringLiteral("\tControlPath ${VELLORAN_UNSET_VARIABLE}/c\n");
            }
            pieces.append(piece);
        }
        pieces.append(QStringLiteral("\nHost web*\n\tServerAliveInterval 30\n"));
        pieces.append(QStringLiteral("\nHost *\n\tIgnoreUnknown UseKeychain,Foo\n\tServerAliveInterval 10\n"));
        const QStringList names = { QStringLiteral("h0"), QStringLiteral("h1"), QStringLiteral("h4"),
            QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("h7"), QStringLiteral("h9"),
            QStringLiteral("h11"), QStringLiteral("web1"), QStringLiteral("web1.prod"), QStringLiteral("a.example"),
            QStringLiteral("n1"), QStringLiteral("other") };
        // Each edit replaces, adds, removes or moves pieces; every string it makes is new.
        const struct {
            const char* what;
            std::function<void(QStringList&)> edit;
            int parsed;
        } edits[] = {
            { "one host's User",
                [](QStringList& p) { p[8] = QStringLiteral("\nHost h5\n\tHostName h5.example\n\tUser x\n"); }, 1 },
            { "a value of Host * no verdict depends on",
                [](QStringList& p) {
                    p.last() = QStringLiteral("\nHost *\n\tIgnoreUnknown UseKeychain,Foo\n\tServerAliveInterval 20\n");
                },
                1 },
            { "the IgnoreUnknown every host reads",
                [](QStringList& p) {
                    p.last() = QStringLiteral("\nHost *\n\tIgnoreUnknown Foo\n\tServerAliveInterval 20\n");
                },
                1 },
            { "a host deleted", [](QStringList& p) { p.removeAt(10); }, 0 },
            { "a host with an unknown key added",
                [](QStringList& p) { p.insert(6, QStringLiteral("\nHost n1\n\tUseKeychain yes\n")); }, 1 },
            { "a host moved to the end", [](QStringList& p) { p.append(p.takeAt(4)); }, 0 },
            { "a ProxyJump to the host itself", [](QStringList& p) { p[12] += QStringLiteral("\tProxyJump h9\n"); },
                1 },
            { "lines before any section in a piece of their own",
                [](QStringList& p) { p.insert(5, QStringLiteral("\tUser lead\n")); }, 1 },
            { "a host renamed into a wildcard pattern",
                [](QStringList& p) { p[7] = QStringLiteral("\nHost h*\n\tUser any\n"); }, 1 },
            { "the undecided Match changed",
                [](QStringList& p) { p[0] = QStringLiteral("Match exec false\n\tIgnoreUnknown UseKeychain\n"); }, 1 },
            { "two hosts changed at once",
                [](QStringList& p) {
                    p[9] = QString(p[9]).replace(QStringLiteral("User"), QStringLiteral("Port 2222\n\tUser"));
                    p[11] = QString(p[11]).replace(QStringLiteral("User"), QStringLiteral("Port 2223\n\tUser"));
                },
                2 },
        };
        std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
        EXPECT_EQ(before->reuse().parsed, pieces.size());
        int restricted = 0;
        int kept = 0;
        for (const auto& e : edits) {
            e.edit(pieces);
            const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
            EXPECT_EQ(after->reuse().parsed, e.parsed) << e.what;
            EXPECT_EQ(after->reuse().reused, pieces.size() - e.parsed) << e.what;
            SshReading::Source whole;
            whole.mainPath = config();
            whole.texts.insert(config(), pieces.join(QString()));
            // Each name asked of a fresh reading of its own: no verdict is shared with another name.
            for (const QString& name : names) {
                const SshReading fresh(whole);
                EXPECT_EQ(described(*after, name), described(fresh, name)) << e.what << ", " << qPrintable(name);
            }
            if (const SshReading::Reach changed = after->namesChangedFrom(*before); !changed.everyName) {
                ++restricted;
                for (const QString& name : names) {
                    if (!changed.covers(name)) {
                        ++kept;
                        EXPECT_EQ(acceptance(*after, name), acceptance(*before, name))
                            << e.what << ", " << qPrintable(name);
                    }
                }
            }
            before = after;
        }
        // The edits of one host and of lines no verdict depends on were found to affect few names.
        EXPECT_GE(restricted, 4);
        EXPECT_GE(kept, 40);
    }
}

// A run of pieces holds the places of its pieces' spans in 16 bits: where the pieces before its last hold
// more newlines, lines or sections than that, the run is read piece by piece. A first reading and one after
// an edit of a piece after the long one tell the names of each piece what the file read whole tells.
TEST_F(SshReadingTest, PiecesOfManyLinesOrSectionsAreReadAsTheFileReadWhole)
{
    constexpr int many = 70'000;
    const struct {
        const char* what;
        QString line;
    } cases[] = {
        { "comment lines", QStringLiteral("# note\n") },
        { "lines", QStringLiteral("\tSendEnv V\n") },
        { "sections", QStringLiteral("Host s\n") },
    };
    for (const auto& c : cases) {
        QStringList pieces { QStringLiteral("Host *\n\tServerAliveInterval 30\n"),
            QStringLiteral("Host long\n") + c.line.repeated(many) + QStringLiteral("\tUser ul\n"),
            QStringLiteral("Host a\n\tUser ua\n"), QStringLiteral("Host z\n\tHostName z.example\n") };
        const auto agrees = [&](const SshReading& reading, const char* when) {
            SshReading::Source whole;
            whole.mainPath = config();
            whole.texts.insert(config(), pieces.join(QString()));
            const SshReading fresh(whole);
            for (const QString& name : { QStringLiteral("long"), QStringLiteral("a"), QStringLiteral("z") }) {
                EXPECT_EQ(described(reading, name), described(fresh, name))
                    << c.what << ", " << when << ", " << qPrintable(name);
            }
            const auto line = reading.valueLine(QStringLiteral("a"), QStringLiteral("user"));
            EXPECT_GT(line ? line->number : 0, many) << c.what << ", " << when;
        };
        const std::shared_ptr<const SshReading> first = readingAfter(pieces, nullptr);
        agrees(*first, "first");
        pieces[3] = QStringLiteral("Host z\n\tHostName y.example\n\tUser uz\n");
        agrees(*readingAfter(pieces, first), "after an edit");
    }
}

// Readings of several edits made from one reading, as an undo brings the document back to it before the
// next edit: each asked in turn (the one they come from too, after some of them) tells every name, and the
// names HostNames bring to a pattern in a second pass, what a reading of the same text from scratch tells,
// whichever of them looked the names up first.
TEST_F(SshReadingTest, ReadingsOfEditsFromOneReadingAgreeWithAFreshReading)
{
    // A second pass, and HostNames that bring names to sections in it.
    QStringList pieces = { QStringLiteral(
        "Host *\n\tIgnoreUnknown UseKeychain\n\tCanonicalizeHostname yes\n\tCanonicalizeMaxDots 1\n") };
    for (int i = 0; i < 8; ++i) {
        pieces.append(QStringLiteral("\nHost h%1\n\tHostName %2\n\tUser u%1\n%3")
                          .arg(i)
                          .arg(i % 2 ? QStringLiteral("h%1.example").arg(i) : QStringLiteral("%h.corp.example"))
                          .arg(i % 3 ? "" : "\tUseKeychain yes\n"));
    }
    pieces.append(QStringLiteral("\nHost *.example\n\tUser second\n\nHost *\n\tUser last\n"));
    const QStringList names = { QStringLiteral("h0"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h3b"),
        QStringLiteral("h7"), QStringLiteral("n1"), QStringLiteral("other") };
    // The names each pattern's section applies to in a second pass, in any order.
    const QStringList patterns = { QStringLiteral("*.example"), QStringLiteral("h3.example"),
        QStringLiteral("h*.corp.example"), QStringLiteral("n1") };
    auto reaching = [&](const SshReading& reading, const QString& pattern) {
        std::optional<QStringList> found = reading.namesReachingPatternInSecondPass(pattern);
        if (found) {
            found->sort();
        }
        return found;
    };
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        // The first edit's reading looks the names up before the reading it comes from: a section it no
        // longer reads is still the other's.
        { "a host deleted", [](QStringList& p) { p.removeAt(1); } },
        { "a host renamed", [](QStringList& p) { p[4] = QStringLiteral("\nHost h3b\n\tUser u3\n"); } },
        { "a host added",
            [](QStringList& p) { p.insert(3, QStringLiteral("\nHost n1\n\tHostName n1.example\n\tUser new\n")); } },
        { "a host named again before its section",
            [](QStringList& p) { p.insert(2, QStringLiteral("\nHost h7\n\tUser first\n")); } },
    };
    auto agrees = [&](const SshReading& reading, const QStringList& list, const char* what) {
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), list.join(QString()));
        for (const QString& name : names) {
            const SshReading fresh(whole);
            EXPECT_EQ(described(reading, name), described(fresh, name)) << what << ", " << qPrintable(name);
        }
        const SshReading fresh(whole);
        for (const QString& pattern : patterns) {
            EXPECT_EQ(reaching(reading, pattern), reaching(fresh, pattern)) << what << ", " << qPrintable(pattern);
        }
    };
    // The reading the edits come from is asked first, last, or between them.
    for (const int askedAfter : { 0, 2, int(std::size(edits)) }) {
        const std::shared_ptr<const SshReading> from = readingAfter(pieces, nullptr);
        for (int e = 0; e <= int(std::size(edits)); ++e) {
            if (e == askedAfter) {
                agrees(*from, pieces, "the reading the edits come from");
            }
            if (e == int(std::size(edits))) {
                break;
            }
            QStringList edited = pieces;
            edits[e].edit(edited);
            const std::shared_ptr<const SshReading> after = readingAfter(edited, from);
            agrees(*after, edited, edits[e].what);
            // An edit after an edit, from a reading that took the first's index over.
            QStringList again = edited;
            again.append(QStringLiteral("\nHost n2\n\tUser again\n"));
            agrees(*readingAfter(again, after), again, edits[e].what);
        }
    }
}

// Readings of the same files read the same way share their verdicts, however they were made: an edit made
// again after it was taken back, or again from the reading before it (told the names it is asked first, or
// not), answers with what the first gave.
// Every reading of a run of edits, their undos and the edits made again tells each name what a fresh
// reading of its text tells, in whatever order the names are asked: readings that differ only in the order
// of their sections, in how their text is cut into pieces, or in one line, never take each other's.
TEST_F(SshReadingTest, VerdictsSharedByReadingsOfTheSameFilesAreThoseOfAFreshReadingThroughEditsAndUndos)
{
    const QStringList pieces = { QStringLiteral("Host *\n\tIgnoreUnknown Foo\n"),
        QStringLiteral("\nHost a*\n\tUser ua\n"), QStringLiteral("\nHost b\n\tFoo 1\n\tUser ub\n"),
        QStringLiteral("\nHost *-1-*\n\tProxyJump j1\n"), QStringLiteral("\nHost j1\n\tProxyJump j2\n"),
        QStringLiteral("\nHost j2\n\tHostName 10.0.0.2\n"), QStringLiteral("\nHost *\n\tUser me\n") };
    const QStringList names = { QStringLiteral("a1"), QStringLiteral("b"), QStringLiteral("web-1-x"),
        QStringLiteral("a-1-x"), QStringLiteral("j1"), QStringLiteral("j2"), QStringLiteral("other") };
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        // The unknown key is read before the IgnoreUnknown that lets it through: every name is refused.
        { "a section moved before the one it followed", [](QStringList& p) { p.move(2, 0); } },
        { "an unknown key in a literal section", [](QStringList& p) { p[5] += QStringLiteral("\tBar 2\n"); } },
        { "a jump chain that comes back",
            [](QStringList& p) { p[5] = QStringLiteral("\nHost j2\n\tProxyJump j1\n"); } },
        { "a value refused where it is used", [](QStringList& p) { p[1] += QStringLiteral("\tPort 99999\n"); } },
        { "a section deleted", [](QStringList& p) { p.removeAt(3); } },
        { "the same text cut into other pieces",
            [](QStringList& p) {
                p[1] += p[2];
                p.removeAt(2);
            } },
    };
    // Each reading is asked every name twice, the second time from the last: the verdicts it worked out
    // first and those it took from another reading are both compared.
    const auto agrees = [&](const SshReading& reading, const QStringList& text, const QString& what) {
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), text.join(QString()));
        const SshReading fresh(whole);
        for (const bool reversed : { false, true }) {
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QString& name = names[reversed ? names.size() - 1 - i : i];
                EXPECT_EQ(described(reading, name), described(fresh, name))
                    << qPrintable(what) << ", " << qPrintable(name);
            }
        }
    };
    const std::shared_ptr<const SshReading> from = readingAfter(pieces, nullptr);
    agrees(*from, pieces, QStringLiteral("the reading the edits come from"));
    std::shared_ptr<const SshReading> last = from;
    for (const auto& e : edits) {
        QStringList edited = pieces;
        e.edit(edited);
        const QString what = QString::fromLatin1(e.what);
        const std::shared_ptr<const SshReading> after = readingAfter(edited, last);
        agrees(*after, edited, what);
        const std::shared_ptr<const SshReading> undone = readingAfter(pieces, after);
        agrees(*undone, pieces, what + QStringLiteral(" taken back"));
        agrees(*readingAfter(edited, undone), edited, what + QStringLiteral(" made again"));
        agrees(*readingAfter(edited, from), edited, what + QStringLiteral(" made again from the first reading"));
        // Told the names first, a reading takes the verdicts over before it works out any of its own.
        const std::shared_ptr<const SshReading> told = readingAfter(edited, undone);
        told->expectVerdicts(names.size());
        agrees(*told, edited, what + QStringLiteral(" made again, its names told first"));
        last = undone;
    }
}

// One reading keeps the walks of the hops its jump chains reach, for the names it is asked after: a hop
// handed another user (`admin@j`) or port (`j:2222`) reads other sections, and is walked again. Each name
// asked of one reading, in either order, is told what a reading asked that name alone tells it.
TEST_F(SshReadingTest, AHopHandedAnotherUserOrPortIsWalkedAgainByOneReading)
{
    const QString text = QStringLiteral("Host a\n\tProxyJump admin@j\n"
                                        "Host c d\n\tProxyJump j\n"
                                        "Match host j user admin\n\tProxyJump a\n"
                                        "Host j\n\tProxyJump j:2222\n");
    const QStringList names = { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("j") };
    for (const bool reversed : { false, true }) {
        const SshReading asked = reading(text);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& name = names[reversed ? names.size() - 1 - i : i];
            EXPECT_EQ(described(asked, name), described(reading(text), name)) << qPrintable(name);
        }
    }
    // The chain of `a` comes back to it through the hop `admin@j`; that of `c` ends where ssh stops at
    // `j:2222` handed to itself.
    EXPECT_FALSE(reading(text).verdict(QStringLiteral("a")).accepted());
    EXPECT_TRUE(reading(text).verdict(QStringLiteral("c")).accepted());
}

// A reading keeps how the chains from a hop ended for the next chain through that hop, and it ends there
// again only where the limits leave room: a chain asked first that stays within them, then a longer one
// through the same hops that passes them. Asked of one reading in that order, each is judged as a fresh
// reading judges it alone.
TEST_F(SshReadingTest, AChainThroughHopsAnotherChainFollowedMeetsTheLimitsAsAlone)
{
    // Hosts h1 → h2 → … → h<count>, the last jumping nowhere, and `web` jumping to h1.
    auto chain = [](int count) {
        QString text;
        for (int i = 1; i < count; ++i) {
            text += QStringLiteral("Host h%1\n\tProxyJump h%2\n").arg(i).arg(i + 1);
        }
        return text + QStringLiteral("Host h%1\n\tUser last\nHost web\n\tProxyJump h1\n").arg(count);
    };
    const struct {
        const char* what;
        QString config;
        // What a fresh reading's refusal of `web` says.
        QString cut;
    } cases[] = {
        { "a chain of 32 hosts, then 33", chain(32), QStringLiteral("longer than 32 hops") },
        // Each hop forks on the undecided section: h1's chain runs ssh 254 times, web's 510.
        { "a chain run 254 times, then 510", QStringLiteral("Match exec false\n\tPort 2200\n") + chain(8),
            QStringLiteral("more than 256 times") },
    };
    // Where each outcome's chain was cut short, and why.
    auto cutShort = [](const SshReading& reading, const QString& name) {
        QStringList cut;
        for (const SshReading::Verdict::World& world : reading.verdict(name).worlds) {
            if (world.cutShort) {
                cut.append(world.world.text() + u' ' + world.reason);
            }
        }
        return cut.join(u'\n').toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cutShort(reading(c.config), QStringLiteral("h1")), "");
        const std::string cut = cutShort(reading(c.config), QStringLiteral("web"));
        EXPECT_NE(cut.find(c.cut.toStdString()), std::string::npos) << cut;
        const SshReading asked = reading(c.config);
        for (const QString& name : { QStringLiteral("h1"), QStringLiteral("web") }) {
            const SshReading fresh = reading(c.config);
            EXPECT_EQ(described(asked, name), described(fresh, name)) << qPrintable(name);
            EXPECT_EQ(cutShort(asked, name), cutShort(fresh, name)) << qPrintable(name);
        }
    }
}

// Chains through the same hops, asked one after another of one reading in a random order, are judged as a
// fresh reading judges each alone: hosts jumping through each other (to ends, to ssh's own stop, round in
// loops), some hops handed a user or port, some jumps in sections whose outcome is undecided.
TEST_F(SshReadingTest, ChainsThroughTheSameHopsAskedInAnyOrderAreJudgedAsAlone)
{
    std::mt19937 random(20261217);
    const QStringList hosts
        = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e") };
    auto pick = [&] { return hosts[qsizetype(random() % std::size_t(hosts.size()))]; };
    // The names asked after another whose chain, as the plain ProxyJump lines lead it, went through one of the
    // same hops handed the same hops before it.
    int throughTheSame = 0;
    for (int round = 0; round < 200; ++round) {
        QString text;
        QHash<QString, QString> plain;
        for (const QString& host : hosts) {
            if (random() % 3 == 0) {
                text += QStringLiteral("Match host %1 exec false\n\tProxyJump %2\n").arg(host, pick());
            }
        }
        for (const QString& host : hosts) {
            text += QStringLiteral("Host %1\n").arg(host);
            if (random() % 4 == 0) {
                continue;
            }
            QStringList hops;
            for (std::size_t n = 1 + random() % 3; n > 0; --n) {
                const std::size_t handed = random() % 6;
                hops.append((handed == 0 ? QStringLiteral("admin@") : QString()) + pick()
                    + (handed == 1 ? QStringLiteral(":2222") : QString()));
            }
            plain.insert(host, hops.join(u','));
            text += QStringLiteral("\tProxyJump %1\n").arg(plain.value(host));
        }
        // Each hop a name's chain reaches by the plain lines: its name and the hops handed to it.
        auto reached = [&](const QString& name) {
            QSet<QString> runs;
            QString jumps = plain.value(name);
            for (int depth = 0; depth < 8 && !jumps.isEmpty(); ++depth) {
                const qsizetype comma = jumps.lastIndexOf(u',');
                const QString hop = jumps.mid(comma + 1);
                const QString handed = comma < 0 ? QString() : jumps.left(comma);
                runs.insert(hop + u'|' + handed);
                jumps = handed.isEmpty() ? plain.value(hop.section(u'@', -1).section(u':', 0, 0)) : handed;
            }
            return runs;
        };
        QStringList order = hosts;
        std::shuffle(order.begin(), order.end(), random);
        const SshReading asked = reading(text);
        QSet<QString> before;
        for (const QString& name : std::as_const(order)) {
            const QSet<QString> runs = reached(name);
            throughTheSame += runs.intersects(before) ? 1 : 0;
            before.unite(runs);
            EXPECT_EQ(described(asked, name), described(reading(text), name)) << qPrintable(name) << " in\n"
                                                                              << qPrintable(text);
        }
    }
    EXPECT_GE(throughTheSame, 300);
}

// In a second pass a section applies also to the names a HostName that puts the name in ("%h") brings to
// its patterns: an edit of it reaches those names (the pattern with the HostName's text around the
// name), not every name, and the names it leaves out read the same before and after.
TEST_F(SshReadingTest, AnEditReachesTheNamesAPercentHostNameBringsToItsSection)
{
    const QStringList fixed = { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalizeMaxDots 1\n"),
        QStringLiteral("\nHost web* api*\n\tHostName %h.corp.example\n"),
        QStringLiteral("\nHost bastion\n\tHostName 10.0.0.1\n"), QStringLiteral("\nHost db1\n\tHostName 10.0.0.2\n") };
    const QStringList names = { QStringLiteral("web1"), QStringLiteral("WEB1"), QStringLiteral("web2"),
        QStringLiteral("web21"), QStringLiteral("api2"), QStringLiteral("bastion"), QStringLiteral("db1"),
        QStringLiteral("other"), QStringLiteral("web1.corp.example") };
    const struct {
        const char* what;
        QString added;
    } cases[] = {
        { "a literal section of the host name the HostName comes to",
            QStringLiteral("\nHost web1.corp.example\n\tProxyJump web1\n") },
        { "a wildcard section of those host names", QStringLiteral("\nHost web2*.corp.example\n\tProxyJump web2\n") },
        { "a wildcard section the HostName's text cannot end",
            QStringLiteral("\nHost api*.corp.example.org\n\tProxyJump api2\n") },
    };
    int changedAndReached = 0;
    for (const auto& c : cases) {
        const auto before = readingAfter(fixed, nullptr);
        const auto after = readingAfter(fixed + QStringList { c.added }, before);
        const SshReading::Reach reach = after->namesChangedFrom(*before);
        EXPECT_FALSE(reach.everyName) << c.what;
        for (const QString& name : names) {
            const bool changed = acceptance(*after, name) != acceptance(*before, name);
            EXPECT_TRUE(!changed || reach.covers(name)) << c.what << ", " << qPrintable(name);
            changedAndReached += changed ? 1 : 0;
        }
    }
    // The jump loops the sections make were found.
    EXPECT_GE(changedAndReached, 2);
}

// ssh reads the lines of a file included inside a section only for the names that section applies to:
// an edit of such a file, of its Include line or of a section holding one reaches those names, not
// every name, even where it adds or drops a file; the names it leaves out read the same before and after.
// An Include of a file that cannot be opened makes ssh refuse every name, so it reaches every name.
TEST_F(SshReadingTest, AnEditOfAFileIncludedInsideASectionReachesTheNamesOfThatSection)
{
    const QString web = path(QStringLiteral("web.conf"));
    const QString db = path(QStringLiteral("db.conf"));
    const QStringList fixed = { QStringLiteral("Host *\n\tUser me\n"),
        QStringLiteral("\nHost web*\n\tInclude ") + web + u'\n', QStringLiteral("\nHost db1\n\tPort 2201\n"),
        QStringLiteral("\nHost bastion\n\tHostName 10.0.0.1\n"), QStringLiteral("\nHost gw\n\tProxyJump bastion\n") };
    const QString loop = QStringLiteral("ProxyJump web1\n");
    const QStringList names = { QStringLiteral("web1"), QStringLiteral("web2"), QStringLiteral("db1"),
        QStringLiteral("bastion"), QStringLiteral("gw"), QStringLiteral("other") };
    const struct {
        const char* what;
        std::function<void(QStringList&, QHash<QString, QString>&)> edit;
        bool everyName;
    } cases[] = {
        { "a section with an Include deleted", [](QStringList& p, QHash<QString, QString>&) { p.removeAt(1); }, false },
        { "an Include added to a literal section",
            [&](QStringList& p, QHash<QString, QString>& files) {
                files.insert(db, QStringLiteral("ProxyJump db1\n"));
                p[2] += QStringLiteral("\tInclude ") + db + u'\n';
            },
            false },
        { "the included file's text changed",
            [&](QStringList&, QHash<QString, QString>& files) { files.insert(web, QStringLiteral("User w\n")); },
            false },
        { "an Include of a file that cannot be opened",
            [&](QStringList& p, QHash<QString, QString>&) {
                p[2] += QStringLiteral("\tInclude ") + path(QStringLiteral("unreadable.conf")) + u'\n';
            },
            true },
    };
    auto readingOf = [&](const QStringList& pieces, const QHash<QString, QString>& files,
                         std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), { pieces });
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            source.pieces.insert(file.key(), { { file.value() } });
        }
        source.glob = [](const QString& pattern) { return QStringList { pattern }; };
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    int changedAndReached = 0;
    for (const auto& c : cases) {
        QStringList pieces = fixed;
        QHash<QString, QString> files { { web, loop } };
        const auto before = readingOf(pieces, files, nullptr);
        c.edit(pieces, files);
        const auto after = readingOf(pieces, files, before);
        const SshReading::Reach reach = after->namesChangedFrom(*before);
        EXPECT_EQ(reach.everyName, c.everyName) << c.what;
        for (const QString& name : names) {
            const bool changed = acceptance(*after, name) != acceptance(*before, name);
            EXPECT_TRUE(!changed || reach.covers(name)) << c.what << ", " << qPrintable(name);
            changedAndReached += changed ? 1 : 0;
        }
    }
    // web1's loop went, db1's came, and the file that cannot be opened refused every name.
    EXPECT_GE(changedAndReached, 3 + int(names.size()));
}

// A file of many pieces, edited where the pieces a reading takes over in shared runs meet the ones it
// reads anew (its first and last pieces, around every 64th, a run's whole length): each reading parses
// exactly the new strings and tells names all over the file the lines a fresh reading tells them.
TEST_F(SshReadingTest, ReadingsOfManyPiecesAfterEditsAtAnyPlaceAgreeWithAFreshReading)
{
    QStringList pieces;
    for (int i = 0; i < 200; ++i) {
        QString piece = QStringLiteral("\nHost h%1\n\tHostName 10.0.%2.%3\n").arg(i).arg(i / 100).arg(i % 100);
        // Some pieces are read line by line: a jump, a Match section.
        if (i % 50 == 30) {
            piece += QStringLiteral("\tProxyJump h%1\n").arg(i + 1);
        } else if (i % 50 == 40) {
            piece += QStringLiteral("\nMatch host h%1\n\tPort 2%1\n").arg(i + 1);
        } else {
            piece += QStringLiteral("\tUser u%1\n").arg(i);
        }
        pieces.append(piece);
    }
    pieces.first().remove(0, 1);
    pieces.append(QStringLiteral("\nHost *\n\tUser me\n\tPort 22\n"));
    const QStringList names
        = { QStringLiteral("h0"), QStringLiteral("h1"), QStringLiteral("h31"), QStringLiteral("h41"),
              QStringLiteral("h63"), QStringLiteral("h64"), QStringLiteral("h65"), QStringLiteral("h128"),
              QStringLiteral("h181"), QStringLiteral("h199"), QStringLiteral("new"), QStringLiteral("other") };
    const auto fresh = [](int i) { return QStringLiteral("\nHost h%1\n\tUser x%1\n\tPort 1%1\n").arg(i); };
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
        int parsed;
    } edits[] = {
        { "the first piece", [](QStringList& p) { p[0] = QStringLiteral("Host h0\n\tUser first\n"); }, 1 },
        { "the last piece", [](QStringList& p) { p.last() = QStringLiteral("\nHost *\n\tUser all\n"); }, 1 },
        { "pieces around the 64th",
            [&](QStringList& p) {
                p[63] = fresh(63);
                p[64] = fresh(64);
            },
            2 },
        { "a piece added before the 64th", [&](QStringList& p) { p.insert(64, fresh(500)); }, 1 },
        { "a piece added at the end", [&](QStringList& p) { p.append(fresh(501)); }, 1 },
        { "a piece deleted in the middle", [](QStringList& p) { p.removeAt(100); }, 0 },
        { "a piece moved to the front", [](QStringList& p) { p.move(150, 1); }, 0 },
        { "a piece with a jump taken out", [](QStringList& p) { p.removeAt(31); }, 0 },
        { "a run's length of pieces changed",
            [&](QStringList& p) {
                for (int i = 70; i < 134; ++i) {
                    p[i] = fresh(i);
                }
            },
            64 },
        { "the pieces of a Match section doubled",
            [](QStringList& p) {
                for (int i = 0; i < 3; ++i) {
                    p.insert(120, QStringLiteral("\nMatch host h64\n\tUser matched%1\n").arg(i));
                }
            },
            3 },
        { "every piece in reverse", [](QStringList& p) { std::reverse(p.begin() + 1, p.end() - 1); }, 0 },
        { "the same text again", [](QStringList& p) { p[10] = QString(p[10].constData(), p[10].size()); }, 0 },
    };
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    int restricted = 0;
    for (const auto& e : edits) {
        // A reading of the same text between: one made after it shares the same runs, yet not with the
        // reading it is compared with, whose spans it then compares one by one.
        const std::shared_ptr<const SshReading> between = readingAfter(pieces, before);
        e.edit(pieces);
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        EXPECT_EQ(after->reuse().parsed, e.parsed) << e.what;
        EXPECT_EQ(after->reuse().reused, pieces.size() - e.parsed) << e.what;
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), pieces.join(QString()));
        const SshReading again(whole);
        EXPECT_EQ(after->textOf(config()), pieces.join(QString())) << e.what;
        for (const QString& name : names) {
            EXPECT_EQ(described(*after, name), described(again, name)) << e.what << ", " << qPrintable(name);
        }
        // The runs a reading shares with the one it was made after are taken whole: the names an edit
        // reaches are those found by comparing every span.
        const SshReading::Reach reach = after->namesChangedFrom(*before);
        const SshReading::Reach compared = readingAfter(pieces, between)->namesChangedFrom(*before);
        EXPECT_EQ(reach.everyName, compared.everyName) << e.what;
        EXPECT_EQ(reach.literals, compared.literals) << e.what;
        EXPECT_EQ(reach.patterns, compared.patterns) << e.what;
        EXPECT_EQ(reach.parts, compared.parts) << e.what;
        restricted += reach.everyName ? 0 : 1;
        before = after;
    }
    // Most edits reach a few names: the reach compared is not every name each time.
    EXPECT_GE(restricted, 5);
}

// Sections that include a file, one piece in 20 of many, each read piece by piece between pieces read in
// runs: edits of such a section, beside one, of a file it includes, each taken back by an undo and made
// again, are read as a fresh reading of the same files reads them, parse exactly the new strings, and reach
// what a reading comparing every span with the one before reaches.
TEST_F(SshReadingTest, ReadingsOfManyPiecesIncludingFilesAfterEditsAndUndosAgreeWithAFreshReading)
{
    const auto included = [&](int k) { return path(QStringLiteral("g%1.conf").arg(k)); };
    const auto including = [&](int k) {
        return QStringLiteral("\n%1 grp%2-*\n\tInclude %3\n")
            .arg(k % 2 ? "Match host" : "Host")
            .arg(k)
            .arg(included(k));
    };
    QHash<QString, QString> files;
    QStringList pieces { QStringLiteral("Host *\n\tIgnoreUnknown UseKeychain\n") };
    for (int i = 0; i < 200; ++i) {
        if (i % 20 == 10) {
            files.insert(included(i / 20), QStringLiteral("User g%1\nPort 2%1\n").arg(i / 20));
            pieces.append(including(i / 20));
        } else {
            pieces.append(
                QStringLiteral("\nHost h%1\n\tHostName 10.0.%2.%3\n\tUser u%1\n").arg(i).arg(i / 100).arg(i % 100));
        }
    }
    pieces.append(QStringLiteral("\nHost *\n\tUser me\n"));
    // A jump back to the host itself, from an included file.
    files[included(3)] = QStringLiteral("ProxyJump grp3-a\n");
    const QStringList names
        = { QStringLiteral("grp0-a"), QStringLiteral("grp1-a"), QStringLiteral("grp3-a"), QStringLiteral("grp5-a"),
              QStringLiteral("grp50-a"), QStringLiteral("h9"), QStringLiteral("h30"), QStringLiteral("h39"),
              QStringLiteral("h69"), QStringLiteral("h130"), QStringLiteral("h199"), QStringLiteral("other") };
    const auto host = [](int i) { return QStringLiteral("\nHost h%1\n\tUser x%1\n\tPort 1%1\n").arg(i); };
    // Piece 20k + 11 includes file k.
    const struct {
        const char* what;
        std::function<void(QStringList&, QHash<QString, QString>&)> edit;
        int parsed;
    } edits[] = {
        { "a line after an Include",
            [](QStringList& p, QHash<QString, QString>&) { p[31] = p[31] + QStringLiteral("\tUser after\n"); }, 1 },
        { "the pieces before and after an Include",
            [&](QStringList& p, QHash<QString, QString>&) {
                p[50] = host(49);
                p[52] = host(51);
            },
            2 },
        { "a section including a file deleted", [](QStringList& p, QHash<QString, QString>&) { p.removeAt(71); }, 0 },
        { "a section including a new file added",
            [&](QStringList& p, QHash<QString, QString>& f) {
                f.insert(included(50), QStringLiteral("ProxyJump grp50-a\n"));
                p.insert(80, including(50));
            },
            2 },
        { "a section including a file moved to the front",
            [](QStringList& p, QHash<QString, QString>&) { p.move(111, 1); }, 0 },
        { "an included file changed",
            [&](QStringList&, QHash<QString, QString>& f) { f[included(5)] = QStringLiteral("ProxyJump grp5-a\n"); },
            1 },
        { "an Include put into a host's section",
            [&](QStringList& p, QHash<QString, QString>&) {
                p[40] = p[40] + QStringLiteral("\tInclude ") + included(2) + u'\n';
            },
            1 },
        { "the Include taken out of a section",
            [](QStringList& p, QHash<QString, QString>&) { p[131] = QStringLiteral("\nHost grp6-*\n\tUser none\n"); },
            1 },
        { "a run's length of pieces across two Includes",
            [&](QStringList& p, QHash<QString, QString>&) {
                for (int i = 145; i < 185; ++i) {
                    p[i] = host(i - 1);
                }
            },
            40 },
    };
    const auto readingOf = [&](const QStringList& main, const QHash<QString, QString>& texts,
                               std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), { main });
        for (auto file = texts.cbegin(); file != texts.cend(); ++file) {
            source.pieces.insert(file.key(), { { file.value() } });
        }
        source.glob = [](const QString& pattern) { return QStringList { pattern }; };
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    const auto agrees = [&](const SshReading& reading, const QStringList& main, const QHash<QString, QString>& texts,
                            const std::string& what) {
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts = texts;
        whole.texts.insert(config(), main.join(QString()));
        whole.glob = [](const QString& pattern) { return QStringList { pattern }; };
        const SshReading fresh(whole);
        EXPECT_EQ(reading.textOf(config()), main.join(QString())) << what;
        for (const QString& name : names) {
            EXPECT_EQ(described(reading, name), described(fresh, name)) << what << ", " << qPrintable(name);
        }
    };
    std::shared_ptr<const SshReading> before = readingOf(pieces, files, nullptr);
    int restricted = 0;
    for (const auto& e : edits) {
        QStringList edited = pieces;
        QHash<QString, QString> editedFiles = files;
        e.edit(edited, editedFiles);
        const std::shared_ptr<const SshReading> between = readingOf(pieces, files, before);
        const std::shared_ptr<const SshReading> after = readingOf(edited, editedFiles, before);
        EXPECT_EQ(after->reuse().parsed, e.parsed) << e.what;
        agrees(*after, edited, editedFiles, e.what);
        const SshReading::Reach reach = after->namesChangedFrom(*before);
        const SshReading::Reach compared = readingOf(edited, editedFiles, between)->namesChangedFrom(*before);
        EXPECT_EQ(reach.everyName, compared.everyName) << e.what;
        EXPECT_EQ(reach.literals, compared.literals) << e.what;
        EXPECT_EQ(reach.patterns, compared.patterns) << e.what;
        EXPECT_EQ(reach.parts, compared.parts) << e.what;
        restricted += reach.everyName ? 0 : 1;
        // Taken back, then made again: each reading made after the one before it.
        const std::shared_ptr<const SshReading> undone = readingOf(pieces, files, after);
        agrees(*undone, pieces, files, std::string("the undo of ") + e.what);
        before = readingOf(edited, editedFiles, undone);
        agrees(*before, edited, editedFiles, std::string("again ") + e.what);
        pieces = edited;
        files = editedFiles;
    }
    // The edits of lines of Host sections reach a few names: the reach compared is not every name each time.
    EXPECT_GE(restricted, 4);
}

// The sections visited by name (wildcard Host sections by their literal text, Match sections by the
// names they test) and those visited for every name are indexed once and handed from reading to reading
// as sections are added, changed, deleted and moved, far past the edits one index is handed over for,
// and so are the sections whose lines each part of a verdict reads: every name reads in each reading
// what it reads in a reading of the same text from scratch, and the same patterns tell names apart.
TEST_F(SshReadingTest, SectionsIndexedByNameAreThoseOfAFreshReadingAfterManyEdits)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tHostName h%1.example\n\tUser u%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost h%1 web%1-a\n\tPort 1%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *.dc%1.example web%1-*\n\tUser dc%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost web%1-* !web%1-a\n\tHostName w%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nMatch originalhost h%1,H%2\n\tUser orig%1\n").arg(i).arg(i + 1); },
        [](int i) { return QStringLiteral("\nMatch host h%1.example\n\tPort 3%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nMatch user u%1\n\tPort 4%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nMatch exec \"test %1\"\n\tUser maybe%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *.dc%1.example\n\tIgnoreUnknown Foo*\n\tFoo%1 yes\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nMatch originalhost web%1-b\n\tFoo%1 no\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost *\n\tHostName every%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost !h%1 \"\"\n\tUser spared%1\n").arg(i); },
    };
    std::mt19937 random(20261215);
    // Mostly sections visited by name; a section that refuses most names, now and then.
    const auto made = [&](int i) {
        const std::size_t kind = random() % (std::size(kinds) * 4);
        return kinds[kind < std::size(kinds) * 3 ? kind % (std::size(kinds) - 1) : kind % std::size(kinds)](i);
    };
    QStringList pieces;
    for (int i = 0; i < 160; ++i) {
        pieces.append(made(i % 30));
    }
    pieces.first().remove(0, 1);
    QStringList names = { QStringLiteral("H8"), QStringLiteral("other") };
    for (int i = 0; i < 30; i += 3) {
        names << QStringLiteral("h%1").arg(i) << QStringLiteral("web%1-a").arg(i % 4)
              << QStringLiteral("web%1-b").arg(i % 4) << QStringLiteral("x.dc%1.example").arg(i % 4);
    }
    // The patterns that tell apart the names an edit reaches are those of the patterns telling names apart
    // that can share a name with one the edit reaches, in their order.
    const auto pattern = [](const char* text, bool anyCase = false, const char* before = "", const char* after = "") {
        return SshReading::NamePattern { QString::fromUtf8(text), anyCase, QString::fromUtf8(before),
            QString::fromUtf8(after) };
    };
    const QList<SshReading::Reach> reaches = {
        { false, {}, { pattern("web1-*") }, SshReading::everyPart },
        { false, {}, { pattern("*.dc2.example") }, SshReading::everyPart },
        { false, {}, { pattern("WEB3-*"), pattern("h1?") }, SshReading::everyPart },
        { false, {}, { pattern("x*.example") }, SshReading::everyPart },
        { false, {}, { pattern("web2-b", true) }, SshReading::everyPart },
        { false, {}, { pattern("*a*") }, SshReading::everyPart },
        { false, {}, { pattern("h1*", true, "", ".example") }, SshReading::everyPart },
        { false, {}, { pattern("h1*", true, "", ".ex\u00e4mple") }, SshReading::everyPart },
        { false, {}, { pattern("*.dc1.example", true, "x", ".dc2.example"), pattern("web2-*") },
            SshReading::everyPart },
        { false, {}, { pattern("wéb1-*") }, SshReading::everyPart },
        { true, {}, {}, SshReading::everyPart },
    };
    const auto sharing = [](QList<SshReading::NamePattern> patterns, const SshReading::Reach& reach) {
        patterns.removeIf([&](const SshReading::NamePattern& divider) {
            return !reach.everyName
                && std::none_of(reach.patterns.begin(), reach.patterns.end(),
                    [&](const SshReading::NamePattern& within) { return NameRegions::canShare(within, divider); });
        });
        return patterns;
    };
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    for (const QString& name : names) {
        before->verdict(name);
    }
    constexpr int editCount = 120;
    int added = 0;
    int deleted = 0;
    int moved = 0;
    for (int edit = 0; edit < editCount; ++edit) {
        switch (editPieces(
            random, pieces, [&] { return made(edit % 30); }, 20)) {
        case PieceEdit::added:
            ++added;
            break;
        case PieceEdit::deleted:
            ++deleted;
            break;
        case PieceEdit::moved:
            ++moved;
            break;
        default:
            break;
        }
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), pieces.join(QString()));
        const SshReading fresh(whole);
        for (const QString& name : names) {
            ASSERT_EQ(described(*after, name), described(fresh, name)) << "edit " << edit << ", " << qPrintable(name);
        }
        for (const unsigned part : { SshReading::unknownKeys, SshReading::usedValues, SshReading::everyPart }) {
            ASSERT_EQ(after->dividingPatterns(part), fresh.dividingPatterns(part)) << "edit " << edit << ", " << part;
            ASSERT_EQ(after->dividingSections(part).size(), fresh.dividingSections(part).size())
                << "edit " << edit << ", " << part;
            for (const SshReading::Reach& reach : reaches) {
                ASSERT_EQ(after->dividingPatterns(part, reach), sharing(fresh.dividingPatterns(part), reach))
                    << "edit " << edit << ", " << part << ", " << qPrintable(reach.patterns.value(0).pattern);
            }
        }
        // As the check of an edit asks: the reading before first, then the one after, which takes over the
        // sections the reading before found near the reach.
        for (const SshReading::Reach& reach : reaches) {
            before->dividingPatterns(SshReading::unknownKeys, reach);
            ASSERT_EQ(after->dividingPatterns(SshReading::usedValues, reach),
                sharing(fresh.dividingPatterns(SshReading::usedValues), reach))
                << "edit " << edit << ", taken over, " << qPrintable(reach.patterns.value(0).pattern);
        }
        before = after;
    }
    EXPECT_GE(added, editCount / 8);
    EXPECT_GE(deleted, editCount / 8);
    EXPECT_GE(moved, editCount / 8);
}

// A reading whose check asks for no sections (another part, or none) still finds those the reading before it
// found, from those, so that the next takes them over: through runs of edits where most readings only keep
// them, among sections that change what decides the parts lines read (a first ProxyJump, Match host or
// Match user), each reading asked tells the same patterns apart as a fresh reading of its files.
TEST_F(SshReadingTest, SectionsKeptByReadingsNotAskedAreThoseOfAFreshReading)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tUser u%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost h%1\n\tUseKeychain yes\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost web%1-*\n\tPort 2%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost j%1\n\tProxyJump b%1\n").arg(i % 3); },
        [](int i) { return QStringLiteral("\nMatch host *.dc%1.example\n\tUser dc%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nMatch user u%1\n\tPort 4%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *.dc%1.example\n\tIdentityFile ~/.ssh/k%1\n").arg(i % 4); },
    };
    std::mt19937 random(20261219);
    // Mostly sections of literal hosts; those that change what decides the parts, now and then.
    const auto made = [&](int i) { return kinds[random() % 5 ? random() % 3 : random() % std::size(kinds)](i); };
    QStringList pieces { QStringLiteral("Host *\n\tIgnoreUnknown UseKeychain\n") };
    for (int i = 0; i < 80; ++i) {
        pieces.append(made(i));
    }
    constexpr unsigned parts[] = { SshReading::unknownKeys, SshReading::fileCount, SshReading::jumpLoop,
        SshReading::usedValues, SshReading::unknownKeys | SshReading::usedValues, SshReading::everyPart };
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    for (const unsigned part : parts) {
        before->dividingPatterns(part);
    }
    constexpr int editCount = 90;
    for (int edit = 0; edit < editCount; ++edit) {
        editPieces(
            random, pieces, [&] { return made(edit); }, 20);
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        if (edit % 3 != 2) {
            after->keepDividingOfBefore();
        } else {
            SshReading::Source whole;
            whole.mainPath = config();
            whole.texts.insert(config(), pieces.join(QString()));
            const SshReading fresh(whole);
            for (const unsigned part : parts) {
                ASSERT_EQ(after->dividingPatterns(part), fresh.dividingPatterns(part))
                    << "edit " << edit << ", " << part;
                ASSERT_EQ(after->dividingSections(part).size(), fresh.dividingSections(part).size())
                    << "edit " << edit << ", " << part;
            }
        }
        before = after;
    }
}

// The parts a HostName or a User decides count what files included inside the sections they decide hold:
// a reading after each of many edits (sections with an Include added, deleted, moved, their headers
// changed, the included files' texts changed, one of them including another) tells the same patterns
// apart as a fresh reading of its files.
TEST_F(SshReadingTest, WhatAHostNameOrUserDecidesThroughIncludedFilesAfterEditsIsThatOfAFreshReading)
{
    const QString files[]
        = { path(QStringLiteral("a.conf")), path(QStringLiteral("b.conf")), path(QStringLiteral("c.conf")) };
    const QString texts[] = { QStringLiteral("IgnoreUnknown Foo*\nFoo1 yes\n"), QStringLiteral("User g\nPort 2201\n"),
        QStringLiteral("Host web*\n\tFoo2 no\n"),
        QStringLiteral("Match host h2.example\n\tInclude ") + files[0] + u'\n', QString() };
    const std::function<QString(int)> kinds[] = {
        [&](int i) { return QStringLiteral("\nMatch host h%1.example\n\tInclude %2\n").arg(i).arg(files[i % 3]); },
        [&](int i) {
            return QStringLiteral("\nHost web%1-*\n\tInclude %2\n\tUser u%1\n").arg(i % 4).arg(files[i % 3]);
        },
        [&](int i) {
            return QStringLiteral("\nMatch originalhost h%1\n\tPort 3%1\n\tInclude %2\n").arg(i).arg(files[i % 3]);
        },
        [&](int i) { return QStringLiteral("\nMatch user u%1\n\tInclude %2\n").arg(i).arg(files[i % 3]); },
        [](int i) { return QStringLiteral("\nHost h%1\n\tHostName h%1.example\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost web%1-*\n\tHostName h%1.example\n\tUser u%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nMatch host h%1.example\n\tFoo%1 yes\n").arg(i); },
    };
    std::mt19937 random(20261216);
    const auto made = [&](int i) { return kinds[random() % std::size(kinds)](i); };
    QStringList pieces = { QStringLiteral("Host *\n\tIgnoreUnknown Foo*\n") };
    for (int i = 1; i < 40; ++i) {
        pieces.append(made(i % 12));
    }
    QString included[] = { texts[0], texts[1], texts[3] };
    auto readingOf = [&](std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), { pieces });
        for (std::size_t f = 0; f < std::size(files); ++f) {
            source.pieces.insert(files[f], { { included[f] } });
        }
        source.glob = [](const QString& pattern) { return QStringList { pattern }; };
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    std::shared_ptr<const SshReading> before = readingOf(nullptr);
    constexpr unsigned parts[] = { SshReading::unknownKeys, SshReading::usedValues, SshReading::everyPart };
    for (const unsigned part : parts) {
        before->dividingPatterns(part);
    }
    constexpr int editCount = 80;
    int filesChanged = 0;
    for (int edit = 0; edit < editCount; ++edit) {
        if (editPieces(
                random, pieces, [&] { return made(edit % 12); }, 10, 5)
            == PieceEdit::callers) {
            included[random() % std::size(files)] = texts[random() % std::size(texts)];
            ++filesChanged;
        }
        const std::shared_ptr<const SshReading> after = readingOf(before);
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), pieces.join(QString()));
        for (std::size_t f = 0; f < std::size(files); ++f) {
            whole.texts.insert(files[f], included[f]);
        }
        whole.glob = [](const QString& pattern) { return QStringList { pattern }; };
        const SshReading fresh(whole);
        for (const unsigned part : parts) {
            ASSERT_EQ(after->dividingPatterns(part), fresh.dividingPatterns(part)) << "edit " << edit << ", " << part;
            ASSERT_EQ(after->dividingSections(part).size(), fresh.dividingSections(part).size())
                << "edit " << edit << ", " << part;
        }
        before = after;
    }
    EXPECT_GE(filesChanged, editCount / 8);
}

// Edits made one after another from one reading (each taken back, or its verdict asked before it is made)
// ask the same reaches over and over: the sections a reading after an edit finds near a reach are handed to
// the reading before, and taken over from it by the next reading made from it, whatever was asked between.
// Each reading, the one before included, tells the same patterns apart as a fresh reading of its files.
TEST_F(SshReadingTest, SectionsNearAReachHandedBetweenReadingsAreThoseOfAFreshReading)
{
    QStringList pieces { QStringLiteral("Host *\n\tServerAliveInterval 30\n") };
    for (int i = 0; i < 90; ++i) {
        pieces.append(i % 6 == 2 ? QStringLiteral("\nHost pre%1-*\n\tUser w%1\n\tProxyJump b%2\n").arg(i).arg(i % 5)
                : i % 6 == 4     ? QStringLiteral("\nMatch host *.dc%1.example\n\tPort 2%1\n").arg(i)
                                 : QStringLiteral("\nHost h%1\n\tHostName 10.0.0.%1\n").arg(i));
    }
    const auto readingOf = [&](const QStringList& texts, std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), { texts });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    const auto reach = [](const char* pattern) {
        return SshReading::Reach { false, {}, { { QString::fromUtf8(pattern), false, {}, {} } },
            SshReading::everyPart };
    };
    const SshReading::Reach reaches[]
        = { reach("pre20-*"), reach("pre44-*"), reach("pre20b-*"), reach("web.dc*"), reach("h3*") };
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        { "a section's User", [](QStringList& p) { p[21] = QStringLiteral("\nHost pre20-*\n\tUser v\n"); } },
        { "a section renamed", [](QStringList& p) { p[21] = QStringLiteral("\nHost pre20b-*\n\tUser w20\n"); } },
        { "a section deleted", [](QStringList& p) { p.removeAt(45); } },
        { "a section added before the others",
            [](QStringList& p) { p.insert(1, QStringLiteral("\nHost pre44-x*\n\tUser n\n")); } },
        { "a Match section's criterion",
            [](QStringList& p) { p[5] = QStringLiteral("\nMatch host web.dc*\n\tPort 22\n"); } },
    };
    const auto told = [&](const SshReading& reading, const SshReading::Reach& asked) {
        QStringList found;
        for (const unsigned part : { SshReading::unknownKeys, SshReading::jumpLoop, SshReading::everyPart }) {
            for (const SshReading::NamePattern& pattern : reading.dividingPatterns(part, asked)) {
                found.append(QString::number(part) + u':' + pattern.pattern);
            }
        }
        return found.join(u' ').toStdString();
    };
    const auto fresh = [&](const QStringList& texts, const SshReading::Reach& asked) {
        return told(*readingOf(texts, nullptr), asked);
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        QStringList edited = pieces;
        e.edit(edited);
        // A reading asked of every name's patterns, none of these reaches.
        const std::shared_ptr<const SshReading> base = readingOf(pieces, nullptr);
        told(*base, reach("*"));
        for (const SshReading::Reach& asked : reaches) {
            SCOPED_TRACE(asked.patterns.front().pattern.toStdString());
            // The verdict asked first, then the edit made: two readings of the same files made from one.
            const auto checked = readingOf(edited, base);
            EXPECT_EQ(told(*checked, asked), fresh(edited, asked));
            const auto made = readingOf(edited, base);
            EXPECT_EQ(told(*made, asked), fresh(edited, asked));
            // The reading before, given what the readings after it found.
            EXPECT_EQ(told(*base, asked), fresh(pieces, asked));
            // Taken back: a reading of the files before, made after the edit's.
            EXPECT_EQ(told(*readingOf(pieces, made), asked), fresh(pieces, asked));
        }
    }
}

// The sections telling names apart and their keys are kept with a reading and made by the next from them,
// the sections of the spans that differ made and keyed anew: through runs of edits and undos (each undo a
// reading made after the edit's), among sections that change what decides the parts lines read and HostName
// values that put other text around the names a Match host list tests, each reading asked, and each left
// unasked now and then, gives the sections a fresh reading of its files gives, keyed as its own are keyed.
TEST_F(SshReadingTest, KeysOfTheSectionsTellingNamesApartAfterEditsAndUndosAreThoseOfAFreshReading)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tUser u%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *-%1-*\n\tUser w%1\n\tProxyJump b%2\n").arg(i).arg(i % 3); },
        [](int i) { return QStringLiteral("\nHost *-%1-*\n\tHostName %h.corp.example\n\tPort 2%1\n").arg(i % 5); },
        [](int i) { return QStringLiteral("\nMatch host *.dc%1.example,h%1\n\tProxyJump b%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost app%1\n\tHostName %h.c%1.example\n").arg(i); },
        [](int i) { return QStringLiteral("\nMatch user u%1\n\tPort 4%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *-%1-* !*-x-*\n\tFoo yes\n").arg(i % 6); },
    };
    std::mt19937 random(20261216);
    const auto made = [&](int i) { return kinds[random() % std::size(kinds)](i); };
    QStringList pieces { QStringLiteral("Host *\n\tIgnoreUnknown Foo*\n") };
    for (int i = 0; i < 60; ++i) {
        pieces.append(made(i));
    }
    constexpr unsigned parts[]
        = { SshReading::unknownKeys, SshReading::jumpLoop, SshReading::usedValues, SshReading::everyPart };
    const auto keyed = [](const QList<SshReading::DividingSection>& sections) {
        QByteArray key;
        for (const SshReading::DividingSection& section : sections) {
            NameRegions::appendSectionKey(key, section);
        }
        return key;
    };
    const auto agrees = [&](const SshReading& reading, const QStringList& texts, int edit) {
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), texts.join(QString()));
        const SshReading fresh(whole);
        for (const unsigned part : parts) {
            const QByteArray key = reading.dividingSectionsKey(part);
            ASSERT_TRUE(key == fresh.dividingSectionsKey(part)) << "edit " << edit << ", " << part;
            ASSERT_TRUE(key == keyed(reading.dividingSections(part))) << "edit " << edit << ", " << part;
            ASSERT_TRUE(reading.dividingSections(part) == fresh.dividingSections(part))
                << "edit " << edit << ", " << part;
        }
    };
    const ReadingOf readingOf = [&](const QStringList& texts, std::shared_ptr<const SshReading> previous) {
        return readingAfter(texts, std::move(previous));
    };
    std::shared_ptr<const SshReading> current = readingOf(pieces, nullptr);
    agrees(*current, pieces, -1);
    constexpr int editCount = 90;
    const int undone = editsAndUndos(random, pieces, current, made, editCount, readingOf,
        [&](const SshReading& before, const QStringList& was, const SshReading& after, int edit) {
            agrees(before, was, edit);
            agrees(after, pieces, edit);
        });
    EXPECT_GE(undone, editCount / 5);
}

// The patterns telling names apart are kept with a reading and made by the next from them, the sections of
// the spans that differ looked at anew: through runs of edits and undos (each undo a reading made after the
// edit's), among patterns several sections give (one edited away while another still gives it after it, or
// before it), Match host lists that HostName values shape, negated patterns and sections of an included file,
// each reading asked (and each left unasked now and then) gives the patterns a fresh reading of its files gives.
TEST_F(SshReadingTest, PatternsTellingNamesApartAfterEditsAndUndosAreThoseOfAFreshReading)
{
    const QString included = path(QStringLiteral("in.conf"));
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tUser u%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *-%1-*\n\tUser w%1\n\tProxyJump b%1\n").arg(i % 5); },
        [](int i) { return QStringLiteral("\nHost *-%1-* pre%1*\n\tUseKeychain yes\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *-%1-*\n\tHostName %h.c%1.example\n\tPort 2%1\n").arg(i % 3); },
        [](int i) { return QStringLiteral("\nMatch host *.dc%1.example,h%1\n\tProxyJump b%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost *-%1-* !*-x-*\n\tUseKeychain no\n").arg(i % 6); },
        [&](int i) { return QStringLiteral("\nHost grp%1-*\n\tInclude %2\n").arg(i % 3).arg(included); },
    };
    std::mt19937 random(20261217);
    // Mostly sections of wildcard patterns; a section with an Include now and then.
    const auto made
        = [&](int i) { return kinds[random() % (random() % 6 ? std::size(kinds) - 1 : std::size(kinds))](i); };
    QStringList pieces { QStringLiteral("Host *\n\tIgnoreUnknown UseKeychain\n") };
    for (int i = 0; i < 60; ++i) {
        pieces.append(made(i));
    }
    const QString includedText = QStringLiteral("Host in*\n\tUser i\nMatch host *-1-*\n\tPort 23\n");
    const auto readingOf = [&](const QStringList& texts, std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), { texts });
        source.pieces.insert(included, { { includedText } });
        source.glob = [](const QString& pattern) { return QStringList { pattern }; };
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    constexpr unsigned parts[] = { SshReading::unknownKeys, SshReading::fileCount, SshReading::usedValues,
        SshReading::unknownKeys | SshReading::usedValues, SshReading::everyPart };
    const auto agrees = [&](const SshReading& reading, const QStringList& texts, int edit) {
        SshReading::Source whole;
        whole.mainPath = config();
        whole.texts.insert(config(), texts.join(QString()));
        whole.texts.insert(included, includedText);
        whole.glob = [](const QString& pattern) { return QStringList { pattern }; };
        const SshReading fresh(whole);
        for (const unsigned part : parts) {
            ASSERT_EQ(reading.dividingPatterns(part), fresh.dividingPatterns(part)) << "edit " << edit << ", " << part;
        }
    };
    std::shared_ptr<const SshReading> current = readingOf(pieces, nullptr);
    agrees(*current, pieces, -1);
    constexpr int editCount = 150;
    int changed = 0;
    int kept = 0;
    const int undone = editsAndUndos(random, pieces, current, made, editCount, readingOf,
        [&](const SshReading& before, const QStringList& was, const SshReading& after, int edit) {
            agrees(before, was, edit);
            agrees(after, pieces, edit);
            (after.dividingPatterns(SshReading::everyPart) == before.dividingPatterns(SshReading::everyPart) ? kept
                                                                                                             : changed)
                += 1;
        });
    EXPECT_GE(undone, editCount / 5);
    EXPECT_GE(kept, editCount / 8);
    EXPECT_GE(changed, editCount / 12);
}

// The sections near a reach no reading asked before are looked up by the literal text their Host patterns
// begin and end with (in lower case, up to a wildcard or a letter beyond ASCII), from maps handed from reading
// to reading as sections are added, deleted, moved and changed: a pattern whose literal start is shorter than
// the reach's, longer, or none at all, in capitals, negated, or beside a literal name, is found as a visit of
// every section finds it. Each reading tells apart, for each reach, what a fresh reading of its files does.
TEST_F(SshReadingTest, SectionsNearAReachLookedUpByTheirPatternsEndsAreThoseOfAFreshReading)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost pre%1-*\n\tUser w%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost PRE%1*\n\tPort 2%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *.dc%1.example\n\tUser d%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost p*%1\n\tUser p%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost w\u00e9b%1-*\n\tUser x%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost !pre%1-a pre%1-?\n\tUser n%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost h%1 pre%1x-*\n\tUser hx%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *web%1\n\tProxyJump b%1\n").arg(i); },
    };
    std::mt19937 random(20261217);
    const auto made = [&](int i) {
        // Now and then a Match section, which every reach asks.
        return random() % 20 == 0 ? QStringLiteral("\nMatch host pre%1-*\n\tUser m%1\n").arg(i)
                                  : kinds[random() % std::size(kinds)](i);
    };
    QStringList pieces { QStringLiteral("Host *\n\tServerAliveInterval 30\n") };
    for (int i = 1; i < 160; ++i) {
        pieces.append(made(i % 40));
    }
    // Reaches of the number of an edit: each new to the reading asked, which looks its sections up.
    const auto reach = [](const QString& pattern, int n, const QString& after = {}) {
        return SshReading::Reach { false, {},
            { { pattern.arg(n), !after.isEmpty(), {}, after.isEmpty() ? QString() : after.arg(n) } },
            SshReading::everyPart };
    };
    const auto reaches = [&](int n) {
        return std::vector<SshReading::Reach> {
            reach(QStringLiteral("pre%1-*"), n),
            reach(QStringLiteral("pre-new%1-*"), n),
            reach(QStringLiteral("PRE%1*"), n),
            reach(QStringLiteral("pre%1x-web"), n),
            reach(QStringLiteral("*.dc%1.example"), n),
            reach(QStringLiteral("*web%1"), n),
            reach(QStringLiteral("w\u00e9b%1-*"), n),
            reach(QStringLiteral("h%1*"), n, QStringLiteral(".dc%1.example")),
            reach(QStringLiteral("pz*q%1"), n),
        };
    };
    const auto sharing = [](QList<SshReading::NamePattern> patterns, const SshReading::Reach& asked) {
        patterns.removeIf([&](const SshReading::NamePattern& divider) {
            return std::none_of(asked.patterns.begin(), asked.patterns.end(),
                [&](const SshReading::NamePattern& within) { return NameRegions::canShare(within, divider); });
        });
        return patterns;
    };
    std::shared_ptr<const SshReading> reading = readingAfter(pieces, nullptr);
    constexpr int editCount = 40;
    for (int edit = 0; edit <= editCount; ++edit) {
        if (edit > 0) {
            editPieces(
                random, pieces, [&] { return made(edit % 40); }, 20);
            reading = readingAfter(pieces, reading);
        }
        const std::shared_ptr<const SshReading> fresh = readingAfter(pieces, nullptr);
        for (const unsigned part : { SshReading::usedValues, SshReading::jumpLoop, SshReading::everyPart }) {
            for (const SshReading::Reach& asked : reaches(edit)) {
                ASSERT_EQ(reading->dividingPatterns(part, asked), sharing(fresh->dividingPatterns(part), asked))
                    << "edit " << edit << ", " << part << ", " << qPrintable(asked.patterns.front().pattern);
            }
        }
    }
}

// Readings nobody asks for the patterns telling names apart (that of an undo, or of each step of an edit)
// stand between those asked, in runs of any length: each takes over from the reading before it the sections
// reading each part and those near each reach as the reading after it is made, and the reading asked after
// them tells the same patterns apart as a fresh reading of its files, for every part and reach. A section's
// lines change which parts it reads (a ProxyJump, an IgnoreUnknown, a Match testing the user come and go).
TEST_F(SshReadingTest, SectionsTakenOverAcrossReadingsNeverAskedAreThoseOfAFreshReading)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tHostName h%1.example\n\tUser u%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost pre%1-*\n\tUser w%1\n\tProxyJump b%2\n").arg(i).arg(i % 5); },
        [](int i) { return QStringLiteral("\nHost *.dc%1.example\n\tIgnoreUnknown Foo*\n\tFoo%1 yes\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nMatch host *.dc%1.example\n\tPort 2%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nMatch user u%1\n\tPort 4%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost web%1-* !web%1-a\n\tHostName w%1\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost b%1\n\tPort 22%1\n").arg(i % 5); },
    };
    std::mt19937 random(20261216);
    const auto made = [&](int i) { return kinds[random() % std::size(kinds)](i); };
    QStringList pieces { QStringLiteral("Host *\n\tServerAliveInterval 30\n") };
    for (int i = 1; i < 60; ++i) {
        pieces.append(made(i % 20));
    }
    const auto reach = [](const char* pattern) {
        return SshReading::Reach { false, {}, { { QString::fromUtf8(pattern), false, {}, {} } },
            SshReading::everyPart };
    };
    const SshReading::Reach reaches[] = { reach("pre3-*"), reach("web.dc*"), reach("h1*"), reach("*.dc2.example") };
    constexpr unsigned parts[] = { SshReading::unknownKeys, SshReading::jumpLoop, SshReading::everyPart };
    const auto told = [&](const SshReading& reading) { return dividingTold(reading, parts, reaches); };
    std::shared_ptr<const SshReading> reading = readingAfter(pieces, nullptr);
    told(*reading);
    constexpr int editCount = 90;
    int unasked = 0;
    for (int edit = 0; edit < editCount; ++edit) {
        editPieces(
            random, pieces, [&] { return made(edit % 20); }, 20);
        reading = readingAfter(pieces, reading);
        // Four readings in five are never asked: runs of them stand between those asked.
        if (random() % 5 != 0) {
            ++unasked;
            continue;
        }
        ASSERT_EQ(told(*reading), told(*readingAfter(pieces, nullptr))) << "edit " << edit;
    }
    EXPECT_GE(unasked, editCount / 2);
}

// Readings never asked between two asked, in which what decides the parts lines read changes (a second
// pass, a `Match user`, a ProxyJump comes or goes beside `Match host` sections): a reading that has not
// counted the lines deciding the parts takes over no list of the reading before, one that has takes over
// those found where the same decides them, and the reading asked last tells the same patterns apart as a
// fresh reading of its files, for every part and reach.
TEST_F(SshReadingTest, SectionsTakenOverWhereWhatDecidesThePartsChangesAreThoseOfAFreshReading)
{
    const QStringList around {
        QStringLiteral("Host *\n\tServerAliveInterval 30\n"),
        QStringLiteral("\nMatch host *.dc1.example\n\tPort 21\n"),
        QStringLiteral("\nHost pre1-*\n\tUser w1\n\tProxyJump b1\n"),
        QStringLiteral("\nHost *.dc2.example\n\tIgnoreUnknown Foo*\n\tFoo2 yes\n"),
        QStringLiteral("\nHost h1\n\tHostName h1.dc1.example\n\tUser u1\n"),
        QStringLiteral("\nHost b1\n\tPort 221\n"),
    };
    const QString plain = QStringLiteral("\nHost x\n\tPort 1\n");
    const QString plainAgain = QStringLiteral("\nHost x\n\tPort 2\n");
    const QString secondPass = QStringLiteral("\nHost x\n\tCanonicalizeHostname yes\n\tCanonicalDomains example\n");
    const QString finalPass = QStringLiteral("\nMatch final host *.dc3.example\n\tUser f\n");
    const QString matchUser = QStringLiteral("\nMatch user u1\n\tPort 41\n");
    const QString jump = QStringLiteral("\nHost web-*\n\tProxyJump b1\n");
    // The texts of one section, edited in turn: the first and the last reading are asked, those between
    // are not.
    const struct {
        const char* what;
        std::vector<QString> steps;
    } cases[] = {
        { "nothing deciding the parts changes", { plain, plainAgain, plain, plainAgain } },
        { "a second pass comes", { plain, secondPass, secondPass + u'\n' } },
        { "a second pass goes", { secondPass, plain, plainAgain } },
        { "a second pass comes and goes", { plain, secondPass, plain, plainAgain } },
        { "a final pass comes", { plain, finalPass, finalPass + u'\n', plain } },
        { "a Match user comes and goes", { plain, matchUser, plain + u'\n', matchUser + u'\n' } },
        { "a ProxyJump comes", { plain, jump, jump + u'\n' } },
    };
    const SshReading::Reach reaches[] = {
        { false, {}, { { QStringLiteral("pre1-*"), false, {}, {} } }, SshReading::everyPart },
        { false, {}, { { QStringLiteral("*.dc1.example"), false, {}, {} } }, SshReading::everyPart },
    };
    constexpr unsigned parts[] = { SshReading::unknownKeys, SshReading::usedValues, SshReading::everyPart };
    const auto told = [&](const SshReading& reading) { return dividingTold(reading, parts, reaches); };
    for (const auto& c : cases) {
        std::shared_ptr<const SshReading> reading;
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            QStringList pieces = around;
            pieces.insert(3, c.steps[step]);
            reading = readingAfter(pieces, reading);
            if (step == 0) {
                told(*reading);
            }
        }
        QStringList pieces = around;
        pieces.insert(3, c.steps.back());
        EXPECT_EQ(told(*reading), told(*readingAfter(pieces, nullptr))) << c.what;
    }
}

// The HostName values a second pass may test, which a reading after an edit takes over changed by the lines
// of the spans that differ, tell the same as those of a fresh reading after a run of edits (values added
// past those indexed, taken out, written twice, ending in a dot, beyond ASCII, in capitals, putting the
// name in, and the canonical domains changed): every Host line's reach in either pass, and its second pass
// test of each name.
TEST_F(SshReadingTest, HostNameValuesTakenOverTellTheSecondPassAsAFreshReading)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tHostName 10.%2.%3.1\n").arg(i).arg(i % 7).arg(i); },
        [](int i) { return QStringLiteral("\nHost s%1\n\tHostName s%1.corp.example\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost d%1\n\tHostName web%1.corp.example.\n").arg(i % 9); },
        [](int i) { return QStringLiteral("\nHost n%1\n\tHostName w\u00e9b%1\n").arg(i % 5); },
        [](int i) { return QStringLiteral("\nHost *.pa%1\n\tHostName %h.dc%1.example\n").arg(i % 3); },
        [](int i) { return QStringLiteral("\nHost dup%1\n\tHostName shared.example\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost c%1\n\tHostName WEB%1.Corp.Example\n").arg(i % 13); },
        [](int i) { return QStringLiteral("\nHost k%1\n\tCanonicalDomains dc%1.example\n").arg(i % 2); },
    };
    std::mt19937 random(20261217);
    // Mostly values no line held before: past some dozens added, they are indexed with the others.
    const auto made = [&](int i) {
        const std::size_t kind = random() % 10;
        return kinds[kind < std::size(kinds) ? kind : 0](i);
    };
    QStringList pieces { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains corp.example lab\n") };
    for (int i = 1; i < 40; ++i) {
        pieces.append(made(i));
    }
    const QList<QStringList> lines = { { QStringLiteral("web*") }, { QStringLiteral("*.corp.example") },
        { QStringLiteral("10.3.*") }, { QStringLiteral("web1?.corp.example") }, { QStringLiteral("*.dc1.example") },
        { QStringLiteral("s1*"), QStringLiteral("!s12*") }, { QStringLiteral("w\u00e9b*") },
        { QStringLiteral("shared.example.lab") }, { QStringLiteral("*b7.corp.example") },
        { QStringLiteral("nothing*") } };
    QStringList names;
    for (const QString& stem : { QStringLiteral("h1"), QStringLiteral("s12"), QStringLiteral("web1"),
             QStringLiteral("d3"), QStringLiteral("n2"), QStringLiteral("dup4"), QStringLiteral("c7"),
             QStringLiteral("x"), QStringLiteral("WEB12") }) {
        for (const QString& end : { QString(), QStringLiteral(".pa1"), QStringLiteral(".corp.example") }) {
            names.append(stem + end);
        }
    }
    const auto told = [&](const SshReading& reading) {
        QStringList found;
        for (const QStringList& patterns : lines) {
            const std::optional<SshReading::Reach> reach = reading.reachInEitherPass(patterns);
            found.append(patterns.join(u',') + u'=');
            if (!reach) {
                found.append(QStringLiteral("any"));
            }
            for (const SshReading::NamePattern& pattern : reach ? reach->patterns : QList<SshReading::NamePattern>()) {
                found.append(pattern.before + u'[' + pattern.pattern + u']' + pattern.after);
            }
            const auto matches = reading.secondPassMatcher(patterns);
            for (const QString& name : std::as_const(names)) {
                if (matches(name)) {
                    found.append(name);
                }
            }
        }
        return found.join(u' ').toStdString();
    };
    std::shared_ptr<const SshReading> reading = readingAfter(pieces, nullptr);
    told(*reading);
    constexpr int editCount = 160;
    int unasked = 0;
    for (int edit = 0; edit < editCount; ++edit) {
        editPieces(
            random, pieces, [&] { return made(100 + edit); }, 20);
        reading = readingAfter(pieces, reading);
        // Three readings in four are never asked: runs of them stand between those asked.
        if (random() % 4 != 0) {
            ++unasked;
            continue;
        }
        ASSERT_EQ(told(*reading), told(*readingAfter(pieces, nullptr))) << "edit " << edit;
    }
    EXPECT_GE(unasked, editCount / 2);
}

// What a first reading prepares for the first edits (its HostName targets and values, the sections reading
// unknown keys, the literal sections holding one, the names standing for themselves) is taken over by the
// readings after edits never asked, and those tell the same as a fresh reading of their files.
TEST_F(SshReadingTest, WhatAFirstReadingPreparesForEditsIsTakenOverAsAFreshReadingTellsIt)
{
    const std::function<QString(int)> kinds[] = {
        [](int i) { return QStringLiteral("\nHost h%1\n\tHostName 10.1.%1.1\n\tUser u%1\n").arg(i); },
        [](int i) { return QStringLiteral("\nHost *.pa%1\n\tHostName %h.dc%1.example\n").arg(i % 3); },
        [](int i) { return QStringLiteral("\nHost web%1-*\n\tUnknownKey%1 on\n").arg(i % 4); },
        [](int i) { return QStringLiteral("\nHost s%1\n\tHostName s%1.corp.example.\n").arg(i % 6); },
    };
    const auto holdingUnknown
        = [](int i) { return QStringLiteral("\nHost k%1\n\tIgnoreUnknown Foo*\n\tFoo%1 yes\n").arg(i % 3); };
    std::mt19937 random(20261218);
    // A literal section holding an unknown key one time in twelve: the files come to hold one and none in turn.
    const auto made
        = [&](int i) { return random() % 12 == 0 ? holdingUnknown(i) : kinds[random() % std::size(kinds)](i); };
    QStringList pieces { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tIgnoreUnknown UseKeychain\n") };
    for (int i = 1; i < 12; ++i) {
        pieces.append(kinds[std::size_t(i) % std::size(kinds)](i));
    }
    const QStringList patterns[] = { { QStringLiteral("s1*") }, { QStringLiteral("*.corp.example") },
        { QStringLiteral("10.1.2*") }, { QStringLiteral("x.pa1.dc1.example") } };
    const auto told = [&](const SshReading& reading) {
        QStringList found { QString::number(reading.readsOwnAny(SshReading::unknownKeys)) };
        for (const SshReading::NamePattern& pattern : reading.dividingPatterns(SshReading::unknownKeys)) {
            found.append(pattern.pattern);
        }
        QStringList standing;
        reading.namesStandingForThemselves(false).forEach([&](const QString& name) { standing.append(name); });
        standing.sort();
        found += standing;
        for (const QStringList& line : patterns) {
            const std::optional<SshReading::Reach> reach = reading.reachInEitherPass(line);
            found.append(
                line.join(u',') + (reach ? u'=' + QString::number(reach->patterns.size()) : QStringLiteral("=any")));
            found += reading.namesReachingPatternInSecondPass(line.constFirst())
                         .value_or(QStringList { QStringLiteral("any") });
        }
        return found.join(u' ').toStdString();
    };
    std::shared_ptr<const SshReading> reading = readingAfter(pieces, nullptr);
    reading->makeWhatEditsTakeOver();
    for (int edit = 0; edit < 90; ++edit) {
        editPieces(
            random, pieces, [&] { return made(40 + edit); }, 8);
        reading = readingAfter(pieces, reading);
        if (edit % 3 == 2) {
            ASSERT_EQ(told(*reading), told(*readingAfter(pieces, nullptr))) << "edit " << edit;
        }
    }
}

// The names of literal sections whose HostName comes to what a pattern takes in a second pass: every name of
// a section whose HostName is one host name, and the names of one whose HostName puts the name in each by
// the host name it makes of it, in reading order.
TEST_F(SshReadingTest, TheNamesOfEachSectionAHostNameBringsToAPatternAreFound)
{
    const SshReading read = reading(QStringLiteral("Host *\n\tCanonicalizeHostname yes\n"
                                                   "Host a1 a2\n\tHostName Web.corp.example\n"
                                                   "Host b1 B2\n\tHostName %h.corp.example\n"
                                                   "Host c\n\tHostName other.example\n"));
    const struct {
        const char* pattern;
        QStringList names;
    } cases[] = {
        { "web.corp.example", { QStringLiteral("a1"), QStringLiteral("a2") } },
        { "*.corp.example",
            { QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("B2") } },
        { "b2.corp.*", { QStringLiteral("B2") } },
        { "*.example",
            { QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("B2"),
                QStringLiteral("c") } },
        { "other*", { QStringLiteral("c") } },
        { "*.org", {} },
        // No literal start or end: every host name is looked at, by the characters it holds.
        { "*corp*", { QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("B2") } },
        { "*o?her*", { QStringLiteral("c") } },
        { "*b?.c*", { QStringLiteral("b1"), QStringLiteral("B2") } },
        { "*ex?mple*org*", {} },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read.namesReachingPatternInSecondPass(QString::fromLatin1(c.pattern)), c.names) << c.pattern;
    }
}

// The records a first reading of an ordinary file keeps once it has made what the first edits take over
// (as the document makes it on opening), by line: its pieces' records, the runs they stand in, and its
// tables of names.
TEST_F(SshReadingTest, AFirstReadingOfAnOrdinaryFileKeepsFewBytesALine)
{
    QStringList pieces { QStringLiteral("# an ordinary configuration\n") };
    qsizetype lines = 1;
    for (int i = 0; i < 2000; ++i) {
        if (i % 200 == 0) {
            pieces.append(QStringLiteral("\nHost web-%1-* *.rack%1.example.com\n    User deploy\n").arg(i / 200));
            lines += 3;
        }
        pieces.append(QStringLiteral("Host h%1 h%1.example.com\n    HostName 10.0.%2.%3\n    User user%4\n"
                                     "    Port %5\n    IdentityFile ~/.ssh/id_%6\n")
                          .arg(i)
                          .arg(i / 256)
                          .arg(i % 256)
                          .arg(i % 97)
                          .arg(2000 + i % 1000)
                          .arg(i % 13));
        lines += 5;
    }
    pieces.append(QStringLiteral("\nHost *\n    ServerAliveInterval 30\n"));
    lines += 3;
    const std::shared_ptr<const SshReading> reading = readingAfter(pieces, nullptr);
    const QStringList names = reading->literalNames();
    ASSERT_EQ(names.size(), 2 * 2000);
    reading->verdict(names.constFirst());
    reading->literalNamesByEnds({ names.constFirst() }, {});
    reading->makeWhatEditsTakeOver();
    // About 110 bytes a line; the HostName targets made ahead of a file no second pass reads took 10 more, a
    // piece's address in each span of a run and an owner of each piece in the index by name 3, the HostName
    // targets' texts read backwards, copied for each, 27, the empty lead of each piece 13, tables of the names
    // (how many times each is written, those standing for themselves) with a node and a string of each name
    // 15, an index of the pieces by name holding a view of each name and a pointer to its piece 6, and a
    // HostName target for each name of a section rather than one for the section 10.
    EXPECT_LE(reading->recordBytes(), 112 * lines);
}

// A reading made ahead, as the document makes it on opening, holds the indexes of names a first edit's
// checks look names near a pattern up in: asking them then adds no record, where a reading not made ahead
// makes them. The tails of the names, which a pattern with text only between its wildcards is looked up
// by, take 8 bytes a character: those of a name of many characters are not made ahead.
TEST_F(SshReadingTest, AReadingMadeAheadHoldsTheIndexesAFirstEditLooksNamesUpIn)
{
    QString shortNames = QStringLiteral("Host *ab*\n\tUser a\n");
    QString jumps;
    for (int i = 0; i < 300; ++i) {
        shortNames += QStringLiteral("Host h%1ab%1\n\tPort 22\n").arg(i);
        jumps
            += QStringLiteral("Host *.dc%1.example\n\tProxyJump bastion%1.example\nHost bastion%1.example\n\tUser j\n")
                   .arg(i);
    }
    QString longName;
    for (int i = 0; longName.size() < 20'000; ++i) {
        longName += QStringLiteral("n%1").arg(i);
    }
    const struct {
        const char* what;
        QString text;
        QString pattern;
        bool madeAhead;
    } cases[] = {
        { "short names", shortNames, QStringLiteral("*ab1*"), true },
        { "jump hosts", jumps, QStringLiteral("*.dc1.example"), true },
        { "a long name", QStringLiteral("Host *ab*\n\tUser a\nHost %1ab\n\tPort 22\n").arg(longName),
            QStringLiteral("*ab*"), false },
    };
    for (const auto& c : cases) {
        const auto looked = [&](bool ahead) {
            const std::shared_ptr<const SshReading> made = readingAfter({ c.text }, nullptr);
            if (ahead) {
                const QStringList names = made->literalNames();
                made->verdict(names.constFirst());
                made->literalNamesByEnds({ names.constFirst() }, {});
                made->makeWhatEditsTakeOver();
            }
            const qint64 before = made->recordBytes();
            const std::optional<SshReading::Reach> reach = made->reachInEitherPass({ c.pattern });
            EXPECT_TRUE(reach && !reach->everyName) << c.what;
            if (reach) {
                made->literalNamesNearInfixes(*reach);
                made->jumpHostsNear(*reach);
            }
            return std::pair(before, made->recordBytes() - before);
        };
        const auto [firstBytes, madeOnAsking] = looked(false);
        const auto [aheadBytes, madeAfterAhead] = looked(true);
        EXPECT_GT(madeOnAsking, 0) << c.what;
        EXPECT_EQ(madeAfterAhead == 0, c.madeAhead) << c.what;
        if (!c.madeAhead) {
            EXPECT_GE(madeAfterAhead, 8 * longName.size()) << c.what;
            EXPECT_LT(aheadBytes - firstBytes, longName.size()) << c.what;
        }
    }
}

// A file given in runs of pieces as the writer hands them on (a run no edit touched as the same list),
// edited at random: pieces changed, added, removed and moved within and across runs, runs split and
// joined. Among the pieces: lines before any section (read in the section before them), Match and
// wildcard sections, unknown keys, lines ssh refuses and Includes of a file with lines of its own before
// its first section. Each reading after an edit parses exactly the strings that are new, lists the names
// written as a reading of the same pieces from scratch does, and tells every name, line by line, what a
// reading of the same text from scratch tells it.
TEST_F(SshReadingTest, ReadingsOfAFileGivenInRunsAgreeWithAFreshReadingOverRandomEdits)
{
    const QString included = path(QStringLiteral("inc.conf"));
    std::mt19937 random(20261215);
    int made = 0;
    // Each piece's text is new: one made again is a new string, never the text of another.
    const auto piece = [&] {
        const int n = ++made;
        const int host = int(random() % 24);
        switch (random() % 12) {
        case 0:
            return QStringLiteral("\nHost h%1 g%1\n\tUnknown%2 yes\n\tUser k%2\n").arg(host).arg(n);
        case 1:
            return QStringLiteral("\nMatch host h%1\n\tPort 2%2\n").arg(host).arg(n);
        case 2:
            return QStringLiteral("\tProxyJump lead%1\n").arg(n);
        case 3:
            return QStringLiteral("\nHost *%1\n\tUser w%2\n").arg(host).arg(n);
        case 4:
            return QStringLiteral("\nHost h%1 n%2\n\tHostName h%1.n%2\n").arg(host).arg(n);
        case 5:
            return n % 6 == 0 ? QStringLiteral("\nHost h%1\n\tPort\n\tUser r%2\n").arg(host).arg(n)
                              : QStringLiteral("\nHost h%1\n\tIdentityFile ~/.ssh/id%2\n").arg(host).arg(n);
        default:
            return QStringLiteral("\nHost h%1\n\tHostName 10.0.0.%2\n\tUser u%3\n").arg(host).arg(host).arg(n);
        }
    };
    QList<QStringList> runs;
    for (int r = 0; r < 12; ++r) {
        QStringList run;
        for (int i = 0; i < 8; ++i) {
            run.append(piece());
        }
        runs.append(run);
    }
    runs.first().first().remove(0, 1);
    // The last piece stays.
    runs.last().append(QStringLiteral("\nHost *\n\tUser last\n"));
    const auto includes = [&] {
        return std::any_of(runs.cbegin(), runs.cend(), [](const QStringList& run) {
            return std::any_of(
                run.cbegin(), run.cend(), [](const QString& text) { return text.contains(QStringLiteral("Include")); });
        });
    };
    QStringList names;
    for (int i = 0; i < 24; i += 3) {
        names.append(QStringLiteral("h%1").arg(i));
    }
    names += { QStringLiteral("g4"), QStringLiteral("h20.example"), QStringLiteral("other") };
    auto readingOf = [&](const QList<QStringList>& pieces, std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces.insert(config(), pieces);
        source.texts.insert(included, QStringLiteral("User inc\nHost h7\n\tPort 7\n"));
        source.glob = [](const QString& pattern) { return QStringList { pattern }; };
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    // The place of the `at`th piece, counting all but the last.
    const auto placeOf = [&](qsizetype at) {
        qsizetype r = 0;
        while (at >= runs.at(r).size()) {
            at -= runs.at(r++).size();
        }
        return std::pair { r, at };
    };
    const auto count = [&] {
        qsizetype size = 0;
        for (const QStringList& run : std::as_const(runs)) {
            size += run.size();
        }
        return size;
    };
    // `include` puts in a piece that includes a file, or takes it out: a run with one is read piece by piece,
    // the others whole.
    enum Edit { change, add, remove, move, split, join, include };
    constexpr int kinds = 7;
    int done[kinds] = {};
    std::shared_ptr<const SshReading> before = readingOf(runs, nullptr);
    int withInclude = 0;
    for (int round = 0; round < 150; ++round) {
        const bool includedBefore = includes();
        QSet<const QChar*> known;
        for (const QStringList& run : std::as_const(runs)) {
            for (const QString& text : run) {
                known.insert(text.constData());
            }
        }
        const qsizetype size = count();
        const auto [r, i] = placeOf(qsizetype(random() % quint32(size - 1)));
        const auto edit = Edit(random() % kinds);
        switch (edit) {
        case change:
            runs[r][i] = piece();
            break;
        case add:
            runs[r].insert(i, piece());
            break;
        case remove:
            if (size < 40) {
                continue;
            }
            runs[r].removeAt(i);
            break;
        case move: {
            const QString moved = runs[r].takeAt(i);
            const auto [to, at] = placeOf(qsizetype(random() % quint32(size - 1)));
            runs[to].insert(at, moved);
            break;
        }
        case split:
            if (i == 0) {
                continue;
            }
            runs.insert(r + 1, runs.at(r).mid(i));
            runs[r].resize(i);
            break;
        case join:
            if (r + 1 == runs.size()) {
                continue;
            }
            runs[r] += runs.takeAt(r + 1);
            break;
        case include:
            if (includedBefore) {
                for (QStringList& run : runs) {
                    for (QString& text : run) {
                        if (text.contains(QStringLiteral("Include"))) {
                            text = piece();
                        }
                    }
                }
            } else {
                runs[r].insert(
                    i, QStringLiteral("\nHost h%1\n\tInclude %2\n\tUser i%3\n").arg(i).arg(included).arg(++made));
            }
            break;
        }
        runs.removeIf([](const QStringList& run) { return run.isEmpty(); });
        ++done[edit];
        qsizetype newPieces = 0;
        for (const QStringList& run : std::as_const(runs)) {
            for (const QString& text : run) {
                newPieces += known.contains(text.constData()) ? 0 : 1;
            }
        }
        const std::shared_ptr<const SshReading> after = readingOf(runs, before);
        QString text;
        for (const QStringList& run : std::as_const(runs)) {
            text += run.join(QString());
        }
        const std::string what = "edit " + std::to_string(round);
        // Besides the main file's pieces, the included file's one, parsed anew when no Include read it before.
        const bool includedNow = includes();
        withInclude += includedNow ? 1 : 0;
        EXPECT_EQ(after->reuse().parsed, newPieces + (includedNow && !includedBefore ? 1 : 0)) << what;
        EXPECT_EQ(after->reuse().reused, count() - newPieces + (includedNow && includedBefore ? 1 : 0)) << what;
        EXPECT_EQ(after->textOf(config()), text) << what;
        // The names written are listed piece by piece: a reading of the same pieces lists them alike.
        const std::shared_ptr<const SshReading> fresh = readingOf(runs, nullptr);
        EXPECT_EQ(after->literalNames(), fresh->literalNames()) << what;
        EXPECT_EQ(after->jumpHosts(), fresh->jumpHosts()) << what;
        const std::shared_ptr<const SshReading> whole = readingOf({ { text } }, nullptr);
        for (const QString& name : std::as_const(names)) {
            EXPECT_EQ(described(*after, name), described(*whole, name)) << what << ", " << qPrintable(name);
        }
        // Every unknown key of the file, where each first stands.
        const auto unknown = [](const SshReading& reading) {
            QStringList keys = reading.verdict(QStringLiteral("other")).unknownKeys;
            keys.sort();
            return keys;
        };
        EXPECT_EQ(unknown(*after), unknown(*whole)) << what;
        // The patterns telling apart the names an edit of `Host *1` or `h1*` reaches (in a section
        // of an included file too) are those of all the patterns telling names apart that can share one.
        for (const QString& reached : { QStringLiteral("*1"), QStringLiteral("h1*") }) {
            const SshReading::NamePattern pattern { reached, false, {}, {} };
            for (const unsigned part : { SshReading::usedValues, SshReading::everyPart }) {
                QList<SshReading::NamePattern> sharing = after->dividingPatterns(part);
                sharing.removeIf([&](const auto& divider) { return !NameRegions::canShare(pattern, divider); });
                EXPECT_EQ(after->dividingPatterns(part, { false, {}, { pattern }, part }), sharing)
                    << what << ", " << qPrintable(reached);
            }
        }
        before = after;
    }
    for (const int times : done) {
        EXPECT_GE(times, 10);
    }
    // Files with an Include and files without.
    EXPECT_GE(withInclude, 10);
    EXPECT_LE(withInclude, 140);
}

// The facts of names a reading takes from the one before (the names written, the jump hosts, the names a
// pattern reaches through HostNames in a second pass, whether chains end at the jump hosts) are those a
// reading from scratch finds, after edits that keep those names and after edits that change them.
TEST_F(SshReadingTest, FactsOfNamesTakenFromTheReadingBeforeAreThoseOfAFreshReading)
{
    QStringList pieces = { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n"),
        QStringLiteral("\nHost bastion\n\tHostName 10.0.0.1\n"),
        QStringLiteral("\nHost *.dc1.example\n\tProxyJump bastion\n") };
    for (int i = 0; i < 8; ++i) {
        pieces.append(QStringLiteral("\nHost h%1\n\tHostName h%1.dc1.example\n\tUser u%1\n").arg(i));
    }
    pieces.append(QStringLiteral("\nHost *\n\tUser me\n"));
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        { "a User changed",
            [](QStringList& p) { p[5] = QStringLiteral("\nHost h2\n\tHostName h2.dc1.example\n\tUser x\n"); } },
        { "a HostName changed",
            [](QStringList& p) { p[5] = QStringLiteral("\nHost h2\n\tHostName h2.dc3.example\n\tUser x\n"); } },
        { "a jump host that jumps on",
            [](QStringList& p) { p[1] = QStringLiteral("\nHost bastion\n\tHostName 10.0.0.1\n\tProxyJump gate\n"); } },
        { "a HostName changed while a jump host jumps on",
            [](QStringList& p) { p[5] = QStringLiteral("\nHost h2\n\tHostName h2.dc4.example\n\tUser x\n"); } },
        { "the jump host that jumps on no more",
            [](QStringList& p) { p[1] = QStringLiteral("\nHost bastion\n\tHostName 10.0.0.1\n"); } },
        { "the section of a ProxyJump renamed to take the jump host",
            [](QStringList& p) { p[2] = QStringLiteral("\nHost bastion*\n\tProxyJump bastion\n"); } },
        { "that section renamed back",
            [](QStringList& p) { p[2] = QStringLiteral("\nHost *.dc1.example\n\tProxyJump bastion\n"); } },
        { "a line that decides every part in a section the HostName decides",
            [](QStringList& p) {
                p[2] = QStringLiteral("\nHost *.dc1.example\n\tProxyJump bastion\n\tConnectionAttempts 2\n");
            } },
        { "a HostName changed beside that section",
            [](QStringList& p) { p[5] = QStringLiteral("\nHost h2\n\tHostName h2.dc5.example\n\tUser x\n"); } },
        { "that line taken out",
            [](QStringList& p) { p[2] = QStringLiteral("\nHost *.dc1.example\n\tProxyJump bastion\n"); } },
        { "a HostName changed once more",
            [](QStringList& p) { p[5] = QStringLiteral("\nHost h2\n\tHostName h2.dc6.example\n\tUser x\n"); } },
        { "a wildcard section renamed",
            [](QStringList& p) { p[2] = QStringLiteral("\nHost *.dc2.example\n\tProxyJump bastion\n"); } },
        { "a host renamed", [](QStringList& p) { p[6] = QStringLiteral("\nHost g3\n\tHostName h3.dc1.example\n"); } },
        { "a HostName brought to another pattern",
            [](QStringList& p) { p[7] = QStringLiteral("\nHost h4\n\tHostName h4.dc2.example\n"); } },
        { "a new jump host", [](QStringList& p) { p[2] = QStringLiteral("\nHost *.dc2.example\n\tProxyJump h5\n"); } },
        { "a HostName that comes to a jump host",
            [](QStringList& p) { p[9] = QStringLiteral("\nHost h6\n\tHostName H5\n"); } },
        { "a host deleted", [](QStringList& p) { p.removeAt(4); } },
        { "a host added with a jump",
            [](QStringList& p) { p.insert(3, QStringLiteral("\nHost new\n\tProxyJump bastion,h0\n")); } },
        { "the HostName coming to a jump host made one that puts the name in",
            [](QStringList& p) { p[9] = QStringLiteral("\nHost h6\n\tHostName %h.dc1.example\n"); } },
        { "that HostName given text around the name no jump host has",
            [](QStringList& p) { p[9] = QStringLiteral("\nHost h6\n\tHostName %h.dc2.example\n"); } },
        { "that HostName given text around the name a jump host begins with",
            [](QStringList& p) { p[9] = QStringLiteral("\nHost h6\n\tHostName h%h\n"); } },
        { "a HostName changed beside it, which a jump chain now reads",
            [](QStringList& p) { p[6] = QStringLiteral("\nHost h3\n\tHostName h3.dc7.example\n"); } },
        { "CanonicalDomains added",
            [](QStringList& p) {
                p[0] = QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains example\n");
            } },
        { "the same text again", [](QStringList& p) { p[1] = QString(p[1].constData(), p[1].size()); } },
    };
    const QStringList patterns
        = { QStringLiteral("*.dc1.example"), QStringLiteral("*.dc2.example"), QStringLiteral("h*") };
    // The jump hosts by their ends, which a reading after takes over and looks HostNames up in.
    SshReading::Reach nearJump;
    nearJump.patterns = { { QStringLiteral("h*"), false, {}, {} } };
    auto facts = [&](const SshReading& reading) {
        QStringList found = reading.literalNames();
        for (const auto& [capitals, name] : reading.literalNamesInCapitals()) {
            found.append(capitals + u'=' + name);
        }
        found.append(QStringLiteral("|"));
        found += reading.jumpHosts();
        found += reading.jumpHostsNear(nearJump);
        for (const QString& pattern : patterns) {
            const auto reaching = reading.namesReachingPatternInSecondPass(pattern);
            found.append(pattern + u'=' + (reaching ? reaching->join(u',') : QStringLiteral("any")));
        }
        found.append(reading.chainsEndAtJumpHosts() ? QStringLiteral("chains end") : QStringLiteral("chains go on"));
        return found.join(u' ');
    };
    // What an edit reaches, as the check of a whole file asks it (the reading after first).
    auto reachOf = [](const SshReading& before, const SshReading& after) {
        const SshReading::Reach reach = after.namesChangedFrom(before);
        QStringList found = reach.literals;
        for (const SshReading::NamePattern& pattern : reach.patterns) {
            found.append(pattern.pattern + (pattern.anyCase ? QStringLiteral("/i") : QString()));
        }
        return QStringLiteral("%1 %2 %3").arg(reach.everyName).arg(reach.parts).arg(found.join(u',')).toStdString();
    };
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    facts(*before);
    int changed = 0;
    for (const auto& e : edits) {
        const QString was = facts(*before);
        const QStringList piecesBefore = pieces;
        e.edit(pieces);
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        // The reach of the edit first: the reading after takes over what the one before found.
        const std::string reached = reachOf(*before, *after);
        const QString now = facts(*after);
        EXPECT_EQ(now, facts(*readingAfter(pieces, nullptr))) << e.what;
        // Two readings from scratch, which have nothing to take over, find the same reach.
        const QStringList piecesAfter = std::exchange(pieces, piecesBefore);
        const std::shared_ptr<const SshReading> freshBefore = readingAfter(pieces, nullptr);
        pieces = piecesAfter;
        EXPECT_EQ(reached, reachOf(*freshBefore, *readingAfter(pieces, nullptr))) << e.what;
        changed += now != was;
        before = after;
    }
    // Most edits changed some fact of names: the readings did not all keep the first's.
    EXPECT_GE(changed, 6);
}

// Sections with jump hosts added and deleted, one edit after another: the reading after each takes the
// names written, their index by their ends, the jump hosts and whether chains end at them from the one
// before, counting again only the sections that differ, and finds what a reading from scratch finds. Among
// the edits: a name or jump host written only in the deleted section, one written elsewhere too, a name
// whose first place moves, a hop added that jumps on, a jump list.
TEST_F(SshReadingTest, NamesAndJumpHostsAfterSectionsAddedAndDeletedAreThoseOfAFreshReading)
{
    QStringList pieces
        = { QStringLiteral("Host *\n\tUser me\n"), QStringLiteral("\nHost bastion\n\tHostName 10.0.0.1\n") };
    for (int i = 0; i < 6; ++i) {
        pieces.append(QStringLiteral("\nHost *.dc%1.example\n\tProxyJump jump%1\n").arg(i));
        pieces.append(QStringLiteral("\nHost h%1 web%1\n\tHostName 10.0.1.%1\n").arg(i));
    }
    pieces.append(QStringLiteral("\nHost *\n\tPort 22\n"));
    const auto added
        = [](qsizetype at, const QString& text) { return [at, text](QStringList& p) { p.insert(at, text); }; };
    const auto deleted = [](qsizetype at) { return [at](QStringList& p) { p.removeAt(at); }; };
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        { "a section whose jump host no other names deleted", deleted(4) },
        { "a host deleted", deleted(4) },
        { "a section naming the bastion added",
            added(2, QStringLiteral("\nHost *.gw.example\n\tProxyJump bastion\n")) },
        { "a section whose jump host another names too deleted", deleted(2) },
        { "a host written twice added", added(3, QStringLiteral("\nHost web5 Dup\n\tUser d\n")) },
        { "the first place of a name written twice deleted", deleted(3) },
        { "a section with a new jump host added",
            added(5, QStringLiteral("\nHost *.lab.example\n\tProxyJump Gate\n")) },
        { "the section of the new jump host deleted", deleted(5) },
        { "a hop that jumps on added",
            [](QStringList& p) {
                p.insert(2, QStringLiteral("\nHost *.far.example\n\tProxyJump relay\n"));
                p.insert(3, QStringLiteral("\nHost relay\n\tProxyJump bastion\n"));
            } },
        { "the hop that jumps on deleted", deleted(3) },
        { "the section jumping through it deleted", deleted(2) },
        { "a jump list added", added(2, QStringLiteral("\nHost *.two.example\n\tProxyJump jump1,jump2\n")) },
        { "the jump list deleted", deleted(2) },
        { "every jump but one deleted",
            [](QStringList& p) {
                const QString kept = p[2];
                p.removeIf([&](const QString& text) { return text.contains(u"ProxyJump") && text != kept; });
            } },
        { "the last jump deleted", deleted(2) },
    };
    // The jump hosts a pattern reaches, found by their ends: every one the pattern matches, in any case.
    SshReading::Reach nearJump;
    nearJump.patterns = { { QStringLiteral("JUMP*"), true, {}, {} }, { QStringLiteral("*y"), false, {}, {} } };
    auto facts = [&](const SshReading& reading) {
        QStringList found = reading.literalNames();
        for (const auto& [capitals, name] : reading.literalNamesInCapitals()) {
            found.append(capitals + u'=' + name);
        }
        for (const QString& pattern : { QStringLiteral("web*"), QStringLiteral("jump*"), QStringLiteral("*p") }) {
            const auto near = reading.literalNamesByEnds({ pattern }, { QStringLiteral("Dup") });
            found.append(pattern + u'=' + (near ? near->join(u',') : QStringLiteral("any")));
        }
        found.append(QStringLiteral("|"));
        found += reading.jumpHosts();
        found.append(QStringLiteral("|"));
        found += reading.jumpHostsNear(nearJump);
        found.append(reading.chainsEndAtJumpHosts() ? QStringLiteral("chains end") : QStringLiteral("chains go on"));
        return found.join(u' ');
    };
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    QString was = facts(*before);
    for (const auto& e : edits) {
        e.edit(pieces);
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        // The reach of the edit first, as the check of a whole file asks it: the reading after takes over
        // what the one before found.
        after->namesChangedFrom(*before);
        const QString now = facts(*after);
        const std::shared_ptr<const SshReading> fresh = readingAfter(pieces, nullptr);
        EXPECT_EQ(now, facts(*fresh)) << e.what;
        EXPECT_NE(now, was) << e.what;
        QStringList covered = fresh->jumpHosts();
        covered.removeIf([&](const QString& host) { return !nearJump.covers(host); });
        EXPECT_EQ(fresh->jumpHostsNear(nearJump), covered) << e.what;
        was = now;
        before = after;
    }
    // Sections deleted one after another at random places, far past the names an index drops before it is
    // made anew: names beyond ASCII and in capitals among them, and jump hosts several sections name. Twice
    // the next deletion follows a reading from scratch asked for its names alone, whose index is not made.
    pieces = { QStringLiteral("Host *\n\tUser me\n") };
    for (int i = 0; i < 160; ++i) {
        pieces.append(QStringLiteral("\nHost h%1 W\u00e9b%1\n\tProxyJump jump%2\n").arg(i).arg(i % 40));
    }
    SshReading::Reach nearNames;
    nearNames.patterns = { { QStringLiteral("w\u00e9b1*"), true, {}, {} }, { QStringLiteral("h*7"), false, {}, {} } };
    std::mt19937 random(20261216);
    before = readingAfter(pieces, nullptr);
    facts(*before);
    for (int deletion = 0; deletion < 130; ++deletion) {
        pieces.removeAt(qsizetype(1 + random() % std::size_t(pieces.size() - 1)));
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        const std::shared_ptr<const SshReading> fresh = readingAfter(pieces, nullptr);
        if (deletion == 99 || deletion == 114) {
            ASSERT_EQ(after->literalNames(), fresh->literalNames()) << "deletion " << deletion;
            before = fresh;
            continue;
        }
        after->namesChangedFrom(*before);
        ASSERT_EQ(facts(*after), facts(*fresh)) << "deletion " << deletion;
        ASSERT_EQ(after->literalNamesNear(nearNames), fresh->literalNamesNear(nearNames)) << "deletion " << deletion;
        before = after;
    }
}

// A run of edits as a user makes them, each reading made from the one before and asked only what the
// check of an edit asks (the reach, the names and jump hosts near it, now and then the names standing for
// themselves): sections deleted far past the names a shared list keeps dropped beside it, renamed, and
// deletions taken back. The names, their spellings in capitals, the jump hosts and the names standing for
// themselves a reading takes over are those of a fresh reading, asked of a reading made beside it from
// the same one before: the next reading takes over from one never listed whole. Once with names beyond
// ASCII, once read twice with names written in capitals and in lower case both.
TEST_F(SshReadingTest, NamesTakenOverThroughRunsOfEditsAreThoseOfAFreshReading)
{
    const struct {
        const char* what;
        QString first;
        // A section, of its number, a name it shares with others and its jump host.
        QString section;
    } files[] = {
        { "names beyond ASCII", QStringLiteral("Host *\n\tUser me\n"),
            QStringLiteral("\nHost h%1 W\u00e9b%2\n\tProxyJump %3\n") },
        { "a second pass, names in capitals", QStringLiteral("Host *\n\tCanonicalizeHostname yes\n"),
            QStringLiteral("\nHost h%1 web%2 WEB%2\n\tProxyJump %3\n") },
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        QStringList pieces { file.first };
        for (int i = 0; i < 420; ++i) {
            // Jump hosts several sections name, and some only one does.
            const QString jump = i % 3 ? QStringLiteral("jump%1").arg(i % 90) : QStringLiteral("solo%1").arg(i);
            pieces.append(file.section.arg(i).arg(i % 200).arg(jump));
        }
        SshReading::Reach nearNames;
        nearNames.patterns
            = { { QStringLiteral("w\u00e9b1*"), true, {}, {} }, { QStringLiteral("h*7"), false, {}, {} } };
        SshReading::Reach nearJump;
        nearJump.patterns = { { QStringLiteral("JUMP1*"), true, {}, {} }, { QStringLiteral("solo*9"), false, {}, {} } };
        const auto facts = [&](const SshReading& reading) {
            QStringList found = reading.literalNames();
            for (const auto& [capitals, name] : reading.literalNamesInCapitals()) {
                found.append(capitals + u'=' + name);
            }
            found.append(QStringLiteral("|"));
            found += reading.jumpHosts();
            for (const bool jumps : { false, true }) {
                QStringList standing;
                reading.namesStandingForThemselves(jumps).forEach([&](const QString& name) { standing.append(name); });
                standing.sort();
                found.append(QStringLiteral("|"));
                found += standing;
            }
            found.append(QStringLiteral("|"));
            found += reading.literalNamesNear(nearNames);
            found += reading.jumpHostsNear(nearJump);
            const auto byEnds = reading.literalNamesByEnds({ QStringLiteral("h2*") }, {});
            found += byEnds.value_or(QStringList { QStringLiteral("any") });
            return found.join(u' ');
        };
        std::mt19937 random(20261217);
        std::vector<std::pair<qsizetype, QString>> deleted;
        std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
        facts(*before);
        int undone = 0;
        int renamed = 0;
        for (int edit = 0; edit < 360; ++edit) {
            const qsizetype at = qsizetype(1 + random() % std::size_t(pieces.size() - 1));
            // Deletions alone first, past the names a shared list keeps dropped beside it; then all three.
            if (edit >= 260 && edit % 3 == 0) {
                pieces.insert(deleted.back().first, deleted.back().second);
                deleted.pop_back();
                ++undone;
            } else if (edit >= 260 && edit % 3 == 1) {
                pieces[at] = QStringLiteral("\nHost r%1\n\tProxyJump jump%2\n").arg(edit).arg(edit % 90);
                ++renamed;
            } else {
                deleted.emplace_back(at, pieces.takeAt(at));
            }
            const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
            after->namesChangedFrom(*before);
            after->literalNamesNear(nearNames);
            after->jumpHostsNear(nearJump);
            if (edit % 25 == 12) {
                after->namesStandingForThemselves(edit % 2 == 0);
            }
            if (edit % 9 == 0) {
                const std::shared_ptr<const SshReading> beside = readingAfter(pieces, before);
                beside->namesChangedFrom(*before);
                ASSERT_EQ(facts(*beside), facts(*readingAfter(pieces, nullptr))) << "edit " << edit;
            }
            before = after;
        }
        EXPECT_EQ(facts(*before), facts(*readingAfter(pieces, nullptr)));
        EXPECT_GE(undone, 30);
        EXPECT_GE(renamed, 30);
    }
}

// The first line of each unknown key, which ssh stops at, taken over by each reading from the one before
// through a run of edits: sections deleted before and after the first of a key, keys added earlier than
// their first line and taken out there, sections renamed and deletions taken back. Each reading asked
// (not all are: the next then finds the keys itself) tells each name what a fresh reading tells it.
TEST_F(SshReadingTest, UnknownKeysTakenOverThroughRunsOfEditsAreThoseOfAFreshReading)
{
    QStringList pieces { QStringLiteral("Host *\n\tServerAliveInterval 30\n") };
    const auto section = [](int i, int key) {
        return key < 0 ? QStringLiteral("\nHost h%1\n\tUser u%1\n").arg(i)
                       : QStringLiteral("\nHost h%1\n\tUser u%1\n\tUnknown%2 yes\n").arg(i).arg(key);
    };
    for (int i = 0; i < 60; ++i) {
        pieces.append(section(i, i % 7 == 3 ? i % 3 : -1));
    }
    const QStringList names { QStringLiteral("h3"), QStringLiteral("h40"), QStringLiteral("other") };
    std::mt19937 random(20261218);
    std::vector<std::pair<qsizetype, QString>> deleted;
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    before->verdict(QStringLiteral("other"));
    for (int edit = 0; edit < 150; ++edit) {
        const qsizetype at = qsizetype(1 + random() % std::size_t(pieces.size() - 1));
        switch (random() % 4) {
        case 0:
            deleted.emplace_back(at, pieces.takeAt(at));
            break;
        case 1:
            if (!deleted.empty()) {
                pieces.insert(deleted.back().first, deleted.back().second);
                deleted.pop_back();
            }
            break;
        case 2:
            pieces[at] = section(100 + edit, int(random() % 5) - 1);
            break;
        default:
            pieces.insert(at, section(100 + edit, int(random() % 5) - 1));
            break;
        }
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        if (edit % 4 != 1) {
            const std::shared_ptr<const SshReading> fresh = readingAfter(pieces, nullptr);
            for (const QString& name : names) {
                ASSERT_EQ(described(*after, name), described(*fresh, name))
                    << "edit " << edit << ", " << qPrintable(name);
            }
        }
        before = after;
    }
}

// The names a pattern reaches through HostNames in a second pass, with the HostName targets taken from
// the reading before in runs of spans and made again only where the spans differ, are those a reading
// from scratch finds, in the same order, after edits across a file of many pieces: HostNames changed at
// either end of a run, hosts added inside one and taken out, a run's worth of pieces changed, the
// HostName of a wildcard section (which any name may come to) given a token and taken back.
TEST_F(SshReadingTest, NamesReachedThroughHostNamesAfterEditsAcrossRunsAreThoseOfAFreshReading)
{
    QStringList pieces = { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n") };
    for (int i = 0; i < 300; ++i) {
        const QString target = i % 7 == 3 ? QStringLiteral("%h.dc%1.example").arg(i % 3)
                                          : QStringLiteral("n%1.dc%2.example").arg(i % 50).arg(i % 3);
        pieces.append(QStringLiteral("\nHost h%1 H%1x\n\tHostName %2\n").arg(i).arg(target));
    }
    pieces.insert(100, QStringLiteral("\nHost *.lab\n\tHostName gate.lab.example\n"));
    const auto hostName = [](int i, const QString& target) {
        return QStringLiteral("\nHost h%1 H%1x\n\tHostName %2\n").arg(i).arg(target);
    };
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        { "a HostName at the start of the first run", [&](QStringList& p) { p[1] = hostName(0, "n1.dc1.example"); } },
        { "a HostName at the end of a run", [&](QStringList& p) { p[64] = hostName(63, "n8.DC1.example"); } },
        { "a HostName at the start of the next", [&](QStringList& p) { p[65] = hostName(64, "%h.dc2.example"); } },
        { "a host added inside a run", [&](QStringList& p) { p.insert(90, hostName(900, "n1.dc1.example")); } },
        { "a host added at the end", [&](QStringList& p) { p.append(hostName(901, "n13.dc1.example")); } },
        { "a host taken out", [](QStringList& p) { p.removeAt(18); } },
        // The facts of names shared by readings whose spans differ in number.
        { "a section that names no host added",
            [](QStringList& p) { p.insert(30, QStringLiteral("\nHost *.x\n\tUser u\n")); } },
        { "a HostName changed past it", [&](QStringList& p) { p[70] = hostName(69, "n11.dc1.example"); } },
        { "a wildcard section's HostName given a token",
            [](QStringList& p) { p[101] = QStringLiteral("\nHost *.lab\n\tHostName %h.dc1.example\n"); } },
        { "a HostName changed while it holds one", [&](QStringList& p) { p[200] = hostName(199, "n9.dc1.example"); } },
        { "the token taken back",
            [](QStringList& p) { p[101] = QStringLiteral("\nHost *.lab\n\tHostName n3.dc0.example\n"); } },
        { "a run's worth of HostNames changed",
            [&](QStringList& p) {
                for (int i = 120; i < 190; ++i) {
                    p[i] = hostName(i + 1000, QStringLiteral("m%1.dc%2.example").arg(i % 10).arg(i % 3));
                }
            } },
        { "pieces moved from the end to the front", [](QStringList& p) { p.move(p.size() - 1, 2); } },
        { "a host with no HostName put in its place",
            [&](QStringList& p) { p[p.indexOf(hostName(10, "%h.dc1.example"))] = QStringLiteral("\nHost plain\n"); } },
    };
    const QStringList patterns = { QStringLiteral("*.dc1.example"), QStringLiteral("n1*"), QStringLiteral("h1?.dc2.*"),
        QStringLiteral("*"), QStringLiteral("n8.dc1.example"), QStringLiteral("*.DC1.example"),
        QStringLiteral("m?.dc0.example"), QStringLiteral("*3*") };
    const QStringList literals
        = { QStringLiteral("n1.dc1.example"), QStringLiteral("h64.dc2.example"), QStringLiteral("gate.lab.example") };
    auto reached = [&](const SshReading& reading) {
        QStringList found;
        for (const QString& pattern : patterns) {
            const auto names = reading.namesReachingPatternInSecondPass(pattern);
            found.append(pattern + u'=' + (names ? names->join(u',') : QStringLiteral("any")));
        }
        for (const QString& literal : literals) {
            const auto names = reading.namesReachingInSecondPass(literal);
            found.append(literal + u'=' + (names ? names->join(u',') : QStringLiteral("any")));
        }
        return found.join(u' ').toStdString();
    };
    std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    std::string was = reached(*before);
    int changed = 0;
    for (const auto& e : edits) {
        e.edit(pieces);
        const std::shared_ptr<const SshReading> after = readingAfter(pieces, before);
        const std::string now = reached(*after);
        EXPECT_EQ(now, reached(*readingAfter(pieces, nullptr))) << e.what;
        changed += now != was ? 1 : 0;
        was = now;
        before = after;
    }
    // Every edit but the section that names no host changed what they reach, also the one made while a
    // HostName that puts the name in brings the names the files write to the patterns.
    EXPECT_EQ(changed, int(std::size(edits)) - 1);
}

// Readings made after edits of one reading share its HostName targets in runs of spans, and readings on
// other threads may ask them at once: asked together, each on a thread of its own, the names patterns with no
// literal start or end (matched against every target of a run) reach through HostNames are those a reading
// from scratch finds. Each thread asks the patterns in another order, so that the readers of a run ask it
// other patterns at the same time.
TEST_F(SshReadingTest, NamesReachedThroughHostNamesByReadingsAskedAtOnceAreThoseOfAFreshReading)
{
    const auto hostName
        = [](int i, const QString& target) { return QStringLiteral("\nHost h%1\n\tHostName %2\n").arg(i).arg(target); };
    QStringList pieces = { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n") };
    for (int i = 0; i < 300; ++i) {
        pieces.append(hostName(i, QStringLiteral("n%1-%2.dc%3.example").arg(i % 50).arg(i % 7).arg(i % 3)));
    }
    const QStringList patterns = { QStringLiteral("*-3.*"), QStringLiteral("*-5.dc1*"), QStringLiteral("*dc2*"),
        QStringLiteral("*n1*"), QStringLiteral("*"), QStringLiteral("*-6.dc0.*"), QStringLiteral("*4-*") };
    const auto reached = [&](const SshReading& reading, qsizetype first) {
        std::vector<std::string> found(std::size_t(patterns.size()));
        for (qsizetype k = 0; k < patterns.size(); ++k) {
            const qsizetype at = (first + k) % patterns.size();
            const auto names = reading.namesReachingPatternInSecondPass(patterns[at]);
            found[std::size_t(at)]
                = (patterns[at] + u'=' + (names ? names->join(u',') : QStringLiteral("any"))).toStdString();
        }
        return found;
    };
    const std::shared_ptr<const SshReading> before = readingAfter(pieces, nullptr);
    // The targets made first, for the readings after to take over.
    reached(*before, 0);
    std::vector<QStringList> edited { pieces };
    std::vector<std::shared_ptr<const SshReading>> readings { before };
    for (int k = 0; k < 5; ++k) {
        QStringList p = pieces;
        p[1 + 60 * k] = hostName(60 * k, QStringLiteral("n%1-3.dc2.example").arg(k));
        readings.push_back(readingAfter(p, before));
        edited.push_back(std::move(p));
    }
    std::vector<std::vector<std::string>> found(readings.size());
    {
        std::latch start(std::ptrdiff_t(readings.size()));
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < readings.size(); ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                found[i] = reached(*readings[i], qsizetype(i));
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (std::size_t i = 0; i < readings.size(); ++i) {
        const std::vector<std::string> fresh = reached(*readingAfter(edited[i], nullptr), 0);
        EXPECT_EQ(found[i], fresh) << i;
        // Every pattern reaches names, which only a match of every target finds.
        for (const std::string& one : fresh) {
            EXPECT_TRUE(!one.ends_with('=') && !one.ends_with("=any")) << one;
        }
    }
}

// `near`, the names of `all` a lookup found for `reach`, stand in the order of `all` and hold every name
// the reach covers, as written or in capitals; `narrowed`: they are fewer than all.
void expectNamesNear(const QStringList& all, const QStringList& near, const SshReading::Reach& reach, bool narrowed)
{
    const std::string what = reach.patterns.first().pattern.toStdString();
    qsizetype at = 0;
    for (const QString& name : near) {
        at = all.indexOf(name, at);
        ASSERT_GE(at, 0) << what << ": " << name.toStdString() << " out of order";
    }
    for (const QString& name : all) {
        if (reach.covers(name) || reach.covers(name.toUpper())) {
            EXPECT_TRUE(near.contains(name)) << what << ": " << name.toStdString();
        }
    }
    EXPECT_EQ(near.size() < all.size(), narrowed) << what;
}

// The names the files write that a reach can cover are found by the literal text its patterns begin and
// end with: every name it covers, as written or in capitals (a second pass tests names in lower case), is
// among them, in the order of the file, and names with other text are left out.
TEST_F(SshReadingTest, NamesAReachCanCoverAreFoundByItsPatternsEnds)
{
    const SshReading read = reading(QStringLiteral(
        "Host web-eu1-a web-eu1-b\n\tUser w\nHost db.dc2.corp.example DB.DC2.corp.example\n\tUser d\n"
        "Host x.dc2.corp.example café.dc2.corp.example\n\tUser x\nHost app7 App8 h1 h10 Web-Eu2\n\tUser a\n"));
    const QStringList all = read.literalNames();
    const struct {
        QList<SshReading::NamePattern> patterns;
        bool narrowed;
    } cases[] = {
        { { { QStringLiteral("*.dc2.corp.example"), false, {}, {} } }, true },
        { { { QStringLiteral("*.DC2.corp.example"), true, {}, {} } }, true },
        { { { QStringLiteral("web-eu1-*"), false, {}, {} } }, true },
        { { { QStringLiteral("WEB-*"), false, {}, {} } }, true },
        { { { QStringLiteral("web-*"), true, {}, {} }, { QStringLiteral("h?"), false, {}, {} } }, true },
        { { { QStringLiteral("app7"), true, {}, {} }, { QStringLiteral("*.corp.example"), false, {}, {} } }, true },
        { { { QStringLiteral("*1*"), false, {}, {} } }, false },
    };
    for (const auto& c : cases) {
        SshReading::Reach reach;
        reach.patterns = c.patterns;
        expectNamesNear(all, read.literalNamesNear(reach), reach, c.narrowed);
    }
    SshReading::Reach every;
    every.everyName = true;
    EXPECT_EQ(read.literalNamesNear(every), all);
    EXPECT_TRUE(read.literalNamesNear({}).isEmpty());
}

// A pattern with no literal text at either end finds the names holding the text between its wildcards: every
// name the reach covers, or whose capitals it covers, is found, in the order of literalNames, and only a
// pattern without such text (or with text beyond ASCII, or with text around the name that can hold some of
// it: "h1" and "h10" hold no "p-h1" but "app-" before them does) finds them all.
TEST_F(SshReadingTest, NamesAReachOfInfixesCanCoverAreFoundByTheTextBetweenItsWildcards)
{
    const SshReading read = reading(
        QStringLiteral("Host web-eu1-a web-eu1-b\n\tUser w\nHost db.dc2.corp.example DB.DC2.corp.example\n\tUser d\n"
                       "Host x.dc2.corp.example café.dc2.corp.example\n\tUser x\nHost app7 App8 h1 h10 Web-Eu2 "
                       "WEB-EU1-C\n\tUser a\n"));
    const QStringList all = read.literalNames();
    const auto pattern = [](const char* text, bool anyCase = false, const char* after = "", const char* before = "") {
        return SshReading::NamePattern { QString::fromUtf8(text), anyCase, QString::fromUtf8(before),
            QString::fromUtf8(after) };
    };
    const struct {
        QList<SshReading::NamePattern> patterns;
        bool narrowed;
    } cases[] = {
        { { pattern("*-eu1-*") }, true },
        { { pattern("*-EU1-*") }, true },
        { { pattern("*Dc2*", true) }, true },
        { { pattern("?-eu*") }, true },
        { { pattern("*1*") }, true },
        { { pattern("web-*"), pattern("*dc2.c*") }, true },
        { { pattern("*é*") }, false },
        { { pattern("*") }, false },
        { { pattern("*-eu1-*", false, ".corp.example") }, true },
        { { pattern("*dc2*", true, ".x", "app-") }, true },
        { { pattern("*p-h1*", true, "", "app-") }, false },
        { { pattern("*eu2-x*", true, "-x") }, false },
        { { pattern("*corp*", true, ".corp.example") }, false },
    };
    for (const auto& c : cases) {
        SshReading::Reach reach;
        reach.patterns = c.patterns;
        expectNamesNear(all, read.literalNamesNearInfixes(reach), reach, c.narrowed);
    }
}

// The names a pattern reaches through the HostNames of literal sections in a second pass are every name
// whose host name the pattern matches, in the order of the file: probes cut from the host names
// themselves, with "*" and "?" put in.
TEST_F(SshReadingTest, NamesAPatternReachesThroughHostNamesAreEveryOneItMatches)
{
    std::mt19937 random(20261214);
    const QStringList parts
        = { QStringLiteral("web"), QStringLiteral("db"), QStringLiteral("Eu1"), QStringLiteral("dc2"),
              QStringLiteral("corp"), QStringLiteral("example"), QStringLiteral("10"), QStringLiteral("x") };
    QString text = QStringLiteral("Host *\n\tCanonicalizeHostname yes\n");
    QList<std::pair<QString, QString>> hosts;
    for (int i = 0; i < 300; ++i) {
        const QString value = joinedName(random, parts, 4);
        const QString name = QStringLiteral("h%1").arg(i);
        hosts.append({ name, value.toLower() });
        text += QStringLiteral("\nHost %1\n\tHostName %2\n").arg(name, value);
    }
    const SshReading read = reading(text);
    int reached = 0;
    for (int probe = 0; probe < 400; ++probe) {
        const QString pattern = probeCutFrom(random, hosts.at(qsizetype(random() % hosts.size())).second);
        QStringList expected;
        for (const auto& [name, value] : std::as_const(hosts)) {
            if (matches(value, pattern)) {
                expected.append(name);
            }
        }
        const auto found = read.namesReachingPatternInSecondPass(pattern);
        ASSERT_TRUE(found.has_value()) << qPrintable(pattern);
        EXPECT_EQ(found->join(u' ').toStdString(), expected.join(u' ').toStdString()) << qPrintable(pattern);
        reached += !expected.isEmpty();
    }
    // Most probes reached names.
    EXPECT_GE(reached, 150);
}

// The names a HostName that puts the name in with text around it brings to a pattern in a second pass are
// every name the files write (and every jump host) that, with that text around it, the pattern matches in
// any letter case, in the order of the files: probes cut from such host names, some reaching past the name
// into the text around it, with "*" and "?" put in.
TEST_F(SshReadingTest, NamesAHostNameAroundTheNameBringsToAPatternAreEveryOneItMatches)
{
    std::mt19937 random(20261216);
    const QStringList parts = { QStringLiteral("web"), QStringLiteral("db"), QStringLiteral("Eu1"),
        QStringLiteral("corp"), QStringLiteral("example"), QStringLiteral("10"), QStringLiteral("x") };
    const QList<std::pair<QString, QString>> around = { { QString(), QStringLiteral(".corp.example") },
        { QStringLiteral("app-"), QString() }, { QStringLiteral("x"), QStringLiteral(".eu1") } };
    QString text = QStringLiteral("Host *\n\tCanonicalizeHostname yes\n");
    for (qsizetype k = 0; k < around.size(); ++k) {
        text += QStringLiteral("\nHost *.p%1\n\tHostName %2%h%3\n").arg(k).arg(around[k].first, around[k].second);
    }
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        const QString name = joinedName(random, parts, 3);
        names.append(name);
        text += i % 5 == 0 ? QStringLiteral("\nHost j%1\n\tProxyJump %2\n").arg(i).arg(name)
                           : QStringLiteral("\nHost %1\n\tUser u\n").arg(name);
    }
    const SshReading read = reading(text);
    QStringList written;
    for (const QStringList& list : { read.literalNames(), read.jumpHosts() }) {
        for (const QString& name : list) {
            if (!written.contains(name)) {
                written.append(name);
            }
        }
    }
    int reached = 0;
    for (int probe = 0; probe < 400; ++probe) {
        const auto& [before, after] = around.at(qsizetype(random() % around.size()));
        const QString full = before + names.at(qsizetype(random() % names.size())) + after;
        QString pattern = probeCutFrom(random, full);
        if (random() % 2 == 0) {
            pattern = pattern.toUpper();
        }
        QStringList expected;
        for (const QString& name : std::as_const(written)) {
            if (std::any_of(around.begin(), around.end(), [&](const auto& text) {
                    return matches((text.first + name + text.second).toLower(), pattern.toLower());
                })) {
                expected.append(name);
            }
        }
        const auto found = read.namesReachingPatternInSecondPass(pattern);
        ASSERT_TRUE(found.has_value()) << qPrintable(pattern);
        EXPECT_EQ(found->join(u' ').toStdString(), expected.join(u' ').toStdString()) << qPrintable(pattern);
        reached += !expected.isEmpty();
    }
    // Most probes reached names.
    EXPECT_GE(reached, 100);
}

// One second-pass test of two readings of the same lines in another order (a section moved up) tells for
// every name what the tests of each reading tell together, past the names it reads before it looks at the
// HostName lines: with a HostName that puts the name in, one that names a host, CanonicalDomains, and a
// name in capitals.
TEST_F(SshReadingTest, OneSecondPassTestOfTwoReadingsOfTheSameLinesTellsWhatEachTells)
{
    const QString sections[] = { QStringLiteral(
                                     "Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains corp.example\n"),
        QStringLiteral("Host *.pa\n\tHostName %h.corp.example\n"), QStringLiteral("Host gw\n\tHostName web.lab\n"),
        QStringLiteral("Host db?\n\tHostName app-%h\n"), QStringLiteral("Host web*\n\tUser w\n") };
    QString first;
    for (const QString& section : sections) {
        first += section + u'\n';
    }
    const QString second
        = sections[0] + u'\n' + sections[4] + u'\n' + sections[1] + u'\n' + sections[2] + u'\n' + sections[3];
    const SshReading before = reading(first);
    const SshReading after = reading(second);
    QStringList names;
    for (const QString& stem : { QStringLiteral("web"), QStringLiteral("app"), QStringLiteral("gw"),
             QStringLiteral("db1"), QStringLiteral("x"), QStringLiteral("WEB") }) {
        for (const QString& end : { QString(), QStringLiteral(".pa"), QStringLiteral(".lab"),
                 QStringLiteral(".corp.example"), QStringLiteral("1") }) {
            names.append(stem + end);
        }
    }
    for (const QStringList& patterns :
        { QStringList { QStringLiteral("web*") }, QStringList { QStringLiteral("*.corp.example") },
            QStringList { QStringLiteral("app-db?"), QStringLiteral("!app-db2") },
            QStringList { QStringLiteral("web.lab") }, QStringList { QStringLiteral("nothing*") } }) {
        const auto each = [&](const SshReading& reading) { return reading.secondPassMatcher(patterns); };
        const auto was = each(before);
        const auto now = each(after);
        const auto both = before.secondPassMatcher(patterns, after);
        int matched = 0;
        for (const QString& name : std::as_const(names)) {
            const bool expected = was(name) || now(name);
            EXPECT_EQ(both(name), expected) << qPrintable(patterns.join(u' ')) << " " << qPrintable(name);
            matched += expected ? 1 : 0;
        }
        EXPECT_EQ(matched > 0, patterns.constFirst() != u"nothing*") << qPrintable(patterns.join(u' '));
    }
}

// A HostName of a wildcard section that puts the name in brings to a pattern, in a second pass, each name
// the files write (as written, then the jump hosts in lower case) that matches it with the HostName's
// text around, in any letter case: names beyond ASCII and jump hosts among them.
TEST_F(SshReadingTest, NamesAHostNamePuttingTheNameInBringsToAPatternAreThoseItMatches)
{
    const SshReading read = reading(QStringLiteral("Host *\n\tCanonicalizeHostname yes\n"
                                                   "\nHost pre*\n\tHostName %h.corp.example\n\tProxyJump gw-Web1\n"
                                                   "\nHost web1 web2 app1 WEB3 w\u00e9b4\n\tUser u\n"
                                                   "\nHost db1\n\tUser d\n"));
    const struct {
        const char* pattern;
        const char* names;
    } cases[] = {
        { "web*.corp.example", "web1 web2 WEB3" },
        { "*1.corp.example", "web1 app1 db1 gw-Web1 gw-web1" },
        { "w?b*.corp.example", "web1 web2 WEB3 w\u00e9b4" },
        { "gw-*", "gw-Web1 gw-web1" },
        { "db*.example", "db1" },
        { "*.corp.example", "web1 web2 app1 WEB3 w\u00e9b4 db1 gw-Web1 gw-web1" },
    };
    for (const auto& c : cases) {
        const auto found = read.namesReachingPatternInSecondPass(QString::fromUtf8(c.pattern));
        ASSERT_TRUE(found.has_value()) << c.pattern;
        EXPECT_EQ(found->join(u' ').toStdString(), std::string(c.names)) << c.pattern;
    }
}

// The names a Host line's literal ends let through hold every name the files write that the line
// matches, as written or in lower case, and those asked for besides that the files write, in the order
// the files write them, and leave other names out; a line with a pattern of no literal end is not bounded.
TEST_F(SshReadingTest, TheNamesAHostLinesEndsLetThroughHoldEveryNameItMatches)
{
    const QStringList written = { "web-eu3-a", "WEB-EU3-B", "web-eu30-c", "web-eu3", "a.dc22.corp.example",
        "B.DC22.Corp.Example", "c.dc221.corp.example", "dc22.corp.example", "x.dc22.corp.example.org",
        "Ärger.dc22.corp.example", "İstanbul.dc22.corp.example", "ab", "aXb", "a", "b", "😀x", "x😀", "h1001", "h1001b" };
    QString text = QStringLiteral("Host a\n\tProxyJump jump.dc22.corp.example\n");
    for (const QString& name : written) {
        text += QStringLiteral("Host %1\n\tUser u\n").arg(name);
    }
    const SshReading read = reading(text);
    const QStringList names = read.literalNames();
    ASSERT_TRUE(names.contains(QStringLiteral("jump.dc22.corp.example")));
    const struct {
        const char* what;
        QStringList patterns;
        bool bounded = true;
    } cases[] = {
        { "a literal end", { "*.dc22.corp.example" } },
        { "an end in capitals", { "*.DC22.Corp.Example" } },
        { "a literal start", { "web-eu3-*" } },
        { "a start in capitals", { "WEB-*" } },
        { "both ends", { "web-*-b" } },
        { "a wildcard of one character", { "a?b" } },
        { "a literal name", { "web-eu3" } },
        { "a name in capitals", { "B" } },
        { "several patterns and a negated one", { "*.dc22.corp.example", "web-eu3-*", "!a.*" } },
        { "a start outside ASCII", { "ärger*" } },
        { "a start a capital becomes in lower case", { "i*" } },
        { "ends outside the basic plane", { "😀*", "*😀" } },
        { "negated patterns only", { "!a" } },
        { "no literal end", { "*1001*" }, false },
        { "every name", { "*" }, false },
        { "no literal end beside one", { "web-*", "*.example*" }, false },
    };
    const QStringList more = { QStringLiteral("h1001"), QStringLiteral("not-written") };
    for (const auto& c : cases) {
        const std::optional<QStringList> found = read.literalNamesByEnds(c.patterns, more);
        ASSERT_EQ(found.has_value(), c.bounded) << c.what;
        if (!found) {
            continue;
        }
        const std::optional<QString> misplaced = outOfOrder(*found, names);
        ASSERT_FALSE(misplaced) << c.what << ": " << qPrintable(*misplaced) << " is not written, or out of order";
        for (const QString& name : names) {
            const bool matched = SshReading::hostLineMatches(c.patterns, name)
                || SshReading::hostLineMatches(c.patterns, name.toLower()) || more.contains(name);
            EXPECT_TRUE(!matched || found->contains(name)) << c.what << ": " << qPrintable(name);
        }
        EXPECT_LT(found->size(), names.size() / 2) << c.what;
    }
}

// Looked up by the text between their wildcards, the names a Host line of a pattern with no literal end
// lets through hold every name the files write that it matches, as written or in lower case, in the order
// the files write them, and leave out the names that do not hold that text; a pattern with no literal
// text, or one beyond ASCII, is not bounded.
TEST_F(SshReadingTest, TheNamesAPatternsInnerTextLetsThroughHoldEveryNameItMatches)
{
    const QStringList written = { "web-eu3-a", "WEB-EU3-B", "web-eu30-c", "eu3", "a.dc22.corp.example", "h1001",
        "h1001b", "x1001", "h10012", "h1010", "Ärger1001", "İ1001", "ab", "aXb" };
    QString text;
    for (const QString& name : written) {
        text += QStringLiteral("Host %1\n\tUser u\n").arg(name);
    }
    const SshReading read = reading(text);
    const QStringList names = read.literalNames();
    const struct {
        const char* what;
        QStringList patterns;
        // The names left out; none: not bounded.
        std::optional<QStringList> outside;
    } cases[] = {
        { "an inner text", { "*1001*" }, QStringList { "h1010", "eu3", "ab" } },
        { "an inner text in capitals", { "*EU3*" }, QStringList { "h1001", "ab" } },
        { "the longer of two texts", { "*a*1001?*" }, QStringList { "h1010", "eu3", "ab", "aXb" } },
        { "beside a literal start", { "web-*", "*dc22*" }, QStringList { "h1001", "eu3", "ab" } },
        { "a negated pattern aside", { "*1001*", "!h*" }, QStringList { "h1010", "eu3" } },
        { "no literal text", { "*" }, std::nullopt },
        { "an inner text beyond ASCII", { "*ärger*" }, std::nullopt },
    };
    for (const auto& c : cases) {
        const std::optional<QStringList> found = read.literalNamesByEnds(c.patterns, {}, true);
        ASSERT_EQ(found.has_value(), c.outside.has_value()) << c.what;
        EXPECT_FALSE(read.literalNamesByEnds(c.patterns, {}).has_value()) << c.what << ": not asked by inner text";
        if (!found) {
            continue;
        }
        const std::optional<QString> misplaced = outOfOrder(*found, names);
        ASSERT_FALSE(misplaced) << c.what << ": " << qPrintable(*misplaced) << " is not written, or out of order";
        for (const QString& name : names) {
            if (SshReading::hostLineMatches(c.patterns, name)
                || SshReading::hostLineMatches(c.patterns, name.toLower())) {
                EXPECT_TRUE(found->contains(name)) << c.what << ": " << qPrintable(name);
            }
        }
        for (const QString& name : *c.outside) {
            EXPECT_FALSE(found->contains(name)) << c.what << ": " << qPrintable(name);
        }
    }
}

// A reading after another takes the files an Include pattern reaches from it only while their folder is
// as it was: a file added to the folder, or removed from it, between two readings is seen by the later.
TEST_F(SshReadingTest, ReadingsAfterOthersSeeTheFilesAnIncludeReachesNow)
{
    QDir().mkpath(path(QStringLiteral("conf.d")));
    write(QStringLiteral("conf.d/a.conf"), "Host a\n\tUser ua\n");
    write(QStringLiteral("conf.d/b.conf"), "Host b\n\tUser ub\n");
    auto readingOf = [&](std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.read = &ConfigReaderFileContext::fileText;
        source.pieces.insert(config(), { { QStringLiteral("Include ") + path(QStringLiteral("conf.d/*")) + u'\n' } });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    std::shared_ptr<const SshReading> reading = readingOf(nullptr);
    EXPECT_EQ(reading->literalNames(), QStringList({ "a", "b" }));
    reading = readingOf(reading);
    EXPECT_EQ(reading->literalNames(), QStringList({ "a", "b" }));
    write(QStringLiteral("conf.d/c.conf"), "Host c\n\tFooBar 1\n");
    reading = readingOf(reading);
    EXPECT_EQ(reading->literalNames(), QStringList({ "a", "b", "c" }));
    EXPECT_EQ(reading->verdict(QStringLiteral("c")).outcome, SshReading::Outcome::refused);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("conf.d/a.conf"))));
    reading = readingOf(reading);
    EXPECT_EQ(reading->literalNames(), QStringList({ "b", "c" }));
}

// Once a folder has stood unchanged long enough for its state to tell, the files an Include reaches in
// it are looked up once for every reading that follows, also for those made after an earlier reading
// taken back on Undo (which was made while the folder was new).
TEST_F(SshReadingTest, AnIncludedFolderIsLookedUpOnceOnceItStandsStill)
{
    const QString folder = path(QStringLiteral("conf.d"));
    QDir().mkpath(folder);
    write(QStringLiteral("conf.d/a.conf"), "Host a\n\tUser ua\n");
    auto readingOf = [&](std::shared_ptr<const SshReading> previous, const QString& text) {
        SshReading::Source source;
        source.mainPath = config();
        source.read = &ConfigReaderFileContext::fileText;
        source.pieces.insert(config(), { { QStringLiteral("Include ") + folder + QStringLiteral("/*\n"), text } });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    const auto first = readingOf(nullptr, QStringLiteral("Host m\n\tUser one\n"));
    ASSERT_EQ(first->reuse().globbed, 1);
    // The folder's state is taken once it has not changed for two seconds.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return QFileInfo(folder).metadataChangeTime().secsTo(QDateTime::currentDateTime()) > 2; }));
    const auto edited = readingOf(first, QStringLiteral("Host m\n\tUser two\n"));
    EXPECT_EQ(edited->reuse().globbed, 1);
    EXPECT_EQ(readingOf(edited, QStringLiteral("Host m\n\tUser three\n"))->reuse().globbed, 0);
    // The first reading taken back: the next edit follows it.
    EXPECT_EQ(readingOf(first, QStringLiteral("Host m\n\tUser four\n"))->reuse().globbed, 0);
    write(QStringLiteral("conf.d/b.conf"), "Host b\n\tUser ub\n");
    const auto added = readingOf(first, QStringLiteral("Host m\n\tUser five\n"));
    EXPECT_EQ(added->reuse().globbed, 1);
    EXPECT_EQ(added->literalNames(), QStringList({ "a", "b", "m" }));
}

// A file an Include inside a section reaches is read once, while it stands as it was: readings after
// an edit elsewhere, and a second Include of it, neither open nor parse it again. Once it changes, the
// next reading reads its new text.
TEST_F(SshReadingTest, AFileIncludedInsideASectionIsReadOnceWhileItStandsStill)
{
    write(QStringLiteral("group.conf"), "User grouped\nPort 2201\n");
    const QString included = path(QStringLiteral("group.conf"));
    int opened = 0;
    auto readingOf = [&](std::shared_ptr<const SshReading> previous, const QString& other) {
        const QString include = QStringLiteral("\tInclude ") + included + u'\n';
        return readingCountingFilesAfter(
            { QStringLiteral("Host grp-*\n") + include, QStringLiteral("\nMatch host mgrp-*\n") + include,
                QStringLiteral("\nHost other\n\tUser ") + other + u'\n' },
            std::move(previous), opened);
    };
    auto userOf = [](const SshReading& reading, const QString& name) {
        const auto line = reading.valueLine(name, QStringLiteral("user"));
        return line ? line->text : QString();
    };
    // The file's state is taken once it has not changed for two seconds.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return QFileInfo(included).metadataChangeTime().secsTo(QDateTime::currentDateTime()) > 2; }));
    const auto first = readingOf(nullptr, QStringLiteral("one"));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(userOf(*first, QStringLiteral("mgrp-1")), QStringLiteral("User grouped"));
    const int parsed = first->reuse().parsed;
    auto edited = readingOf(first, QStringLiteral("two"));
    edited = readingOf(edited, QStringLiteral("three"));
    EXPECT_EQ(opened, 1);
    // Only the piece edited is parsed again.
    EXPECT_EQ(edited->reuse().parsed, 1);
    EXPECT_LT(edited->reuse().parsed, parsed);
    EXPECT_EQ(userOf(*edited, QStringLiteral("grp-1")), QStringLiteral("User grouped"));
    EXPECT_EQ(userOf(*edited, QStringLiteral("other")), QStringLiteral("User three"));
    // The first reading taken back on Undo: the next edit follows it, and finds the text kept.
    EXPECT_EQ(
        userOf(*readingOf(first, QStringLiteral("four")), QStringLiteral("grp-1")), QStringLiteral("User grouped"));
    EXPECT_EQ(opened, 1);
    write(QStringLiteral("group.conf"), "User regrouped\n");
    const auto changed = readingOf(edited, QStringLiteral("three"));
    EXPECT_GE(opened, 2);
    EXPECT_EQ(userOf(*changed, QStringLiteral("grp-1")), QStringLiteral("User regrouped"));
    EXPECT_EQ(changed->valueLine(QStringLiteral("grp-1"), QStringLiteral("port")), std::nullopt);
}

// A reading looks at each file and folder its Include lines reach once, however many lines reach it: a
// reading after an edit elsewhere neither opens nor globs any of them again while they stand still.
// Rewritten, removed, created or made a folder between two readings, they are found as a fresh reading
// finds them, at once and again once they stand still.
TEST_F(SshReadingTest, IncludedFilesAreLookedAtOnceInAReadingAndFoundAgainOnceChanged)
{
    const QString folder = path(QStringLiteral("conf.d"));
    QDir().mkpath(folder);
    for (const QString& name : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }) {
        write(QStringLiteral("conf.d/%1.conf").arg(name), "Host " + name.toUtf8() + '\n');
    }
    int opened = 0;
    auto readingOf = [&](std::shared_ptr<const SshReading> previous, const QString& other) {
        // A pattern reaching every file of the folder, then each file by name inside a section (a twice,
        // d missing).
        QStringList pieces { QStringLiteral("Include %1/*.conf\n\n").arg(folder) };
        for (const QString& name : { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                 QStringLiteral("a") }) {
            pieces.append(QStringLiteral("Host g%1-*\n\tInclude %2/%1.conf\n\n").arg(name, folder));
        }
        pieces.append(QStringLiteral("Host other\n\tUser ") + other + u'\n');
        return readingCountingFilesAfter(pieces, std::move(previous), opened);
    };
    // Kept states are taken once a file or folder has not changed for two seconds.
    auto standStill = [&] {
        return TestSupport::waitUntil([&] {
            const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
            return std::all_of(entries.cbegin(), entries.cend(), [](const QFileInfo& entry) {
                return entry.metadataChangeTime().secsTo(QDateTime::currentDateTime()) > 2;
            }) && QFileInfo(folder).metadataChangeTime().secsTo(QDateTime::currentDateTime()) > 2;
        });
    };
    // The verdicts of the names written and of a name of each section, as a fresh reading gives them.
    auto sameAsFresh = [&](const SshReading& reading, const QString& other) {
        const auto fresh = readingOf(nullptr, other);
        EXPECT_EQ(reading.literalNames(), fresh->literalNames());
        for (const QString& name : fresh->literalNames() + QStringList { "ga-1", "gb-1", "gc-1", "gd-1" }) {
            EXPECT_EQ(reading.verdict(name).outcome, fresh->verdict(name).outcome) << name.toStdString();
        }
    };
    ASSERT_TRUE(standStill());
    const auto first = readingOf(nullptr, QStringLiteral("one"));
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(first->literalNames(), QStringList({ "a", "b", "c", "other" }));
    const auto edited = readingOf(first, QStringLiteral("two"));
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(edited->reuse().globbed, 0);
    // The folder and its four files, a missing one among them.
    EXPECT_EQ(edited->reuse().statesTaken, 5);
    EXPECT_EQ(edited->literalNames(), first->literalNames());

    write(QStringLiteral("conf.d/a.conf"), "Host a2\n");
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("conf.d/b.conf"))));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("conf.d/c.conf"))));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("conf.d/c.conf"))));
    write(QStringLiteral("conf.d/d.conf"), "Host d\n");
    const auto changed = readingOf(edited, QStringLiteral("three"));
    EXPECT_EQ(changed->literalNames(), QStringList({ "a2", "d", "other" }));
    sameAsFresh(*changed, QStringLiteral("three"));
    ASSERT_TRUE(standStill());
    const auto settled = readingOf(changed, QStringLiteral("four"));
    sameAsFresh(*settled, QStringLiteral("four"));
    const int openedSettled = opened;
    const auto again = readingOf(settled, QStringLiteral("five"));
    EXPECT_EQ(opened, openedSettled);
    EXPECT_EQ(again->reuse().globbed, 0);
    EXPECT_EQ(again->reuse().statesTaken, 5);
    EXPECT_EQ(again->literalNames(), QStringList({ "a2", "d", "other" }));
}

// A reading after an edit looks one by one at the pieces of the files whose lists the source gives anew
// alone, and parses only the pieces whose text changed; it opens no file the source gives. Through a run
// of edits of the main file and of included files (some through a nested Include), edits taken back (the
// lists given before handed again) and a table of the same texts whose paths stand in another order, it
// answers as a reading made from the texts alone.
TEST_F(SshReadingTest, AReadingAfterAnEditLooksAtTheFilesItChangedAlone)
{
    constexpr int count = 40;
    const QString folder = path(QStringLiteral("conf.d"));
    QStringList paths;
    PiecesByPath table;
    for (int i = 0; i < count; ++i) {
        paths.append(QStringLiteral("%1/f%2.conf").arg(folder).arg(i, 2, 10, QChar(u'0')));
        QStringList file { QStringLiteral("Host f%1\n\tUser u%1\n").arg(i), QStringLiteral("\nHost g%1\n").arg(i) };
        // Every tenth file includes one of its own, of one section.
        if (i % 10 == 0) {
            file.append(QStringLiteral("\tInclude %1/inner%2.conf\n").arg(folder).arg(i));
            table.insert(QStringLiteral("%1/inner%2.conf").arg(folder).arg(i),
                { { QStringLiteral("Port 22%1\n").arg(i, 2, 10, QChar(u'0')) } });
        }
        table.insert(paths.last(), { file });
    }
    table.insert(config(),
        { { QStringLiteral("Host m\n\tUser m\n\n"), QStringLiteral("Include ") + folder + QStringLiteral("/*.conf\n\n"),
            QStringLiteral("Host *\n\tUser star\n") } });
    // The folder's files for its pattern, a file's own path for the others.
    const auto globbed = [&](const QString& pattern) {
        return pattern.startsWith(folder + QStringLiteral("/*")) ? paths : QStringList { pattern };
    };
    const auto readingOf = [&](const PiecesByPath& pieces, std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = config();
        source.pieces = pieces;
        source.glob = globbed;
        source.read = [](const QString&, QString& error, SshReading::ReadFailure& failure) {
            error = QStringLiteral("not given");
            failure = SshReading::ReadFailure::unopened;
            return std::optional<QString>();
        };
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    // The texts of every file in `pieces`, as one piece each.
    const auto freshOf = [&](const PiecesByPath& pieces) {
        SshReading::Source source;
        source.mainPath = config();
        source.glob = globbed;
        for (const QString& file : paths + QStringList { config() }) {
            source.texts.insert(file, pieces.value(file).constFirst().join(QString()));
        }
        for (int i = 0; i < count; i += 10) {
            const QString inner = QStringLiteral("%1/inner%2.conf").arg(folder).arg(i);
            source.texts.insert(inner, pieces.value(inner).constFirst().join(QString()));
        }
        return SshReading(source);
    };
    // The piece `p` of the file at `file` written anew: `text`, or the same text in a list of its own.
    const auto edited = [](PiecesByPath pieces, const QString& file, int p, const QString& text) {
        QStringList run = pieces.value(file).constFirst();
        run[p] = text.isEmpty() ? QString(run[p].constData(), run[p].size()) : text;
        pieces.insert(file, { run });
        return pieces;
    };
    const QString inner20 = QStringLiteral("%1/inner20.conf").arg(folder);
    // Every file, the included ones last first, the main file last.
    QStringList every;
    for (qsizetype i = paths.size() - 1; i >= 0; --i) {
        every.append(paths[i]);
        if (i % 10 == 0) {
            every.append(QStringLiteral("%1/inner%2.conf").arg(folder).arg(i));
        }
    }
    every.append(config());
    struct Step {
        const char* what;
        // The table of the step, made from the tables of the steps before (the first one's: step 0).
        std::function<PiecesByPath(const std::vector<PiecesByPath>&)> pieces;
        int lookedAt;
        int parsed;
    };
    const Step steps[] = {
        { "the same lists", [](const auto& t) { return t.back(); }, 0, 0 },
        { "the main file's first section",
            [&](const auto& t) { return edited(t.back(), config(), 0, "Host m\n\tUser n\n\n"); }, 1, 1 },
        { "an included file's second section",
            [&](const auto& t) { return edited(t.back(), paths[7], 1, "\nHost g7\n\tPort 2\n"); }, 1, 1 },
        { "a file an included file includes", [&](const auto& t) { return edited(t.back(), inner20, 0, "Port 2\n"); },
            1, 1 },
        { "the last two edits taken back", [](const auto& t) { return t[2]; }, 2, 2 },
        { "two included files",
            [&](const auto& t) {
                return edited(
                    edited(t.back(), paths[0], 0, "Host f0\n\tUser v\n"), paths[39], 0, "Host f39\n\tUser w\n");
            },
            2, 2 },
        { "an included file laid out again with the same text",
            [&](const auto& t) { return edited(t.back(), paths[3], 0, {}); }, 1, 0 },
        { "every file given anew, in a table of its own with the paths in another order",
            [&](const auto& t) {
                PiecesByPath anew;
                for (const QString& file : every) {
                    PiecesByPath::Pieces pieces;
                    for (const QStringList& run : t.back().value(file)) {
                        pieces.append(QStringList(run.begin(), run.end()));
                    }
                    anew.insert(file, pieces);
                }
                return anew;
            },
            1 + count + count / 10, 0 },
        { "an included file's first section, in that table",
            [&](const auto& t) { return edited(t.back(), paths[5], 0, "Host f5\n\tUser x\n"); }, 1, 1 },
        { "every edit taken back", [](const auto& t) { return t.front(); }, 1 + count + count / 10, 4 },
    };
    std::vector<PiecesByPath> tables { table };
    std::shared_ptr<const SshReading> reading = readingOf(table, nullptr);
    ASSERT_EQ(reading->reuse().filesLookedAt, 1 + count + count / 10);
    const QStringList names { "m", "f0", "g0", "f5", "f7", "g7", "g20", "f39", "other" };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        tables.push_back(step.pieces(tables));
        reading = readingOf(tables.back(), reading);
        EXPECT_EQ(reading->reuse().filesLookedAt, step.lookedAt);
        EXPECT_EQ(reading->reuse().parsed, step.parsed);
        EXPECT_EQ(reading->reuse().opened, 0);
        const SshReading fresh = freshOf(tables.back());
        EXPECT_EQ(reading->literalNames(), fresh.literalNames());
        expectValueLinesOfAFreshReading(*reading, fresh, names, { QStringLiteral("user"), QStringLiteral("port") });
    }
}

// An edit that changes no file opens none and looks up no folder, wherever the Include lines stand: the
// files they reach inside Host and Match sections, by path or through `conf.d/*`, and at the top through a
// pattern whose files the source does not give, are kept by path from the first reading on, as are the
// paths of their patterns (none for a missing file). A file is read again once it changes, and a missing
// one once it comes.
TEST_F(SshReadingTest, AnEditThatChangesNoFileOpensNone)
{
    QDir().mkpath(path(QStringLiteral("conf.d")));
    write(QStringLiteral("group.conf"), "User grouped\n");
    write(QStringLiteral("conf.d/a.conf"), "Port 2201\n");
    write(QStringLiteral("conf.d/b.conf"), "Hostname b.example\n");
    const struct {
        const char* what;
        QString text;
        // The files the first reading opens, and the patterns it looks up on disk (a path without
        // wildcards too: a missing file's reaches none, and ssh skips it).
        int opened;
        int globbed;
        const char* name;
        const char* key;
        const char* line;
    } cases[] = {
        { "a file inside a Host section", QStringLiteral("Host grp-*\n\tInclude group.conf\n"), 1, 1, "grp-1", "user",
            "User grouped" },
        { "a file inside a Match section", QStringLiteral("Match host mgrp-*\n\tInclude group.conf\n"), 1, 1, "mgrp-1",
            "user", "User grouped" },
        { "one file inside both",
            QStringLiteral("Host grp-*\n\tInclude group.conf\nMatch host m*\n\tInclude group.conf\n"), 1, 1, "mgrp-1",
            "user", "User grouped" },
        { "conf.d/* inside a Host section", QStringLiteral("Host d-*\n\tInclude conf.d/*\n"), 2, 1, "d-1", "hostname",
            "Hostname b.example" },
        { "conf.d/* at the top", QStringLiteral("Include conf.d/*\n"), 2, 1, "any", "port", "Port 2201" },
        { "a missing file inside a Host section",
            QStringLiteral("Host gone-*\n\tInclude gone.conf\nHost grp-*\n\tInclude group.conf\n"), 1, 2, "grp-1",
            "user", "User grouped" },
    };
    auto readingOf = [&](const QString& text, std::shared_ptr<const SshReading> previous, const QString& other) {
        SshReading::Source source;
        source.mainPath = config();
        source.read = &ConfigReaderFileContext::fileText;
        source.pieces.insert(config(), { { text, QStringLiteral("Host other\n\tUser ") + other + u'\n' } });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    const auto lineOf = [](const SshReading& reading, const char* name, const char* key) {
        const auto line = reading.valueLine(QString::fromLatin1(name), QString::fromLatin1(key));
        return line ? line->text : QString();
    };
    // A state is taken of a file or folder that has not changed for two seconds.
    const QStringList still { ConfigFixture::ssh(), path(QStringLiteral("conf.d")), path(QStringLiteral("group.conf")),
        path(QStringLiteral("conf.d/a.conf")), path(QStringLiteral("conf.d/b.conf")) };
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::all_of(still.begin(), still.end(), [](const QString& file) {
            return QFileInfo(file).metadataChangeTime().secsTo(QDateTime::currentDateTime()) > 2;
        });
    }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto first = readingOf(c.text, nullptr, QStringLiteral("one"));
        EXPECT_EQ(first->reuse().opened, c.opened);
        EXPECT_EQ(first->reuse().globbed, c.globbed);
        std::shared_ptr<const SshReading> edited = first;
        for (const QString& user : { QStringLiteral("two"), QStringLiteral("three") }) {
            edited = readingOf(c.text, edited, user);
            EXPECT_EQ(edited->reuse().opened, 0);
            EXPECT_EQ(edited->reuse().globbed, 0);
            EXPECT_EQ(lineOf(*edited, c.name, c.key), QString::fromLatin1(c.line));
            EXPECT_EQ(lineOf(*edited, "other", "user"), QStringLiteral("User ") + user);
        }
    }
    const QString both = cases[5].text;
    const auto kept = readingOf(both, readingOf(both, nullptr, QStringLiteral("one")), QStringLiteral("two"));
    ASSERT_EQ(kept->reuse().opened, 0);
    write(QStringLiteral("group.conf"), "User regrouped\n");
    const auto changed = readingOf(both, kept, QStringLiteral("three"));
    EXPECT_EQ(changed->reuse().opened, 1);
    EXPECT_EQ(lineOf(*changed, "grp-1", "user"), QStringLiteral("User regrouped"));
    write(QStringLiteral("gone.conf"), "User back\n");
    const auto come = readingOf(both, changed, QStringLiteral("four"));
    EXPECT_EQ(come->reuse().opened, 2);
    EXPECT_EQ(lineOf(*come, "gone-1", "user"), QStringLiteral("User back"));
}

// Which sections apply to no host and whether a keyword is filled outside an entry's lines are found
// from the entry's line numbers, in the main file and in a file it includes (once, or twice over), with
// the counts of each keyword's lines taken over from the reading before, also by a reading made before
// that one was asked anything: the answers are those the texts give, line by line, after every edit.
TEST_F(SshReadingTest, SectionsAndKeywordLinesAreFoundByTheLinesOfAnEntry)
{
    // The Include finds the file on disk; the reading takes its text from the pieces given.
    write(QStringLiteral("inc.conf"), "");
    const QString included = path(QStringLiteral("inc.conf"));
    const QStringList keys
        = { QStringLiteral("user"), QStringLiteral("port"), QStringLiteral("ignoreunknown"), QStringLiteral("foobar") };
    // The lines of `key` in lines `first` to `last` of a text (all of them where `last` is past its end).
    const auto keyLines = [](const QString& text, const QString& key, int first, int last) {
        int count = 0;
        const QStringList lines = text.split(u'\n');
        for (int n = first; n <= std::min(last, int(lines.size())); ++n) {
            count += lines.at(n - 1).trimmed().section(u' ', 0, 0).toLower() == key ? 1 : 0;
        }
        return count;
    };
    int asked = 0;
    int never = 0;
    int filled = 0;
    int unfilled = 0;
    for (const int reads : { 1, 2 }) {
        const QString include = QStringLiteral("Include ") + included + u'\n';
        QStringList main = { QStringLiteral("Host *\n\tIgnoreUnknown FooBar\n") };
        for (int i = 0; i < 40; ++i) {
            main.append(i % 9 == 4 ? QStringLiteral("\nHost !n%1\n\tUser neg%1\n").arg(i)
                                   : QStringLiteral("\nHost h%1\n\tUser u%1\n").arg(i));
            if (i % 5 == 2) {
                main.last() += QStringLiteral("\tPort 2%1\n").arg(i);
            }
        }
        main[12] = QStringLiteral("\nHost mid\n\tUser m\n") + include + QStringLiteral("\tPort 22\n");
        if (reads == 2) {
            main[30] = QStringLiteral("\nHost again\n") + include;
        }
        QStringList inc;
        for (int i = 0; i < 20; ++i) {
            inc.append(QStringLiteral("Host i%1%2\n\tUser iu\n")
                           .arg(i)
                           .arg(i % 6 == 3 ? QStringLiteral(" !i%1").arg(i) : QString()));
        }
        inc[7] += QStringLiteral("\tFooBar 1\n");
        const struct {
            const char* what;
            std::function<void(QStringList& main, QStringList& inc)> edit;
        } edits[] = {
            { "a User made a Port",
                [](QStringList& m, QStringList&) { m[3].replace(QStringLiteral("User"), QStringLiteral("Port")); } },
            { "the only IgnoreUnknown taken out",
                [](QStringList& m, QStringList&) { m[0] = QStringLiteral("Host *\n\tUser all\n"); } },
            { "an IgnoreUnknown in an included host",
                [](QStringList&, QStringList& i) { i[15] += QStringLiteral("\tIgnoreUnknown FooBar\n"); } },
            { "a host deleted", [](QStringList& m, QStringList&) { m.removeAt(20); } },
            { "a section of no host added",
                [](QStringList& m, QStringList&) { m.insert(5, QStringLiteral("\nHost !gone\n\tPort 1\n")); } },
            { "the unknown key taken out",
                [](QStringList&, QStringList& i) { i[7] = QStringLiteral("Host i7\n\tUser iu\n"); } },
            { "the Include moved to the front", [](QStringList& m, QStringList&) { m.move(13, 1); } },
            { "every Port in a host taken out",
                [](QStringList& m, QStringList&) { m[8] = QStringLiteral("\nHost h7\n"); } },
            { "a negated pattern made plain",
                [](QStringList&, QStringList& i) { i[3] = QStringLiteral("Host i3\n\tUser iu\n\tFooBar 2\n"); } },
            { "an unknown key in the main file",
                [](QStringList& m, QStringList&) { m.append(QStringLiteral("\nHost last\n\tFooBar 3\n")); } },
        };
        struct Made {
            std::shared_ptr<const SshReading> reading;
            QString main;
            QString inc;
        };
        const auto readingOf = [&](const std::shared_ptr<const SshReading>& previous) {
            SshReading::Source source;
            source.mainPath = config();
            source.pieces.insert(config(), { main });
            source.pieces.insert(included, { inc });
            source.previous = previous;
            return Made { std::make_shared<const SshReading>(source), main.join(QString()), inc.join(QString()) };
        };
        const auto check = [&](const Made& made, const char* what) {
            for (const auto& [file, text] : { std::pair(config(), made.main), std::pair(included, made.inc) }) {
                const QStringList lines = text.split(u'\n');
                const int times = file == included ? reads : 1;
                for (int n = 1; n <= int(lines.size()); ++n) {
                    const QString line = lines.at(n - 1).trimmed();
                    if (!line.startsWith(QStringLiteral("Host "))) {
                        continue;
                    }
                    int end = n;
                    while (end < int(lines.size()) && !lines.at(end).trimmed().startsWith(QStringLiteral("Host "))) {
                        ++end;
                    }
                    const QStringList patterns = line.mid(5).split(u' ', Qt::SkipEmptyParts);
                    const bool none = std::all_of(patterns.begin(), patterns.end(), [&](const QString& pattern) {
                        return pattern.startsWith(u'!') || patterns.contains(u'!' + pattern);
                    });
                    EXPECT_EQ(made.reading->neverApplies(file, n, end), none) << what << ", line " << n;
                    never += none ? 1 : 0;
                    for (const QString& key : keys) {
                        const int all
                            = keyLines(made.main, key, 1, INT_MAX) + reads * keyLines(made.inc, key, 1, INT_MAX);
                        const bool elsewhere = all - times * keyLines(text, key, n, end) > 0;
                        EXPECT_EQ(made.reading->filledElsewhere(key, file, n, end), elsewhere)
                            << what << ", " << qPrintable(key) << " at line " << n;
                        (elsewhere ? filled : unfilled) += 1;
                        ++asked;
                    }
                }
            }
        };
        Made before = readingOf(nullptr);
        check(before, "the first reading");
        for (std::size_t e = 0; e < std::size(edits); e += 2) {
            edits[e].edit(main, inc);
            const Made first = readingOf(before.reading);
            // The next reading made before the one it follows is asked.
            edits[e + 1].edit(main, inc);
            const Made second = readingOf(first.reading);
            check(first, edits[e].what);
            check(second, edits[e + 1].what);
            before = second;
        }
    }
    EXPECT_GE(asked, 4000);
    EXPECT_GE(never, 100);
    EXPECT_GE(filled, 1000);
    EXPECT_GE(unfilled, 300);
}

// The line of a setting ssh reads before a section for every name its Host line takes: that of the first
// Host section before it whose patterns take all those names, whatever their capitals, negated patterns,
// several patterns or patterns of no literal text; read fresh, and after an edit before it, where the
// reading takes over the index of its sections from the one before.
TEST_F(SshReadingTest, TheLineCoveringASectionIsThatOfTheFirstSectionTakingEveryNameItTakes)
{
    const QString included = path(QStringLiteral("inc.conf"));
    const struct {
        const char* what;
        QString before;
        // The section's Host line.
        QString patterns;
        // The line found (0: none).
        int line;
        QString included = {};
    } cases[] = {
        { "a section of every name", "Host *\n\tUser all\n", "a*.corp", 2 },
        { "a section of the domain", "Host *.corp\n\tUser c\n", "a*.corp", 2 },
        { "a section of the domain, in capitals", "Host *.Corp\n\tUser c\n", "a*.Corp", 2 },
        { "a section of the domain in other capitals", "Host *.corp\n\tUser c\n", "a*.Corp", 0 },
        { "a section that leaves out a name", "Host *.corp !b.corp\n\tUser c\n", "*.corp", 0 },
        { "a section of more names than the entry takes", "Host *.corp\n\tUser c\n", "*.corp !b.corp", 2 },
        { "a section of the names of one letter more", "Host *.corp\n\tUser c\n", "?.corp", 2 },
        { "one of several patterns", "Host *.a *.b\n\tUser ab\n", "x*.b", 2 },
        { "a pattern beside a name", "Host foo *.corp\n\tUser f\n", "foo*.corp", 2 },
        { "patterns of no literal text", "Host *o*\n\tUser o\n", "*foo*", 2 },
        { "the first section that fills the setting",
            "Host *.corp\n\tPort 1\nHost *.corp\n\tUser first\nHost *\n\tUser all\n", "a*.corp", 4 },
        { "a section that takes fewer names", "Host a*.corp\n\tUser a\n", "*.corp", 0 },
        { "a Match section", "Match all\n\tUser m\n", "a*.corp", 0 },
        { "a section of a file included in a section", "Host z\nInclude " + included + u'\n', "a*.corp", 0,
            "Host *\n\tUser inc\n" },
        { "a section of negated patterns only", "Host *.x\n\tUser x\n", "!a", 2 },
    };
    int found = 0;
    for (const auto& c : cases) {
        const QString entry = QStringLiteral("Host ") + c.patterns + QStringLiteral("\n\tUser mine\n");
        const QString edited = QStringLiteral("Host *.edited\n\tPort 2\n");
        auto readingOf = [&](const QStringList& pieces, std::shared_ptr<const SshReading> previous) {
            SshReading::Source source;
            source.mainPath = config();
            source.pieces.insert(config(), { pieces });
            source.texts.insert(included, c.included);
            source.glob = [](const QString& pattern) { return QStringList { pattern }; };
            source.previous = std::move(previous);
            return std::make_shared<const SshReading>(source);
        };
        const int first = int(c.before.count(u'\n')) + 1;
        const QStringList keys = c.patterns.split(u' ');
        const auto fresh = readingOf({ c.before, entry }, nullptr);
        // The reading with a section more before keeps the index of its sections, which the one after
        // takes over.
        const auto withEdit = readingOf({ edited, c.before, entry }, nullptr);
        const auto more = withEdit->coveringLine(keys, QStringLiteral("User"), config(), first + 2, first + 3);
        EXPECT_EQ(more ? more->number : 0, c.line ? c.line + 2 : 0) << c.what << ", with a section more";
        const auto after = readingOf({ c.before, entry }, withEdit);
        for (const auto* reading : { fresh.get(), after.get() }) {
            const auto line = reading->coveringLine(keys, QStringLiteral("User"), config(), first, first + 1);
            EXPECT_EQ(line ? line->number : 0, c.line) << c.what << (reading == fresh.get() ? "" : ", after an edit");
            EXPECT_TRUE(!line || line->file == config()) << c.what;
            found += line ? 1 : 0;
        }
    }
    EXPECT_EQ(found, 20);
}

// In a second pass ssh tests the sections again against the name it came to: a HostName decides which of
// them apply, and a section whose HostName brings names there tells them apart by what those sections
// hold. `Host *` and a plain `Match all` apply to every name in either pass: what they hold (here a line
// every part of a verdict reads) tells no name apart; what a section of some names or of one pass holds
// does.
TEST_F(SshReadingTest, AHostNameTellsNamesApartOnlyBySectionsItsNameDecides)
{
    const struct {
        const char* header;
        bool divides;
    } cases[] = {
        { "Host *", false },
        { "Match all", false },
        { "Match canonical all", true },
        { "Match final", true },
        { "Match host *.corp.example", true },
        { "Host *.corp.example", true },
    };
    for (const auto& c : cases) {
        const SshReading read
            = reading(QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains example.net\n"
                                     "%1\n\tCanonicalizeFallbackLocal no\nHost pre1-*\n\tHostName %h.corp.example\n")
                          .arg(QLatin1String(c.header)));
        const QList<SshReading::NamePattern> dividing = read.dividingPatterns(SshReading::unknownKeys);
        EXPECT_EQ(std::any_of(dividing.begin(), dividing.end(),
                      [](const SshReading::NamePattern& p) { return p.pattern == u"pre1-*"; }),
            c.divides)
            << c.header;
    }
}

} // namespace

// Whether a line of a key ssh does not know is let through where it would stand, asked of the reading
// without the line and of ssh with it. "@" marks the line's place in the main file or the included
// one; "%exec%" is written once as true and once as false, and ssh must take the line in both files
// (and for every name of the case) for the line to pass.
TEST_F(SshReadingTest, AnUnknownKeyPassesWhereEveryIgnoreUnknownInEffectNamesIt)
{
    const QString inc = path(QStringLiteral("inc.conf"));
    const struct {
        const char* what;
        QString main;
        QString included;
        const char* key;
        bool passes;
    } cases[] = {
        { "the global section names it", "IgnoreUnknown UseKeychain\nHost web\n@", {}, "UseKeychain", true },
        { "a pattern", "IgnoreUnknown use*\n@", {}, "UseKeychain", true },
        { "one character", "IgnoreUnknown usekeychai?\n@", {}, "UseKeychain", true },
        { "a word too short", "IgnoreUnknown usekeychai\n@", {}, "UseKeychain", false },
        { "one pattern of a list", "IgnoreUnknown foo,*chain\n@", {}, "UseKeychain", true },
        { "a negated pattern", "IgnoreUnknown *,!usekeychain\n@", {}, "UseKeychain", false },
        { "only a negated pattern of another word", "IgnoreUnknown !foo\n@", {}, "UseKeychain", false },
        { "stars between letters", "IgnoreUnknown *k*y*n\n@", {}, "UseKeychain", true },
        { "read after the place", "Host web\n@\nHost *\n\tIgnoreUnknown UseKeychain\n", {}, "UseKeychain", false },
        { "a section of other hosts", "Host db\n\tIgnoreUnknown UseKeychain\nHost web\n@", {}, "UseKeychain", false },
        { "its own section, which other hosts do not read", "Host web\n\tIgnoreUnknown UseKeychain\n@", {},
            "UseKeychain", false },
        { "every host in effect, written in Host *", "Host *\n\tIgnoreUnknown UseKeychain\n@", {}, "UseKeychain",
            true },
        { "a narrower section's other value is the one its hosts keep",
            "Host db\n\tIgnoreUnknown Foo\nHost *\n\tIgnoreUnknown UseKeychain\nHost web\n@", {}, "UseKeychain",
            false },
        { "a negated pattern and the section of the names it leaves out",
            "Host * !db\n\tIgnoreUnknown UseKeychain\nHost db\n\tIgnoreUnknown UseKeychain\nHost web\n@", {},
            "UseKeychain", true },
        { "Match all", "Match all\n\tIgnoreUnknown UseKeychain\nHost web\n@", {}, "UseKeychain", true },
        { "Match host of every host name", "Match host *\n\tIgnoreUnknown UseKeychain\nHost web\n@", {}, "UseKeychain",
            true },
        { "Match exec before Host *, naming another key",
            "Match exec %exec%\n\tIgnoreUnknown Foo\nHost *\n\tIgnoreUnknown UseKeychain\nHost web\n@", {},
            "UseKeychain", false },
        { "Match exec before Host *, both naming the key",
            "Match exec %exec%\n\tIgnoreUnknown UseKeychain\nHost *\n\tIgnoreUnknown UseKeychain\nHost web\n@", {},
            "UseKeychain", true },
        { "Match exec alone", "Match exec %exec%\n\tIgnoreUnknown UseKeychain\nHost web\n@", {}, "UseKeychain", false },
        { "an included file read before the global line", "Include " + inc + "\nIgnoreUnknown UseKeychain\n",
            "Host i\n@", "UseKeychain", false },
        { "an included file read after it", "IgnoreUnknown UseKeychain\nInclude " + inc + u'\n', "Host i\n@",
            "UseKeychain", true },
        { "an included file's own line", "Include " + inc + u'\n', "IgnoreUnknown UseKeychain\n@", "UseKeychain",
            true },
        { "a line in the main file after an Include in a section of other hosts",
            "Host db\n\tInclude " + inc + "\nHost web\n@", "IgnoreUnknown UseKeychain\n", "UseKeychain", false },
        { "a word no keyword is, at the end of the file", "IgnoreUnknown Frob*\nHost web\n\tUser u\n@", {},
            "Frobnicate", true },
    };
    const QStringList names = { QStringLiteral("web"), QStringLiteral("db"), QStringLiteral("i"),
        QStringLiteral("other.example"), QStringLiteral("WEB") };
    int passed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool inMain = c.main.contains(u'@');
        const QString marked = inMain ? c.main : c.included;
        const int line = int(marked.left(marked.indexOf(u'@')).count(u'\n')) + 1;
        QString without = marked;
        without.remove(QStringLiteral("@\n")).remove(u'@');
        bool sshTakes = true;
        bool modelPasses = true;
        const bool decided = !(c.main + c.included).contains(QStringLiteral("%exec%"));
        for (const QString& exec : { QStringLiteral("true"), QStringLiteral("false") }) {
            if (decided && exec == u"false") {
                continue;
            }
            const auto filled = [&](QString text, const QString& at) {
                return text.replace(QStringLiteral("%exec%"), exec).replace(u'@', at);
            };
            const QString withLine = QStringLiteral("\t%1 yes").arg(QString::fromLatin1(c.key));
            write(QStringLiteral("config"), filled(c.main, withLine).toUtf8());
            write(QStringLiteral("inc.conf"), filled(c.included, withLine).toUtf8());
            for (const QString& name : names) {
                sshTakes = sshTakes && !oracle(name).contains(QStringLiteral("Bad configuration option"));
            }
            const SshReading model = inMain ? reading(filled(without, {}), filled(c.included, {}))
                                            : reading(filled(c.main, {}), filled(without, {}));
            modelPasses = modelPasses && model.letsThrough(QString::fromLatin1(c.key), inMain ? config() : inc, line);
        }
        EXPECT_EQ(sshTakes, c.passes);
        EXPECT_EQ(modelPasses, c.passes);
        passed += c.passes ? 1 : 0;
    }
    EXPECT_GE(passed, 10);
}

// Whether ssh may stop for a name it cannot resolve is counted again only in the pieces an edit changed:
// after each edit of a chain of them, a reading made after the one before says what a fresh reading says,
// where a `CanonicalizeFallbackLocal no` is added, another added, one of the two taken away, the other
// turned to `yes`, and one written in capitals added.
TEST_F(SshReadingTest, WhetherSshMayStopUnresolvedAfterEditsIsThatOfAFreshReading)
{
    const QString first = QStringLiteral("Host *\n\tCanonicalizeHostname yes\n");
    const QString hosts = QStringLiteral("Host c1\n\tHostName 10.0.0.1\nHost c2\n\tUser u\n");
    const QString a = QStringLiteral("Host a\n\tCanonicalizeFallbackLocal no\n");
    const QString b = QStringLiteral("Host b\n\tCanonicalizeFallbackLocal no\n");
    const QString bYes = QStringLiteral("Host b\n\tCanonicalizeFallbackLocal yes\n");
    const QString capitals = QStringLiteral("Match all\n\tCanonicalizeFallbackLocal NO\n");
    const struct {
        const char* what;
        QStringList pieces;
        bool mayStop;
    } steps[] = {
        { "none written", { first, hosts }, false },
        { "one added", { first, a, hosts }, true },
        { "another added", { first, a, hosts, b }, true },
        { "the first taken away", { first, hosts, b }, true },
        { "the other turned to yes", { first, hosts, bYes }, false },
        { "one in capitals added", { first, hosts, bYes, capitals }, true },
    };
    std::shared_ptr<const SshReading> before;
    for (const auto& step : steps) {
        const std::shared_ptr<const SshReading> after = readingAfter(step.pieces, before);
        EXPECT_EQ(after->mayStopUnresolved(), step.mayStop) << step.what;
        EXPECT_EQ(readingAfter(step.pieces, nullptr)->mayStopUnresolved(), step.mayStop) << step.what;
        before = after;
    }
}
