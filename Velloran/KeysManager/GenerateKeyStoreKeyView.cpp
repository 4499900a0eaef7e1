/*
 * Lays out the key-store form and drives it with two methods. validate keeps the error label and
 * the Create button's enabled state in step. It runs on each user edit of the name and again at
 * the start of create, which treats Create's enabled state as its gate. create hands the label and
 * the confirmation choice to the context and locks the form until the callback returns. On failure
 * the callback re-checks the label and shows an alert. On success it emits created with the label.
 */
#include "KeysManager/GenerateKeyStoreKeyView.h"

#include "App/Alert.h"
#include "KeysManager/KeysManagerContext.h"

#include "Vaultine/KeyStoreService.h"
#include "VelloranCore/Foundation/Utils.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

GenerateKeyStoreKeyView::GenerateKeyStoreKeyView(KeysManagerContext* context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_name(new QLineEdit(this))
    , m_authentication(new QCheckBox(tr("Require confirmation before each use"), this))
    , m_validation(new QLabel(this))
    , m_create(new QPushButton(tr("Create"), this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("generateKeyStoreKeyView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 20);
    layout->setSpacing(8);
    auto* caption = new QLabel(tr("Name"), this);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setBuddy(m_name);
    layout->addWidget(caption);
    m_name->setObjectName(QStringLiteral("keyName"));
    m_name->setPlaceholderText(tr("Key name"));
    layout->addWidget(m_name);
    m_authentication->setObjectName(QStringLiteral("requiresAuthentication"));
    m_authentication->setChecked(true);
    layout->addWidget(m_authentication);
    auto* buttons = new QHBoxLayout();
    m_validation->setObjectName(QStringLiteral("validationError"));
    m_validation->setTextFormat(Qt::PlainText);
    m_validation->setWordWrap(true);
    QPalette red = m_validation->palette();
    red.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    m_validation->setPalette(red);
    buttons->addWidget(m_validation, 1);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setDefault(true);
    // Create starts disabled, so the default button does nothing until an edit passes validation.
    m_create->setEnabled(false);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    layout->addSpacing(8);
    // Room the sheet is given beyond what the form needs (the user made it taller) goes above the
    // buttons, never between a caption and its field.
    layout->addStretch(1);
    layout->addLayout(buttons);
    // textEdited fires only for edits made by the user, not for text set from code. This is one
    // reason create validates again itself.
    connect(m_name, &QLineEdit::textEdited, this, &GenerateKeyStoreKeyView::validate);
    connect(m_create, &QPushButton::clicked, this, &GenerateKeyStoreKeyView::create);
    connect(m_cancel, &QPushButton::clicked, this, &GenerateKeyStoreKeyView::cancelled);
}

void GenerateKeyStoreKeyView::validate()
{
    const QString title = m_name->text();
    QString error;
    // The first failing check sets the message. An empty name gets the first message. A name such
    // as "a/b" or ".." gets the second. The existing-key check runs only while the context is
    // alive. The last check looks for a public-key file already on disk at the path the key-store
    // provider gives for this label.
    if (title.isEmpty()) {
        error = tr("Key label cannot be empty.");
    } else if (Utils::hasLineBreakOrNul(title) || !KeyStoreService::isValidTitle(title)) {
        error = tr("A key label cannot contain “/” or line breaks, nor be “.” or “..”.");
    } else if (m_context && m_context->containsKeyStoreKey(title)) {
        error = tr("Key with same label is exist.");
    } else if (QFileInfo::exists(KeyStoreKeysProvider::publicKeyURL(title).toLocalFile())) {
        error = tr("A public key file with this label exists already.");
    }
    m_validation->setText(error);
    m_create->setEnabled(error.isEmpty());
}

void GenerateKeyStoreKeyView::create()
{
    // Checks again at creation time, since keys or files may have appeared since the last edit.
    // The button's resulting state then decides whether to go on.
    validate();
    if (!m_create->isEnabled() || !m_context) {
        return;
    }
    const QString title = m_name->text();
    m_create->setEnabled(false);
    m_name->setEnabled(false);
    m_validation->setText(tr("Creating the key…"));
    // The callback captures a guarded pointer and a copy of the label, so it does nothing if the
    // form was destroyed before creation finished.
    QPointer<GenerateKeyStoreKeyView> self(this);
    m_context->createKeyStoreKey(
        title, m_authentication->isChecked(), [self, title](const std::optional<QString>& error) {
            if (!self) {
                return;
            }
            // Create is not turned back on here. On failure, validate turns it on only if the
            // label still passes. On success it stays off, so the same label cannot be sent twice.
            self->m_name->setEnabled(true);
            self->m_validation->clear();
            if (error) {
                // Validates before the alert, so the label and button already show the current
                // state, for example a key that now exists.
                self->validate();
                Alert::inform(
                    self->window(), QStringLiteral("createKeyFailedAlert"), tr("The key cannot be created"), *error);
                return;
            }
            emit self->created(title);
        });
}
