#pragma once

#include "VelloranCore/Edit/EditQueue.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"
#include "VelloranCore/tests/Files/ConfigFixture.h"
#include "tests/support/TestSupport.h"

#include <QRegularExpression>

// A config in a temporary home, opened as the application opens it, with look-ups of entries and
// options by name and the forwarding lines of `ssh -G` as the oracle.
class OptionsFixture : public ConfigFixture {
protected:
    void openConfig(const QByteArray& text)
    {
        write(QStringLiteral("config"), text);
        document = open();
        ASSERT_TRUE(document->managedObjectContext());
    }

    ConfigEntry* entry(const QString& alias) const
    {
        for (ConfigEntry* candidate : document->fetch(FetchRequest<ConfigEntry> {})) {
            if (candidate->alias() == alias) {
                return candidate;
            }
        }
        return nullptr;
    }

    // The n-th option of the entry whose key is `key` (ignoring case).
    KeyValue* option(const QString& alias, const QString& key, int n = 0) const
    {
        ConfigEntry* owner = entry(alias);
        if (!owner) {
            return nullptr;
        }
        for (KeyValueGroup* group : owner->keyValueGroups()) {
            for (KeyValue* candidate : group->keyValues()) {
                if (candidate->key().compare(key, Qt::CaseInsensitive) == 0 && n-- == 0) {
                    return candidate;
                }
            }
        }
        return nullptr;
    }

    void save() { document->save(); }

    // Waits until every edit the window asked for is made or refused: the window's edits are made in
    // their turn, their verdicts worked out off the GUI thread.
    static void settleEdits()
    {
        EXPECT_TRUE(TestSupport::waitUntil([] { return EditQueue::shared().idle(); }));
    }

    // The lines of `ssh -G` for the alias that start with one of the prefixes, or the error.
    QStringList oracleLines(const QString& alias, const QStringList& prefixes) const
    {
        const QString output = oracle(alias);
        if (!output.contains(QLatin1String("\nstatus 0\n"))) {
            return { output };
        }
        QStringList lines;
        for (const QString& line : output.split(u'\n')) {
            for (const QString& prefix : prefixes) {
                if (line.startsWith(prefix)) {
                    lines.append(line);
                }
            }
        }
        return lines;
    }

    std::unique_ptr<ConfigFile> document;
};
