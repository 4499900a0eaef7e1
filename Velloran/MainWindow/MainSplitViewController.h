#pragma once

#include "MainWindow/MainWindowContext.h"
#include "MainWindow/MainWindowServices.h"

#include <QPointer>
#include <QSplitter>

#include <functional>

// The main window's content: the sidebar and the detail pane side by side. The sidebar collapses and
// is 200 to 400 pixels wide, the detail pane at least 400; the divider's place is kept in the
// settings under "splitState.MainWindowSplitView". The two panes come from the factories it is made
// with; a pane without one is empty.
class MainSplitViewController : public QSplitter, public MainWindowContextConsumer {
    Q_OBJECT

public:
    using PaneFactory = MainWindowServices::PaneFactory;

    explicit MainSplitViewController(
        const PaneFactory& sidebar = {}, const PaneFactory& detail = {}, QWidget* parent = nullptr);

    QWidget* sidebar() const { return m_sidebar; }
    QWidget* detail() const { return m_detail; }

    // Hands the context to each pane that takes it, in pane order.
    void setContext(const MainWindowContext& context) override;

    void toggleSidebar();
    bool isSidebarCollapsed() const;
    void saveSplitState() const;

private:
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_detail;
};
