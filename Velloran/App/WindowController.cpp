/*
 * Shows the window that the subclass's window() returns, and closes it at most once:
 * windowWillClose() runs before the window is hidden, then windowClosed announces the close.
 */
#include "App/WindowController.h"

#include "VelloranCore/Files/InMemoryDocument.h"

#include <QWidget>

WindowController::WindowController(InMemoryDocument* document, QObject* parent)
    : QObject(parent)
    , m_document(document)
{
}

WindowController::~WindowController() = default;

void WindowController::showWindow()
{
    if (QWidget* w = window()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void WindowController::closeWindow()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    windowWillClose();
    if (QWidget* w = window()) {
        w->hide();
    }
    emit windowClosed(this);
}
