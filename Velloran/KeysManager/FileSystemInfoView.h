#pragma once

#include "VelloranCore/Keys/FileSystemKeysProvider.h"

#include <QWidget>

class FileProviderSettingView;
class QVBoxLayout;

// The key-file part of the keys manager's information pane: how many key files were found and in
// which folders, or, in edit mode, the editor of those folders.
class FileSystemInfoView : public QWidget {
    Q_OBJECT

public:
    explicit FileSystemInfoView(QWidget* parent = nullptr);

    void setKeys(qsizetype keysCount, const QList<FileSystemKeysProvider::Location>& locations);
    bool editMode() const { return m_editMode; }
    void setEditMode(bool editMode);
    FileProviderSettingView* editor() const { return m_editor; }

signals:
    void editModeChanged(bool editMode);
    // The edited folders passed the checks; the view has left edit mode.
    void locationsStored(const QList<FileSystemKeysProvider::Location>& locations);

private:
    void rebuild();

    QVBoxLayout* m_layout;
    qsizetype m_keysCount = 0;
    QList<FileSystemKeysProvider::Location> m_locations;
    bool m_editMode = false;
    FileProviderSettingView* m_editor = nullptr;
};
