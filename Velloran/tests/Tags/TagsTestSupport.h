#pragma once

#include "VelloranCore/Files/ConfigFile.h"
#include "tests/support/TestSupport.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class ConfigEntry;

// A temporary home with fresh settings and the built-in tag definitions, a ~/.ssh folder, and helpers
// to open and save a config as the application does and to ask ssh what it means.
class TagsFixture {
public:
    TagsFixture();
    ~TagsFixture();

    QString configPath() const;
    void writeConfig(const QByteArray& text) const;
    QByteArray readConfig() const;
    std::unique_ptr<ConfigFile> open() const;
    static ConfigEntry* entry(const ConfigFile& document, const QString& alias);
    // What `ssh -G -F config alias` prints for each alias, the home folder written "~".
    std::map<QString, QString> oracle(const QStringList& aliases) const;
    // The file's tag definition and tag lines, trimmed.
    static QStringList tagLines(const QByteArray& text);
    // Waits until every edit the window asked for is made or refused: the window's edits are made in
    // their turn, their verdicts worked out off the GUI thread.
    static void settleEdits();

    TestSupport::TempHome home;
};
