#include "ConfigFixture.h"

#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/GlobParser.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/GlobalConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "tests/support/ModelTestAccess.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

class BadInputTest : public ConfigFixture { };

// A literal's bytes, NULs included.
template <std::size_t size> QByteArray bytes(const char (&text)[size])
{
    return QByteArray(text, qsizetype(size - 1));
}

TEST_F(BadInputTest, BinaryDataOpensButIsNeverOverwritten)
{
    const QByteArray bytes = QByteArray("Host a\n  User u\n", 16) + QByteArray("\x00\x01\x02\xff binary\x00 data\n", 17)
        + QByteArray("Host b\n  User v\n");
    write(QStringLiteral("config"), bytes);
    auto document = open();
    EXPECT_FALSE(document->readProblems().isEmpty());
    EXPECT_THROW(document->save(), AppError);
    EXPECT_EQ(read(QStringLiteral("config")), bytes);
}

// A section line the model cannot hold (a NUL in its patterns) makes no entry, and the lines of its
// section join none: not the section before it, which ssh does not give them to. The rest is read as
// usual, and nothing is written.
TEST_F(BadInputTest, ASectionLineTheModelRefusesMakesNoEntryAndItsLinesJoinNone)
{
    struct Case {
        const char* name;
        QByteArray config;
        QByteArray included;
        QStringList entries; // alias, user, port, comment and options of every entry as read
    };
    const QByteArray refused
        = bytes("Host a\n\tUser x\n# before b\nHost b\0c\n\tUser y\n\tPort 2\n\tCompression yes\n");
    const Case cases[] = {
        { "main file", refused + "# before d\nHost d\n\tUser z\n", {}, { "a x - - []", "d z - before d []" } },
        { "included file", "Include inc.conf\nHost first\n", refused + "Host d\n\tUser z\n",
            { "a x - - []", "d z - - []", "first - - - []" } },
        { "last in its file", refused + "# after\n", {}, { "a x - - []" } },
        { "lines of a disabled block without their #",
            refused + "#VELLORAN_DISABLED\n#Host old\n\tUser y\n#VELLORAN_DISABLED\nHost d\n", {},
            { "a x - - []", "d - - - []", "old - - - []" } },
        { "in a disabled block",
            bytes("Host a\n\tUser x\n#VELLORAN_DISABLED\n#Host b\0c\n#\tUser y\n\tPort 2\n#VELLORAN_DISABLED\nHost d\n"
                  "\tUser z\n"),
            {}, { "a x 2 - []", "d z - - []" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfigAndIncluded(c.config, c.included);
        const auto before = files();
        auto document = open();
        EXPECT_TRUE(document->readProblems().join(u'\n').contains(QStringLiteral("cannot contain line breaks or NUL")))
            << document->readProblems().join(u'\n').toStdString();
        QStringList entries;
        ConfigEntry* a = nullptr; // the entry before the refused line
        for (ConfigEntry* entry : document->fetch(FetchRequest<ConfigEntry> {})) {
            if (entry->isGroup() || entry == document->globalConfigEntry()) {
                continue;
            }
            a = entry->alias() == QLatin1String("a") ? entry : a;
            QStringList options;
            for (const KeyValueGroup* group : entry->keyValueGroups()) {
                for (const KeyValue* option : group->keyValues()) {
                    options.append(option->key() + u'=' + option->value().value_or(QString()));
                }
            }
            entries.append(QStringLiteral("%1 %2 %3 %4 [%5]")
                               .arg(entry->alias(), entry->user().value_or(QStringLiteral("-")),
                                   entry->port() ? QString::number(*entry->port()) : QStringLiteral("-"),
                                   entry->comment().value_or(QStringLiteral("-")), options.join(u',')));
        }
        entries.sort();
        EXPECT_EQ(entries.join(QStringLiteral(" | ")), c.entries.join(QStringLiteral(" | ")));
        EXPECT_FALSE(document->globalConfigEntry()->comment())
            << document->globalConfigEntry()->comment()->toStdString();
        // Only a refusal in the main file keeps the whole configuration from being edited; a change in
        // the file that holds the line is never saved either way.
        EXPECT_EQ(document->isReadOnly(), c.included.isEmpty());
        ASSERT_NE(a, nullptr);
        ModelTestAccess::setUser(a, QStringLiteral("changed"));
        EXPECT_THROW(document->save(), AppError);
        EXPECT_EQ(files(), before);
    }
}

TEST_F(BadInputTest, ATenMegabyteLineIsReadAndKept)
{
    QByteArray bytes = "Host a\n  User u\n# ";
    bytes += QByteArray(10 * 1024 * 1024, 'x');
    bytes += "\nHost b\n  User v\n";
    write(QStringLiteral("config"), bytes);
    QElapsedTimer timer;
    timer.start();
    auto document = open();
    EXPECT_TRUE(document->readProblems().isEmpty());
    document->save();
    // Not a timing test: a quadratic line search would take minutes here, not seconds.
    EXPECT_LT(timer.elapsed(), 60000);
    const QByteArray saved = read(QStringLiteral("config"));
    EXPECT_TRUE(saved.contains(QByteArray(10 * 1024 * 1024, 'x')));
    EXPECT_TRUE(oracle(QStringLiteral("b")).contains(QStringLiteral("user v\n")));
}

TEST_F(BadInputTest, AnUnreadableIncludedFileIsReportedAndLeftAlone)
{
    write(QStringLiteral("config"), "Include conf.d/*\nHost a\n  User u\n");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("conf.d"))));
    // A folder matched by the pattern is skipped; a link to nowhere cannot be opened.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("conf.d/folder"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("missing.conf")), path(QStringLiteral("conf.d/missing"))));
    auto document = open();
    EXPECT_EQ(document->readProblems().size(), 1) << document->readProblems().join(u'\n').toStdString();
    document->save();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.conf"))));
    EXPECT_TRUE(read(QStringLiteral("config")).startsWith("Include conf.d/*\n"));
}

