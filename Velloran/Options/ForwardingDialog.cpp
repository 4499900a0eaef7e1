/*
 * A sheet that edits one port forwarding as four fields (bind address, port, host and host port)
 * plus a local or remote switch. Each field change runs fieldsChanged, which rebuilds a Forwarding
 * from the fields, passes the accepted parts to the diagram view and asks the base dialog to check
 * again; problem() explains a refused field. On OK, addOption or updateOption writes the value
 * through EntryEdit; when editing, an unchanged forwarding keeps the line's original spelling. The
 * Copy Command button puts an ssh command for this forwarding alone on the clipboard, using the
 * host's alias.
 */
#include "Options/ForwardingDialog.h"

#include "Options/ForwardingDisplayView.h"

#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Utils.h"
#include "VelloranCore/Model/ConfigEntry.h"
#include "VelloranCore/Model/ConfigValue.h"
#include "VelloranCore/Model/KeyValue.h"
#include "VelloranCore/Model/KeyValueGroup.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ForwardingViewController", text);
}

// The placeholder is also the accessible name, because the fields have no visible labels of their
// own.
QLineEdit* makeField(const QString& name, const QString& placeholder, int width, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setMinimumWidth(width);
    field->setAccessibleName(placeholder);
    return field;
}

} // namespace

ForwardingDialog::ForwardingDialog(QWidget* parent)
    : GeneralOptionDialog(parent)
    , m_display(new ForwardingDisplayView(content()))
    , m_localRadio(new QRadioButton(translated("Local"), content()))
    , m_remoteRadio(new QRadioButton(translated("Remote"), content()))
    , m_bindAddress(makeField(QStringLiteral("bind_address"), translated("bind address"), 90, content()))
    , m_port(makeField(QStringLiteral("port"), translated("port"), 60, content()))
    , m_host(makeField(QStringLiteral("host"), translated("host"), 110, content()))
    , m_hostPort(makeField(QStringLiteral("host_port"), translated("host port"), 60, content()))
    , m_commandLabel(new QLabel(QStringLiteral("ssh -L"), content()))
    , m_aliasLabel(new QLabel(content()))
    , m_copyButton(buttonBox()->addButton(translated("Copy Command"), QDialogButtonBox::ActionRole))
{
    setObjectName(QStringLiteral("ForwardingOptionsDialog"));
    setWindowTitle(translated("Forwarding"));
    m_localRadio->setObjectName(QStringLiteral("type_local"));
    m_remoteRadio->setObjectName(QStringLiteral("type_remote"));
    // The sheet starts as a local forwarding; the button group keeps exactly one radio button
    // checked.
    m_localRadio->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(m_localRadio);
    group->addButton(m_remoteRadio);
    m_commandLabel->setObjectName(QStringLiteral("sshCommandLabel"));
    m_aliasLabel->setObjectName(QStringLiteral("aliasLabel"));
    m_aliasLabel->setTextFormat(Qt::PlainText);
    m_copyButton->setObjectName(QStringLiteral("copyCommandButton"));
    doneButton()->setText(translated("Add Forwarding Option"));

    auto* types = new QHBoxLayout;
    types->addWidget(m_localRadio);
    types->addWidget(m_remoteRadio);
    types->addStretch();
    auto* fields = new QHBoxLayout;
    fields->addWidget(m_commandLabel);
    fields->addWidget(m_bindAddress);
    fields->addWidget(new QLabel(QStringLiteral(":"), content()));
    fields->addWidget(m_port);
    fields->addWidget(new QLabel(QStringLiteral(":"), content()));
    fields->addWidget(m_host);
    fields->addWidget(new QLabel(QStringLiteral(":"), content()));
    fields->addWidget(m_hostPort);
    fields->addWidget(m_aliasLabel);
    auto* layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_display, 0, Qt::AlignHCenter);
    layout->addLayout(types);
    layout->addLayout(fields);
    // The tab order follows the visual order of the fields, from the direction to the host port.
    setTabOrder(m_localRadio, m_remoteRadio);
    setTabOrder(m_remoteRadio, m_bindAddress);
    setTabOrder(m_bindAddress, m_port);
    setTabOrder(m_port, m_host);
    setTabOrder(m_host, m_hostPort);

    // Only the Local button is connected: checking Remote unchecks Local in the exclusive group,
    // which fires this with false.
    connect(m_localRadio, &QRadioButton::toggled, this,
        [this](bool on) { setForwardingType(on ? ForwardingType::local : ForwardingType::remote); });
    for (QLineEdit* field : { m_bindAddress, m_port, m_host, m_hostPort }) {
        connect(field, &QLineEdit::textChanged, this, &ForwardingDialog::fieldsChanged);
    }
    connect(m_copyButton, &QPushButton::clicked, this, &ForwardingDialog::copyCommandToPasteboard);
    // Runs once at construction so that OK and Copy Command start in the state the empty fields
    // give, which is disabled.
    fieldsChanged();
}

