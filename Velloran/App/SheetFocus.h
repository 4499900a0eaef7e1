#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Gives a window the keys back when one of its sheets or alerts closes. A window-modal dialog that
// closes leaves the activation of the window beneath to the window manager, which may give it to no
// window at all (and where there is none, nothing does): the window's shortcuts, Undo among them,
// would reach nothing until the user clicked into it. So the window is activated again, unless the
// user has gone on to another window, and a widget of it holds the focus: the one that held it before
// the dialog opened, or the first that takes the focus when that one is gone.
class SheetFocus : public QObject {
public:
    // Watches the dialogs of `window` for as long as the object lives.
    explicit SheetFocus(QWidget* window, QObject* parent = nullptr);
    ~SheetFocus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void giveBack();

    QPointer<QWidget> m_window;
    bool m_scheduled = false;
};
