#include "App/WindowPlacement.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

QString frameKey(const QString& autosaveName)
{
    return QStringLiteral("frame.") + autosaveName;
}

QMargins marginsAround(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return { inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom() };
}

// The window manager's frame: the window's own once shown, else taken from the window it opens over.
QMargins frameMargins(const QWidget* window, const QWidget* over)
{
    if (window->isVisible()) {
        return marginsAround(window);
    }
    return over && over->isVisible() ? marginsAround(over) : QMargins();
}

QScreen* screenOf(const QRect& frame, const QWidget* over)
{
    if (QScreen* screen = QGuiApplication::screenAt(frame.center())) {
        return screen;
    }
    if (over && over->screen()) {
        return over->screen();
    }
    return QGuiApplication::primaryScreen();
}

// Where the frame of a window was, as QWidget::saveGeometry() keeps it: after a magic number and a
// major and minor version come the frame's geometry, the normal (client) geometry and more. Restoring
// places the client area where the frame was, a title bar lower at each opening: the frame's origin
// is taken from here instead.
std::optional<QPoint> keptFrameOrigin(const QByteArray& kept)
{
    QDataStream stream(kept);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1 || !frame.isValid()) {
        return std::nullopt;
    }
    return frame.topLeft();
}

// The size the window will show at: a window not sized by its owner takes its layout's size.
void settleSize(QWidget* window)
{
    if (QLayout* layout = window->layout()) {
        layout->activate();
    }
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
    }
}

// Moves the frame, and shrinks the window where it must, so that the frame lies on its screen.
void applyFrame(QWidget* window, const QRect& frame, const QMargins& margins, const QWidget* over)
{
    const QScreen* screen = screenOf(frame, over);
    const QRect placed = screen ? WindowPlacement::fitted(frame, screen->availableGeometry()) : frame;
    if (placed.size() != frame.size()) {
        window->resize(placed.size().shrunkBy(margins));
    }
    window->move(placed.topLeft());
}

// Grows its window to its layout's height for the window's width after each new layout.
class ContentsKeeper : public QObject {
public:
    explicit ContentsKeeper(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize
            || event->type() == QEvent::Show) {
            // After the layout has handled the event and knows its new size.
            QMetaObject::invokeMethod(
                this, [this] { grow(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void grow()
    {
        QLayout* layout = m_window->layout();
        if (!layout) {
            return;
        }
        layout->activate();
        const int width = m_window->width();
        const int needed = std::max(
            layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : 0, layout->totalMinimumSize().height());
        if (needed > m_window->height()) {
            m_window->resize(width, needed);
        }
    }

    QWidget* m_window;
};

} // namespace

namespace WindowPlacement {

void keepContentsWhole(QWidget* window)
{
    new ContentsKeeper(window);
}

QWidget* anchorWindow(const QWidget* window)
{
    QWidget* active = QApplication::activeWindow();
    if (active && active != window && active->isVisible()) {
        return active;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != window && top->isVisible() && qobject_cast<QMainWindow*>(top)) {
            return top;
        }
    }
    return nullptr;
}

void restore(QWidget* window, const QString& autosaveName, const QWidget* over)
{
    if (!over) {
        over = anchorWindow(window);
    }
    std::optional<QPoint> origin;
    if (!autosaveName.isEmpty()) {
        if (const auto stored = Settings::manager().storage()->data(frameKey(autosaveName));
            stored && window->restoreGeometry(*stored)) {
            origin = keptFrameOrigin(*stored).value_or(window->pos());
        }
    }
    if (!origin) {
        centre(window, over);
        return;
    }
    // A window of a fixed size takes its layout's size, not the one kept.
    settleSize(window);
    const QMargins margins = frameMargins(window, over);
    applyFrame(window, QRect(*origin, window->size().grownBy(margins)), margins, over);
}

void save(const QWidget* window, const QString& autosaveName)
{
    Settings::manager().storage()->setData(frameKey(autosaveName), window->saveGeometry());
}

void centre(QWidget* window, const QWidget* over)
{
    settleSize(window);
    const QMargins margins = frameMargins(window, over);
    QRect area;
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else if (const QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    applyFrame(window, centred(window->size().grownBy(margins), area), margins, over);
}

QRect fitted(const QRect& frame, const QRect& available)
{
    const QSize size = frame.size().boundedTo(available.size());
    const int x = std::clamp(frame.left(), available.left(), available.left() + available.width() - size.width());
    const int y = std::clamp(frame.top(), available.top(), available.top() + available.height() - size.height());
    return { QPoint(x, y), size };
}

QRect centred(const QSize& frame, const QRect& over)
{
    return { QPoint(
                 over.left() + (over.width() - frame.width()) / 2, over.top() + (over.height() - frame.height()) / 2),
        frame };
}

} // namespace WindowPlacement