void ForwardingDialog::setForwardingType(ForwardingType type)
{
    m_type = type;
    // The blocker stops the setChecked calls below from firing the toggled handler and calling
    // this method again.
    const QSignalBlocker blocker(m_localRadio);
    m_localRadio->setChecked(type == ForwardingType::local);
    m_remoteRadio->setChecked(type == ForwardingType::remote);
    m_commandLabel->setText(type == ForwardingType::local ? QStringLiteral("ssh -L") : QStringLiteral("ssh -R"));
    m_display->setForwardingType(type);
    fieldsChanged();
}

void ForwardingDialog::toggleForwardingType()
{
    setForwardingType(m_type == ForwardingType::local ? ForwardingType::remote : ForwardingType::local);
}

Forwarding ForwardingDialog::forwarding() const
{
    Forwarding value;
    // A bracketed IPv6 text is stored without its brackets ("[::1]" becomes "::1"); a refused text
    // is kept raw, so isComplete later fails on it.
    value.bindAddress = Forwarding::address(m_bindAddress->text(), true).value_or(m_bindAddress->text());
    value.port = m_port->text();
    value.host = Forwarding::address(m_host->text(), false).value_or(m_host->text());
    value.hostPort = m_hostPort->text();
    return value;
}

void ForwardingDialog::fieldsChanged()
{
    // The diagram shows only what a field would write; a refused text shows the placeholder.
    Forwarding shown;
    const Forwarding typed = forwarding();
    // A refused field is shown empty in the diagram, so the diagram falls back to its placeholder
    // instead of showing bad text.
    shown.bindAddress = Forwarding::address(m_bindAddress->text(), true) ? typed.bindAddress : QString();
    shown.port = Forwarding::isValidPort(typed.port, m_type == ForwardingType::remote) ? typed.port : QString();
    shown.host = Forwarding::address(m_host->text(), false) ? typed.host : QString();
    shown.hostPort = Forwarding::isValidPort(typed.hostPort) ? typed.hostPort : QString();
    m_display->setForwarding(shown);
    keyValueValidityDidChange();
    // Copy Command is enabled only under the same rule as OK.
    m_copyButton->setEnabled(isKeyValueValid());
}

bool ForwardingDialog::isKeyValueValid() const
{
    return forwarding().isComplete(m_type);
}

QString ForwardingDialog::problem() const
{
    // An empty port field gives no message, only a disabled OK; the lower bound in the message is
    // 0 when zero is allowed.
    const auto portProblem = [](const QLineEdit* field, const QString& name, bool allowZero) {
        if (!field->text().isEmpty() && !Forwarding::isValidPort(field->text(), allowZero)) {
            return translated("The %1 must be a number from %2 to 65535.")
                .arg(name, QString::number(allowZero ? 0 : 1));
        }
        return QString();
    };
    // Fields are checked from left to right, and only the first refused field is reported.
    if (!m_bindAddress->text().isEmpty() && !Forwarding::address(m_bindAddress->text(), true)) {
        return translated("The bind address must be a host name, an IP address or \"*\".");
    }
    if (QString text = portProblem(m_port, translated("port"), m_type == ForwardingType::remote); !text.isEmpty()) {
        return text;
    }
    if (!m_host->text().isEmpty() && !Forwarding::address(m_host->text(), false)) {
        return translated("The host must be a host name or an IP address.");
    }
    return portProblem(m_hostPort, translated("host port"), false);
}

