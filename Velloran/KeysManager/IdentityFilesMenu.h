#pragma once

#include <QMenu>

#include <functional>

class ConfigEntry;

// The identity files that apply to an entry, each sending one command: the entry's own identity
// options, those of the global entry, and the usual default key files. A relative path is taken
// under the home folder, as ssh takes it; a file that does not exist is listed as "Not found: "
// without a value, except a default file, which is left out.
class IdentityFilesMenu : public QMenu {
    Q_OBJECT

public:
    // Makes an item's value from the file's full path and the entry the menu is shown for.
    using RepresentedObjectBuilder = std::function<QString(const QString& path, const ConfigEntry& entry)>;

    IdentityFilesMenu(QString selector, RepresentedObjectBuilder builder, QWidget* parent = nullptr);

    static const QStringList& defaultIdentityFiles();
    // The full path ssh uses for an IdentityFile value: "~" expanded, a relative path under the home
    // folder.
    static QString resolvedPath(const QString& value);

    const QString& selector() const { return m_selector; }

    // Adds the identity options of `listed` (then a separator when the menu has items).
    void update(const ConfigEntry& listed, const ConfigEntry& shownFor);
    // Adds one file; skipMissing leaves out a file that does not exist.
    void addItem(const QString& path, const ConfigEntry& shownFor, bool skipMissing);
    // The usual rebuild: the entry's files, the global entry's files, the existing default files.
    void rebuild(const ConfigEntry& entry, const ConfigEntry* globalEntry);

private:
    QString m_selector;
    RepresentedObjectBuilder m_builder;
};
