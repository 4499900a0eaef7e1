#include "VelloranCore/Reading/NameRegions.h"

#include "VelloranCore/Reading/NameKindCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fnmatch.h>
#include <functional>
#include <map>
#include <optional>
#include <thread>

namespace {

// Which patterns a name matches, by libc's fnmatch (the patterns here hold no brackets or
// backslashes, so it reads `*` and `?` as ssh does).
QByteArray signatureOf(const QList<SshReading::NamePattern>& patterns, const QString& name)
{
    QByteArray signature;
    for (const SshReading::NamePattern& pattern : patterns) {
        const QByteArray text = (pattern.before + name + pattern.after).toUtf8();
        const int flags = pattern.anyCase ? FNM_CASEFOLD : 0;
        signature += fnmatch(pattern.pattern.toUtf8().constData(), text.constData(), flags) == 0 ? '1' : '0';
    }
    return signature;
}

// A section of the infix tests: its pattern, the settings it gives (none: it counts wherever it applies),
// a negated pattern, whether it is a Host line (else a `Match host` line) and whether an edit changed it.
struct InfixRow {
    QString pattern;
    QStringList settings;
    QString negated = {};
    bool hostLine = true;
    bool edited = false;
    // As a second pass tests it: in lower case, with the text a HostName puts after the name.
    bool anyCase = false;
    QString after = {};
};

// The sections of `rows` as a reading hands them to the search, after a `Host *` that gives every name a
// setting none of the rows gives.
QList<SshReading::DividingSection> infixSections(const QList<InfixRow>& rows)
{
    using P = SshReading::NamePattern;
    QList<SshReading::DividingSection> sections;
    SshReading::DividingSection everyName;
    everyName.hostLine = true;
    everyName.everyName = true;
    everyName.settings = { "serveraliveinterval" };
    sections.append(everyName);
    for (const InfixRow& row : rows) {
        SshReading::DividingSection section;
        section.hostLine = row.hostLine;
        section.positive = { P { row.pattern, row.anyCase, {}, row.after } };
        if (!row.negated.isEmpty()) {
            section.negated = { P { row.negated, false, {}, {} } };
        }
        section.settings = row.settings;
        section.cumulative = row.settings.isEmpty();
        sections.append(section);
    }
    return sections;
}

// `Host *`'s pattern, then every pattern the sections of `readings` name, each once: the patterns a check
// of those readings walks.
QList<SshReading::NamePattern> patternsOf(const QList<QList<SshReading::DividingSection>>& readings)
{
    using P = SshReading::NamePattern;
    QList<P> patterns { P { QStringLiteral("*"), false, {}, {} } };
    for (const QList<SshReading::DividingSection>& reading : readings) {
        for (const SshReading::DividingSection& section : reading) {
            for (const QList<P>* list : { &section.positive, &section.negated }) {
                for (const P& pattern : *list) {
                    if (!patterns.contains(pattern)) {
                        patterns.append(pattern);
                    }
                }
            }
        }
    }
    return patterns;
}

// The sections `*-a-*` to `*-<last>-*`, all giving `settings` (none: counting wherever they apply).
QList<InfixRow> letteredInfixes(QChar last, const QStringList& settings)
{
    QList<InfixRow> rows;
    for (QChar letter = u'a'; letter <= last; letter = QChar(letter.unicode() + 1)) {
        rows.append({ QStringLiteral("*-%1-*").arg(letter), settings });
    }
    return rows;
}

// `rows`, then the sections `*-0-*` to `*-<count - 1>-*`, all giving `settings`.
QList<InfixRow> withNumbered(QList<InfixRow> rows, int count, const QStringList& settings)
{
    for (int j = 0; j < count; ++j) {
        rows.append({ QStringLiteral("*-%1-*").arg(j), settings });
    }
    return rows;
}

// Every name up to four characters over an alphabet of the patterns' letters in both cases and one
// letter they do not name: each combination of matches such a name has is found, by a name the file
// does not write, once.
TEST(NameRegionsTest, EveryCombinationOfShortNamesHasOneWitness)
{
    using P = SshReading::NamePattern;
    const struct {
        const char* what;
        QList<P> patterns;
        QSet<QString> taken;
        int combinations;
    } cases[] = {
        { "wildcards beside negations' patterns",
            { P { "*", false, {}, {} }, P { "*.p", false, {}, {} }, P { "w*", false, {}, {} },
                P { "g*", false, {}, {} } },
            { "w.p" }, 6 },
        { "literal names read in any case beside case-sensitive wildcards",
            { P { "w*", false, {}, {} }, P { "W*", false, {}, {} }, P { "we", true, {}, {} }, P { "a", true, {}, {} },
                P { "d?", true, {}, {} } },
            { "we", "a", "A" }, 6 },
        { "a name read in any case where a HostName puts text after it",
            { P { "we.e", true, {}, ".e" }, P { "we", true, {}, {} }, P { "*e", false, {}, {} } }, {}, 4 },
        { "many literal names read in any case",
            { P { "a", true, {}, {} }, P { "b", true, {}, {} }, P { "ab", true, {}, {} }, P { "ba", true, {}, {} },
                P { "a*", false, {}, {} } },
            { "ab", "AB", "Ab", "aB" }, 6 },
        { "infixes beside literal names as long as their texts",
            { P { "*b*", false, {}, {} }, P { "*ab*", false, {}, {} }, P { "b", false, {}, {} },
                P { "ab", false, {}, {} }, P { "q", false, {}, {} } },
            {}, 6 },
        { "patterns listed twice, one text read as written and in any case",
            { P { "w*", false, {}, {} }, P { "*e", true, {}, {} }, P { "w*", false, {}, {} }, P { "*e", false, {}, {} },
                P { "*e", true, {}, {} } },
            {}, 6 },
        { "infixes of several lengths beside a name with text around only the shortest can hold",
            { P { "*ab*", false, {}, {} }, P { "*Wab*", true, {}, {} }, P { "*e*", false, {}, {} },
                P { "x.e", true, "x.", {} } },
            {}, 10 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NameRegions::Result result = NameRegions::of(c.patterns, c.taken);
        ASSERT_TRUE(result.complete);
        QSet<QByteArray> witnessed;
        for (const QString& witness : result.witnesses) {
            EXPECT_FALSE(witness.isEmpty());
            EXPECT_FALSE(c.taken.contains(witness)) << qPrintable(witness);
            const QByteArray signature = signatureOf(c.patterns, witness);
            EXPECT_FALSE(witnessed.contains(signature)) << "two witnesses of one kind: " << qPrintable(witness);
            witnessed.insert(signature);
        }
        QString alphabet = QStringLiteral("x.");
        for (const P& pattern : c.patterns) {
            for (const QChar ch : pattern.pattern) {
                if (ch != u'*' && ch != u'?') {
                    for (const QChar variant : { ch.toLower(), ch.toUpper() }) {
                        if (!alphabet.contains(variant)) {
                            alphabet += variant;
                        }
                    }
                }
            }
        }
        QSet<QByteArray> found;
        int names = 0;
        const std::function<void(const QString&)> visit = [&](const QString& name) {
            if (!name.isEmpty() && !c.taken.contains(name)) {
                ++names;
                const QByteArray signature = signatureOf(c.patterns, name);
                if (!found.contains(signature)) {
                    found.insert(signature);
                    EXPECT_TRUE(witnessed.contains(signature)) << "no witness of the kind of " << qPrintable(name);
                }
            }
            if (name.size() < 4) {
                for (const QChar ch : std::as_const(alphabet)) {
                    visit(name + ch);
                }
            }
        };
        visit({});
        EXPECT_GT(names, 1000);
        EXPECT_EQ(found.size(), c.combinations);
        EXPECT_EQ(result.witnesses.size(), found.size());
    }
}

// Visits every name of the probe letters up to `length` letters, the empty name first.
void forEachProbe(const QString& probes, int length, const std::function<void(const QString&)>& visit)
{
    const std::function<void(const QString&)> grow = [&](const QString& name) {
        visit(name);
        if (name.size() < length) {
            for (const QChar ch : probes) {
                grow(name + ch);
            }
        }
    };
    grow({});
}

// Calls `visit` with every name of one to four characters over `alphabet`.
void everyShortName(const QString& alphabet, const std::function<void(const QString&)>& visit)
{
    forEachProbe(alphabet, 4, [&](const QString& name) {
        if (!name.isEmpty()) {
            visit(name);
        }
    });
}

// A pattern read in any case matches as fnmatch does with case folded, with text around the name or
// without; letters outside ASCII are lowered as text is.
TEST(NameRegionsTest, PatternsReadInAnyCaseMatchWhateverTheCaseOfEither)
{
    using P = SshReading::NamePattern;
    const struct {
        P pattern;
        QString name;
    } cases[] = {
        { P { "Web-*", true, {}, {} }, "WEB-1" },
        { P { "web-*", true, {}, {} }, "Web-1" },
        { P { "*.EXAMPLE.com", true, {}, {} }, "db.example.COM" },
        { P { "d?.example", true, {}, {} }, "DB.example" },
        { P { "d?.example", true, {}, {} }, "DBX.example" },
        { P { "*-prod-*", true, {}, {} }, "eu-PROD" },
        { P { "a*b*c", true, {}, {} }, "AxxBxxC" },
        { P { "[x]*", true, {}, {} }, "[X]y" },
        { P { "h*.corp", true, {}, ".corp" }, "H1" },
        { P { "pre.h?", true, "PRE.", {} }, "H1" },
        { P { "pre.h?", true, "PRE.", {} }, "H12" },
        { P { "W*", false, {}, {} }, "web" },
    };
    int matched = 0;
    for (const auto& c : cases) {
        const QByteArray text = (c.pattern.before + c.name + c.pattern.after).toUtf8();
        const bool expected = fnmatch(c.pattern.pattern.toUtf8().constData(), text.constData(),
                                  (c.pattern.anyCase ? FNM_CASEFOLD : 0) | FNM_NOESCAPE)
            == 0;
        // fnmatch reads brackets as a set: the one pattern with them matches as written.
        const bool bracket = c.pattern.pattern.contains(u'[');
        EXPECT_EQ(NameRegions::matches(c.pattern, c.name), bracket || expected)
            << qPrintable(c.pattern.pattern) << " " << qPrintable(c.name);
        matched += NameRegions::matches(c.pattern, c.name);
    }
    EXPECT_EQ(matched, 8);
    EXPECT_TRUE(NameRegions::matches(P { QStringLiteral("caf\u00e9-*"), true, {}, {} }, QStringLiteral("CAF\u00c9-1")));
    EXPECT_FALSE(
        NameRegions::matches(P { QStringLiteral("caf\u00e9-*"), false, {}, {} }, QStringLiteral("CAF\u00c9-1")));
}

// Two patterns said to share no name share none of the short names, text around them (a HostName's
// "%h") counted; and those that share one are not kept apart.
TEST(NameRegionsTest, PatternsKeptApartShareNoName)
{
    using P = SshReading::NamePattern;
    const struct {
        P a;
        P b;
        bool apart;
    } cases[] = {
        { P { "10.2.*", true, {}, ".e" }, P { "w-*", false, {}, {} }, true },
        { P { "d1.e", true, {}, ".e" }, P { "w-*", false, {}, {} }, true },
        { P { "d1.e", true, {}, ".e" }, P { "d*", false, {}, {} }, false },
        { P { "*.e", true, {}, ".e" }, P { "w-*", false, {}, {} }, false },
        { P { "x.*", true, "x.", {} }, P { "w-*", false, {}, {} }, false },
        { P { "x.w?", true, "x.", {} }, P { "w-*", false, {}, {} }, false },
        { P { "x.d*", true, "x.", {} }, P { "w-*", false, {}, {} }, true },
        { P { "y.*", true, "x.", {} }, P { "*", false, {}, {} }, true },
        { P { "*.e.e", true, {}, ".e" }, P { "*.w", false, {}, {} }, true },
        { P { "*1*", true, "1.", "1" }, P { "w", false, {}, {} }, false },
        { P { "w.e*", true, {}, ".e" }, P { "w", false, {}, {} }, false },
        { P { "*d.w", true, "d.", {} }, P { "w", false, {}, {} }, false },
        // Text around longer than the literal start or end it must stand in.
        { P { "*1", true, {}, ".e" }, P { "*", false, {}, {} }, true },
        { P { "*e", true, {}, ".e" }, P { "*", false, {}, {} }, false },
        { P { "w*", true, "d.x", {} }, P { "*", false, {}, {} }, true },
        { P { "d*", true, "d.x", {} }, P { "*", false, {}, {} }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.a.pattern + u' ' + c.b.pattern));
        EXPECT_EQ(!NameRegions::canShare(c.a, c.b), c.apart);
        EXPECT_EQ(!NameRegions::canShare(c.b, c.a), c.apart);
        bool shared = false;
        everyShortName(QStringLiteral("w-d1.ex"), [&](const QString& name) {
            shared = shared || signatureOf({ c.a, c.b }, name) == "11";
        });
        EXPECT_EQ(shared, !c.apart);
    }
}

// A Host line covers another where every name the other takes it takes too.
TEST(NameRegionsTest, CoveringHostLinesTakeEveryNameTheOthersTake)
{
    const struct {
        QStringList inner;
        QStringList outer;
        bool covered;
    } cases[] = {
        { { "*1001*" }, { "*0*" }, true },
        { { "*1001*" }, { "*2*" }, false },
        { { "*.new0.c.e" }, { "*" }, true },
        { { "*.new0.c.e" }, { "*.c.e" }, true },
        { { "*.new0.c.e" }, { "*.c.e", "!x*" }, false },
        { { "w-1-*", "w-2-*" }, { "w-*" }, true },
        { { "w-*" }, { "w-1-*", "w-2-*" }, false },
        { { "w?" }, { "w*", "!wx" }, false },
        { { "w? !wx" }, { "w*" }, true },
        { { "w*" }, { "?*" }, true },
    };
    for (const auto& c : cases) {
        const QStringList inner = c.inner.join(u' ').split(u' ');
        SCOPED_TRACE(qPrintable(inner.join(u' ') + QStringLiteral(" in ") + c.outer.join(u' ')));
        EXPECT_EQ(NameRegions::covers(inner, c.outer), c.covered);
        auto takes = [](const QStringList& line, const QString& name) {
            bool positive = false;
            for (const QString& pattern : line) {
                const bool negated = pattern.startsWith(u'!');
                const QByteArray text = (negated ? pattern.mid(1) : pattern).toUtf8();
                if (fnmatch(text.constData(), name.toUtf8().constData(), 0) == 0) {
                    if (negated) {
                        return false;
                    }
                    positive = true;
                }
            }
            return positive;
        };
        bool apart = false;
        everyShortName(QStringLiteral("w012x.-"),
            [&](const QString& name) { apart = apart || (takes(inner, name) && !takes(c.outer, name)); });
        // No short name tells a covered line apart (those that tell the others apart may be longer).
        if (c.covered) {
            EXPECT_FALSE(apart);
        }
    }
}

// What the sections give `name`, by fnmatch: the first section that gives each setting, and the
// sections that count wherever they apply. Names of one such kind are read alike.
QByteArray givenBy(const QList<SshReading::DividingSection>& sections, const QString& name)
{
    QByteArray kind;
    QSet<QString> given;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        const SshReading::DividingSection& section = sections[s];
        auto matched = [&](const QList<SshReading::NamePattern>& list) {
            return std::any_of(list.begin(), list.end(),
                [&](const SshReading::NamePattern& p) { return signatureOf({ p }, name) == "1"; });
        };
        if (!((section.everyName || matched(section.positive)) && !matched(section.negated))) {
            continue;
        }
        if (section.cumulative) {
            kind += 'c' + QByteArray::number(s);
        }
        for (const QString& setting : section.settings) {
            if (!given.contains(setting)) {
                given.insert(setting);
                kind += setting.toUtf8() + QByteArray::number(s);
            }
        }
    }
    return kind;
}

