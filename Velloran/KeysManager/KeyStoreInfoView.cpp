/*
 * Builds the agent panel from nothing on every setAgent. stateOf turns the AgentInfo into one of
 * three states; the warnings for failures, an untrusted socket folder or a build-folder executable
 * come first, then the body of that state. Most labels are rich text, so the agent's name can be
 * italic and counts bold, while failures, paths and plain sentences are HTML-escaped before they
 * go in. The four widget pointers are reset on each rebuild and set only for the widgets that
 * state creates; clicks leave through installRequested and disableRequested, and help buttons open
 * popups of their lines.
 */
#include "KeysManager/KeyStoreInfoView.h"

#include "Components/ImageSymbol.h"
#include "KeysManager/ClearLayout.h"

#include "VelloranCore/Foundation/Utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Rich text: it goes only into labels shown as rich text and into strings that are not escaped
// after it is inserted.
const QString agentName = QStringLiteral("<i>VelloranAgent</i>");

// Every caller passes markup: plain input must be escaped first, or characters such as '<' would
// be taken as tags.
QLabel* text(const QString& richText, QWidget* parent)
{
    auto* label = new QLabel(richText, parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Escapes before wrapping, so "a<b" becomes "<b>a&lt;b</b>".
QString bold(const QString& plain)
{
    return QStringLiteral("<b>") + plain.toHtmlEscaped() + QStringLiteral("</b>");
}

} // namespace

KeyStoreInfoView::KeyStoreInfoView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("keyStoreInfoView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

KeyStoreInfoView::State KeyStoreInfoView::stateOf(const KeyStoreKeysProvider::AgentInfo& agent)
{
    // Whether the agent runs decides first: a stopped agent is notInstalled whatever its socket
    // settings, and a running one is ready only when isAuthSockEnvCorrect holds.
    if (!agent.isRunning) {
        return State::notInstalled;
    }
    return agent.isAuthSockEnvCorrect() ? State::ready : State::misconfigured;
}

void KeyStoreInfoView::setAgent(
    qint64 keysCount, const KeyStoreKeysProvider::AgentInfo& agent, bool busy, const QStringList& failures)
{
    // No diffing: each call rebuilds every widget, so any selection in the panel is lost.
    rebuild(keysCount, agent, busy, failures);
}

QWidget* KeyStoreInfoView::keyCountLine(qint64 keysCount)
{
    // With no keys the hint is three widgets in a row, since the plus icon sits between two pieces
    // of text.
    if (keysCount == 0) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text(tr("You have no keys in the key store yet.").toHtmlEscaped(), box));
        auto* hint = new QHBoxLayout();
        hint->addWidget(new QLabel(tr("Use"), box));
        auto* plus = new QLabel(box);
        plus->setPixmap(ImageSymbol(ImageSymbol::plus).icon().pixmap(16, 16));
        hint->addWidget(plus);
        hint->addWidget(new QLabel(tr("button to create one."), box));
        hint->addStretch(1);
        layout->addLayout(hint);
        return box;
    }
    // Only exactly 1 takes the singular: 3 gives "You have <b>3</b> keys in the key store."
    const QString noun = keysCount == 1 ? tr("key") : tr("keys");
    return text(
        tr("You have %1 %2 in the key store.").arg(bold(QString::number(keysCount)), noun.toHtmlEscaped()), this);
}

QWidget* KeyStoreInfoView::commandRow(const QString& command)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Stored so that commandField() can return it; rebuild clears the pointer first, so it stays
    // null in states that make no command row.
    m_commandField = new QLineEdit(command, row);
    m_commandField->setObjectName(QStringLiteral("authSockCommand"));
    m_commandField->setReadOnly(true);
    m_commandField->setPlaceholderText(tr("Command for set SSH_AUTH_SOCK env property"));
    m_commandField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Shows the start of a long command rather than its end.
    m_commandField->setCursorPosition(0);
    layout->addWidget(m_commandField, 1);
    m_copyButton = new QPushButton(row);
    m_copyButton->setObjectName(QStringLiteral("copyCommand"));
    m_copyButton->setFlat(true);
    m_copyButton->setIcon(
        ImageSymbol(ImageSymbol::arrowRightDocOnClipboard).tintedIcon(palette().color(QPalette::Link)));
    m_copyButton->setToolTip(tr("Copy command to clipboard"));
    m_copyButton->setAccessibleName(tr("Copy command to clipboard"));
    layout->addWidget(m_copyButton);
    // Exactly the value shown: no line break is added.
    connect(m_copyButton, &QPushButton::clicked, this, [command] { Utils::copyToClipboard(command, false); });
    return row;
}

