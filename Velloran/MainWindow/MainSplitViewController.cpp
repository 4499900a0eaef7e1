/*
 * Sets up the main window's horizontal splitter and keeps the divider's place between sessions.
 * Each pane comes from its factory, or is a plain filled frame when there is none. Only the
 * sidebar may collapse; its stretch factor of 0 keeps its width when the window grows, and the
 * detail pane takes the extra space. The state is read from the settings storage in the
 * constructor and written only by saveSplitState.
 */
#include "MainWindow/MainSplitViewController.h"

#include "VelloranCore/Foundation/Settings.h"

#include <QFrame>

namespace {

const QString autosaveName = QStringLiteral("MainWindowSplitView");
constexpr int sidebarMinimum = 200;
constexpr int sidebarMaximum = 400;
constexpr int detailMinimum = 400;
constexpr int sidebarDefault = 260;

// A placeholder pane; autofill paints the given palette role, so an empty pane still shows as a
// surface.
QWidget* emptyPane(const QString& name, QPalette::ColorRole background, QWidget* parent)
{
    auto* pane = new QFrame(parent);
    pane->setObjectName(name);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setBackgroundRole(background);
    pane->setAutoFillBackground(true);
    return pane;
}

} // namespace

MainSplitViewController::MainSplitViewController(const PaneFactory& sidebar, const PaneFactory& detail, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("mainSplitView"));
    setChildrenCollapsible(false);
    m_sidebar = sidebar ? sidebar(this) : emptyPane(QStringLiteral("sidebar"), QPalette::AlternateBase, this);
    m_detail = detail ? detail(this) : emptyPane(QStringLiteral("detail"), QPalette::Base, this);
    addWidget(m_sidebar);
    addWidget(m_detail);
    m_sidebar->setMinimumWidth(sidebarMinimum);
    m_sidebar->setMaximumWidth(sidebarMaximum);
    m_detail->setMinimumWidth(detailMinimum);
    setCollapsible(0, true);
    setCollapsible(1, false);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    const auto stored = Settings::manager().storage()->data(QStringLiteral("splitState.") + autosaveName);
    // Falls back to 260 and 700 both when nothing is stored and when the stored bytes fail to
    // restore.
    if (!stored || !restoreState(*stored)) {
        setSizes({ sidebarDefault, 700 });
    }
}

void MainSplitViewController::setContext(const MainWindowContext& context)
{
    // A pane that is not a MainWindowContextConsumer, such as an empty placeholder frame, is
    // skipped.
    for (QWidget* pane : { m_sidebar.data(), m_detail.data() }) {
        if (auto* consumer = dynamic_cast<MainWindowContextConsumer*>(pane)) {
            consumer->setContext(context);
        }
    }
}

void MainSplitViewController::toggleSidebar()
{
    QList<int> current = sizes();
    if (isSidebarCollapsed()) {
        // Reopening gives the sidebar its default width and the rest to the detail pane, never
        // less than 400. From {0, 900} this gives {260, 640}; from {0, 500} it gives {260, 400}.
        setSizes({ sidebarDefault, std::max(detailMinimum, current.value(1) - sidebarDefault) });
    } else {
        // Collapsing hands the sidebar's whole width to the detail pane, so {300, 700} becomes {0,
        // 1000}.
        setSizes({ 0, current.value(0) + current.value(1) });
    }
}

bool MainSplitViewController::isSidebarCollapsed() const
{
    return sizes().value(0) == 0;
}

void MainSplitViewController::saveSplitState() const
{
    Settings::manager().storage()->setData(QStringLiteral("splitState.") + autosaveName, saveState());
}