// Past its bound the walk says it did not find every kind rather than guess.
TEST(NameRegionsTest, TooManyStatesAreToldNotGuessed)
{
    QList<SshReading::NamePattern> patterns;
    for (int i = 0; i < 12; ++i) {
        patterns.append({ QStringLiteral("*%1*%2*").arg(QChar(u'a' + i)).arg(QChar(u'm' + i)), false, {}, {} });
    }
    EXPECT_FALSE(NameRegions::of(patterns, {}).complete);
}

// Twenty sections that share names (`*a*` to `*t*`, one setting each of three, one of them counting
// wherever it applies) and a `Host * !*e*`: every combination of matches is too many to walk, yet a name
// has one of few kinds by what the sections give it (the first section that gives each setting, and the
// sections that count). Each kind a short name has is found.
TEST(NameRegionsTest, NamesAreToldApartByWhatTheSectionsGiveWhereTheCombinationsAreTooMany)
{
    using P = SshReading::NamePattern;
    QList<SshReading::DividingSection> sections;
    QList<P> patterns;
    const QStringList settings = { "user", "port", "proxy" };
    for (int i = 0; i < 20; ++i) {
        SshReading::DividingSection section;
        section.hostLine = true;
        section.positive = { P { QStringLiteral("*%1*").arg(QChar(u'a' + i)), false, {}, {} } };
        if (i == 5) {
            section.cumulative = true;
        } else {
            section.settings = { settings[i % 3] };
        }
        patterns += section.positive;
        sections.append(section);
    }
    SshReading::DividingSection everyName;
    everyName.hostLine = true;
    everyName.everyName = true;
    everyName.negated = { P { QStringLiteral("*e*"), false, {}, {} } };
    everyName.settings = { "user" };
    sections.insert(3, everyName);
    patterns.append({ QStringLiteral("*"), false, {}, {} });
    ASSERT_FALSE(NameRegions::of(patterns, {}).complete);

    const NameRegions::Result result
        = NameRegions::of(patterns, {}, std::nullopt, nullptr, [&] { return NameRegions::Readings { sections }; });
    ASSERT_TRUE(result.complete);
    auto kindOf = [&](const QString& name) { return givenBy(sections, name); };
    QSet<QByteArray> found;
    for (const QString& witness : result.witnesses) {
        found.insert(kindOf(witness));
    }
    EXPECT_LT(result.witnesses.size(), 2000);
    everyShortName(QStringLiteral("abcdefgstz"), [&](const QString& name) {
        EXPECT_TRUE(found.contains(kindOf(name))) << qPrintable(name) << " is of a kind no witness stands for";
    });
}

