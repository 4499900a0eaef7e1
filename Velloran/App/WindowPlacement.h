#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

class QWidget;

// Where a window opens: where it was last (its frame kept in the settings under "frame.<autosave
// name>"), else centred over the window it was opened from, else centred on its screen; always
// wholly within the available area of the screen that holds it (a frame kept from another screen
// layout, or a window manager left to itself, could put it partly off screen).
//
// Frames are placed before the window shows, when the window manager's frame is not known yet: it is
// taken to be as thick as the frame around the window it opens over. Main thread only.
namespace WindowPlacement {

// The window it opens over: the active window of the application, or its first visible main window.
QWidget* anchorWindow(const QWidget* window);

// Places a window that is about to show: its stored frame when `autosaveName` is set and a frame is
// stored, else centred over `over` (anchorWindow() when none is given); then fitted to its screen.
void restore(QWidget* window, const QString& autosaveName, const QWidget* over = nullptr);
// Keeps the window's frame under its autosave name.
void save(const QWidget* window, const QString& autosaveName);
// Centres the window over `over` (or its screen when none) and fits it to the screen.
void centre(QWidget* window, const QWidget* over);

// Keeps a window tall enough for its contents at its width: when a message shows in it (a wrapped
// label grows in height, which a window's minimum size does not follow) or it is made narrower, it
// grows so that nothing is squashed or cut off.
void keepContentsWhole(QWidget* window);

// A frame moved, and shrunk where it must, into the available area.
QRect fitted(const QRect& frame, const QRect& available);
// A frame of the size centred over a window's frame.
QRect centred(const QSize& frame, const QRect& over);

} // namespace WindowPlacement
