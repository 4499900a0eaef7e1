/*
 * Keeps the tags manager as one tool window per application, located by scanning all widgets. Each
 * window creates its own TagsManager over the default repository, together with a fixed-size
 * scene. The window's frame is restored on construction and saved whenever it hides.
 */
#include "Tags/TagsManagerWindow.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "App/WindowPlacement.h"
#include "Tags/TagsManager.h"
#include "Tags/TagsManagerScene.h"

#include "VelloranCore/Model/TagsRepository.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVBoxLayout>

const QString TagsManagerWindow::frameAutosaveName = QStringLiteral("org.quorvex.osx.velloran.frame.tags_manager");

TagsManagerWindow* TagsManagerWindow::find()
{
    // Scans every widget in the application and returns the first one that is a TagsManagerWindow.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* window = qobject_cast<TagsManagerWindow*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

TagsManagerWindow* TagsManagerWindow::open(QWidget* parentWindow, const TagsManager::Documents& documents)
{
    // When a window already exists it is only brought forward, so the documents passed here are
    // not used and it keeps the documents it was created with.
    TagsManagerWindow* window = find();
    if (!window) {
        // The window is parented to the top-level window of the given widget, not to the widget
        // itself.
        window = new TagsManagerWindow(parentWindow ? parentWindow->window() : nullptr, documents);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

TagsManagerWindow::TagsManagerWindow(QWidget* parentWindow, const TagsManager::Documents& documents)
    : QWidget(parentWindow, Qt::Tool)
{
    setObjectName(InterfaceIdentifier::tagsWindow);
    // Closing the window deletes it, and its manager and scene with it, since both are its
    // children. The next open() therefore builds a new manager that reloads tags and favourites
    // from the repository.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QCoreApplication::translate("TagsManagerWindow", "Tags"));
    m_manager = new TagsManager(TagsRepository::defaultRepository(), documents, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_scene = new TagsManagerScene(m_manager, this);
    layout->addWidget(m_scene);
    // Placement is restored relative to the parent window once the layout is complete.
    WindowPlacement::restore(this, frameAutosaveName, parentWindow);
    (new ActionRouter(this))->addCloseCommands(true);
}

TagsManagerWindow::~TagsManagerWindow() = default;

void TagsManagerWindow::hideEvent(QHideEvent* event)
{
    // The frame is saved on every hide, which also runs before a close deletes the window.
    WindowPlacement::save(this, frameAutosaveName);
    QWidget::hideEvent(event);
}
