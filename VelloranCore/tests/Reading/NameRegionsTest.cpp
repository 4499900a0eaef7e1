#include "VelloranCore/Reading/NameRegions.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <functional>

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

// Past its bound the walk says it did not find every kind rather than guess.
TEST(NameRegionsTest, TooManyStatesAreToldNotGuessed)
{
    QList<SshReading::NamePattern> patterns;
    for (int i = 0; i < 12; ++i) {
        patterns.append({ QStringLiteral("*%1*%2*").arg(QChar(u'a' + i)).arg(QChar(u'm' + i)), false, {}, {} });
    }
    EXPECT_FALSE(NameRegions::of(patterns, {}).complete);
}

} // namespace
