#pragma once

#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/SshCopyIdLauncher.h"
#include "MainWindow/Window.h"

#include <QPointer>

class ActionRouter;
class KeysManagerScene;
class QToolBar;

// The keys manager window ("KeysManagerWindow"): titled "Keys Manager", its frame kept under
// "org.quorvex.osx.velloran.frame.keys_manager", with the toolbar "toolbar.km" and the menu bar. It
// shows at once; the key lists fill it when their listing arrives.
class KeysManagerWindow : public Window {
    Q_OBJECT

public:
    // context nullptr: a context over the application's providers, which runs ssh-copy-id with
    // `sshCopyId` and works on the `configurations`. startTerminal: starts the terminal application
    // for a command the user copies.
    explicit KeysManagerWindow(KeysManagerContext* context = nullptr, SshCopyIdLauncher::Runner sshCopyId = {},
        SshCopyIdLauncher::TerminalStarter startTerminal = {}, KeysManagerContext::Configurations configurations = {},
        QWidget* parent = nullptr);
    ~KeysManagerWindow() override;

    KeysManagerContext* context() const { return m_context; }
    KeysManagerScene* scene() const { return m_scene; }
    ActionRouter* router() const { return m_router; }
    QToolBar* toolbar() const { return m_toolbar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    KeysManagerContext* m_context;
    KeysManagerScene* m_scene;
    ActionRouter* m_router;
    QToolBar* m_toolbar;
};