void ForwardingDialog::configureNewOption(ConfigEntry& entry, std::optional<Keyword>)
{
    // A group has no single alias, so the literal "host" takes its place in the label and in the
    // copied command.
    m_alias = entry.isGroup() ? QStringLiteral("host") : Utils::normalizeAlias(entry.alias());
    m_aliasLabel->setText(entry.isGroup() ? QStringLiteral("host") : entry.sshHost());
}

void ForwardingDialog::configureEditing(KeyValue& option)
{
    const ForwardingType type
        = option.keyword() == Keyword::RemoteForward ? ForwardingType::remote : ForwardingType::local;
    // The fields hold the words ssh reads; the line keeps its spelling unless they change.
    const std::optional<QString> words = ConfigValue::word(option.keyword(), option.value());
    // A value that cannot be parsed leaves the fields as they are, and the line can then only be
    // kept or retyped.
    const std::optional<Forwarding> parsed = Forwarding::parse(words.value_or(QString()), type);
    if (parsed) {
        // The bind address is bracketed again for display, as value() would write it, so that it
        // can be parsed back by address().
        m_bindAddress->setText(
            parsed->bindAddress.contains(u':') ? u'[' + parsed->bindAddress + u']' : parsed->bindAddress);
        m_port->setText(parsed->port);
        m_host->setText(parsed->host);
        m_hostPort->setText(parsed->hostPort);
    }
    setForwardingType(type);
    fieldsChanged();
    // The direction and the normalised value are recorded only for a forwarding that parses
    // completely, and updateOption compares against them.
    if (isKeyValueValid()) {
        m_shown = { type, forwarding().value(false) };
        m_storedSpelling = option.value().value_or(QString());
    }
    doneButton()->setText(translated("Update Forwarding Option"));
    // The alias is set only when the option's group leads to an entry; otherwise the alias label
    // stays as it was.
    const ConfigEntry* entry = option.group() ? option.group()->entry() : nullptr;
    if (entry) {
        m_alias = entry->isGroup() ? QStringLiteral("host") : Utils::normalizeAlias(entry->alias());
        m_aliasLabel->setText(entry->sshHost());
    }
}

EntryEdit::Result ForwardingDialog::addOption(ConfigEntry& entry, const EntryEdit::Judged& judged)
{
    const Keyword keyword = m_type == ForwardingType::local ? Keyword::LocalForward : Keyword::RemoteForward;
    return EntryEdit::addOption(entry, keyword.name(), forwarding().value(false), judged);
}

EntryEdit::Result ForwardingDialog::updateOption(KeyValue& option, const EntryEdit::Judged& judged)
{
    // Switching the direction changes the option's key too.
    const Keyword keyword = m_type == ForwardingType::local ? Keyword::LocalForward : Keyword::RemoteForward;
    // If the direction is unchanged, the key keeps its spelling as written (such as
    // "localforward"); if it was switched, the keyword's own name is used.
    const QString key = option.keyword() == keyword ? option.key() : keyword.name();
    const QString value = forwarding().value(false);
    // If the direction and the fields are as they were loaded, the stored text is written back, so
    // an unchanged line keeps its original spacing and spelling.
    const bool untouched = m_shown && m_shown->first == m_type && m_shown->second == value;
    return EntryEdit::changeOption(option, key, untouched ? m_storedSpelling : value, judged);
}

QString ForwardingDialog::sshCommand() const
{
    // If no alias was set, the label's text is used; if quoting fails, the command is empty.
    return Forwarding::command(m_type, forwarding().value(true), m_alias.isEmpty() ? m_aliasLabel->text() : m_alias)
        .value_or(QString());
}

void ForwardingDialog::copyCommandToPasteboard()
{
    // Returns without copying if the forwarding is incomplete, even though the button is normally
    // disabled then.
    if (!isKeyValueValid()) {
        return;
    }
    Utils::copyToClipboard(sshCommand(), false);
    Notifier::notify(translated("Copied forwarding command"), std::nullopt,
        translated("A forwarding command to '%1' has been copied to your clipboard.").arg(m_aliasLabel->text()));
}
