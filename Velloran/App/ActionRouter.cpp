/*
 * Routes named commands, selectors ending in ':', from window actions, shortcuts, buttons and keys
 * to the first Responder that answers them. Each window has one ActionRouter, a direct child named
 * "actionRouter" that forWindow finds. target searches in order: responders from the focus widget
 * up to the window, then the window's responders, then the process-wide application responders,
 * and last the focused item view. In a read-only document, commands in the document-changing set
 * are refused unless a text field takes them. validateActions updates every action's enabled state
 * and emits actionsValidated, which button bindings follow.
 */
#include "App/ActionRouter.h"

#include "App/ItemViewResponder.h"
#include "App/SheetFocus.h"
#include "App/TextEditResponder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace {

// One list shared by every router in the process. The entries are QPointers, so a destroyed
// responder turns null and applicationResponders skips it.
QList<QPointer<Responder>>& applicationResponderList()
{
    static QList<QPointer<Responder>> responders;
    return responders;
}

// An explicit identifier wins. Otherwise the selector is used without its trailing colon, so
// "performClose:" becomes "performClose".
QString objectNameFor(const QString& selector, const QString& identifier)
{
    if (!identifier.isEmpty()) {
        return identifier;
    }
    QString name = selector;
    if (name.endsWith(u':')) {
        name.chop(1);
    }
    return name;
}

// A window's shortcuts still fire while one of its pop-ups (a drop-down list, a completer, a menu) is
// open, so Escape would close the window with the list. While a pop-up is open it gets Escape first:
// the key closes the pop-up only, and the next one reaches the window.
class PopupEscapeFilter : public QObject {
public:
    using QObject::QObject;

    // Installed once per process on the application object. If the filter is ever destroyed, the
    // QPointer turns null and the next call installs a new one.
    static void install()
    {
        static QPointer<PopupEscapeFilter> filter;
        if (!filter) {
            filter = new PopupEscapeFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    // Accepting the ShortcutOverride stops Escape from firing the window's shortcut, and returning
    // true filters the event out.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget()
            && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            return true;
        }
        return false;
    }
};

// A text field takes Ctrl+Z and Ctrl+Shift+Z as keys of its own, also when it has no typing to take
// back (after its text was put back, as a refused edit does): then they are the window's Undo and
// Redo, as the Edit menu's items are, and the document answers.
class FieldUndoKeysFilter : public QObject {
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<FieldUndoKeysFilter> filter;
        if (!filter) {
            filter = new FieldUndoKeysFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    // Only Undo and Redo key presses on widgets are considered. The key goes to the router only
    // when the widget is a text field that refuses the selector (nothing to take back) and its
    // window has a router. Returning true then keeps the field from handling the key. When the
    // field can undo, it handles the key itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool undo = key->matches(QKeySequence::Undo);
        if (!undo && !key->matches(QKeySequence::Redo)) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        const QString selector = undo ? QStringLiteral("undo:") : QStringLiteral("redo:");
        TextEditResponder* field = TextEditResponder::forWidget(widget);
        ActionRouter* router = ActionRouter::forWindow(widget);
        if (!field || field->validate(selector, nullptr) || !router) {
            return false;
        }
        router->send(selector);
        return true;
    }
};

// Keeps a button's enabled state to its command's validation in the router of the button's window,
// which is known only once the button is in a window: looked up again each time the button shows.
class ButtonBinding : public QObject {
public:
    // The binding is a child of the button, so it is destroyed with it. A click sends m_selector
    // and m_value to whichever router the button's window has at that moment.
    ButtonBinding(QAbstractButton* button, const QString& selector, const QVariant& value)
        : QObject(button)
        , m_button(button)
        , m_selector(selector)
        , m_value(value)
    {
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (ActionRouter* router = ActionRouter::forWindow(m_button)) {
                router->send(m_selector, m_value);
            }
        });
        follow();
    }

