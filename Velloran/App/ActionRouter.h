#pragma once

#include "App/Responder.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class ItemViewResponder;
class QAbstractButton;
class QAction;
class QMenu;
class QWidget;

// Routes the commands of one window. Each command is one QAction of the window (property "selector"
// = the selector, objectName = the interface identifier, data() = the represented object), shared by
// every menu and toolbar of the window. A command goes to the first responder that answers it: the
// responders of the focused widget and its parents (a focused text field answers the editing
// commands first), then the window's responders in the order they were added, then the
// application's. The command's enabled state is that responder's validation; it is asked again right
// before the command runs, so a shortcut never runs a command that is disabled now.
class ActionRouter : public QObject {
    Q_OBJECT

public:
    static constexpr const char* selectorProperty = "selector";

    explicit ActionRouter(QWidget* window);
    ~ActionRouter() override;

    // The router of a window (of the widget's window), or none.
    static ActionRouter* forWindow(const QWidget* widget);

    QWidget* window() const { return m_window; }

    // Makes the window's action of a command. Its objectName is the identifier, or the selector
    // without its colon when the command has no identifier.
    QAction* addCommand(
        const QString& selector, const QString& identifier, const QString& title, const QKeySequence& shortcut = {});
    // The action of a selector (and identifier, when given); none when the window has no such command.
    QAction* action(const QString& selector, const QString& identifier = {}) const;
    const QList<QAction*>& actions() const { return m_actions; }
    // Validates the menu's actions each time it is about to show.
    void watchMenu(QMenu* menu);
    // Lets the window close itself: "performClose:" on Ctrl+W and, for a panel or dialog,
    // "cancelOperation:" on Escape. A tool window of another window gets no Ctrl+W of its own: Qt
    // hands the keys of a tool window to the shortcuts of its parent window, whose Close command then
    // comes here (a second Ctrl+W would make the key ambiguous and neither would run).
    void addCloseCommands(bool escapeCloses);

    // Responders of this window, asked after the focused widget's, in the order added.
    void addWindowResponder(Responder* responder);
    void removeWindowResponder(Responder* responder);
    // Responders of the whole application, asked last by every window, in the order added.
    static void addApplicationResponder(Responder* responder);
    static void removeApplicationResponder(Responder* responder);
    static QList<Responder*> applicationResponders();

    // The responder that would run the selector now; none when nothing answers it.
    Responder* target(const QString& selector) const;
    // Whether the selector would run now (the target's validation).
    bool validate(const QString& selector, QAction* item = nullptr) const;

    // While the window's document is read-only, every command that changes it is off, whichever
    // responder answers it; a focused text field still answers its own editing commands (its text is
    // no document's then).
    void setDocumentReadOnly(bool readOnly);
    bool isDocumentReadOnly() const { return m_documentReadOnly; }
    static bool changesDocument(const QString& selector);
    // Validates and, when enabled, runs the command; returns whether it ran.
    bool send(const QString& selector, const QVariant& value = {}, QAction* item = nullptr);
    // Sends to the active window's router, or to the application's responders when no window of
    // ours is active.
    static bool sendAction(const QString& selector, const QVariant& value = {});
    // Makes a button of a window run a command: a click sends it (with the value) to the router of the
    // button's window, and the button is enabled only while the command would run there.
    static void bindButton(QAbstractButton* button, const QString& selector, const QVariant& value = {});

public slots:
    // Sets every action's enabled state from its validation.
    void validateActions();

signals:
    // A command is about to run on the responder that answers it (after its validation).
    void commandWillRun(const QString& selector, Responder* target);
    // Every action's enabled state has just been set again.
    void actionsValidated();

private:
    void actionTriggered(QAction* action);
    // The router of the active tool window of this window, if one is active.
    ActionRouter* activeToolWindowRouter() const;
    QList<Responder*> focusResponders() const;
    bool allows(const QString& selector, Responder* responder) const;

    QPointer<QWidget> m_window;
    QList<QAction*> m_actions;
    QList<QPointer<Responder>> m_windowResponders;
    ItemViewResponder* m_itemView = nullptr;
    bool m_documentReadOnly = false;
};
