#include "VelloranCore/Reading/SshReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The test of a Host line against the names of a second pass answers as the names read for each host
// do, for every way the files bring a name to the line: a HostName with the name put in (before, after or
// around it), one the same for every name, in capitals, with a final dot, CanonicalDomains after a name,
// negated patterns; names in capitals, and names shorter than the literal start a HostName completes. The first names
// asked are read for their own before the files' lines are looked at: the probes past them are those the test is about.
// The line's reach in either pass holds every name it applies to there, also where a HostName the same for every name
// (alone or with a domain) holds the text between the wildcards of a pattern with no literal end.
TEST(SecondPassMatcherTest, AnswersAsTheNamesOfTheSecondPassDo)
{
    const struct {
        const char* what;
        QByteArray config;
        QStringList patterns;
    } cases[] = {
        { "a HostName with the name put before a domain",
            "Match final\nHost *.example\n\tHostName %h.corp.example\nHost *\n\tUser me\n", { "*.corp.example" } },
        { "a HostName with text before the name", "Match final\nHost j*\n\tHostName jump-%h\n", { "jump-*" } },
        { "a HostName the same for every name, in capitals",
            "Match final\nHost db\n\tHostName Gw.Corp.Example\nHost web\n\tHostName 10.0.0.7\n",
            { "gw.corp.example" } },
        { "a HostName the same for every name that the line cannot match",
            "Match final\nHost db\n\tHostName gw.corp.example\nHost web\n\tHostName 10.0.0.7\n", { "*.dc1.example" } },
        { "CanonicalDomains after a short name",
            "Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains a.example b.example\n\tCanonicalizeMaxDots "
            "0\n",
            { "*.a.example" } },
        { "CanonicalDomains after a HostName with the name put in",
            "Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains a.example\nHost s*\n\tHostName %h-int\n",
            { "s*-int.a.example" } },
        { "a final dot canonicalization takes off",
            "Host *\n\tCanonicalizeHostname yes\nHost t*\n\tHostName %h.example.\n", { "*.example" } },
        { "a negated pattern beside the one that matches", "Match final\nHost *.example\n\tHostName %h.corp.example\n",
            { "*.corp.example", "!b.example.corp.example" } },
        { "no second pass", "Host *.example\n\tHostName %h.corp.example\n", { "*.corp.example" } },
        { "a name in capitals that the line's literal start and end meet in lower case",
            "Match final\nHost *\n\tUser me\n", { "web*.example" } },
        { "a short name that the text a HostName puts after it completes", "Match final\nHost s*\n\tHostName %h-int\n",
            { "s-int*" } },
        { "a HostName the same for every name holding the text between the line's wildcards",
            "Match final\nHost db x\n\tHostName Gw-Corp-1.example\nHost web\n\tHostName 10.0.0.7\n", { "*-corp-*" } },
        { "a domain after a HostName the same for every name completing the text between the line's wildcards",
            "Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains corp-b.example\n\tCanonicalizeMaxDots 0\n"
            "Host db x\n\tHostName gw-x\n",
            { "*x.corp-*" } },
    };
    // Names of every kind the cases tell apart, chosen from the files above, not from what the test asks.
    const QStringList probes { "a.example", "b.example", "B.Example", "c.example", "db", "web", "s1", "s1.x", "t1",
        "t1.", "j1", "jump-j1", "x", "X.A.Example", "gw.corp.example", "10.0.0.1", "a.example.corp.example", "s2", "t2",
        "j2", "b", "s1-int", "Web1.Example", "WEB2.EXAMPLE", "web3.example.org", "s", "S", "s-", "web.example" };
    int matched = 0;
    int apart = 0;
    int covered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SshReading::Source source;
        source.mainPath = QStringLiteral("/config");
        source.texts.insert(source.mainPath, QString::fromUtf8(c.config));
        const SshReading reading(source);
        const auto matcher = reading.secondPassMatcher(c.patterns);
        const std::optional<SshReading::Reach> reach = reading.reachInEitherPass(c.patterns);
        for (const QString& name : probes) {
            const QStringList second = reading.secondPassNames(name);
            const bool reads = std::any_of(second.begin(), second.end(),
                [&](const QString& tested) { return SshReading::hostLineMatches(c.patterns, tested); });
            EXPECT_EQ(matcher(name), reads) << qPrintable(name);
            // A reach that tells names apart holds every name the line applies to in either pass.
            if (reads && reach) {
                EXPECT_TRUE(reach->covers(name)) << qPrintable(name);
                ++covered;
            }
            if (probes.indexOf(name) >= 8) {
                (reads ? matched : apart) += 1;
            }
        }
    }
    // Past the names read for their own, the line is met and missed.
    EXPECT_GE(matched, 8);
    EXPECT_GE(apart, 8);
    EXPECT_GE(covered, 8);
}

