#pragma once

#include "KeysManager/KeyEntry.h"
#include "KeysManager/SshCopyIdLauncher.h"

#include <QPointer>
#include <QWidget>

class HelpView;
class KeyInfoDetailView;
class KeysManagerContext;
class QLabel;
class QStackedWidget;
class QTreeWidget;

// The content of the keys manager window: a sidebar with one section per key provider (the key
// store's only where it is available), and the selected key's details or, with none selected, the
// information pane. It starts the sheets (create key, host picker, command to copy) and the delete
// confirmation, and shows every error the context reports.
class KeysManagerScene : public QWidget {
    Q_OBJECT

public:
    // startTerminal: starts the terminal application from the sheet that shows a command to copy.
    KeysManagerScene(
        KeysManagerContext* context, SshCopyIdLauncher::TerminalStarter startTerminal, QWidget* parent = nullptr);

    KeysManagerContext* context() const { return m_context; }
    QTreeWidget* sidebar() const { return m_sidebar; }
    HelpView* helpView() const { return m_help; }
    KeyInfoDetailView* detailView() const { return m_detail; }

    void showCreateKeyDialog();
    // Asks before deleting the selected key; the answer deletes the key that was selected when asked.
    void deleteSelectedKey();
    void copySelectedKeyToClipboard();
    void showSSHCopyID();

private:
    void rebuildSidebar();
    void selectionChanged();
    void sidebarSelectionChanged();

    QPointer<KeysManagerContext> m_context;
    SshCopyIdLauncher::TerminalStarter m_startTerminal;
    QTreeWidget* m_sidebar;
    QLabel* m_loading;
    QStackedWidget* m_detailStack;
    HelpView* m_help;
    KeyInfoDetailView* m_detail;
    bool m_rebuilding = false;
};
