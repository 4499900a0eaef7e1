#pragma once

#include <QMainWindow>

#include <functional>

// The main window of a configuration document. Closing it is a request that its controller decides
// (unsaved changes are asked about first); its frame is kept in the settings under its autosave name.
class Window : public QMainWindow {
    Q_OBJECT

public:
    explicit Window(QWidget* parent = nullptr);

    // "MainWindow": the frame is stored as "frame.MainWindow".
    void setFrameAutosaveName(const QString& name);
    // Restores the stored frame, or centres the window over the active one when none is stored (damaged
    // data counts as none); the frame is kept wholly on screen either way.
    void restoreFrame();
    void saveFrame() const;

    // Asked when the user closes the window; the window stays open (the controller closes it later
    // when the answer allows). Unset: the window closes.
    std::function<void()> closeRequest;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_autosaveName;
};
