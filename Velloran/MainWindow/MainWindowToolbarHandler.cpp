/*
 * Builds a main window's toolbar once and keeps its items in step with the window's state.
 * toolbar() makes the items in itemIdentifiers() order: plain buttons mirror and trigger the
 * router's commands, and pull-downs ask the menu factories for a new menu at each opening.
 * bindToolbarItems() follows the selection; setSelectedEntry() then watches the entry's store, and
 * scheduleRefresh() folds its changes into one queued refreshItems() plus a command validation.
 * Keystrokes restart a single-shot timer whose timeout posts entryFilterChanged, while Return and
 * activateSearchField() post at once. Resize, move, show and hide events of the toolbar and the
 * sidebar resize an empty gap so that Create ends at the sidebar's right edge.
 */
#include "MainWindow/MainWindowToolbarHandler.h"

#include "App/ActionRouter.h"
#include "App/InterfaceIdentifier.h"
#include "Components/SearchField.h"
#include "MainWindow/PullDownButton.h"
#include "MainWindow/ToolbarItemIdentifier.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntry.h"

#include <QAction>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace Item = ToolbarItemIdentifier;

namespace {

// Width in pixels of each fixed space item; only flexible spaces stretch.
constexpr int fixedSpaceWidth = 12;

} // namespace

QStringList MainWindowToolbarHandler::itemIdentifiers()
{
    // flexibleSpace appears twice: the first becomes the sidebar gap and the second an expanding
    // space, because toolbar() only makes the gap while m_sidebarSpace is still unset.
    return { Item::toggleSidebar, Item::flexibleSpace, Item::addHost, Item::sidebarTrackingSeparator,
        Item::flexibleSpace, Item::addOption, Item::space, Item::authentication, Item::keysManager, Item::space,
        Item::moreActions, Item::openConnection, Item::space, Item::search };
}

bool MainWindowToolbarHandler::moreActionsEnabled(const ConfigEntry* entry)
{
    // A null entry and a group both give false.
    return entry && !entry->isGroup();
}

// The factories are keyed by item identifier and are looked up once, when toolbar() builds the
// pull-downs.
MainWindowToolbarHandler::MainWindowToolbarHandler(QHash<QString, MenuFactory> menus, QObject* parent)
    : QObject(parent)
    , m_menus(std::move(menus))
{
    setObjectName(QStringLiteral("mainWindowToolbarHandler"));
    // Single-shot, so each keystroke restarts the countdown and only the last keystroke in a 300
    // ms run posts.
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(filterDebounceMs);
    connect(&m_filterTimer, &QTimer::timeout, this, [this] {
        // The field exists only after toolbar() has run and may already be destroyed, so the timer
        // can fire with nothing to read.
        if (m_filterField) {
            postFilter(m_filterField->text(), std::nullopt);
        }
    });
}

MainWindowToolbarHandler::~MainWindowToolbarHandler() = default;

QToolBar* MainWindowToolbarHandler::bar() const
{
    // The QPointer yields null once the toolbar is gone, so this then returns null too.
    return static_cast<QToolBar*>(m_toolbar.data());
}

