#pragma once

#include "Tags/TagsManager.h"

#include <QWidget>

class TagsManagerScene;

// The tags manager: a tool window titled "Tags" over its own TagsManager, at most one in the
// application, found again by its identifier "TagsWindow". Its frame is kept in the settings. Ctrl+W
// and Escape close it, and the keys of the window it belongs to that it answers itself (the editing
// commands of its label field) act on it.
class TagsManagerWindow : public QWidget {
    Q_OBJECT

public:
    static const QString frameAutosaveName; // "org.quorvex.osx.velloran.frame.tags_manager"

    // Brings the existing window to the front, or makes it as a tool window of the given window, its
    // manager working on the `documents`.
    static TagsManagerWindow* open(QWidget* parentWindow, const TagsManager::Documents& documents = {});
    // The existing window, if any.
    static TagsManagerWindow* find();

    explicit TagsManagerWindow(QWidget* parentWindow = nullptr, const TagsManager::Documents& documents = {});
    ~TagsManagerWindow() override;

    TagsManager* manager() const { return m_manager; }
    TagsManagerScene* scene() const { return m_scene; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    TagsManager* m_manager = nullptr;
    TagsManagerScene* m_scene = nullptr;
};
