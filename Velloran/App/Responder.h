#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QAction;

// Who sent a command: the menu or toolbar item that was triggered (none when the command was sent
// from code) and the value it carries (the item's data(), or the value given to send()).
struct ActionSender {
    QPointer<QAction> item;
    QVariant value;
};

// A set of commands that one part of the program answers, by selector ("saveDocument:"). A responder
// that is a direct child of a widget answers for that widget while it or one of its children has the
// keyboard focus; window and application responders are registered with the ActionRouter.
class Responder : public QObject {
    Q_OBJECT

public:
    using Perform = std::function<void(const ActionSender& sender)>;
    // Whether the command can run now; it may also retitle or check the item it is given (none when
    // the command is sent from code).
    using Validate = std::function<bool(QAction* item)>;

    explicit Responder(QObject* parent = nullptr);

    // Answers the selector; with no validation the command is always enabled.
    void addAction(const QString& selector, Perform perform, Validate validate = {});
    void removeAction(const QString& selector);

    virtual bool respondsTo(const QString& selector) const;
    virtual bool validate(const QString& selector, QAction* item) const;
    // Runs the command; nothing when the selector is not answered here.
    virtual void perform(const QString& selector, const ActionSender& sender) const;

private:
    struct Action {
        Perform perform;
        Validate validate;
    };
    QHash<QString, Action> m_actions;
};
