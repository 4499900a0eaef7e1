#include "VelloranCore/Reading/NameEnds.h"

#include "VelloranCore/Foundation/SharedText.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

// The names `places` gives, each once in the index's order: it finds them in no order, a name holding a
// text twice twice.
std::string namesAt(const NameEnds& index, std::vector<int> places)
{
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    QStringList names;
    for (const int place : places) {
        names.append(index.at(place));
    }
    return names.join(u' ').toStdString();
}

// The names of `all` whose lower case `holds`, in their order.
template <typename Holds> std::string namesWhere(const QStringList& all, Holds holds)
{
    QStringList names;
    for (const QString& name : all) {
        if (holds(name.toLower())) {
            names.append(name);
        }
    }
    return names.join(u' ').toStdString();
}

// The text with its ASCII capitals in lower case, as the index takes the texts asked.
QString asciiLower(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(char16_t(c.unicode() + (u'a' - u'A')));
        }
    }
    return lower;
}

// Names whose ends and letter cases an index by their ends can confuse: names beginning or ending as
// others do or read alike backwards, capitals, letters beyond ASCII and beyond the basic plane, the same
// name twice and in capitals, one name holding another whole.
const QStringList someNames = { "web-eu3-a", "WEB-EU3-B", "web-eu30-c", "web-eu3", "a.dc22.corp.example",
    "B.DC22.Corp.Example", "c.dc221.corp.example", "dc22.corp.example", "x.dc22.corp.example.org",
    "Ärger.dc22.corp.example", "ab", "ba", "aXb", "a", "b", "😀x", "x😀", "h1001", "h1001b", "web-eu3", "Web-Eu3", "" };

// Whatever the texts asked and however many names were dropped since the index was made, it finds exactly
// the names whose lower case begins and ends with the texts given (which may overlap), or holds the
// text given (looked up by the tails of the names or compared with each), and the place of each name as
// written.
TEST(NameEndsTest, TheNamesFoundAreThoseTheirLowerCaseBeginsAndEndsWith)
{
    const struct {
        const char* start;
        const char* end;
    } asked[] = { { "web-eu3", "" }, { "", ".dc22.corp.example" }, { "web-", "-b" }, { "a", "b" }, { "ab", "b" },
        { "a", "a" }, { "", "😀" }, { "😀", "" }, { "ärger", "example" }, { "", "" }, { "b.dc22", "" },
        { "h1001", "1001" }, { "zz", "" }, { "", "zz" }, { "web-eu3-a", "web-eu3-a" }, { "WEB-", "-B" },
        { "", ".DC22.Corp.EXAMPLE" }, { "Ärger", "" }, { "x😀", "" } };
    const char* held[]
        = { "eu3", "dc22.corp", "1001", "😀", "ä", "zz", "b", "EU3-", "Ä", "01b", "3-b", "Web-Eu3-A", "" };
    // Names enough to drop more than an index passes over: it indexes the others anew.
    QStringList withMore = someNames;
    std::vector<int> more;
    for (int i = 0; i < 100; ++i) {
        more.push_back(int(withMore.size()));
        withMore.append(QStringLiteral("more-%1.example").arg(i));
    }
    const NameEnds whole(withMore);
    const NameEnds fewDropped = whole.without({ 1, 3, 20, 30 });
    const NameEnds manyDropped = whole.without(more);
    ASSERT_EQ(manyDropped.names().join(u' ').toStdString(), someNames.join(u' ').toStdString());
    for (const NameEnds* index : { &whole, &fewDropped, &manyDropped }) {
        const QStringList names = index->names();
        for (const auto& a : asked) {
            const QString start = QString::fromUtf8(a.start);
            const QString end = QString::fromUtf8(a.end);
            std::vector<int> places;
            index->find(start, end, places);
            EXPECT_EQ(namesAt(*index, places),
                namesWhere(names,
                    [&](const QString& lower) {
                        return lower.startsWith(asciiLower(start)) && lower.endsWith(asciiLower(end));
                    }))
                << a.start << " " << a.end << " of " << names.size();
        }
        for (const char* text : held) {
            const QString inner = QString::fromUtf8(text);
            for (const bool indexed : { true, false }) {
                std::vector<int> places;
                if (indexed) {
                    index->findHolding(inner, places);
                } else {
                    index->compareHolding(inner, places);
                }
                EXPECT_EQ(namesAt(*index, places),
                    namesWhere(names,
                        [&](const QString& lower) { return !lower.isEmpty() && lower.contains(asciiLower(inner)); }))
                    << text << (indexed ? " by the tails" : " compared") << " of " << names.size();
            }
        }
        for (int place = 0; place < int(names.size()); ++place) {
            EXPECT_EQ(index->at(index->place(names.at(place))), names.at(place)) << place;
        }
        EXPECT_EQ(index->place(QStringLiteral("WEB-EU3-b")), -1);
    }
}

// An index of names keeps a few bytes a name beside the names it was given, whose texts it shares: no
// text of its own but the lower case of a name in capitals beyond ASCII, whatever the length of a name. A
// Host pattern of megabytes, in capitals or not, is held no more times for being looked up by its ends.
TEST(NameEndsTest, AnIndexKeepsNoCopyOfTheNamesItWasGiven)
{
    const QString longName(qsizetype(1) << 20, u'x');
    QStringList ordinary;
    for (int i = 0; i < 1000; ++i) {
        ordinary.append(QStringLiteral("h%1.example.com").arg(i));
    }
    QStringList someInCapitals = ordinary;
    someInCapitals[500] = QStringLiteral("H500.Example.com");
    QStringList someBeyondAscii = ordinary;
    someBeyondAscii[500] = QStringLiteral("H500.\u00c9xample.com");
    const QString longBeyondAscii = longName.toUpper() + QStringLiteral("\u00c9");
    const struct {
        const char* what;
        QStringList names;
        // The characters of the lower case texts the index holds of its own.
        qsizetype ownCharacters;
    } cases[] = {
        { "ordinary names", ordinary, 0 },
        { "a long name", { longName, QStringLiteral("a") }, 0 },
        { "a long name in capitals", { longName.toUpper(), QStringLiteral("a") }, 0 },
        { "one name of many in capitals", someInCapitals, 0 },
        { "a long name in capitals beyond ASCII", { longBeyondAscii, QStringLiteral("a") }, longBeyondAscii.size() },
        { "one name of many in capitals beyond ASCII", someBeyondAscii, someBeyondAscii[500].size() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NameEnds index(c.names);
        QSet<const void*> given;
        for (const QString& name : c.names) {
            given.insert(name.data_ptr().d);
        }
        qsizetype own = 0;
        QSet<const void*> seen = given;
        index.forEachText([&](const QString& text) {
            if (!seen.contains(text.data_ptr().d)) {
                seen.insert(text.data_ptr().d);
                own += text.size();
            }
        });
        EXPECT_EQ(own, c.ownCharacters);
        // A record of each name sharing its text; a string for the lower case of each name where any is in
        // capitals; and each name's place twice, sorted by its start and by its end.
        const qint64 perName = qint64(sizeof(SharedText)) + (c.ownCharacters > 0 ? qint64(sizeof(QString)) : 0)
            + 2 * qint64(sizeof(int));
        EXPECT_LE(index.recordBytes(), perName * c.names.size() + 512);
    }
}

} // namespace