// Sections of infix patterns (`*-1-*`: a literal text anywhere in the name), first a `Host *`: a name
// holds several infixes at once, so the combinations of matches are many, yet the kinds of names by what
// the sections give them are few. Every kind a probe name has (each name up to a length over a few
// characters, the reach's text among them) is found, by a name the reach takes and the file does not
// write. A name's kind is what the sections give it in both readings: where an edit renamed a section,
// they differ.
TEST(NameRegionsTest, InfixPatternsTellApartEveryKindTheSectionsGive)
{
    using P = SshReading::NamePattern;
    struct Row {
        QString pattern;
        QStringList settings;
        // A second pattern of the section's line.
        QString also = {};
        // False for a `Match host` line.
        bool hostLine = true;
    };
    // `*-0-*` to `*-<count - 1>-*`, their settings taken from `cycle` in turn (none: counting wherever
    // it applies).
    auto dashed = [](int count, const QList<QStringList>& cycle) {
        QList<Row> rows;
        for (int j = 0; j < count; ++j) {
            rows.append({ QStringLiteral("*-%1-*").arg(j), cycle[j % cycle.size()] });
        }
        return rows;
    };
    // `*-a-*` to `*-p-*`, their settings taken from `cycle` in turn; `*-h-*` renamed to `renamed`.
    auto lettered = [](const QList<QStringList>& cycle, const QString& renamed = QStringLiteral("*-h-*")) {
        QList<Row> rows;
        for (int j = 0; j < 16; ++j) {
            const QChar letter(u'a' + j);
            rows.append({ letter == u'h' ? renamed : QStringLiteral("*-%1-*").arg(letter), cycle[j % cycle.size()] });
        }
        return rows;
    };
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    QList<Row> holding = lettered({ jumpHost });
    holding.prepend({ "*-a-b-*", { "port" } });
    QList<Row> overriding = lettered({ { "user" }, { "port" }, { "user", "port" }, {} });
    overriding.insert(5, { "*-q-*", { "proxyjump" }, "*-b-*" });
    overriding.insert(1, { "*-r-*", { "user" }, {}, false });
    const struct {
        const char* what;
        QList<Row> rows;
        std::optional<P> reach;
        QSet<QString> taken;
        QString probes;
        int length;
        // At least this many kinds among the probes.
        int kinds;
        // The sections after the edit, where it changed them.
        QList<Row> after = {};
    } cases[] = {
        { "many infixes giving the same settings", dashed(12, { { "user", "hostname" } }), std::nullopt,
            { "-1-", "-1-0-" }, "-1023x", 5, 7 },
        { "too many infixes to walk every combination, giving different settings",
            dashed(17, { { "user" }, { "port" }, { "user", "port" }, {}, { "proxyjump" } }), std::nullopt, { "-1-2-" },
            "-0123x", 5, 12 },
        { "infixes giving different settings, one counting wherever it applies",
            { { "*-1-*", { "user" } }, { "*-2-*", { "port" } }, { "*-12-*", { "user", "port" } }, { "*-21-*", {} },
                { "*1-2*", { "proxy" } } },
            std::nullopt, {}, "-12x", 6, 6 },
        { "an infix within another", { { "*-1-*", { "user" } }, { "*a-1-b*", { "port" } }, { "*-1-b*", { "user" } } },
            std::nullopt, { "a-1-b" }, "-1abx", 6, 3 },
        { "infixes within the reach of a new infix", dashed(16, { { "user", "hostname", "proxyjump" } }),
            P { "*-n-*", false, {}, {} }, { "-n-0-" }, "-n01x", 7, 3 },
        { "many infixes, one of them renamed, within the reach of its old name", lettered({ jumpHost }),
            P { "*-h-*", false, {}, {} }, { "-h-", "-h-x-a-", "-a-h-" }, "-abhx", 7, 4,
            lettered({ jumpHost }, QStringLiteral("*-hh-*")) },
        { "many infixes, one of them renamed, within the reach of its new name", lettered({ jumpHost }),
            P { "*-hh-*", false, {}, {} }, { "-hh-" }, "-ahx", 7, 3, lettered({ jumpHost }, QStringLiteral("*-hh-*")) },
        { "many infixes, one holding two others", holding, std::nullopt, {}, "-abx", 6, 3 },
        { "many infixes giving different settings, a line of two, a Match line, one counting wherever it applies",
            overriding, P { "*-c-*", false, {}, {} }, {}, "-bcdqr", 6, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<P> patterns { P { QStringLiteral("*"), false, {}, {} } };
        auto sectionsOf = [&](const QList<Row>& rows) {
            QList<SshReading::DividingSection> sections;
            SshReading::DividingSection everyName;
            everyName.hostLine = true;
            everyName.everyName = true;
            everyName.settings = { "serveraliveinterval" };
            sections.append(everyName);
            for (const Row& row : rows) {
                SshReading::DividingSection section;
                section.hostLine = row.hostLine;
                for (const QString& pattern : { row.pattern, row.also }) {
                    if (!pattern.isEmpty()) {
                        section.positive.append(P { pattern, false, {}, {} });
                    }
                }
                section.settings = row.settings;
                section.cumulative = row.settings.isEmpty();
                for (const P& pattern : std::as_const(section.positive)) {
                    if (!patterns.contains(pattern)) {
                        patterns.append(pattern);
                    }
                }
                sections.append(section);
            }
            return sections;
        };
        const QList<SshReading::DividingSection> sections = sectionsOf(c.rows);
        const QList<SshReading::DividingSection> after = sectionsOf(c.after.isEmpty() ? c.rows : c.after);
        auto kindOf = [&](const QString& name) { return givenBy(sections, name) + '|' + givenBy(after, name); };
        const NameRegions::Result result = NameRegions::of(patterns, c.taken, c.reach, nullptr, [&] {
            return NameRegions::Readings { sections, after };
        });
        ASSERT_TRUE(result.complete);
        auto within = [&](const QString& name) {
            return !c.reach || fnmatch(c.reach->pattern.toUtf8().constData(), name.toUtf8().constData(), 0) == 0;
        };
        QSet<QByteArray> found;
        for (const QString& witness : result.witnesses) {
            EXPECT_FALSE(witness.isEmpty());
            EXPECT_FALSE(c.taken.contains(witness)) << qPrintable(witness);
            EXPECT_TRUE(within(witness)) << qPrintable(witness);
            found.insert(kindOf(witness));
        }
        QSet<QByteArray> probed;
        forEachProbe(c.probes, c.length, [&](const QString& name) {
            if (!name.isEmpty() && !c.taken.contains(name) && within(name)) {
                const QByteArray kind = kindOf(name);
                if (!probed.contains(kind)) {
                    probed.insert(kind);
                    EXPECT_TRUE(found.contains(kind)) << qPrintable(name) << " is of a kind no witness stands for";
                }
            }
        });
        // The probes reach names of several infixes, and the kinds found are not every combination.
        EXPECT_GE(probed.size(), c.kinds);
        EXPECT_LT(result.witnesses.size(), 2000);
    }
}

// A case of the searches among infixes: the sections before the edit, the new one of the reach's pattern,
// the names taken, and the letters and length of the probe names.
struct InfixKindCase {
    const char* what;
    QList<InfixRow> before;
    // The new section of the reach's pattern, last.
    InfixRow made;
    QSet<QString> taken;
    QString probes;
    int length;
    bool complete = true;
};

// The search among infixes of the case's sections before and after its new one, for every name and for the
// names the edit changes: every kind a probe name has (each name of the probe letters up to the case's
// length that the reach takes and the file does not write) is found by a name the reach takes, or the
// search says it passed its bound where the case expects it to.
void expectEveryKindFound(
    const InfixKindCase& c, const SshReading::NamePattern& reach, const std::function<bool(const QString&)>& inReach)
{
    using P = SshReading::NamePattern;
    const NameRegions::Readings readings { infixSections(c.before),
        infixSections(c.before + QList<InfixRow> { c.made }) };
    // Every pattern the sections after the edit name, besides `Host *`'s.
    const QList<P> patterns = patternsOf({ readings.back() });
    for (const bool changedOnly : { false, true }) {
        SCOPED_TRACE(changedOnly ? "the names the edit changes" : "every name");
        const NameRegions::Result result = NameRegions::of(
            patterns, c.taken, reach, nullptr, [&] { return readings; }, changedOnly);
        ASSERT_EQ(result.complete, c.complete);
        if (!c.complete) {
            EXPECT_TRUE(result.searched.contains(c.made.pattern));
            continue;
        }
        QSet<QByteArray> found;
        for (const QString& witness : result.witnesses) {
            EXPECT_FALSE(c.taken.contains(witness)) << qPrintable(witness);
            EXPECT_TRUE(inReach(witness)) << qPrintable(witness);
            found.insert(givenBy(readings.front(), witness) + '|' + givenBy(readings.back(), witness));
        }
        EXPECT_LT(result.witnesses.size(), 200) << qPrintable(result.witnesses.mid(0, 40).join(u" "));
        QSet<QByteArray> probed;
        int changed = 0;
        forEachProbe(c.probes, c.length, [&](const QString& name) {
            if (!c.taken.contains(name) && inReach(name)) {
                const QByteArray before = givenBy(readings.front(), name);
                const QByteArray after = givenBy(readings.back(), name);
                const QByteArray kind = before + '|' + after;
                changed += before != after;
                if ((!changedOnly || before != after) && !probed.contains(kind)) {
                    probed.insert(kind);
                    EXPECT_TRUE(found.contains(kind)) << qPrintable(name) << " is of a kind no witness stands for";
                }
            }
        });
        // The probes reach names of several kinds the edit changes.
        EXPECT_GE(probed.size(), 2);
        EXPECT_GT(changed, 0);
    }
}

// A few patterns with a literal start or end (`*-q-*1`, `d*-q-*`, `*1`) beside many infixes: the
// kinds are found without a walk of every combination, and every kind a probe name has (each name up to
// a length over a few characters) is found by a name the reach takes and the file does not write; with
// `changedOnly`, the kind of every probe name the edit changes. Where the kinds are truly too many, the
// search says so.
TEST(NameRegionsTest, PatternsWithALiteralStartOrEndBesideInfixesTellApartEveryKind)
{
    using P = SshReading::NamePattern;
    using Row = InfixRow;
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    // Past a few infixes every combination of matches is too many to walk.
    const QList<Row> many = letteredInfixes(u'p', jumpHost);
    QList<Row> framed = many;
    framed.insert(2, { "d.*", { "port" } });
    framed.insert(4, { "*-b-*1", { "user", "port" } });
    framed.append({ "*1", { "proxyjump", "identityfile" } });
    // `d-*-a-*` does not match `d-a-q-`, which begins with its start and holds its text: the two overlap.
    QList<Row> overlapping = many;
    overlapping.prepend({ "d-*-a-*", { "port" } });
    overlapping.append(Row { "d-*", { "identityfile" } });
    QList<Row> negating = many;
    negating.insert(1, { "*r*", { "port" }, "*d*" });
    const QList<Row> counting = letteredInfixes(u'p', {});
    const InfixKindCase cases[] = {
        { "an infix with a literal end", many, { "*-q-*1", { "user", "port" } }, { "-q-x1" }, "-aq1x", 6 },
        { "a literal start with an infix", many, { "d*-q-*", { "port" } }, { "dx-q-" }, "d-aqx", 6 },
        { "several patterns with starts and ends", framed, { "*-q-*", { "port" } }, {}, "d.-bq1x", 6 },
        { "an end beside an infix of the same text", many, { "*-b-*1", { "port" } }, {}, "-ab1x", 6 },
        { "a text that can overlap the start of its pattern", overlapping, { "*-q-*", { "port" } }, {}, "d-aqx", 6 },
        { "a section negating an infix beside a pattern with an end", negating, { "*-q-*1", { "user" } }, {}, "-rdq1x",
            6 },
        { "too many kinds of infixes counting wherever they apply", counting, { "*-q-*1", { "user" } }, {}, {}, 0,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectEveryKindFound(c, P { c.made.pattern, false, {}, {} }, [&](const QString& name) {
            return fnmatch(c.made.pattern.toUtf8().constData(), name.toUtf8().constData(), 0) == 0;
        });
    }
}

// A section renamed among many infixes (and given other settings) to a text that holds its old one (`*-7-*`
// to `*-7-b*`) or that its old one holds (`*-7*`, `*7-*`), searched as an edit's check searches it, within
// the reach of each name: every kind a probe name has (each name up to a length over a few characters that
// either name takes) is found, by a few names an infix (among sets of infixes: a walk of names past a
// hundred infixes passes its bound).
TEST(NameRegionsTest, ARenameToATextHoldingTheOldOrHeldByItTellsApartEveryKind)
{
    using P = SshReading::NamePattern;
    QList<InfixRow> many;
    for (int j = 0; j < 40; ++j) {
        many.append({ QStringLiteral("*-%1-*").arg(j), { "user", "hostname", "proxyjump" } });
    }
    const struct {
        const char* what;
        QString to;
        QString probes;
    } cases[] = {
        { "a text holding the old", "*-7-b*", "-7b1x" },
        { "a text the old holds", "*-7*", "-71x" },
        { "a text the old holds at its start", "*7-*", "-71x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<InfixRow> renamed = many;
        renamed[7] = { c.to, { "port" } };
        const NameRegions::Readings readings { infixSections(many), infixSections(renamed) };
        const QList<P> patterns = patternsOf(readings);
        const QList<P> reaches { P { many[7].pattern, false, {}, {} }, P { c.to, false, {}, {} } };
        for (const bool changedOnly : { false, true }) {
            SCOPED_TRACE(changedOnly ? "the names the edit changes" : "every name");
            QSet<QByteArray> found;
            qsizetype witnesses = 0;
            for (const P& reach : reaches) {
                const NameRegions::Result result = NameRegions::of(
                    patterns, {}, reach, nullptr, [&] { return readings; }, changedOnly);
                ASSERT_TRUE(result.complete);
                witnesses += result.witnesses.size();
                for (const QString& witness : result.witnesses) {
                    EXPECT_EQ(signatureOf({ reach }, witness), "1") << qPrintable(witness);
                    found.insert(givenBy(readings.front(), witness) + '|' + givenBy(readings.back(), witness));
                }
            }
            // A name holds one infix beside the reach's, or two the renamed section tells apart.
            EXPECT_LT(witnesses, 4 * many.size());
            QSet<QByteArray> probed;
            int changed = 0;
            forEachProbe(c.probes, 6, [&](const QString& name) {
                if (!signatureOf(reaches, name).contains('1')) {
                    return;
                }
                const QByteArray before = givenBy(readings.front(), name);
                const QByteArray after = givenBy(readings.back(), name);
                changed += before != after;
                if ((!changedOnly || before != after) && !probed.contains(before + '|' + after)) {
                    probed.insert(before + '|' + after);
                    EXPECT_TRUE(found.contains(before + '|' + after))
                        << qPrintable(name) << " is of a kind no witness stands for";
                }
            });
            // The probes reach names of several kinds, some of them changed.
            EXPECT_GE(probed.size(), 3);
            EXPECT_GT(changed, 0);
        }
    }
}

// A reach a second pass tests (in lower case, perhaps with a HostName's text after the name) beside many
// infixes read as written, one of them of the same text: the kinds are found without a walk of every
// combination, among them the names of the reach no other pattern matches (its text in capitals) or none
// where every name of the reach holds another's text; every kind a probe name has (each name up to a
// length over a few characters, capitals among them) is found by a name the reach takes and the file does
// not write, also where the text after can hold part of the reach's text. Where the kinds are truly too
// many, the search says so.
TEST(NameRegionsTest, ASecondPassReachBesideInfixesReadAsWrittenTellsApartEveryKind)
{
    using P = SshReading::NamePattern;
    using Row = InfixRow;
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    const QList<Row> many = letteredInfixes(u'p', jumpHost);
    QList<Row> withQ = many;
    withQ.insert(3, { "*-q-*", { "port" } });
    QList<Row> withDigit = many;
    withDigit.insert(5, { "*-7-*", { "port" } });
    QList<Row> withCapital = many;
    withCapital.insert(2, { "*-Q-*", { "identityfile" } });
    QList<Row> framedInCapitals = many;
    framedInCapitals.insert(1, { "D*", { "port" } });
    framedInCapitals.insert(4, { "*-Q-*", { "identityfile" } });
    framedInCapitals.append(Row { "*Q-1", { "user" } });
    const QList<Row> counting = letteredInfixes(u'p', {});
    const QList<Row> wide = withNumbered(withQ, 60, jumpHost);
    const QString corp = QStringLiteral(".corp.example");
    const InfixKindCase cases[] = {
        { "the infix in lower case beside itself as written", withQ, { "*-q-*", { "port" }, {}, true, false, true },
            { "-Q-" }, "-aqQx", 6 },
        { "the infix with a HostName's text after it beside itself as written", withQ,
            { "*-q-*", { "user" }, {}, true, false, true, corp }, {}, "-bqQx", 6 },
        { "digits with a HostName's text after them beside themselves as written", withDigit,
            { "*-7-*", { "user", "identityfile" }, {}, true, false, true, corp }, { "-7-" }, "-a7x", 6 },
        { "a text of capitals as written beside it in lower case", withCapital,
            { "*-q-*", { "port" }, {}, true, false, true, corp }, {}, "-aqQx", 6 },
        { "a text after the name that can hold part of the infix", withQ,
            { "*-q.*", { "port" }, {}, true, false, true, corp }, {}, "-aqQ.x", 5 },
        { "the infix with a literal end in lower case beside itself as written", withQ,
            { "*-q-*1", { "port" }, {}, true, false, true }, { "-Q-1" }, "-aqQ1x", 6 },
        { "a literal start with the infix in lower case beside it as written", withQ,
            { "d*-q-*", { "port" }, {}, true, false, true }, {}, "d-aqQx", 6 },
        { "a literal start and end around the infix beside it in capitals", withCapital,
            { "d*-q-*1", { "port" }, {}, true, false, true }, {}, "d-aqQ1", 6 },
        { "a start and end beside starts and ends in capitals", framedInCapitals,
            { "d*-q-*1", { "port" }, {}, true, false, true }, {}, "dD-qQ1", 6 },
        { "an infix with a literal end beside many others", wide, { "*-q-*1", { "port" }, {}, true, false, true }, {},
            "-aqQ1x", 6 },
        { "a literal start with an infix beside many others", wide, { "d*-q-*", { "port" }, {}, true, false, true }, {},
            "d-aqQx", 6 },
        { "too many kinds of infixes counting wherever they apply", counting,
            { "*-q-*", { "user" }, {}, true, false, true, corp }, {}, {}, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const P reach { c.made.pattern, true, {}, c.made.after };
        expectEveryKindFound(c, reach, [&](const QString& name) { return signatureOf({ reach }, name) == "1"; });
    }
}

// A reach a second pass tests, with a literal start, end or both, beside infixes read as written, one of
// them the reach's text in capitals: its names are told apart among sets of infixes, one search for each
// way of writing its letters that the others tell apart, rather than walked a name at a time, which passes
// its bound for a few hundred infixes. The states walked stay few and grow with the infixes no faster than
// they do.
TEST(NameRegionsTest, AFramedSecondPassReachBesideInfixesReadAsWrittenIsSearchedInFewStates)
{
    using P = SshReading::NamePattern;
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    QList<InfixRow> lettered = letteredInfixes(u'p', jumpHost);
    lettered.insert(3, { "*-Q-*", { "port" } });
    for (const QString reach : { "*-q-*1", "d*-q-*", "d*-q-*1" }) {
        SCOPED_TRACE(qPrintable(reach));
        std::map<int, quint64> walked;
        for (const int count : { 60, 240 }) {
            const QList<InfixRow> before = withNumbered(lettered, count, jumpHost);
            const NameRegions::Readings readings { infixSections(before),
                infixSections(before + QList<InfixRow> { { reach, { "port" }, {}, true, false, true } }) };
            const QList<P> patterns = patternsOf({ readings.back() });
            for (const bool changedOnly : { false, true }) {
                const quint64 first = NameRegions::statesWalked();
                const NameRegions::Result result = NameRegions::of(
                    patterns, {}, P { reach, true, {}, {} }, nullptr, [&] { return readings; }, changedOnly);
                ASSERT_TRUE(result.complete) << count << " infixes";
                walked[count] += NameRegions::statesWalked() - first;
            }
        }
        EXPECT_LT(walked[60], 2000u);
        EXPECT_LT(walked[240], walked[60] * 4);
    }
}

// The kinds an edit's check asks (changedOnly): names whose reach's sections decide nothing in either
// reading are left out, yet every probe name the edit changes (each name up to a length over a few
// characters) is of a kind found. A section of `id` gives its settings, first given first, where it
// applies; a Match line may apply or not, and each way is read; `'` marks a section the edit changed
// the values of. A name is changed where what the readings give it differs.
TEST(NameRegionsTest, AnEditsCheckFindsTheKindsOfEveryNameItChanges)
{
    using P = SshReading::NamePattern;
    using Row = InfixRow;
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    auto edited = [](QList<Row> rows, const QString& pattern) {
        for (Row& row : rows) {
            row.edited = row.edited || row.pattern == pattern;
        }
        return rows;
    };
    auto added = [](QList<Row> rows, const QString& pattern, const QString& setting) {
        for (Row& row : rows) {
            if (row.pattern == pattern) {
                row.settings.append(setting);
                row.edited = true;
            }
        }
        return rows;
    };
    auto renamed = [](QList<Row> rows, const QString& from, const QString& to) {
        for (Row& row : rows) {
            row.pattern = row.pattern == from ? to : row.pattern;
        }
        return rows;
    };
    auto without = [](QList<Row> rows, const QString& pattern) {
        rows.removeIf([&](const Row& row) { return row.pattern == pattern; });
        return rows;
    };
    // Past a few infixes every combination of matches is too many to walk, and the kinds are told apart
    // by what the sections give.
    const QList<Row> many = letteredInfixes(u't', jumpHost);
    QList<Row> fewer = many;
    fewer.insert(2, { "*-u-*", { "user" } });
    QList<Row> overlapping = many;
    overlapping.insert(1, { "*-c-d-*", jumpHost });
    QList<Row> negated = many;
    negated.insert(1, { "*-b-*", jumpHost, "*-c-*" });
    QList<Row> final = many;
    final.insert(1, { "*-y-*", jumpHost, {}, false });
    QList<Row> counting = many;
    counting[3].settings.clear();
    // `*-h-*`, after the edited `*-e-*`, counts for the names of `*-u-*` and `*-e-*` too, which the
    // settings given before it leave nothing else to decide.
    QList<Row> countingLater = fewer;
    countingLater[8].settings.clear();
    const struct {
        const char* what;
        QList<Row> before;
        QList<Row> after;
        QString reach;
        QString probes;
        int length;
        // At most this many names of kinds: the sections before the edited one that give all it gives
        // leave it nothing to decide.
        int most;
    } cases[] = {
        { "the User of one of many infixes", many, edited(many, "*-e-*"), "*-e-*", "-aefx", 6, 2 },
        { "one of many infixes renamed, within its old name", many, renamed(many, "*-e-*", "*-ee-*"), "*-e-*", "-aefx",
            6, 18 },
        { "one of many infixes renamed, within its new name", many, renamed(many, "*-e-*", "*-ee-*"), "*-ee-*", "-aefx",
            6, 18 },
        { "a setting more for one of many infixes", many, added(many, "*-e-*", "port"), "*-e-*", "-aefx", 6, 18 },
        { "one of many infixes deleted", many, without(many, "*-e-*"), "*-e-*", "-aefx", 6, 16 },
        { "a new infix after many", many, many + QList<Row> { { "*-z-*", jumpHost } }, "*-z-*", "-abzx", 6, 2 },
        { "an earlier infix giving one setting of three", fewer, edited(fewer, "*-e-*"), "*-e-*", "-aeux", 6, 4 },
        { "an infix within another", overlapping, edited(overlapping, "*-e-*"), "*-e-*", "-cdex", 6, 100 },
        { "an earlier section negating a pattern", negated, edited(negated, "*-e-*"), "*-e-*", "-bcex", 6, 100 },
        { "an earlier Match line, read in either pass", final, edited(final, "*-e-*"), "*-e-*", "-aeyx", 6, 100 },
        { "the edited infix counting wherever it applies", counting, edited(counting, "*-d-*"), "*-d-*", "-adex", 6,
            100 },
        { "a later infix counting wherever it applies", countingLater, edited(countingLater, "*-e-*"), "*-e-*", "-ehu",
            7, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NameRegions::Readings readings { infixSections(c.before), infixSections(c.after) };
        const QList<P> patterns = patternsOf(readings);
        const NameRegions::Result result = NameRegions::of(
            patterns, {}, P { c.reach, false, {}, {} }, nullptr, [&] { return readings; }, true);
        ASSERT_TRUE(result.complete);
        EXPECT_LE(result.witnesses.size(), c.most);
        auto matches = [](const QString& pattern, const QString& name) {
            return !pattern.isEmpty() && fnmatch(pattern.toUtf8().constData(), name.toUtf8().constData(), 0) == 0;
        };
        // What the rows give `name`, the Match lines applying where `world` has their bit.
        auto given = [&](const QList<Row>& rows, const QString& name, int world) {
            QByteArray kind;
            QSet<QString> seen;
            int match = 0;
            for (const Row& row : rows) {
                const bool applies = !row.hostLine ? (world >> match++ & 1) != 0 : true;
                if (!applies || !matches(row.pattern, name) || matches(row.negated, name)) {
                    continue;
                }
                const QByteArray id = row.pattern.toUtf8() + (row.edited ? "'" : "");
                kind += row.settings.isEmpty() ? "c" + id : QByteArray();
                for (const QString& setting : row.settings) {
                    if (!seen.contains(setting)) {
                        seen.insert(setting);
                        kind += ' ' + setting.toUtf8() + '=' + id;
                    }
                }
            }
            return kind;
        };
        bool changed = false;
        auto kindOf = [&](const QString& name) {
            QByteArray kind;
            changed = false;
            for (int world = 0; world < 2; ++world) {
                const QByteArray before = given(c.before, name, world);
                const QByteArray after = given(c.after, name, world);
                changed = changed || before != after;
                kind += before + '|' + after + ';';
            }
            return kind;
        };
        QSet<QByteArray> found;
        for (const QString& witness : result.witnesses) {
            EXPECT_TRUE(matches(c.reach, witness)) << qPrintable(witness);
            found.insert(kindOf(witness));
        }
        int changedNames = 0;
        forEachProbe(c.probes, c.length, [&](const QString& name) {
            if (matches(c.reach, name)) {
                const QByteArray kind = kindOf(name);
                if (changed) {
                    ++changedNames;
                    EXPECT_TRUE(found.contains(kind))
                        << qPrintable(name) << " is changed, of a kind no witness stands for";
                }
            }
        });
        // The probes reach names the edit changes.
        EXPECT_GT(changedNames, 0);
    }
}

// An edit's check (changedOnly) whose reach, a pattern as written, no section of either reading names:
// the edit changed no section these read, so no name is searched, even among more infixes than a walk
// takes (one negated, so that no set of infixes stands for them). A reach a section names, or negates,
// and one in any letter case (a second pass's, which sections of the same pattern as written name) are
// searched.
TEST(NameRegionsTest, AReachNoSectionNamesIsNotSearched)
{
    using P = SshReading::NamePattern;
    using Row = InfixRow;
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    QList<Row> many = letteredInfixes(u't', jumpHost);
    many.insert(1, { "*-u-*", jumpHost, "*-c-*" });
    const QList<Row> named = many + QList<Row> { { "*-z-*", jumpHost } };
    QList<Row> negating = many;
    negating.insert(2, { "*-v-*", jumpHost, "*-z-*" });
    const struct {
        const char* what;
        QList<Row> before;
        QList<Row> after;
        bool anyCase;
        bool searched;
    } cases[] = {
        { "a section of lines the check does not read", many, many, false, false },
        { "the reach's section made", many, named, false, true },
        { "the reach's section deleted", named, many, false, true },
        { "a section negating the reach", negating, negating, false, true },
        { "the reach in any letter case", named, named, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NameRegions::Readings readings { infixSections(c.before), infixSections(c.after) };
        const QList<P> patterns = patternsOf(readings);
        const NameRegions::Result result = NameRegions::of(
            patterns, {}, P { QStringLiteral("*-z-*"), c.anyCase, {}, {} }, nullptr, [&] { return readings; }, true);
        EXPECT_EQ(!result.complete || !result.witnesses.isEmpty(), c.searched)
            << qPrintable(result.witnesses.mid(0, 20).join(u' '));
    }
}

// An edit's check of a reach a second pass tests (in any letter case) that no section names, beside
// infixes read as written that cannot be walked as sets (one holds another's text, or a section negates
// one): every kind a probe name of the reach has (each name up to a length over a few
// characters, capitals among them) is found, as a walk of the names finds it.
TEST(NameRegionsTest, AnUnnamedReachBesideInfixesNotWalkedAsSetsFindsEveryKind)
{
    using P = SshReading::NamePattern;
    using Row = InfixRow;
    const QStringList jumpHost = { "user", "hostname", "proxyjump" };
    const QList<Row> many = letteredInfixes(u't', jumpHost) + QList<Row> { { "*-z-*", { "port" } } };
    QList<Row> holding = many;
    holding.insert(1, { "*-c-d-*", jumpHost });
    QList<Row> negating = many;
    negating.insert(1, { "*-u-*", jumpHost, "*-c-*" });
    const struct {
        const char* what;
        QList<Row> rows;
        QString probes;
    } cases[] = {
        { "an infix holding another's text", holding, "-cdzZ" },
        { "a section negating an infix", negating, "-cuzZ" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<SshReading::DividingSection> sections = infixSections(c.rows);
        const QList<P> patterns = patternsOf({ sections });
        const P reach { QStringLiteral("*-z-*"), true, {}, {} };
        const NameRegions::Result result = NameRegions::of(
            patterns, {}, reach, nullptr,
            [&] {
                return NameRegions::Readings { sections, sections };
            },
            true);
        ASSERT_TRUE(result.complete);
        QSet<QByteArray> found;
        for (const QString& witness : result.witnesses) {
            EXPECT_EQ(signatureOf({ reach }, witness), "1") << qPrintable(witness);
            found.insert(givenBy(sections, witness));
        }
        QSet<QByteArray> probed;
        forEachProbe(c.probes, 6, [&](const QString& name) {
            if (signatureOf({ reach }, name) == "1") {
                const QByteArray kind = givenBy(sections, name);
                if (!probed.contains(kind)) {
                    probed.insert(kind);
                    EXPECT_TRUE(found.contains(kind)) << qPrintable(name) << " is of a kind no witness stands for";
                }
            }
        });
        // The probes reach names of several kinds.
        EXPECT_GE(probed.size(), 3);
    }
}

// The kinds one edit's check finds are kept for the readings after it, by what the walk reads of the
// sections: a run of edits of infix sections and their undos, each checked with the kinds kept since the
// first, finds what a search of its own (on a thread of its own) finds, also when the sections differ only in what
// tells the kinds apart (which settings a section shares with another, a negated pattern the walk does not take, a
// Match line, a section that counts wherever it applies).
TEST(NameRegionsTest, KindsKeptAcrossEditsAreThoseAFreshSearchFinds)
{
    using P = SshReading::NamePattern;
    using Row = InfixRow;
    QList<Row> many;
    for (QChar letter = u'a'; letter <= u't'; letter = QChar(letter.unicode() + 1)) {
        many.append({ QStringLiteral("*-%1-*").arg(letter), { "user", "hostname", "proxyjump" } });
    }
    const auto changed = [&](const QString& pattern, const std::function<void(Row&)>& change) {
        QList<Row> rows = many;
        for (Row& row : rows) {
            if (row.pattern == pattern) {
                change(row);
            }
        }
        return rows;
    };
    QList<Row> renamedSettings = many;
    for (Row& row : renamedSettings) {
        row.settings = { "identityfile", "port", "proxycommand" };
    }
    const struct {
        const char* what;
        QList<Row> after;
        QString reach;
        bool anyCase = false;
    } edits[] = {
        { "a setting more", changed("*-e-*", [](Row& row) { row.settings.append("port"); }), "*-e-*" },
        { "a setting more, for the names a second pass tests in any letter case",
            changed("*-e-*", [](Row& row) { row.settings.append("port"); }), "*-e-*", true },
        { "one setting of three", changed("*-e-*", [](Row& row) { row.settings = { "user" }; }), "*-e-*" },
        { "another setting of three", changed("*-e-*", [](Row& row) { row.settings = { "port" }; }), "*-e-*" },
        { "a negated pattern no walk takes", changed("*-c-*", [](Row& row) { row.negated = "web*"; }), "*-c-*" },
        { "a Match line", changed("*-c-*", [](Row& row) { row.hostLine = false; }), "*-c-*" },
        { "counting wherever it applies", changed("*-c-*", [](Row& row) { row.settings.clear(); }), "*-c-*" },
        { "other settings, shared alike", renamedSettings, "*-c-*" },
    };
    QList<P> patterns { P { QStringLiteral("*"), false, {}, {} } };
    for (const Row& row : many) {
        patterns.append({ row.pattern, false, {}, {} });
    }
    NameKindCache kept;
    // Twice through: the second time each check finds its kinds kept.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& e : edits) {
            for (const bool undo : { false, true }) {
                SCOPED_TRACE(std::string(e.what) + (undo ? ", undone" : "") + (pass ? ", again" : ""));
                const NameRegions::Readings readings = undo
                    ? NameRegions::Readings { infixSections(e.after), infixSections(many) }
                    : NameRegions::Readings { infixSections(many), infixSections(e.after) };
                const P reach { e.reach, e.anyCase, {}, {} };
                const auto search = [&](NameKindCache* cache) {
                    return NameRegions::of(
                        patterns, {}, reach, cache, [&] { return readings; }, true);
                };
                // On a thread of its own, nothing another search found is kept for the search of its own.
                NameRegions::Result fresh;
                std::thread([&] { fresh = search(nullptr); }).join();
                ASSERT_TRUE(fresh.complete);
                const NameRegions::Result found = search(&kept);
                EXPECT_EQ(found.complete, fresh.complete);
                EXPECT_EQ(found.witnesses, fresh.witnesses);
            }
        }
    }
}

// What a search counts of the patterns beside a reach is kept for the next search beside patterns that differ
// by a few, there made from it by those: a pattern changed that alters what is counted (a text holding
// another, one naming the first character that may stand between texts, a literal start, letters read in
// any case, text not ASCII), then the change undone, and the same patterns beside another reach, each after
// the others and each beside reaches of its own, find what a search finds with nothing kept.
TEST(NameRegionsTest, CountsBesideAReachKeptAcrossChangedPatternsAreThoseAFreshSearchFinds)
{
    using P = SshReading::NamePattern;
    const QList<InfixRow> many = letteredInfixes(u't', { "user", "hostname", "proxyjump" });
    QList<P> base { P { QStringLiteral("*"), false, {}, {} } };
    for (const InfixRow& row : many) {
        base.append({ row.pattern, false, {}, {} });
    }
    const struct {
        const char* what;
        // The place of the pattern changed (`*-a-*` at 1), and the reaches.
        qsizetype at;
        P pattern;
        std::array<const char*, 2> reaches;
    } changes[] = {
        { "an infix holding another", 5, P { QStringLiteral("*-c-d-*"), false, {}, {} }, { "*-o-*", "*-p-*" } },
        { "an infix naming the first character between", 9, P { QStringLiteral("*-x-*"), false, {}, {} },
            { "*-q-*", "*-r-*" } },
        { "a literal start", 2, P { QStringLiteral("db-*"), false, {}, {} }, { "*-s-*", "*-t-*" } },
        { "letters read in any case", 12, P { QStringLiteral("*-Q-*"), true, {}, {} }, { "*-c-*", "*-d-*" } },
        { "text not ASCII", 14, P { QStringLiteral("*-\u00e9-*"), false, {}, {} }, { "*-f-*", "*-h-*" } },
        { "the reach's own text held", 7, P { QStringLiteral("*x-e-x*"), false, {}, {} }, { "*-e-*", "*-j-*" } },
    };
    // Every section gives another setting after the edit.
    QList<InfixRow> edited = many;
    for (InfixRow& row : edited) {
        row.settings.append("port");
    }
    const NameRegions::Readings readings { infixSections(many), infixSections(edited) };
    // The file writes the names a search tries first for the kind of no match beside a reach, so that it is
    // looked for among the others' texts.
    QSet<QString> written;
    for (const InfixRow& row : many) {
        for (int repeat = 0; repeat <= 3; ++repeat) {
            written.insert(QString(row.pattern).replace(QStringLiteral("*"), QString(u'x').repeated(repeat)));
        }
    }
    int compared = 0;
    for (const auto& c : changes) {
        QList<P> changed = base;
        changed[c.at] = c.pattern;
        const struct {
            const QList<P>& patterns;
            const char* how;
            const char* reach;
        } searches[] = { { changed, "changed", c.reaches[0] }, { base, "undone", c.reaches[0] },
            { base, "undone", c.reaches[1] } };
        for (const auto& s : searches) {
            SCOPED_TRACE(std::string(c.what) + ", " + s.how + ", beside " + s.reach);
            const auto search = [&] {
                return NameRegions::of(
                    s.patterns, written, P { QString::fromUtf8(s.reach), false, {}, {} }, nullptr,
                    [&] { return readings; }, true);
            };
            // On a thread of its own, nothing another search counted is kept for it.
            NameRegions::Result fresh;
            std::thread([&] { fresh = search(); }).join();
            const NameRegions::Result found = search();
            EXPECT_EQ(found.complete, fresh.complete);
            EXPECT_EQ(found.witnesses, fresh.witnesses);
            compared += fresh.witnesses.isEmpty() ? 0 : 1;
        }
    }
    // Every search finds kinds to compare.
    EXPECT_EQ(compared, int(std::size(changes)) * 3);
}

// The groups of patterns a search made of a list are kept with that list: a list made from it and changed
// (its size kept or not), made again equal, or the list itself asked again, each finds what a search without
// anything kept finds, for each reach.
TEST(NameRegionsTest, GroupsKeptForAListServeThatListAlone)
{
    using P = SshReading::NamePattern;
    const auto plain = [](const char* text) { return P { QString::fromUtf8(text), false, {}, {} }; };
    const QList<P> first { plain("*"), plain("web*"), plain("*-a-*"), plain("db?"), plain("*.example"),
        plain("*-b-*") };
    const struct {
        const char* what;
        std::function<void(QList<P>&)> change;
    } changes[] = {
        { "one pattern for another that shares no name", [&](QList<P>& list) { list[1] = plain("zz*"); } },
        { "one pattern for another that joins two groups", [&](QList<P>& list) { list[3] = plain("web?"); } },
        { "one pattern for an infix", [&](QList<P>& list) { list[4] = plain("*-c-*"); } },
        { "a pattern more", [&](QList<P>& list) { list.append(plain("web1*")); } },
        { "the last pattern less", [](QList<P>& list) { list.removeLast(); } },
        { "made again alike", [](QList<P>& list) { list = QList<P>(list.cbegin(), list.cend()); } },
    };
    const std::optional<P> reaches[] = { std::nullopt, plain("web*"), plain("*-a-*") };
    NameKindCache kept;
    QList<P> patterns = first;
    int asked = 0;
    for (const auto& c : changes) {
        for (const std::optional<P>& reach : reaches) {
            SCOPED_TRACE(std::string(c.what) + ", " + (reach ? reach->pattern.toStdString() : "every name"));
            const QList<P> before = patterns;
            EXPECT_EQ(
                NameRegions::of(before, {}, reach, &kept).witnesses, NameRegions::of(before, {}, reach).witnesses);
            QList<P> after = before;
            c.change(after);
            EXPECT_EQ(NameRegions::of(after, {}, reach, &kept).witnesses, NameRegions::of(after, {}, reach).witnesses);
            EXPECT_EQ(
                NameRegions::of(before, {}, reach, &kept).witnesses, NameRegions::of(before, {}, reach).witnesses);
            ++asked;
        }
        c.change(patterns);
    }
    EXPECT_EQ(asked, int(std::size(changes) * std::size(reaches)));
}

} // namespace
