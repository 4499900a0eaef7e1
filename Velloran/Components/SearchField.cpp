/*
 * Wraps a line edit that passes each user edit to an optional callback and, when asked, takes
 * keyboard focus the first time it is shown. The callback hangs off textEdited, which Qt raises
 * only for typing and not for setText. So text pushed in through setBoundText never comes back
 * through the callback.
 */
#include "Components/SearchField.h"

#include <QIcon>
#include <QShowEvent>

#include <utility>

SearchField::SearchField(
    std::function<void(const QString& text)> onEditingChanged, bool isFirstResponder, QWidget* parent)
    : QLineEdit(parent)
    , m_onEditingChanged(std::move(onEditingChanged))
    , m_isFirstResponder(isFirstResponder)
{
    setObjectName(QStringLiteral("searchField"));
    setClearButtonEnabled(true);
    setPlaceholderText(tr("Search"));
    setAccessibleName(tr("Search"));
    if (QIcon::hasThemeIcon(QStringLiteral("edit-find"))) {
        addAction(QIcon::fromTheme(QStringLiteral("edit-find")), QLineEdit::LeadingPosition);
    }
    // Captures this, and the connection dies with the widget. An empty std::function is skipped,
    // so a field built without a callback still works as a plain search box.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_onEditingChanged) {
            m_onEditingChanged(text);
        }
    });
}

void SearchField::setBoundText(const QString& text)
{
    // Equal text is left alone, because setText would move the cursor to the end, drop the
    // selection and clear the undo history.
    if (text != QLineEdit::text()) {
        setText(text);
    }
}

void SearchField::showEvent(QShowEvent* event)
{
    // The base class handles the show first, so the widget is already shown when it asks for
    // focus.
    QLineEdit::showEvent(event);
    // The focus is taken once, on the first show; never again after the user moved it elsewhere.
    if (m_isFirstResponder && !m_didBecomeFirstResponder) {
        m_didBecomeFirstResponder = true;
        setFocus(Qt::OtherFocusReason);
    }
}