QToolBar* MainWindowToolbarHandler::toolbar(ActionRouter& router)
{
    // A later call returns the same toolbar and ignores the router it is given.
    if (m_toolbar) {
        return bar();
    }
    // Set before any item is made, because addButton() looks its commands up in this router.
    m_router = &router;
    auto* toolbar = new QToolBar(tr("Toolbar"), router.window());
    m_toolbar = toolbar;
    toolbar->setObjectName(QStringLiteral("toolbar.main"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Keeps the toolbar out of the window's context menu, so it cannot be hidden there.
    toolbar->toggleViewAction()->setVisible(false);
    // Needed for the gap to follow the toolbar's own resizes, moves, shows and hides.
    toolbar->installEventFilter(this);

    for (const QString& identifier : itemIdentifiers()) {
        if (identifier == Item::toggleSidebar) {
            addButton(identifier, tr("Toggle Sidebar"), tr("Hide or show the config entries sidebar view."),
                ImageSymbol::sidebarLeft, QStringLiteral("toggleSidebar:"));
        } else if (identifier == Item::addHost) {
            addPullDown(identifier, tr("Create"), tr("Create a new item"), ImageSymbol::plus);
        } else if (identifier == Item::addOption) {
            addPullDown(identifier, tr("Add Option"), tr("Add config option"), ImageSymbol::textBadgePlus);
        } else if (identifier == Item::authentication) {
            addButton(identifier, tr("Authentication"), tr("Show host authentication options"), ImageSymbol::lockShield,
                QStringLiteral("showHostAuthentication:"), InterfaceIdentifier::appOptionsAuthentication);
        } else if (identifier == Item::keysManager) {
            addButton(identifier, tr("Keys Manager"), tr("Show keys manager"), ImageSymbol::keysManager,
                QStringLiteral("openKeysManager:"));
        } else if (identifier == Item::moreActions) {
            addPullDown(identifier, tr("More Actions"), tr("Show more host actions"), ImageSymbol::ellipsisCircle);
        } else if (identifier == Item::openConnection) {
            addButton(identifier, tr("Connect"), tr("Open ssh connection"), ImageSymbol::terminal,
                QStringLiteral("connectToServer:"), InterfaceIdentifier::connect);
        } else if (identifier == Item::search) {
            // Each change of the text restarts the debounce timer and posts nothing itself.
            m_filterField = new SearchField([this](const QString&) { m_filterTimer.start(); }, false, m_toolbar);
            m_filterField->setObjectName(Item::search);
            m_filterField->setPlaceholderText(tr("Search (use # for tags)"));
            m_filterField->setAccessibleName(tr("Search configurations"));
            m_filterField->setMinimumWidth(200);
            m_filterField->setMaximumWidth(320);
            connect(m_filterField, &QLineEdit::returnPressed, this, &MainWindowToolbarHandler::filterSubmitted);
            toolbar->addWidget(m_filterField);
            m_items.insert(identifier, m_filterField.data());
        } else if (identifier == Item::sidebarTrackingSeparator) {
            // The separator is not recorded in m_items, so item() returns null for its identifier.
            toolbar->addSeparator();
        } else if (identifier == Item::flexibleSpace && !m_sidebarSpace) {
            // The first gap keeps the Create item at the sidebar's right edge.
            m_sidebarSpace = new QWidget(m_toolbar);
            m_sidebarSpace->setObjectName(QStringLiteral("sidebarSpace"));
            m_sidebarSpace->setFixedWidth(0);
            toolbar->addWidget(m_sidebarSpace);
        } else {
            // Covers the fixed spaces and the second flexibleSpace; only the latter expands.
            addSpace(identifier == Item::flexibleSpace);
        }
    }
    // Sets the first enabled states. Before any binding there is no document, so Create and Add
    // Option start disabled.
    refreshItems();
    return toolbar;
}

QToolButton* MainWindowToolbarHandler::addButton(const QString& identifier, const QString& label,
    const QString& toolTip, ImageSymbol image, const QString& selector, const QString& commandIdentifier)
{
    // The button triggers the window's command, which the menus share: one command, one enabled state.
    QAction* command = m_router->action(selector, commandIdentifier);
    // A command the router does not have yet is created, so the button always has one to trigger
    // and to follow.
    if (!command) {
        command = m_router->addCommand(selector, commandIdentifier, label);
    }
    auto* button = new QToolButton(m_toolbar);
    button->setObjectName(identifier);
    button->setAutoRaise(true);
    button->setIcon(image.icon());
    button->setToolTip(toolTip);
    button->setAccessibleName(label);
    // Copies the command's state now, then follows enabledChanged, so the button is enabled
    // exactly when the command is.
    button->setEnabled(command->isEnabled());
    connect(command, &QAction::enabledChanged, button, &QWidget::setEnabled);
    QPointer<QAction> guarded(command);
    // The click runs in the command's context and checks the guard before triggering, so a click
    // never reaches a destroyed command.
    connect(button, &QToolButton::clicked, command, [guarded] {
        if (guarded) {
            guarded->trigger();
        }
    });
    bar()->addWidget(button);
    m_items.insert(identifier, button);
    return button;
}

QToolButton* MainWindowToolbarHandler::addPullDown(
    const QString& identifier, const QString& label, const QString& toolTip, ImageSymbol image)
{
    auto* button = new PullDownButton(m_toolbar);
    button->setObjectName(identifier);
    button->setIcon(image.icon());
    button->setToolTip(toolTip);
    button->setAccessibleName(label);
    QPointer<ActionRouter> router(m_router);
    // The factory is copied here. A missing one is an empty function, and the lambda then returns
    // null, so the button opens nothing.
    button->setMenuFactory([router, factory = m_menus.value(identifier)](QWidget* parent) -> QMenu* {
        // The router is held through a QPointer, so a menu asked for after the router is destroyed
        // yields null.
        if (!router || !factory) {
            return nullptr;
        }
        return factory(*router, parent);
    });
    bar()->addWidget(button);
    m_items.insert(identifier, button);
    return button;
}

void MainWindowToolbarHandler::addSpace(bool flexible)
{
    // Spaces are not recorded in m_items and have no identifier.
    auto* space = new QWidget(m_toolbar);
    if (flexible) {
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    } else {
        space->setFixedWidth(fixedSpaceWidth);
    }
    bar()->addWidget(space);
}

void MainWindowToolbarHandler::trackSidebar(QWidget* sidebar)
{
    // The old sidebar stops being watched, so at most one sidebar drives the gap. A null sidebar
    // stops tracking and shrinks the gap to 0.
    if (m_sidebar) {
        m_sidebar->removeEventFilter(this);
    }
    m_sidebar = sidebar;
    if (sidebar) {
        sidebar->installEventFilter(this);
    }
    updateSidebarSpace();
}

bool MainWindowToolbarHandler::eventFilter(QObject* watched, QEvent* event)
{
    // Only geometry and visibility events of the two watched widgets matter here.
    if ((watched == m_sidebar || watched == m_toolbar)
        && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show
            || event->type() == QEvent::Hide)) {
        updateSidebarSpace();
    }
    // The event is never consumed; the base class returns false.
    return QObject::eventFilter(watched, event);
}

void MainWindowToolbarHandler::updateSidebarSpace()
{
    QWidget* create = item(Item::addHost);
    // Does nothing until toolbar() has built the gap and the Create button.
    if (!m_toolbar || !m_sidebarSpace || !create) {
        return;
    }
    QWidget* window = m_toolbar->window();
    int width = 0;
    // A hidden or zero-width sidebar leaves the gap at 0.
    if (m_sidebar && !m_sidebar->isHidden() && m_sidebar->width() > 0) {
        const int edge = m_sidebar->mapTo(window, QPoint(m_sidebar->width(), 0)).x();
        const int start = m_sidebarSpace->mapTo(window, QPoint(0, 0)).x();
        // The toolbar's own spacing between the gap and the button, and before the separator.
        const int spacing = 2 * m_toolbar->layout()->spacing() + 4;
        // Example: with the sidebar edge at x=250, the gap at x=40, a Create hint of 32 and a
        // layout spacing of 6, spacing is 2×6+4=16 and the width is 250−40−32−16=162. A negative
        // result is clamped to 0.
        width = std::max(0, edge - start - create->sizeHint().width() - spacing);
    }
    // A new width lays the toolbar out again, and its events call this function again. Comparing
    // first lets that chain stop once the width settles.
    if (m_sidebarSpace->width() != width) {
        m_sidebarSpace->setFixedWidth(width);
    }
}

void MainWindowToolbarHandler::bindToolbarItems(const MainWindowContext& context)
{
    // Dropping the previous subscriptions first means a rebind follows only the new context's
    // selection.
    m_cancellables.clear();
    m_document = context.document;
    // Unlocks postFilter(); before binding, no filter text is posted.
    m_bound = true;
    if (context.selectedEntrySubject) {
        QPointer<MainWindowToolbarHandler> self(this);
        context.selectedEntrySubject
            ->sink([self](const std::optional<ObjectID>& entry) {
                if (self) {
                    // The QPointer makes deliveries after the handler is destroyed do nothing.
                    self->setSelectedEntry(entry);
                }
            })
            .store(m_cancellables);
    }
}

void MainWindowToolbarHandler::unbindToolbarItems()
{
    // The selection subscription, the store observation and any pending debounced post all end
    // here, in that order, before the flag is cleared.
    m_cancellables.clear();
    m_observation.cancel();
    m_filterTimer.stop();
    m_bound = false;
    m_selectedEntry.reset();
    // With no selection, Add Option and More Actions turn off. m_document is kept, so Create still
    // follows whether the document is read-only.
    refreshItems();
}

void MainWindowToolbarHandler::setSelectedEntry(const std::optional<ObjectID>& entry)
{
    m_selectedEntry = entry;
    // Only the current entry's store is watched; the previous observation ends before a new one
    // starts.
    m_observation.cancel();
    // Edits of the entry (its host name, its terminal option) change whether it can connect; any change
    // of the store is looked at once per turn of the event loop.
    ConfigEntry* selected = selectedEntry();
    // An entry that is not found, or has no store, is not observed, and the items show it as
    // unselected.
    if (selected && selected->store()) {
        QPointer<MainWindowToolbarHandler> self(this);
        m_observation = selected->store()->observe([self](const StoreChange&) {
            if (self) {
                self->scheduleRefresh();
            }
        });
    }
    refreshItems();
}

ConfigEntry* MainWindowToolbarHandler::selectedEntry() const
{
    // Needs both a selected id and a live document, otherwise null.
    return m_selectedEntry && m_document ? m_document->configEntry(*m_selectedEntry) : nullptr;
}

void MainWindowToolbarHandler::scheduleRefresh()
{
    // Many store changes in one event-loop turn lead to a single queued refresh.
    if (m_refreshScheduled) {
        return;
    }
    m_refreshScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before refreshing, so a change made during the refresh schedules another
            // one.
            m_refreshScheduled = false;
            refreshItems();
            if (m_router) {
                // Revalidation updates the router's commands, and through them the enabled state
                // of the plain buttons.
                m_router->validateActions();
            }
        },
        Qt::QueuedConnection);
}

