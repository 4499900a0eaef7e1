/*
 * Builds the modal sheet for one connection command and turns its widgets into a
 * ConnectionCommandDraft. The command row and the palette are TokenFields holding
 * ConnectionCommandToken values wrapped in QVariant; tokenOf() and objectOf() convert between the
 * two, and setupTokenField() gives both fields the same display, style and drag-and-drop rules.
 * Each edit of the name, of the row or of text being typed runs validate(), which re-derives the
 * draft to enable Save and to refresh the nested-shell warning. saveCommand() turns pending text
 * into a token, checks the draft, stores it through ConnectionCommandsProvider, emits commandSaved
 * and accepts.
 */
#include "ConnectionCommands/ConnectionCommandController.h"

#include "Components/TokenField.h"
#include "ConnectionCommands/ConnectionCommandTokenMenuView.h"

#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Network/ConnectionCommandsProvider.h"
#include "VelloranCore/Network/NestedShellCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

using Option = ConnectionCommand::Part::Option;

// Gives none for an empty QVariant or one of another type, e.g. the invalid QVariant that
// objects().value(index) returns for an index out of range, so a stale index reads as no token.
std::optional<ConnectionCommandToken> tokenOf(const QVariant& object)
{
    if (object.metaType() != QMetaType::fromType<ConnectionCommandToken>()) {
        return std::nullopt;
    }
    return object.value<ConnectionCommandToken>();
}

QVariant objectOf(const ConnectionCommandToken& token)
{
    return QVariant::fromValue(token);
}

} // namespace

