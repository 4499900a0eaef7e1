/*
 * Adds Ctrl+C and Ctrl+A as router commands for whichever item view follow() last accepted.
 */
#include "App/ItemViewResponder.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QGuiApplication>

#include <optional>

ItemViewResponder::ItemViewResponder(QObject* parent)
    : Responder(parent)
{
    setObjectName(QStringLiteral("itemViewResponder"));
    // As QAbstractItemView does on Ctrl+C: the current item's display text.
    const auto currentText = [this]() -> std::optional<QString> {
        // Copy needs a view, a model and a valid current index; otherwise the command is disabled.
        if (!m_view || !m_view->model() || !m_view->currentIndex().isValid()) {
            return std::nullopt;
        }
        const QVariant text = m_view->currentIndex().data(Qt::DisplayRole);
        // A display value that cannot become text disables copying rather than copying an empty
        // string.
        return text.canConvert<QString>() ? std::optional<QString>(text.toString()) : std::nullopt;
    };
    addAction(
        QStringLiteral("copy:"),
        [currentText](const ActionSender&) {
            if (const std::optional<QString> text = currentText()) {
                QGuiApplication::clipboard()->setText(*text);
            }
        },
        [currentText](QAction*) { return currentText().has_value(); });
    addAction(
        QStringLiteral("selectAll:"),
        [this](const ActionSender&) {
            if (m_view) {
                m_view->selectAll();
            }
        },
        [this](QAction*) {
            // Enabled only when the root has at least one row and the selection mode allows more
            // than one item; single or no selection leaves it off.
            return m_view && m_view->model() && m_view->model()->rowCount(m_view->rootIndex()) > 0
                && (m_view->selectionMode() == QAbstractItemView::ExtendedSelection
                    || m_view->selectionMode() == QAbstractItemView::MultiSelection
                    || m_view->selectionMode() == QAbstractItemView::ContiguousSelection);
        });
}

bool ItemViewResponder::follow(QWidget* focus)
{
    // A focus that is not an item view clears m_view, which disables both commands.
    m_view = qobject_cast<QAbstractItemView*>(focus);
    return m_view;
}
