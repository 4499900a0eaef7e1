#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Foundation/FeatureFlag.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/Model/TagsRepository.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A temporary home with ~/.ssh, fresh settings and Include support on; helpers to write a config,
// open it as the application does, find entries by alias and ask the installed ssh what a file means.
class SidebarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(nullptr);
        Settings::setManager(nullptr);
        FeatureFlag(FeatureFlag::includeKeyword).enableByDefault();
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
    QByteArray read(const QString& relative) const { return TestSupport::readFile(path(relative)); }

    std::unique_ptr<ConfigFile> open(const QByteArray& text)
    {
        write(QStringLiteral("config"), text);
        auto document = std::make_unique<ConfigFile>();
        document->read(config(), QStringLiteral("SSH Config File"));
        document->setFileURL(config());
        return document;
    }

    static ConfigEntry* find(const ConfigFile& document, const QString& alias)
    {
        for (ConfigEntry* entry : document.fetch(FetchConfiguration<>::allEntries().fetchRequest)) {
            if (entry->alias() == alias) {
                return entry;
            }
        }
        return nullptr;
    }

    // What `ssh -G -F config alias` says, with its exit status; the home folder written as "~".
    QString oracle(const QString& alias) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(QStringLiteral("ssh"),
            { QStringLiteral("-G"), QStringLiteral("-F"), config(), QStringLiteral("--"), alias });
        if (!process.waitForFinished(30000)) {
            return QStringLiteral("ssh did not finish");
        }
        QString text = QString::fromUtf8(process.readAllStandardOutput()) + QStringLiteral("\nstatus ")
            + QString::number(process.exitCode()) + u'\n' + QString::fromUtf8(process.readAllStandardError());
        return text.replace(home.path(), QStringLiteral("~"));
    }
    // One line of `ssh -G` output for a key ("hostname example.org"); empty when missing.
    QString oracleValue(const QString& alias, const QString& key) const
    {
        for (const QString& line : oracle(alias).split(u'\n')) {
            if (line.startsWith(key + u' ')) {
                return line.mid(key.size() + 1);
            }
        }
        return {};
    }
    bool sshAccepts(const QString& alias) const { return oracle(alias).contains(QStringLiteral("\nstatus 0\n")); }

    // The tree a model shows: "a, g[b, c], d" (titles by display role).
    static QString shape(const QAbstractItemModel& model, const QModelIndex& parent = {})
    {
        QStringList parts;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            QString part = model.data(index).toString();
            if (model.hasChildren(index) || model.flags(index).testFlag(Qt::ItemNeverHasChildren) == false) {
                part += u'[' + shape(model, index) + u']';
            }
            parts.append(part);
        }
        return parts.join(QStringLiteral(", "));
    }

    static void spin()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    TestSupport::TempHome home;
};