void MainWindowToolbarHandler::refreshItems()
{
    const ConfigEntry* entry = selectedEntry();
    // A read-only document takes no new host and no new option.
    const bool editable = m_document && !m_document->isReadOnly();
    if (QWidget* addHost = item(Item::addHost)) {
        // Create needs only an editable document. Add Option also needs a selection. More Actions
        // ignores the read-only state.
        addHost->setEnabled(editable);
    }
    if (QWidget* addOption = item(Item::addOption)) {
        addOption->setEnabled(entry != nullptr && editable);
    }
    if (QWidget* moreActions = item(Item::moreActions)) {
        moreActions->setEnabled(moreActionsEnabled(entry));
    }
    const ImageSymbol image
        = !entry || entry->canBeUsedForConnection() ? ImageSymbol::terminal : ImageSymbol::terminalSlash;
    auto* connectButton = qobject_cast<QToolButton*>(item(Item::openConnection));
    if (connectButton && image != m_openConnectionImage) {
        connectButton->setIcon(image.icon());
    }
    // Recorded even when there is no connect button, so openConnectionImage() still reports the
    // computed image.
    m_openConnectionImage = image;
}

void MainWindowToolbarHandler::postFilter(const QString& text, std::optional<int> selection)
{
    // Before binding, after unbinding, or without a document, nothing is posted.
    if (!m_bound || !m_document) {
        return;
    }
    QVariantMap userInfo { { QStringLiteral("text"), text } };
    // "selection" is added only when a row is asked for; activateSearchField() passes 0, and
    // typing passes none.
    if (selection) {
        userInfo.insert(QStringLiteral("selection"), *selection);
    }
    NotificationCenter::defaultCenter().post(NotificationName::entryFilterChanged, m_document.data(), userInfo);
}

void MainWindowToolbarHandler::filterSubmitted()
{
    // Return filters by what is typed now, then hands over to the sidebar.
    if (m_filterTimer.isActive()) {
        m_filterTimer.stop();
        postFilter(m_filterField->text(), std::nullopt);
    }
    if (m_router) {
        m_router->send(QStringLiteral("entryFilterSubmitted:"));
    }
}

void MainWindowToolbarHandler::activateSearchField(QWidget* window, const std::optional<QString>& text)
{
    if (!m_filterField) {
        return;
    }
    // An empty text clears the filter without activating the window or focusing the field.
    if (text && text->isEmpty()) {
        m_filterTimer.stop();
        m_filterField->setBoundText(QString());
        postFilter(QString(), std::nullopt);
        return;
    }
    if (window) {
        window->activateWindow();
    }
    // Activates the window first and then focuses the field, so that the window takes the keyboard
    // focus.
    m_filterField->setFocus(Qt::ShortcutFocusReason);
    m_filterField->selectAll();
    if (!text) {
        return;
    }
    // Text set here is not typed: it is posted once, now, and never again by the debounce.
    m_filterTimer.stop();
    m_filterField->setBoundText(*text);
    postFilter(*text, 0);
}
