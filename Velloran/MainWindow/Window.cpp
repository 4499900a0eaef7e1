/*
 * Keeps the main window's frame in the settings under an optional autosave name, and turns the
 * user's close into a call to closeRequest when one is set. Saving and restoring do nothing while
 * the name is empty, and the frame is saved only on a close that goes ahead.
 */
#include "MainWindow/Window.h"

#include "App/WindowPlacement.h"

#include <QCloseEvent>

namespace {

const QSize defaultSize(960, 640);

} // namespace

Window::Window(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    resize(defaultSize);
}

void Window::setFrameAutosaveName(const QString& name)
{
    m_autosaveName = name;
}

void Window::restoreFrame()
{
    if (!m_autosaveName.isEmpty()) {
        WindowPlacement::restore(this, m_autosaveName);
    }
}

void Window::saveFrame() const
{
    if (!m_autosaveName.isEmpty()) {
        WindowPlacement::save(this, m_autosaveName);
    }
}

void Window::closeEvent(QCloseEvent* event)
{
    if (closeRequest) {
        event->ignore();
        closeRequest();
        return;
    }
    saveFrame();
    QMainWindow::closeEvent(event);
}