TEST_F(BadInputTest, AnIncludeReachingTooManyPathsReadsNoneOfThem)
{
    // One pattern over the bound, one within it on the same line: only the second is read.
    write(QStringLiteral("config"), "Include many/* one.conf\nHost a\n  User u\n");
    write(QStringLiteral("one.conf"), "Host one\n  User o\n");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("many"))));
    write(QStringLiteral("many/0"), "Host inmany\n  User m\n");
    for (qsizetype i = 1; i <= GlobParser::maxMatches; ++i) {
        QFile(path(QStringLiteral("many/%1").arg(i))).open(QIODevice::WriteOnly);
    }
    auto document = open();
    ASSERT_EQ(document->readProblems().size(), 1) << document->readProblems().join(u'\n').toStdString();
    EXPECT_TRUE(document->readProblems().first().contains(QStringLiteral("many/*")));
    const QStringList aliases = [&] {
        QStringList result;
        for (const ConfigEntry* entry : document->fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            result << entry->alias();
        }
        return result;
    }();
    EXPECT_FALSE(aliases.contains(QStringLiteral("inmany")));
    EXPECT_TRUE(aliases.contains(QStringLiteral("one")));
    // Nothing of the main file is lost: it saves as it was.
    document->save();
    EXPECT_TRUE(read(QStringLiteral("config")).startsWith("Include many/* one.conf\n"));
}

TEST_F(BadInputTest, IncludesAreOnlyFollowedWithTheFeatureFlag)
{
    write(QStringLiteral("config"), "Include inc.conf\n");
    write(QStringLiteral("inc.conf"), "Host i\n  User x\n");
    UserDefaults::standard()->setBool(QStringLiteral("ffIncludeKeywordSupport"), false);
    auto document = open();
    EXPECT_TRUE(document->includedFileTexts().isEmpty());
    document->save();
    EXPECT_EQ(read(QStringLiteral("config")), QByteArray("Include inc.conf\n"));
}

TEST_F(BadInputTest, ASymbolicLinkConfigIsWrittenThrough)
{
    write(QStringLiteral("real/config"), "Host a\n  User u\n");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real/config")), config()));
    auto document = open();
    ModelTestAccess::addKeyword(document->globalConfigEntry(), Keyword::Compression, QStringLiteral("yes"));
    document->save();
    EXPECT_TRUE(QFileInfo(config()).isSymLink());
    EXPECT_EQ(
        read(QStringLiteral("real/config")), QByteArray("Compression yes\n\nHost a\n  User u\n").replace("  ", "\t"));
}

} // namespace
