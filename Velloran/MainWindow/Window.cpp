#include "MainWindow/Window.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace {

const QSize defaultSize(960, 640);

QString frameKey(const QString& name)
{
    return QStringLiteral("frame.") + name;
}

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
    if (m_autosaveName.isEmpty()) {
        return;
    }
    const auto stored = Settings::manager().storage()->data(frameKey(m_autosaveName));
    if (!stored || !restoreGeometry(*stored)) {
        resize(defaultSize);
    }
    // A frame saved on a larger screen still fits this one.
    if (const QScreen* screen = this->screen()) {
        const QSize available = screen->availableSize();
        if (width() > available.width() || height() > available.height()) {
            resize(defaultSize.boundedTo(available));
        }
    }
}

void Window::saveFrame() const
{
    if (!m_autosaveName.isEmpty()) {
        Settings::manager().storage()->setData(frameKey(m_autosaveName), saveGeometry());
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