protected:
    // Showing or re-parenting can move the button into another window, so the router is looked up
    // again.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
            follow();
        }
        return false;
    }

private:
    // Signals are reconnected only when the window's router changed, and the old router's
    // connections to this binding are dropped first. The enabled state is refreshed either way.
    void follow()
    {
        ActionRouter* router = ActionRouter::forWindow(m_button);
        if (router != m_router) {
            if (m_router) {
                disconnect(m_router, nullptr, this, nullptr);
            }
            m_router = router;
            if (router) {
                connect(router, &ActionRouter::actionsValidated, this, &ButtonBinding::update);
            }
        }
        update();
    }

    void update() { m_button->setEnabled(m_router && m_router->validate(m_selector)); }

    QAbstractButton* m_button;
    // Becomes null if the router is destroyed, and update then disables the button.
    QPointer<ActionRouter> m_router;
    QString m_selector;
    QVariant m_value;
};

} // namespace

// The router is a child of its window, and its object name is what forWindow looks for.
ActionRouter::ActionRouter(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("actionRouter"));
    m_itemView = new ItemViewResponder(this);
    // The window's keys come back to it when a sheet or alert of it closes.
    new SheetFocus(window, this);
    FieldUndoKeysFilter::install();
    // A new focus changes what the editing commands reach.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && m_window && now->window() == m_window) {
            validateActions();
        }
    });
}

ActionRouter::~ActionRouter() = default;

// Looks only among the top-level window's direct children, so a router must be created directly on
// its window.
ActionRouter* ActionRouter::forWindow(const QWidget* widget)
{
    if (!widget) {
        return nullptr;
    }
    return widget->window()->findChild<ActionRouter*>(QStringLiteral("actionRouter"), Qt::FindDirectChildrenOnly);
}

// The action belongs to the window. A WindowShortcut fires only for that window. Its enabled state
// is computed at once from the current target.
QAction* ActionRouter::addCommand(
    const QString& selector, const QString& identifier, const QString& title, const QKeySequence& shortcut)
{
    auto* action = new QAction(title, m_window);
    action->setObjectName(objectNameFor(selector, identifier));
    action->setProperty(selectorProperty, selector);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, action] { actionTriggered(action); });
    m_window->addAction(action);
    m_actions.append(action);
    action->setEnabled(validate(selector, action));
    return action;
}

// Returns the first action with the selector. An empty identifier matches any action with that
// selector.
QAction* ActionRouter::action(const QString& selector, const QString& identifier) const
{
    for (QAction* action : m_actions) {
        if (action->property(selectorProperty).toString() == selector
            && (identifier.isEmpty() || action->objectName() == identifier)) {
            return action;
        }
    }
    return nullptr;
}

// Opening the menu revalidates every action, so its items reflect the current focus.
void ActionRouter::watchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, &ActionRouter::validateActions);
}

// A single responder closes the window for performClose: and, when Escape closes, also for
// cancelOperation:. A tool window with a parent gets no Ctrl+W action of its own. The parent's
// Ctrl+W then reaches this responder through activeToolWindowRouter.
void ActionRouter::addCloseCommands(bool escapeCloses)
{
    auto* responder = new Responder(this);
    responder->setObjectName(QStringLiteral("closeResponder"));
    const auto close = [this](const ActionSender&) {
        if (m_window) {
            m_window->close();
        }
    };
    responder->addAction(QStringLiteral("performClose:"), close);
    if (escapeCloses) {
        responder->addAction(QStringLiteral("cancelOperation:"), close);
    }
    addWindowResponder(responder);
    const bool toolOfAnotherWindow = m_window->windowType() == Qt::Tool && m_window->parentWidget();
    if (!toolOfAnotherWindow) {
        addCommand(QStringLiteral("performClose:"), {}, QCoreApplication::translate("MainMenu", "Close"),
            QKeySequence(Qt::CTRL | Qt::Key_W));
    }
    if (escapeCloses) {
        PopupEscapeFilter::install();
        addCommand(QStringLiteral("cancelOperation:"), {}, QCoreApplication::translate("MainMenu", "Close"),
            QKeySequence(Qt::Key_Escape));
    }
}