ConnectionCommandController::ConnectionCommandController(const ConnectionCommand& command, QWidget* parent)
    : QDialog(parent)
    , m_id(command.id())
    , m_name(new QLineEdit(command.name(), this))
    , m_command(new TokenField(this))
    , m_palette(new TokenField(this))
    , m_isURL(new QCheckBox(tr("URL command"), this))
    , m_definition(new QLabel(this))
    , m_problem(new QLabel(this))
    , m_shellWarning(new QLabel(this))
    , m_save(new QPushButton(tr("Save"), this))
{
    setObjectName(QStringLiteral("connectionCommandDialog"));
    setWindowTitle(tr("Connection Command"));
    m_name->setObjectName(QStringLiteral("nameTextField"));
    m_name->setPlaceholderText(tr("Name"));
    m_command->setObjectName(QStringLiteral("commandTokenField"));
    m_palette->setObjectName(QStringLiteral("paletteTokenField"));
    m_isURL->setObjectName(QStringLiteral("isURLCheckBox"));
    m_definition->setObjectName(QStringLiteral("definitionLabel"));
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    // Plain text, so a message holding '<' or '&' is shown as written rather than read as rich
    // text.
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #c0392b"));
    m_problem->hide();
    m_shellWarning->setObjectName(QStringLiteral("shellWarningLabel"));
    m_shellWarning->setTextFormat(Qt::PlainText);
    m_shellWarning->setWordWrap(true);
    m_shellWarning->setStyleSheet(QStringLiteral("color: #b9770e"));
    m_shellWarning->hide();
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setDefault(true);

    // The sandboxed variant edits every command with the kind it came with.
    m_isURL->setChecked(command.isURL());
    const auto variant = AppType::current();
    // When AppType::current() gives none the box stays enabled; it is disabled only for a
    // sandboxed variant.
    m_isURL->setEnabled(!(variant && variant->isSandboxed()));
    // Run once here so the definition label has its text before any toggle.
    connectionTypeChanged();

    setupTokenField(m_command);
    // Typed text keeps every character: it becomes a part on Return or when the row loses the focus.
    m_command->setTokenizingCharacters(QString());
    m_command->setPlaceholderText(tr("Type text or drag parts here"));
    // Text holding a line break yields an empty QVariant instead of a token.
    m_command->setTokenizer([](const QString& text) -> QVariant {
        const ConnectionCommandToken token = ConnectionCommandToken::fromEditingString(text);
        return token.holdsLineBreak() ? QVariant() : objectOf(token);
    });
    // Turns a token back into the text the user edits; objects that are not tokens give none.
    m_command->setEditingText([](const QVariant& object) -> std::optional<QString> {
        const auto token = tokenOf(object);
        return token ? token->editingString() : std::nullopt;
    });
    // Only tokens that have a menu get a view; the view is a child of the menu, so it is deleted
    // with it.
    m_command->setMenuProvider([this](QMenu* menu, int index) {
        const auto token = tokenOf(m_command->objects().value(index));
        if (!token || !token->hasMenu()) {
            return;
        }
        auto* view = new ConnectionCommandTokenMenuView(*token, menu);
        // Tokens are values: the row gets a new token in the place of the one the menu was opened for.
        connect(view, &ConnectionCommandTokenMenuView::tokenUpdated, this,
            [this, index, original = *token](const ConnectionCommandToken& updated) {
                // The row may change while the menu is open, so the update is dropped unless the
                // token still at that index equals the one the menu was opened for.
                if (tokenOf(m_command->objects().value(index)) == original) {
                    m_command->replaceObject(index, objectOf(updated));
                }
            });
        auto* item = new QWidgetAction(menu);
        item->setDefaultWidget(view);
        menu->addAction(item);
    });
    QVariantList objects;
    // ConnectionCommandDraft splits the command's parts into the tokens the row shows.
    for (const ConnectionCommandToken& token : ConnectionCommandDraft(command).tokens) {
        objects.append(objectOf(token));
    }
    m_command->setObjects(objects);

    setupTokenField(m_palette);
    m_palette->setEditable(false);
    m_palette->setFrame(false);
    QVariantList templates;
    // One token for each of the five host values, built with empty texts; the palette is not
    // editable, so its tokens can only be dragged out of it.
    for (const Option option : { Option::alias, Option::user, Option::hostname, Option::port, Option::passwordID }) {
        templates.append(objectOf(ConnectionCommandToken(ConnectionCommand::Part(option, QString(), QString()), true)));
    }
    m_palette->setObjects(templates);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only a real fixed-pitch system font is used, and at the application font's size, so the rows
    // match the size of the dialog's other text.
    if (fixed.fixedPitch()) {
        QFont font = fixed;
        font.setPointSizeF(QApplication::font().pointSizeF());
        m_command->setFont(font);
        m_palette->setFont(font);
    }

    auto* paletteLabel = new QLabel(tr("Drag host values into the definition:"), this);
    paletteLabel->setObjectName(QStringLiteral("paletteLabel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->addButton(m_save, QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* form = new QFormLayout;
    form->addRow(tr("Name:"), m_name);
    form->addRow(QString(), m_isURL);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(4);
    layout->addWidget(m_definition);
    layout->addWidget(m_command);
    layout->addWidget(m_shellWarning);
    layout->addSpacing(4);
    layout->addWidget(paletteLabel);
    layout->addWidget(m_palette);
    layout->addWidget(m_problem);
    layout->addStretch();
    layout->addWidget(buttons);
    setTabOrder(m_name, m_isURL);
    setTabOrder(m_isURL, m_command);
    setTabOrder(m_command, m_save);
    setTabOrder(m_save, cancel);
    // Width 520, height from the layout's size hint, so the sheet opens no taller than its
    // content.
    resize(520, sizeHint().height());

    connect(m_isURL, &QCheckBox::toggled, this, &ConnectionCommandController::connectionTypeChanged);
    connect(m_name, &QLineEdit::textChanged, this, &ConnectionCommandController::validate);
    // Both the token list and the text not yet a token run validate(), because either one can
    // enable Save.
    connect(m_command, &TokenField::objectsChanged, this, &ConnectionCommandController::validate);
    connect(m_command->lineEdit(), &QLineEdit::textChanged, this, &ConnectionCommandController::validate);
    connect(m_command, &TokenField::textRejected, this,
        [this] { showProblem(tr("A part of the command may not hold a line break.")); });
    connect(m_save, &QPushButton::clicked, this, &ConnectionCommandController::saveCommand);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    validate();
}

ConnectionCommandController* ConnectionCommandController::present(
    const ConnectionCommand& command, QWidget* parent, std::function<void()> didClose)
{
    auto* sheet = new ConnectionCommandController(command, parent);
    // The sheet deletes itself after it closes, so the returned pointer is valid only while it is
    // open.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (didClose) {
        // finished is emitted on Save and on Cancel alike, so didClose runs for both.
        connect(sheet, &QDialog::finished, sheet, [didClose = std::move(didClose)] { didClose(); });
    }
    sheet->open();
    return sheet;
}

void ConnectionCommandController::setupTokenField(TokenField* field)
{
    field->setDisplayText([](const QVariant& object) {
        const auto token = tokenOf(object);
        return token ? token->displayString() : QString();
    });
    // Literal tokens are drawn as plain text and every other token as a chip.
    field->setStyle([](const QVariant& object) {
        const auto token = tokenOf(object);
        return token && !token->isLiteral() ? TokenField::TokenStyle::chip : TokenField::TokenStyle::plainText;
    });
    field->setMimeWriter([](const QVariantList& objects, QMimeData* data) {
        QList<ConnectionCommandToken> tokens;
        for (const QVariant& object : objects) {
            if (const auto token = tokenOf(object)) {
                tokens.append(*token);
            }
        }
        ConnectionCommandToken::write(tokens, data);
    });
    // The whole drop is refused when ConnectionCommandToken::read cannot parse the data or when
    // any token holds a line break; the latter also shows why.
    field->setMimeReader([this](const QMimeData* data) -> std::optional<QVariantList> {
        const auto tokens = ConnectionCommandToken::read(data);
        if (!tokens) {
            return std::nullopt;
        }
        QVariantList objects;
        for (const ConnectionCommandToken& token : *tokens) {
            if (token.holdsLineBreak()) {
                showProblem(tr("A part of the command may not hold a line break."));
                return std::nullopt;
            }
            objects.append(objectOf(token));
        }
        return objects;
    });
}

ConnectionCommandDraft ConnectionCommandController::draft() const
{
    // Built afresh on each call with no parts, then the row's tokens in order; typed text that is
    // not yet a token is left out.
    ConnectionCommandDraft made(ConnectionCommand(m_id, m_name->text(), {}, m_isURL->isChecked()));
    for (const QVariant& object : m_command->objects()) {
        if (const auto token = tokenOf(object)) {
            made.tokens.append(*token);
        }
    }
    return made;
}

bool ConnectionCommandController::saveCommand()
{
    // Turns pending typed text into a token first, so Save keeps what the user typed last.
    m_command->tokenizePendingText();
    const ConnectionCommandDraft made = draft();
    // A draft that cannot be saved returns quietly; one with a problem shows the message and keeps
    // the sheet open with its contents.
    if (!made.canSave()) {
        return false;
    }
    if (const auto problem = made.problem()) {
        showProblem(*problem);
        return false;
    }
    // Stored before commandSaved is emitted and the sheet is accepted.
    ConnectionCommandsProvider::service().addCommand(made.command());
    emit commandSaved(made.id);
    accept();
    return true;
}

void ConnectionCommandController::connectionTypeChanged()
{
    m_definition->setText(m_isURL->isChecked() ? tr("URL Definition") : tr("Command Line Definition"));
    m_problem->hide();
    updateShellWarning();
}

void ConnectionCommandController::validate()
{
    m_problem->hide();
    // Typed text with a name enables Save even though draft() leaves that text out, because
    // saveCommand() tokenizes it first, e.g. name "web" with an empty row and "ssh" being typed.
    const bool typed = !m_command->pendingText().isEmpty() && !m_name->text().isEmpty();
    m_save->setEnabled(typed || draft().canSave());
    updateShellWarning();
}

// A URL command is never checked; for a command line, NestedShellCheck::find looks at the draft's
// parts and the message names where a host value sits.
void ConnectionCommandController::updateShellWarning()
{
    // A URL is opened, never run by a shell.
    const auto finding = m_isURL->isChecked() ? std::nullopt : NestedShellCheck::find(draft().command().parts());
    if (!finding) {
        m_shellWarning->hide();
        return;
    }
    QString where;
    switch (finding->place) {
    case NestedShellCheck::Place::remoteCommand:
        where = tr("A host value sits in the remote command of ssh, which the host's shell reads again.");
        break;
    case NestedShellCheck::Place::quotedText:
        where = tr("A host value sits in quoted text given to %1, which it may read again as code.")
                    .arg(finding->construct);
        break;
    // Any other place is reported as code run on this computer.
    default:
        where = tr("A host value sits inside %1, which runs it as code on this computer.").arg(finding->construct);
        break;
    }
    m_shellWarning->setText(tr("\u26A0 %1 Only hosts whose values are plain (ASCII letters, digits and . _ - @ :) "
                               "are connected with this command.")
                                .arg(where));
    m_shellWarning->show();
}

void ConnectionCommandController::showProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->show();
}
