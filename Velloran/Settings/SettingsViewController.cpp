/*
 * Builds the settings window: a toolbar of exclusive, checkable actions over a stack of panes,
 * joined by index. Choosing an action, or the "selectTab:" command with an index, goes to
 * selectTab. selectTab checks the action, switches the stack and moves the focus. Focus goes to
 * the pane's chosen control on every selection and every show.
 */
#include "Settings/SettingsViewController.h"

#include "App/ActionRouter.h"
#include "MainWindow/ToolbarItemIdentifier.h"
#include "Settings/GeneralSettingsViewController.h"
#include "Settings/SSHSettingsViewController.h"
#include "Settings/ScriptingSettingsViewController.h"
#include "Settings/SettingsTabViewController.h"
#include "Settings/UpdatesSettingsViewController.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

const QList<SettingsViewController::PaneItem>& SettingsViewController::paneItems()
{
    // Matched to the panes by position; create() passes General, SSH, Scripting and Updates in
    // this same order.
    static const QList<PaneItem> items {
        { ToolbarItemIdentifier::preferencesGeneralItem, ImageSymbol::sliderHorizontal3,
            QCoreApplication::translate("SettingsViewController", "General") },
        { ToolbarItemIdentifier::preferencesSSHItem, ImageSymbol::optionsSSH,
            QCoreApplication::translate("SettingsViewController", "SSH") },
        { ToolbarItemIdentifier::preferencesScriptingItem, ImageSymbol::applescript,
            QCoreApplication::translate("SettingsViewController", "Scripting") },
        { ToolbarItemIdentifier::preferencesUpdateItem, ImageSymbol::optionsUpdate,
            QCoreApplication::translate("SettingsViewController", "Update") },
    };
    return items;
}

SettingsViewController* SettingsViewController::create(const SSHSettingsViewController::CommandEditor& editCommand,
    const GeneralSettingsViewController::TrayIconSwitch& showTrayIcon)
{
    SSHSettingsViewController::Services ssh;
    ssh.editCommand = editCommand;
    // The window takes the panes as they are; QStackedWidget::addWidget reparents each one into
    // the window.
    return new SettingsViewController(
        { new GeneralSettingsViewController(GeneralSettingsViewController::currentEnvironment(showTrayIcon)),
            new SSHSettingsViewController(ssh), new ScriptingSettingsViewController(),
            new UpdatesSettingsViewController() });
}

SettingsViewController::SettingsViewController(const QList<QWidget*>& panes, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("settingsToolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setMovable(false);
    layout->addWidget(m_toolbar);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("settingsPanes"));
    layout->addWidget(m_stack, 1);

    // The toolbar is centred, as the buttons of a settings window are.
    auto* leading = new QWidget(m_toolbar);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(leading);
    m_tabs = new QActionGroup(this);
    m_tabs->setExclusive(true);
    for (int index = 0; index < panes.size(); ++index) {
        m_stack->addWidget(panes.at(index));
        auto* action = new QAction(m_tabs);
        // A pane beyond the known items still gets a checkable action, with no name, icon or text.
        if (index < paneItems().size()) {
            const PaneItem& item = paneItems().at(index);
            action->setObjectName(item.identifier);
            action->setIcon(item.image.icon());
            action->setText(item.label);
        }
        action->setCheckable(true);
        // The action's data is its pane's index, which the triggered handler below passes to
        // selectTab.
        action->setData(index);
        m_toolbar->addAction(action);
    }
    auto* trailing = new QWidget(m_toolbar);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolbar->addWidget(trailing);
    connect(m_tabs, &QActionGroup::triggered, this, [this](QAction* action) { selectTab(action->data().toInt()); });
    if (!panes.isEmpty()) {
        // setChecked() does not emit `triggered`, so the stack is set to the first pane directly.
        m_tabs->actions().constFirst()->setChecked(true);
        m_stack->setCurrentIndex(0);
    }
    setMinimumWidth(560);

    // The command carries the pane's index; one without an index does nothing.
    m_router = new ActionRouter(this);
    auto* responder = new Responder(this);
    responder->setObjectName(QStringLiteral("settingsWindowResponder"));
    responder->addAction(QStringLiteral("selectTab:"), [this](const ActionSender& sender) {
        bool isIndex = false;
        // Only a value that converts to an int selects a pane; selectTab then drops any index out
        // of range.
        const int index = sender.value.toInt(&isIndex);
        if (isIndex) {
            selectTab(index);
        }
    });
    m_router->addWindowResponder(responder);
    m_router->addCloseCommands(true);
}

int SettingsViewController::selectedIndex() const
{
    return m_stack->currentIndex();
}

QWidget* SettingsViewController::pane(int index) const
{
    return m_stack->widget(index);
}

void SettingsViewController::selectTab(int index)
{
    // Keeps the action list and the stack from being indexed out of range; an index outside [0,
    // count) changes nothing.
    if (index < 0 || index >= m_stack->count()) {
        return;
    }
    // Checking the action keeps the toolbar in step when the selection comes from the command
    // rather than a click.
    m_tabs->actions().at(index)->setChecked(true);
    m_stack->setCurrentIndex(index);
    focusPane(index);
}

void SettingsViewController::showEvent(QShowEvent* event)
{
    // Focus is set after the base handler so that a window showing again gives the current pane's
    // control the focus.
    QWidget::showEvent(event);
    focusPane(m_stack->currentIndex());
}

void SettingsViewController::focusPane(int index)
{
    // A pane that does not implement SettingsTabViewController returns here. Its focus is left as
    // it is, and selectedTabChanged is not emitted for it.
    auto* pane = dynamic_cast<SettingsTabViewController*>(m_stack->widget(index));
    if (!pane) {
        return;
    }
    if (QWidget* first = pane->initialFirstResponder()) {
        first->setFocus(Qt::OtherFocusReason);
    } else if (QWidget* focused = focusWidget()) {
        focused->clearFocus();
    }
    // Emitted on every selection and every show, even when the index has not changed.
    emit selectedTabChanged(index);
}