// A reading after an edit takes the CanonicalDomains and HostName values a second pass makes names of from
// the reading before where the lines that differ leave them as they were: after each edit, and after
// going back to the pieces before it, the names it tells apart are those a fresh reading tells apart, also
// where a CanonicalDomains line keeps its place and changes its domains.
TEST(SecondPassMatcherTest, LinesTakenFromTheReadingBeforeAreThoseOfAFreshReading)
{
    const QString path = QStringLiteral("/config");
    QStringList pieces { QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains a.example b.example\n"
                                        "\tCanonicalizeMaxDots 0\n") };
    for (int i = 0; i < 40; ++i) {
        pieces.append(i % 10 == 4 ? QStringLiteral("\nHost s%1\n\tHostName %h-int\n").arg(i)
                                  : QStringLiteral("\nHost s%1\n\tUser u%1\n").arg(i));
    }
    const struct {
        const char* what;
        std::function<void(QStringList&)> edit;
    } edits[] = {
        { "a User changed", [](QStringList& p) { p[10] = QStringLiteral("\nHost s9\n\tUser v\n"); } },
        { "the domains changed on the same line",
            [](QStringList& p) {
                p[0] = QStringLiteral("Host *\n\tCanonicalizeHostname yes\n\tCanonicalDomains c.example b.example\n"
                                      "\tCanonicalizeMaxDots 0\n");
            } },
        { "a host renamed", [](QStringList& p) { p[20] = QStringLiteral("\nHost t19\n\tUser u19\n"); } },
        { "a HostName that puts the name in added",
            [](QStringList& p) { p.insert(30, QStringLiteral("\nHost r1\n\tHostName gw-%h.c.example\n")); } },
        { "a HostName the same for every name added",
            [](QStringList& p) { p.append(QStringLiteral("\nHost db\n\tHostName db.b.example\n")); } },
        { "a HostName taken out", [](QStringList& p) { p.removeAt(5); } },
    };
    const QStringList patterns[] = { { QStringLiteral("*.c.example") }, { QStringLiteral("s*-int.a.example") },
        { QStringLiteral("gw-*") }, { QStringLiteral("db.b.*"), QStringLiteral("!x*") } };
    const QStringList probes { "s1", "s4", "s14", "t19", "r1", "db", "x", "y", "s24", "s4-int", "gw-r1", "S34",
        "s4-int.a.example", "gw-r1.c.example", "db.b.example", "x.c.example", "s2.c.example", "q" };
    const auto readingOf = [&](const QStringList& texts, std::shared_ptr<const SshReading> previous) {
        SshReading::Source source;
        source.mainPath = path;
        source.pieces.insert(path, { texts });
        source.previous = std::move(previous);
        return std::make_shared<const SshReading>(source);
    };
    const auto told = [&](const SshReading& reading) {
        QStringList found;
        for (const QStringList& line : patterns) {
            const std::optional<SshReading::Reach> reach = reading.reachInEitherPass(line);
            QStringList around;
            for (const SshReading::NamePattern& pattern : reach ? reach->patterns : QList<SshReading::NamePattern>()) {
                around.append(pattern.before + u'[' + pattern.pattern + u']' + pattern.after);
            }
            const auto matcher = reading.secondPassMatcher(line);
            QString matched;
            for (const QString& name : probes) {
                matched += matcher(name) ? u'+' : u'-';
            }
            found.append(line.join(u',') + u'=' + (reach ? around.join(u' ') : QStringLiteral("any")) + u' ' + matched);
        }
        return found.join(u'\n').toStdString();
    };
    std::shared_ptr<const SshReading> before = readingOf(pieces, nullptr);
    told(*before);
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        const QStringList was = pieces;
        e.edit(pieces);
        const auto after = readingOf(pieces, before);
        EXPECT_EQ(told(*after), told(*readingOf(pieces, nullptr)));
        // The edit taken back, and made again.
        const auto undone = readingOf(was, after);
        EXPECT_EQ(told(*undone), told(*readingOf(was, nullptr)));
        before = readingOf(pieces, undone);
        EXPECT_EQ(told(*before), told(*after));
    }
}

} // namespace
