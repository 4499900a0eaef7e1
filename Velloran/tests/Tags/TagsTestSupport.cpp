/*
 * Gives each tags test a temporary home with a ~/.ssh folder, cleared defaults and settings, and a
 * fresh default tags repository, plus helpers to write, read and open the config there. The oracle
 * runs `ssh -G` on that same config with HOME pointed at the temporary home, so ssh's reading of
 * the file can be compared before and after the application edits it. settleEdits blocks until the
 * shared edit queue is idle, and tagLines reduces a file to the tag lines a test compares.
 */
#include "TagsTestSupport.h"

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

TagsFixture::TagsFixture()
{
    // Resets the shared singletons so no state carries over from an earlier test. The destructor
    // repeats these resets in the reverse order.
    UserDefaults::setStandard(nullptr);
    Settings::setManager(nullptr);
    // Assigning a default-constructed repository replaces the shared one, which an earlier test
    // may have changed.
    TagsRepository::defaultRepository() = TagsRepository();
    // mkpath also creates any missing parent folders. Creating .ssh up front lets writeConfig
    // write .ssh/config without making folders first.
    QDir().mkpath(home.filePath(QStringLiteral(".ssh")));
}

TagsFixture::~TagsFixture()
{
    TagsRepository::defaultRepository() = TagsRepository();
    Settings::setManager(nullptr);
    UserDefaults::setStandard(nullptr);
}

QString TagsFixture::configPath() const
{
    return home.filePath(QStringLiteral(".ssh/config"));
}

void TagsFixture::writeConfig(const QByteArray& text) const
{
    TestSupport::writeFile(configPath(), text);
}

QByteArray TagsFixture::readConfig() const
{
    return TestSupport::readFile(configPath());
}

std::unique_ptr<ConfigFile> TagsFixture::open() const
{
    auto document = std::make_unique<ConfigFile>();
    document->read(configPath(), QStringLiteral("SSH Config File"));
    return document;
}

ConfigEntry* TagsFixture::entry(const ConfigFile& document, const QString& alias)
{
    // Takes the first entry matching the alias, or nullptr when nothing matches, so a test can
    // check that an alias is absent with one call.
    const QList<ConfigEntry*> found = document.fetch(FetchConfiguration<ConfigEntry>::entry(alias).fetchRequest);
    return found.isEmpty() ? nullptr : found.first();
}

std::map<QString, QString> TagsFixture::oracle(const QStringList& aliases) const
{
    std::map<QString, QString> result;
    for (const QString& alias : aliases) {
        QProcess process;
        // Starts from the whole environment and overrides only HOME, so ssh resolves ~ and its
        // per-user files inside the temporary home.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        // Standard input is the null device, so ssh can never wait on input.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("ssh"),
            { QStringLiteral("-G"), QStringLiteral("-F"), configPath(), QStringLiteral("--"), alias });
        // Bounds each run by hangCapMs so one ssh process cannot stall the whole test.
        process.waitForFinished(TestSupport::hangCapMs);
        // Joins stdout, a "status N" line and stderr. A changed exit code or a new warning then
        // shows up as a difference too, for example "...\nstatus 255\n..." when ssh rejects the
        // file.
        QString text = QString::fromUtf8(process.readAllStandardOutput()) + QStringLiteral("\nstatus ")
            + QString::number(process.exitCode()) + u'\n' + QString::fromUtf8(process.readAllStandardError());
        // Writing the temporary home as "~" makes outputs from different runs comparable.
        result[alias] = text.replace(home.path(), QStringLiteral("~"));
    }
    return result;
}

void TagsFixture::settleEdits()
{
    // EXPECT rather than ASSERT: a timeout is reported, but the test still goes on to its later
    // checks.
    EXPECT_TRUE(TestSupport::waitUntil([] { return EditQueue::shared().idle(); }));
}

QStringList TagsFixture::tagLines(const QByteArray& text)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(text).split(u'\n')) {
        const QString trimmed = line.trimmed();
        // Lines are trimmed before matching, so indentation changes are ignored but the order and
        // text of tag lines still count.
        if (trimmed.startsWith(u"#VELLORAN_TAG:") || trimmed.startsWith(u"#VELLORANTags")) {
            lines.append(trimmed);
        }
    }
    return lines;
}
