#pragma once

#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Edit/EntryEdit.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"
#include "VelloranCore/Model/FetchConfiguration.h"
#include "VelloranCore/tests/Files/ConfigFixture.h"
#include "tests/support/TestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The alert named `name` now shown, if any.
inline QMessageBox* openAlert(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->objectName() == name && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

inline void closeAlerts()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            box->close();
        }
    }
    QCoreApplication::processEvents();
}

// The config fixture of the core's tests (temporary home with ~/.ssh, fresh settings, Include support,
// `ssh -G` as oracle), plus what the sidebar's tests need: open a text as the application does, find
// entries by alias, read single ssh values and the shape of a model.
class SidebarFixture : public ConfigFixture {
protected:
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

    // Waits until every edit the window asked for is made or refused: the window's edits are made in
    // their turn, their verdicts worked out off the GUI thread.
    static void settleEdits()
    {
        EXPECT_TRUE(TestSupport::waitUntil([] { return EditQueue::shared().idle(); }));
    }

    // A fixture's edit, made as the application makes it; it must go through.
    static void edit(const EntryEdit::Result& result)
    {
        EXPECT_TRUE(result.done()) << result.refusal.toStdString() << result.sshLine.value_or(QString()).toStdString();
    }
    static ConfigEntry* newEntry(ConfigFile& document, ConfigEntry* after, const QString& alias = {})
    {
        ConfigEntry* entry = nullptr;
        edit(EntryEdit::createEntry(document, after, nullptr, &entry));
        if (entry && !alias.isEmpty()) {
            edit(EntryEdit::rename(*entry, alias));
        }
        return entry;
    }
    static ConfigEntryGroup* newGroup(ConfigFile& document, ConfigEntry* after, const QString& alias = {})
    {
        ConfigEntryGroup* group = nullptr;
        edit(EntryEdit::createGroup(document, after, &group));
        if (group && !alias.isEmpty()) {
            edit(EntryEdit::rename(*group, alias));
        }
        return group;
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
};
