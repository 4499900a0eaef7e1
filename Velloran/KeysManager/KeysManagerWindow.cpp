/*
 * Assembles the keys manager window from a menu bar, the scene as central widget, and a toolbar
 * whose buttons are router commands. Each button's selector is bound to a handler on a window
 * responder, which forwards to the scene or the context. The hasKey validator disables the copy,
 * host and delete commands while nothing is selected. The router re-validates whenever the
 * selection or the key lists change. The frame is restored after the default size is set, and
 * saved on close.
 */
#include "KeysManager/KeysManagerWindow.h"

#include "App/ActionRouter.h"
#include "App/MainMenu.h"
#include "App/Responder.h"
#include "Components/ImageSymbol.h"
#include "KeysManager/KeysManagerContext.h"
#include "KeysManager/KeysManagerScene.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QToolBar>

KeysManagerWindow::KeysManagerWindow(KeysManagerContext* context, SshCopyIdLauncher::Runner sshCopyId,
    SshCopyIdLauncher::TerminalStarter startTerminal, KeysManagerContext::Configurations configurations,
    QWidget* parent)
    : Window(parent)
    , m_context(context ? context : new KeysManagerContext(std::move(sshCopyId), std::move(configurations), this))
    , m_scene(nullptr)
    , m_router(new ActionRouter(this))
    , m_toolbar(new QToolBar(this))
{
    if (m_context->parent() == nullptr) {
        m_context->setParent(this);
    }
    setObjectName(QStringLiteral("KeysManagerWindow"));
    setWindowTitle(tr("Keys Manager"));
    setWindowIcon(QApplication::windowIcon());
    setFrameAutosaveName(QStringLiteral("org.quorvex.osx.velloran.frame.keys_manager"));
    resize(900, 560);
    MainMenu::build(menuBar(), *m_router);

    m_scene = new KeysManagerScene(m_context, std::move(startTerminal), this);
    setCentralWidget(m_scene);

    // One row per toolbar entry. An empty selector marks a spacer, whose label, tool tip and
    // symbol are not used.
    struct Item {
        QString identifier;
        QString label;
        QString toolTip;
        ImageSymbol symbol;
        QString selector;
        bool needsKey;
    };
    const QList<Item> items = {
        { QStringLiteral("keysManagerInfoView"), tr("Keys Info"), tr("Shows summary keys information"),
            ImageSymbol::infoCircle, QStringLiteral("showKeysInfoView"), false },
        { QStringLiteral("keysManagerCreate"), tr("Create New Key"), tr("Create a new identity key"), ImageSymbol::plus,
            QStringLiteral("showCreateKeyDialog"), false },
        { QStringLiteral("flexibleSpace"), {}, {}, ImageSymbol::plus, {}, false },
        { QStringLiteral("keysManagerCopyPK"), tr("Public Key to Clipboard"), tr("Copy public key to clipboard"),
            ImageSymbol::arrowRightDocOnClipboard, QStringLiteral("copySelectedKeyToClipboard"), true },
        { QStringLiteral("keysManagerSSHCopyID"), tr("Public Key to Host"), tr("Copy public key to remote host"),
            ImageSymbol::sshCopyId, QStringLiteral("showSSHCopyID"), true },
        { QStringLiteral("space"), {}, {}, ImageSymbol::plus, {}, false },
        { QStringLiteral("keysManagerDelete"), tr("Delete Key"), tr("Delete selected identity key"), ImageSymbol::trash,
            QStringLiteral("deleteSelectedKey"), true },
    };
    auto* responder = new Responder(this);
    responder->setObjectName(QStringLiteral("keysManagerResponder"));
    // Validator for the three commands that act on a key: each is enabled only while the context
    // has a selected key.
    const auto hasKey = [this](QAction*) { return m_context->selectedKey().has_value(); };
    // The info button brings back the help pane by clearing the selection.
    responder->addAction(
        QStringLiteral("showKeysInfoView"), [this](const ActionSender&) { m_context->setSelectedKey(std::nullopt); });
    responder->addAction(
        QStringLiteral("showCreateKeyDialog"), [this](const ActionSender&) { m_scene->showCreateKeyDialog(); });
    responder->addAction(
        QStringLiteral("copySelectedKeyToClipboard"),
        [this](const ActionSender&) { m_scene->copySelectedKeyToClipboard(); }, hasKey);
    responder->addAction(
        QStringLiteral("showSSHCopyID"), [this](const ActionSender&) { m_scene->showSSHCopyID(); }, hasKey);
    responder->addAction(
        QStringLiteral("deleteSelectedKey"), [this](const ActionSender&) { m_scene->deleteSelectedKey(); }, hasKey);
    responder->addAction(QStringLiteral("performClose:"), [this](const ActionSender&) { close(); });
    responder->addAction(QStringLiteral("performMiniaturize:"), [this](const ActionSender&) { showMinimized(); });
    m_router->addWindowResponder(responder);

    m_toolbar->setObjectName(QStringLiteral("toolbar.km"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->toggleViewAction()->setVisible(false);
    for (const Item& item : items) {
        // "flexibleSpace" expands and pushes the buttons after it to the far side. Any other
        // spacer is a fixed 16-pixel gap.
        if (item.selector.isEmpty()) {
            auto* space = new QWidget(m_toolbar);
            if (item.identifier == QLatin1String("flexibleSpace")) {
                space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            } else {
                space->setFixedWidth(16);
            }
            m_toolbar->addWidget(space);
            continue;
        }
        QAction* action = m_router->addCommand(item.selector, item.identifier, item.label);
        action->setIcon(item.symbol.icon());
        action->setToolTip(item.toolTip);
        m_toolbar->addAction(action);
        // The button widget gets the item's identifier and label too, so it can be found and
        // announced by them.
        if (QWidget* button = m_toolbar->widgetForAction(action)) {
            button->setObjectName(item.identifier);
            button->setAccessibleName(item.label);
        }
    }
    addToolBar(Qt::TopToolBarArea, m_toolbar);
    // Both signals can change whether a key is selected, so the router re-checks each command's
    // validator. The direct call below sets the initial enabled state.
    connect(m_context, &KeysManagerContext::selectedKeyChanged, m_router, &ActionRouter::validateActions);
    connect(m_context, &KeysManagerContext::keysChanged, m_router, &ActionRouter::validateActions);
    m_router->validateActions();
    // Called after resize(900, 560), so a saved frame, when there is one, wins over the default
    // size.
    restoreFrame();
}

KeysManagerWindow::~KeysManagerWindow() = default;

void KeysManagerWindow::closeEvent(QCloseEvent* event)
{
    // Saves the frame before the base close handling, so the next restoreFrame reopens at this
    // size and place.
    saveFrame();
    Window::closeEvent(event);
}
