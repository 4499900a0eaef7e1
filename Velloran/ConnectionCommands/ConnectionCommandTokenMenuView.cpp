/*
 * Lets the user edit a token's prefix and suffix from inside a menu. Update, or Return in either
 * field, runs updateToken, which copies the held token with the typed texts. A text with a line
 * break is refused by showing the problem label, and the menu stays open. Otherwise tokenUpdated
 * is emitted and close shuts the nearest enclosing QMenu, which Close also does.
 */
#include "ConnectionCommands/ConnectionCommandTokenMenuView.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// m_token is a copy of the given token and is never changed, so every Update starts again from the
// original token.
ConnectionCommandTokenMenuView::ConnectionCommandTokenMenuView(const ConnectionCommandToken& token, QWidget* parent)
    : QWidget(parent)
    , m_token(token)
    , m_prefix(new QLineEdit(token.part.prefix, this))
    , m_suffix(new QLineEdit(token.part.suffix, this))
    , m_problem(new QLabel(this))
{
    setObjectName(QStringLiteral("connectionCommandTokenMenuView"));
    m_prefix->setObjectName(QStringLiteral("prefixTextField"));
    m_suffix->setObjectName(QStringLiteral("suffixTextField"));
    m_prefix->setMinimumWidth(180);
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c0392b"));
    // The label stays hidden until an update is refused.
    m_problem->hide();

    auto* form = new QFormLayout;
    form->addRow(tr("Prefix:"), m_prefix);
    form->addRow(tr("Suffix:"), m_suffix);
    auto* updateButton = new QPushButton(tr("Update"), this);
    updateButton->setObjectName(QStringLiteral("updateTokenButton"));
    auto* closeButton = new QPushButton(tr("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    buttons->addWidget(updateButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addLayout(buttons);

    connect(updateButton, &QPushButton::clicked, this, &ConnectionCommandTokenMenuView::updateToken);
    connect(closeButton, &QPushButton::clicked, this, &ConnectionCommandTokenMenuView::close);
    connect(m_prefix, &QLineEdit::returnPressed, this, &ConnectionCommandTokenMenuView::updateToken);
    connect(m_suffix, &QLineEdit::returnPressed, this, &ConnectionCommandTokenMenuView::updateToken);
}

void ConnectionCommandTokenMenuView::updateToken()
{
    ConnectionCommandToken updated = m_token;
    // Only prefix and suffix are replaced; the option comes from the original token.
    updated.part = ConnectionCommand::Part(m_token.part.option, m_prefix->text(), m_suffix->text());
    if (updated.holdsLineBreak()) {
        m_problem->setText(tr("Prefix and suffix may not hold a line break."));
        m_problem->show();
        return;
    }
    emit tokenUpdated(updated);
    close();
}

// Shadows QWidget::close: the view itself stays open, and only the first QMenu among its ancestors
// closes; with no such ancestor nothing happens.
void ConnectionCommandTokenMenuView::close()
{
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            menu->close();
            return;
        }
    }
}

// Focus is set from a zero-delay timer, so it runs after this show event returns; with m_prefix as
// the timer's context, the call is dropped if the field is destroyed first.
void ConnectionCommandTokenMenuView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The user types into the prefix as soon as the menu opens.
    QTimer::singleShot(0, m_prefix, [prefix = m_prefix] { prefix->setFocus(Qt::PopupFocusReason); });
}