QWidget* KeyStoreInfoView::helpButton(const QStringList& lines, const QString& name)
{
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(ImageSymbol(ImageSymbol::questionmarkCircle).tintedIcon(palette().color(QPalette::Link)));
    button->setToolTip(tr("What does this button do?"));
    button->setAccessibleName(tr("What does this button do?"));
    // The lines are copied into the lambda, and each click builds a new popup that deletes itself
    // when closed. The first line is set bold as the heading, and no line wraps, so the popup is
    // as wide as its longest line.
    connect(button, &QToolButton::clicked, this, [this, button, lines] {
        auto* popup = new QFrame(this, Qt::Popup);
        popup->setObjectName(QStringLiteral("agentHelpPopover"));
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(popup);
        layout->setSpacing(8);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QLabel* label = text(lines.at(i), popup);
            label->setWordWrap(false);
            if (i == 0) {
                QFont font = label->font();
                font.setBold(true);
                label->setFont(font);
            }
            layout->addWidget(label);
        }
        popup->adjustSize();
        // Centred below the button: with a button 24 wide and a popup 300 wide, x is 12 - 150 =
        // -138 from the button's left edge and y is the button's height.
        popup->move(button->mapToGlobal(QPoint(button->width() / 2 - popup->width() / 2, button->height())));
        popup->show();
    });
    return button;
}