// Null and duplicate responders are not added, but the actions are revalidated in every case.
void ActionRouter::addWindowResponder(Responder* responder)
{
    if (responder && !m_windowResponders.contains(responder)) {
        m_windowResponders.append(responder);
    }
    validateActions();
}

void ActionRouter::removeWindowResponder(Responder* responder)
{
    m_windowResponders.removeAll(responder);
    validateActions();
}

// Unlike window responders, adding or removing here does not revalidate any router's actions.
void ActionRouter::addApplicationResponder(Responder* responder)
{
    if (responder && !applicationResponderList().contains(responder)) {
        applicationResponderList().append(responder);
    }
}

void ActionRouter::removeApplicationResponder(Responder* responder)
{
    applicationResponderList().removeAll(responder);
}

QList<Responder*> ActionRouter::applicationResponders()
{
    QList<Responder*> responders;
    for (const QPointer<Responder>& responder : applicationResponderList()) {
        if (responder) {
            responders.append(responder);
        }
    }
    return responders;
}

// Empty unless focus is inside this window. For each widget from the focus up to the window, its
// text-field responder comes first, then its direct Responder children. A responder already in the
// list is not added again.
QList<Responder*> ActionRouter::focusResponders() const
{
    QList<Responder*> responders;
    QWidget* focus = QApplication::focusWidget();
    if (!m_window || !focus || focus->window() != m_window) {
        return responders;
    }
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (auto* text = TextEditResponder::forWidget(widget)) {
            responders.append(text);
        }
        for (Responder* responder : widget->findChildren<Responder*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!responders.contains(responder)) {
                responders.append(responder);
            }
        }
        if (widget == m_window) {
            break;
        }
    }
    return responders;
}

// The first responder in the chain that answers the selector wins. Validation is left to the
// callers.
Responder* ActionRouter::target(const QString& selector) const
{
    QList<Responder*> chain = focusResponders();
    for (const QPointer<Responder>& responder : m_windowResponders) {
        if (responder) {
            chain.append(responder);
        }
    }
    chain.append(applicationResponders());
    for (Responder* responder : chain) {
        if (responder->respondsTo(selector)) {
            return responder;
        }
    }
    // Last, what a focused item view does with the keys itself when nothing above takes them.
    QWidget* focus = QApplication::focusWidget();
    // The item view responder is asked only when follow(focus) returns true for a focused widget
    // in this window.
    if (m_window && focus && focus->window() == m_window && m_itemView->follow(focus)
        && m_itemView->respondsTo(selector)) {
        return m_itemView;
    }
    return nullptr;
}

// A fixed set of selectors that change the document, consulted only while the document is
// read-only.
bool ActionRouter::changesDocument(const QString& selector)
{
    static const QSet<QString> editing {
        QStringLiteral("createEntry:"),
        QStringLiteral("createGroup:"),
        QStringLiteral("duplicateEntry:"),
        QStringLiteral("deleteConfigEntry:"),
        QStringLiteral("disableOrEnableConfiguration:"),
        QStringLiteral("showImportSSHCommand:"),
        QStringLiteral("showAddIncludePattern:"),
        QStringLiteral("addForwardingOption:"),
        QStringLiteral("addCustomKeyword:"),
        QStringLiteral("findIdentityFile:"),
        QStringLiteral("addIdentityFileWithPath:"),
        QStringLiteral("showHostAuthentication:"),
        QStringLiteral("showIdentitiesMenu:"),
        QStringLiteral("addAppOption:"),
        QStringLiteral("addTemplateOption:"),
        QStringLiteral("editConnectionCommandOption:"),
        QStringLiteral("editTerminalOption:"),
        QStringLiteral("editOption:"),
        QStringLiteral("removeOption:"),
        QStringLiteral("disableOrEnableOption:"),
        QStringLiteral("setEntryIconWithIconName:"),
        QStringLiteral("setShortcut:"),
        QStringLiteral("toggleTag:"),
        QStringLiteral("showTagsManager:"),
        QStringLiteral("sortByAlias:"),
        QStringLiteral("cut:"),
        QStringLiteral("paste:"),
        QStringLiteral("delete:"),
        QStringLiteral("undo:"),
        QStringLiteral("redo:"),
    };
    return editing.contains(selector);
}

