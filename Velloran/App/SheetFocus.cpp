#include "App/SheetFocus.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

SheetFocus::SheetFocus(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    // The dialogs are told apart when they hide, wherever they were made: every caller opens its own.
    qApp->installEventFilter(this);
}

SheetFocus::~SheetFocus()
{
    qApp->removeEventFilter(this);
}

bool SheetFocus::eventFilter(QObject* watched, QEvent* event)
{
    // A dialog the window manager minimised is still open.
    if (event->type() != QEvent::Hide || event->spontaneous() || !watched->isWidgetType() || !m_window) {
        return false;
    }
    const auto* dialog = static_cast<QWidget*>(watched);
    if (dialog->isWindow() && dialog->windowModality() != Qt::NonModal && dialog->parentWidget()
        && dialog->parentWidget()->window() == m_window && !m_scheduled) {
        // Once the dialog has gone and whatever its answer runs at once has run.
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            giveBack();
        });
    }
    return false;
}

void SheetFocus::giveBack()
{
    QWidget* window = m_window;
    if (!window || !window->isVisible() || QApplication::activeModalWidget()) {
        return; // closed with it, or another question is open: that one has the keys
    }
    if (QWidget* active = QApplication::activeWindow(); active && active != window && active->isVisible()) {
        return; // the user went on to another window
    }
    QWidget* focus = window->focusWidget();
    if (!focus || !focus->isVisible() || !focus->isEnabled()) {
        focus = nullptr;
        for (QWidget* next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain()) {
            if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
                focus = next;
                break;
            }
        }
    }
    if (focus) {
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    window->activateWindow();
}