void KeyStoreInfoView::rebuild(
    qint64 keysCount, const KeyStoreKeysProvider::AgentInfo& agent, bool busy, const QStringList& failures)
{
    // The pointers are reset before the body is built, so the getters return null for any widget
    // this state does not make.
    clearLayout(m_layout);
    m_commandField = nullptr;
    m_copyButton = nullptr;
    m_installButton = nullptr;
    m_disableButton = nullptr;
    // m_state is set before the switch reads it and stays readable through state().
    m_state = stateOf(agent);

    // Each failure is escaped on its own and only then joined with <br>, so a failure text cannot
    // add markup.
    if (!failures.isEmpty()) {
        QStringList lines;
        for (const QString& failure : failures) {
            lines.append(failure.toHtmlEscaped());
        }
        QLabel* label = text(lines.join(QStringLiteral("<br>")), this);
        label->setObjectName(QStringLiteral("agentFailures"));
        QPalette warning = label->palette();
        warning.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
        label->setPalette(warning);
        m_layout->addWidget(label);
    }
    // The socket-folder warning and the build-folder note below are shown only while the agent
    // runs.
    if (agent.isRunning && agent.untrustedSocketFolder) {
        QLabel* label = text(
            tr("ssh is not given the socket of %1: %2").arg(agentName, agent.untrustedSocketFolder->toHtmlEscaped()),
            this);
        label->setObjectName(QStringLiteral("agentSocketFolder"));
        QPalette warning = label->palette();
        warning.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
        label->setPalette(warning);
        m_layout->addWidget(label);
    }
    if (agent.isRunning && agent.runsFromBuildFolder()) {
        QLabel* label = text(tr("%1 runs from the build folder %2: it starts at login only while that folder "
                                "stays where it is.")
                                 .arg(agentName, bold(QFileInfo(agent.executable).absolutePath())),
            this);
        label->setObjectName(QStringLiteral("agentBuildFolder"));
        m_layout->addWidget(label);
    }

    // Shared by ready and misconfigured; it captures by reference, so it must run inside this
    // call, and it sets m_disableButton, which is disabled while busy.
    const auto disableRow = [&] {
        auto* row = new QHBoxLayout();
        m_disableButton = new QPushButton(tr("Disable Agent"), this);
        m_disableButton->setObjectName(QStringLiteral("disableAgent"));
        m_disableButton->setEnabled(!busy);
        connect(m_disableButton, &QPushButton::clicked, this, &KeyStoreInfoView::disableRequested);
        row->addWidget(m_disableButton);
        row->addWidget(helpButton(
            { tr("What button \"Disable Agent\" do?").toHtmlEscaped(), tr("• Stop running %1.").arg(agentName),
                tr("• Disable %1 to run at login.").arg(agentName),
                tr("• Remove the SSH_AUTH_SOCK line that \"Install Agent\" added to the shell start-up file; a line "
                   "that was there before stays.")
                    .toHtmlEscaped() },
            QStringLiteral("disableHelp")));
        row->addStretch(1);
        m_layout->addLayout(row);
    };

    switch (m_state) {
    case State::ready:
        m_layout->addWidget(keyCountLine(keysCount));
        disableRow();
        break;
    case State::notInstalled: {
        m_layout->addWidget(text(tr("You must set up %1 before using keys from the key store.").arg(agentName), this));
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        m_installButton = new QPushButton(tr("Install Agent"), this);
        m_installButton->setObjectName(QStringLiteral("installAgent"));
        // The panel's default button: Enter in a dialog that holds the panel triggers it.
        m_installButton->setDefault(true);
        m_installButton->setEnabled(!busy);
        connect(m_installButton, &QPushButton::clicked, this, &KeyStoreInfoView::installRequested);
        row->addWidget(m_installButton);
        // The last help line keeps its <br> markup, so it is not escaped after agentName is
        // inserted.
        row->addWidget(helpButton(
            { tr("What button \"Install Agent\" do?").toHtmlEscaped(),
                tr("• Start %1 in the background.").arg(agentName), tr("• Register %1 to run at login.").arg(agentName),
                tr("• Set the SSH_AUTH_SOCK environment property to the socket where %1 "
                   "listens for sign requests.<br>If this cannot be done automatically, "
                   "you must do it manually.")
                    .arg(agentName) },
            QStringLiteral("installHelp")));
        row->addStretch(1);
        m_layout->addSpacing(8);
        m_layout->addLayout(row);
        m_layout->addSpacing(8);
        // The plain name is used here because the whole sentence is escaped; the bold comes from
        // the font.
        QLabel* heading = text(tr("What is the %1?").arg(QStringLiteral("VelloranAgent")).toHtmlEscaped(), this);
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
        m_layout->addWidget(heading);
        m_layout->addWidget(text(tr("%1 is a key manager for SSH. It provides your keys for use by ssh. It saves you "
                                    "from typing a passphrase every time you connect to a server. It runs in the "
                                    "background on your system, separately from ssh.")
                                     .arg(agentName),
            this));
        m_layout->addWidget(text(tr("The %1 keeps its private keys in your keyring:").arg(agentName), this));
        // These lines carry &nbsp; and <br> markup for the indented bullets, so they are not
        // escaped.
        m_layout->addWidget(
            text(tr("&nbsp;&nbsp;&nbsp;• The private keys are kept only in your keyring, encrypted while it is "
                    "locked.<br>&nbsp;&nbsp;&nbsp;• While the keyring is unlocked, programs running as your user "
                    "can read them.<br>&nbsp;&nbsp;&nbsp;• The keys are not hardware-backed."),
                this));
        m_layout->addWidget(text(tr("Only %1 and %2 use these keys, for one purpose: signing a message.")
                                     .arg(QStringLiteral("<i>Velloran</i>"), agentName),
            this));
        break;
    }
    case State::misconfigured: {
        m_layout->addWidget(keyCountLine(keysCount));
        auto* warning = new QLabel(this);
        warning->setObjectName(QStringLiteral("agentWarning"));
        // A 50 by 50 warning icon sits between the key count and the explanation.
        warning->setPixmap(ImageSymbol(ImageSymbol::exclamationmarkTriangle).icon().pixmap(50, 50));
        m_layout->addWidget(warning);
        m_layout->addWidget(text(tr("%1 is running but environment property %2 must be set to correct path for %1 "
                                    "to work properly.")
                                     .arg(agentName, bold(QStringLiteral("SSH_AUTH_SOCK"))),
            this));
        // When the agent can give the exact line, it is shown with the shell's start-up file, or
        // an empty bold name when that file is unknown; otherwise only the socket path is offered
        // to copy.
        if (const std::optional<QString> command = agent.authSockSetCommand()) {
            m_layout->addWidget(text(
                tr("Add this command to shell config file %1").arg(bold(agent.rcFileLocation().value_or(QString()))),
                this));
            m_layout->addWidget(commandRow(*command));
        } else {
            m_layout->addWidget(text(
                tr("Set %1 env property in your shell config file.").arg(bold(QStringLiteral("SSH_AUTH_SOCK"))), this));
            m_layout->addWidget(commandRow(KeyStoreKeysProvider::AgentInfo::correctAuthSockPath()));
        }
        disableRow();
        break;
    }
    }
}

QString KeyStoreInfoView::shownText() const
{
    QStringList texts;
    // Only labels are read, so the command field's text is not included; labels that hold only an
    // icon have empty text and are skipped.
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            // Rich text is turned back into plain text, so "<b>3</b>" reads as "3" and "&lt;" as
            // "<".
            QTextDocumentFragment plain = QTextDocumentFragment::fromHtml(label->text());
            texts.append(plain.toPlainText());
        }
    }
    return texts.join(QLatin1Char('\n'));
}