void ActionRouter::setDocumentReadOnly(bool readOnly)
{
    if (m_documentReadOnly != readOnly) {
        m_documentReadOnly = readOnly;
        validateActions();
    }
}

// A command passes when the document is writable, when it is not in the editing set, or when a
// text field handles it. So cut, paste and undo still work inside text fields of a read-only
// document.
bool ActionRouter::allows(const QString& selector, Responder* responder) const
{
    return !m_documentReadOnly || !changesDocument(selector) || qobject_cast<TextEditResponder*>(responder);
}

bool ActionRouter::validate(const QString& selector, QAction* item) const
{
    Responder* responder = target(selector);
    return responder && allows(selector, responder) && responder->validate(selector, item);
}

// A refused command also disables its item, which corrects a menu item whose enabled state had
// gone stale. commandWillRun is emitted before perform runs.
bool ActionRouter::send(const QString& selector, const QVariant& value, QAction* item)
{
    Responder* responder = target(selector);
    if (!responder || !allows(selector, responder) || !responder->validate(selector, item)) {
        if (item) {
            item->setEnabled(false);
        }
        return false;
    }
    emit commandWillRun(selector, responder);
    responder->perform(selector, ActionSender { item, value });
    return true;
}

// The active window's router decides when there is one. Otherwise the first application responder
// that answers the selector decides, and if it refuses, no later responder is tried.
bool ActionRouter::sendAction(const QString& selector, const QVariant& value)
{
    if (ActionRouter* router = forWindow(QApplication::activeWindow())) {
        return router->send(selector, value);
    }
    for (Responder* responder : applicationResponders()) {
        if (responder->respondsTo(selector)) {
            if (!responder->validate(selector, nullptr)) {
                return false;
            }
            responder->perform(selector, ActionSender { nullptr, value });
            return true;
        }
    }
    return false;
}

// Runs after focus changes, menu shows, responder changes and read-only changes. Each action's
// enabled state is recomputed before actionsValidated reaches the button bindings.
void ActionRouter::validateActions()
{
    for (QAction* action : std::as_const(m_actions)) {
        action->setEnabled(validate(action->property(selectorProperty).toString(), action));
    }
    emit actionsValidated();
}

void ActionRouter::bindButton(QAbstractButton* button, const QString& selector, const QVariant& value)
{
    new ButtonBinding(button, selector, value);
}

// Returns a router only when the active window is a Qt::Tool whose parent lies in this window.
ActionRouter* ActionRouter::activeToolWindowRouter() const
{
    // Qt runs this window's shortcuts while one of its tool windows is active (the key went there):
    // the command is that window's when it answers it, as the keys were typed into it.
    QWidget* active = QApplication::activeWindow();
    if (!active || active == m_window || active->windowType() != Qt::Tool || !active->parentWidget()
        || active->parentWidget()->window() != m_window) {
        return nullptr;
    }
    return forWindow(active);
}

// A command the active tool window can target goes to that window, checked with target only, and
// without the action, so a refusal there leaves the action enabled. Otherwise this router sends it
// with the action.
void ActionRouter::actionTriggered(QAction* action)
{
    const QString selector = action->property(selectorProperty).toString();
    if (ActionRouter* tool = activeToolWindowRouter(); tool && tool->target(selector)) {
        tool->send(selector, action->data());
        return;
    }
    send(selector, action->data(), action);
}
