/*
 * Holds a responder's selector table and answers the router's three questions about a selector:
 * whether it is known, whether it is enabled, and running it.
 */
#include "App/Responder.h"

Responder::Responder(QObject* parent)
    : QObject(parent)
{
}

void Responder::addAction(const QString& selector, Perform perform, Validate validate)
{
    // Adding a selector that is already present replaces its earlier action.
    m_actions.insert(selector, Action { std::move(perform), std::move(validate) });
}

void Responder::removeAction(const QString& selector)
{
    m_actions.remove(selector);
}

bool Responder::respondsTo(const QString& selector) const
{
    return m_actions.contains(selector);
}

bool Responder::validate(const QString& selector, QAction* item) const
{
    const auto action = m_actions.constFind(selector);
    if (action == m_actions.constEnd()) {
        return false;
    }
    // An unknown selector is disabled; a known one without a validator is always enabled.
    return !action->validate || action->validate(item);
}

void Responder::perform(const QString& selector, const ActionSender& sender) const
{
    const auto action = m_actions.constFind(selector);
    if (action != m_actions.constEnd() && action->perform) {
        // A copy: performing may remove or replace the action.
        const Perform perform = action->perform;
        perform(sender);
    }
}
