#pragma once

#include "Connect/TerminalInfo.h"

#include <QList>
#include <QWidget>

#include <functional>

class HorizontalCheck;
class QPushButton;
class TerminalSwitch;

// The first-run window: the terminal connections open in, whether the tray icon is shown (offered
// only where the desktop has a tray) and whether the application starts at login. Its one button
// stores the choices, closes the window and hands over to the application, which opens the main
// configuration. Closing the window before that stores nothing; the application then quits (its
// start-up watches the window for that).
class WelcomeScene : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        bool trayAvailable = false;
        // The application's executable, which the launch-at-login entry starts.
        QString applicationPath;
        // XDG_CURRENT_DESKTOP, which names the desktop's own terminal.
        QString currentDesktop;
        // Called after finishing; the application opens the main configuration there.
        std::function<void()> openMainDocument;
    };

    WelcomeScene(const QList<TerminalInfo>& terminals, Environment environment, QWidget* parent = nullptr);

    // The window as the application shows it: the installed terminals scanned afresh, the desktop's
    // tray, this executable, and the application object's hand-over (`openMainDocument`).
    static WelcomeScene* create(std::function<void()> openMainDocument);

    const QList<TerminalInfo>& terminals() const { return m_terminals; }
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    bool showMenuBarIcon() const;
    void setShowMenuBarIcon(bool on);
    bool launchOnStartup() const;
    bool isFinished() const { return m_finished; }

    // Selects the desktop's own terminal (Konsole on KDE, else GNOME Terminal), else the other of the
    // two, else leaves the first.
    void selectDefaultTerminal();
    // Stores the choices, closes the window and hands over.
    void finish();

    QList<TerminalSwitch*> terminalRows() const { return m_rows; }
    HorizontalCheck* menuBarIconCheck() const { return m_menuBarIcon; }
    HorizontalCheck* launchCheck() const { return m_launch; }
    QPushButton* finishButton() const { return m_finishButton; }

signals:
    void finished();
    // Closed by the user (or the window manager) before finishing.
    void closedUnfinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateFinishTitle();

    QList<TerminalInfo> m_terminals;
    Environment m_environment;
    int m_selectedIndex = 0;
    bool m_finished = false;
    QList<TerminalSwitch*> m_rows;
    HorizontalCheck* m_menuBarIcon = nullptr;
    HorizontalCheck* m_launch = nullptr;
    QPushButton* m_finishButton = nullptr;
};
