/*
 * Builds the known_hosts window's toolbar once and hands back the same one afterwards: a flexible
 * space, four command buttons made through the ActionRouter from a table of items, a separator and
 * the search field. Both the search field's edits and activateSearchField report the search text
 * to the router as "filterChanged:".
 */
#include "KnownHosts/KnownHostsToolbarHandler.h"

#include "App/ActionRouter.h"
#include "Components/ImageSymbol.h"
#include "Components/SearchField.h"

#include <QAction>
#include <QSizePolicy>
#include <QToolBar>

namespace {

struct Item {
    QString identifier;
    QString label;
    QString toolTip;
    ImageSymbol symbol;
    QString selector;
};

// An empty widget that expands horizontally, pushing the following items to the toolbar's trailing
// end.
QWidget* flexibleSpace(QWidget* parent)
{
    auto* space = new QWidget(parent);
    space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return space;
}

} // namespace

KnownHostsToolbarHandler::KnownHostsToolbarHandler(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("knownHostsToolbarHandler"));
}

QStringList KnownHostsToolbarHandler::itemIdentifiers()
{
    return { QStringLiteral("flexibleSpace"), QStringLiteral("khCA"), QStringLiteral("khRevoked"),
        QStringLiteral("khComment"), QStringLiteral("khDelete"), QStringLiteral("space"), QStringLiteral("search") };
}

QToolBar* KnownHostsToolbarHandler::toolbar(ActionRouter& router)
{
    // Later calls return the first toolbar even with another router, and m_router stays the first
    // one.
    if (m_toolbar) {
        return m_toolbar;
    }
    m_router = &router;
    const QList<Item> items = {
        { QStringLiteral("khCA"), tr("Certification Authority"), tr("Mark as Certification Authority"),
            ImageSymbol::certificationAuthority, QStringLiteral("changeCertAuthorityMarker:") },
        { QStringLiteral("khRevoked"), tr("Revoked"), tr("Mark as Revoked"), ImageSymbol::revoked,
            QStringLiteral("changeRevokedMarker:") },
        { QStringLiteral("khComment"), tr("Comment"), tr("Comment selected hosts"), ImageSymbol::comment,
            QStringLiteral("changeComment:") },
        { QStringLiteral("khDelete"), tr("Delete"), tr("Delete selected hosts"), ImageSymbol::trash,
            QStringLiteral("delete:") },
    };
    m_toolbar = new QToolBar(router.window());
    m_toolbar->setObjectName(QStringLiteral("toolbar.kh"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The toolbar cannot be hidden from the window's toolbar context menu.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbar->addWidget(flexibleSpace(m_toolbar));
    for (const Item& item : items) {
        // The router makes the action for the selector, so its enabled state and triggering follow
        // the window's commands; the button then gets the item's identifier as its object name.
        QAction* action = router.addCommand(item.selector, item.identifier, item.label);
        action->setIcon(item.symbol.icon());
        action->setToolTip(item.toolTip);
        m_toolbar->addAction(action);
        if (QWidget* button = m_toolbar->widgetForAction(action)) {
            button->setObjectName(item.identifier);
            button->setAccessibleName(item.label);
        }
    }
    m_toolbar->addSeparator();
    // The field's callback may outlive the router; the guarded pointer turns a late edit into
    // nothing.
    QPointer<ActionRouter> guarded(&router);
    m_searchField = new SearchField([guarded](const QString& text) {
        if (guarded) {
            guarded->send(QStringLiteral("filterChanged:"), text);
        }
    });
    m_searchField->setObjectName(QStringLiteral("search"));
    m_searchField->setPlaceholderText(tr("Search Hosts"));
    m_searchField->setAccessibleName(tr("Search Hosts"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMinimumWidth(220);
    m_toolbar->addWidget(m_searchField);
    return m_toolbar;
}

void KnownHostsToolbarHandler::activateSearchField(QWidget* window, const std::optional<QString>& text)
{
    if (!m_searchField) {
        return;
    }
    if (window) {
        window->activateWindow();
    }
    m_searchField->setFocus(Qt::OtherFocusReason);
    // Only a given text replaces the field's content and filters at once; without one the field
    // just gets focus and the table keeps its filter.
    if (text) {
        m_searchField->setBoundText(*text);
        if (m_router) {
            m_router->send(QStringLiteral("filterChanged:"), *text);
        }
    }
}
