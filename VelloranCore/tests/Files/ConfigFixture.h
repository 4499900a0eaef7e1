#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Files/ConfigReaderFileContext.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "VelloranCore/Reading/SshReading.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// The first option of `entry` whose key is `key`, if any.
inline KeyValue* optionOf(const ConfigEntry& entry, const QString& key)
{
    for (const KeyValueGroup* group : entry.keyValueGroups()) {
        for (KeyValue* option : group->keyValues()) {
            if (option->key() == key) {
                return option;
            }
        }
    }
    return nullptr;
}

// A reading taken over from earlier ones tells, of each of `names` and `keywords`, the line a reading of
// the same texts made anew tells.
inline void expectValueLinesOfAFreshReading(
    const SshReading& carried, const SshReading& fresh, const QStringList& names, const QStringList& keywords)
{
    for (const QString& name : names) {
        for (const QString& keyword : keywords) {
            const auto was = carried.valueLine(name, keyword);
            const auto now = fresh.valueLine(name, keyword);
            ASSERT_EQ(was.has_value(), now.has_value()) << name.toStdString() << ' ' << keyword.toStdString();
            if (was) {
                EXPECT_EQ(was->file, now->file);
                EXPECT_EQ(was->number, now->number);
                EXPECT_EQ(was->text, now->text);
            }
        }
    }
}

// A temporary home with an ~/.ssh folder, fresh settings and Include support on, as the application
// starts; helpers to write config files, open and save them, and ask the installed ssh what they mean.
class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        FeatureFlag(FeatureFlag::includeKeyword).enableByDefault();
        // Tag definitions are shared by the process; each test starts from the built-in ones.
        TagsRepository::defaultRepository() = TagsRepository();
        ASSERT_TRUE(QDir().mkpath(ssh()));
    }
    void TearDown() override
    {
        TagsRepository::defaultRepository() = TagsRepository();
        Settings::setManager(nullptr);
        UserDefaults::setStandard(nullptr);
    }

    QString ssh() const { return home.filePath(QStringLiteral(".ssh")); }
    QString path(const QString& relative) const { return ssh() + u'/' + relative; }
    QString config() const { return path(QStringLiteral("config")); }

    void write(const QString& relative, const QByteArray& bytes)
    {
        ASSERT_TRUE(TestSupport::writeFile(path(relative), bytes));
    }
    // The config, and inc.conf beside it when `included` holds anything (none is left otherwise).
    void writeConfigAndIncluded(const QByteArray& config, const QByteArray& included)
    {
        write(QStringLiteral("config"), config);
        QFile::remove(path(QStringLiteral("inc.conf")));
        if (!included.isEmpty()) {
            write(QStringLiteral("inc.conf"), included);
        }
    }
    QByteArray read(const QString& relative) const { return TestSupport::readFile(path(relative)); }

    std::unique_ptr<ConfigFile> open() const
    {
        auto document = std::make_unique<ConfigFile>();
        document->read(config(), QStringLiteral("SSH Config File"));
        return document;
    }

    // Opens and saves the config as the application does.
    void roundTrip() const
    {
        auto document = open();
        document->save();
    }

    // What `ssh -G -F config alias` prints (and its status and errors), home folder replaced by "~".
    QString oracle(const QString& alias) const { return oracle(alias, QStringLiteral("config")); }
    // The same reading `file` of ~/.ssh, with more options before the alias (`-l user`, `-p port`).
    QString oracle(const QString& alias, const QString& file, const QStringList& options = {}) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("ssh"),
            QStringList { QStringLiteral("-G"), QStringLiteral("-F"), path(file) } + options
                + QStringList { QStringLiteral("--"), alias });
        if (!process.waitForFinished(TestSupport::hangCapMs)) {
            return QStringLiteral("ssh did not finish");
        }
        QString text = QString::fromUtf8(process.readAllStandardOutput()) + QStringLiteral("\nstatus ")
            + QString::number(process.exitCode()) + u'\n' + QString::fromUtf8(process.readAllStandardError());
        return text.replace(home.path(), QStringLiteral("~"));
    }

    std::map<QString, QString> oracle(const QStringList& aliases) const
    {
        std::map<QString, QString> result;
        for (const QString& alias : aliases) {
            result[alias] = oracle(alias);
        }
        return result;
    }

    // Every file below ~/.ssh with its bytes.
    std::map<QString, QByteArray> files() const
    {
        std::map<QString, QByteArray> result;
        QDir dir(ssh());
        std::function<void(const QString&)> walk = [&](const QString& folder) {
            for (const QFileInfo& info :
                QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
                if (info.isDir() && !info.isSymLink()) {
                    walk(info.filePath());
                } else if (info.exists()) {
                    result[dir.relativeFilePath(info.filePath())] = TestSupport::readFile(info.filePath());
                }
            }
        };
        walk(ssh());
        return result;
    }

    TestSupport::TempHome home;
};

// The bounds of reading, lowered for one test.
class ReadLimitsOverride {
public:
    ReadLimitsOverride(qsizetype maxLineLength, qint64 maxTotalBytes)
        : m_saved(ConfigReaderFileContext::readLimits())
    {
        ConfigReaderFileContext::readLimits() = { maxLineLength, maxTotalBytes };
    }
    ~ReadLimitsOverride() { ConfigReaderFileContext::readLimits() = m_saved; }
    ReadLimitsOverride(const ReadLimitsOverride&) = delete;
    ReadLimitsOverride& operator=(const ReadLimitsOverride&) = delete;

private:
    ConfigReaderFileContext::ReadLimits m_saved;
};
