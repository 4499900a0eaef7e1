/*
 * Edits a host's port-knocking line through two token fields of ports, a delay spin box and an
 * IPv4/IPv6 choice, and reports every edit through configurationChanged. load() fills the widgets
 * from the entry's stored text and keeps two snapshots: m_loaded, the configuration as parsed, and
 * m_shown, what the widgets then displayed. store() compares the current edit with m_shown to tell
 * whether anything was changed. PortCheckPane reads currentConfiguration() to knock the sequence
 * as it is being edited.
 */
#include "Options/PortKnockingPane.h"

#include "Components/TokenField.h"

#include "VelloranCore/Model/ConfigEntry.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// The translation context here is "PortKnockingChildController", separate from the port-check
// pane's.
QString translated(const char* text)
{
    return QCoreApplication::translate("PortKnockingChildController", text);
}

// The text of the key "port_knocking_desc": what port knocking is, with a link to read more.
QString infoText()
{
    return translated("Port knocking opens the host's ssh port only after connection attempts to a sequence of "
                      "other ports. Knocking runs before each connection; the close sequence after it. "
                      "<a href=\"https://en.wikipedia.org/wiki/Port_knocking\">Read more about port knocking</a>.");
}

} // namespace

PortKnockingPane::PortKnockingPane(QWidget* parent)
    : QWidget(parent)
    , m_open(new TokenField(this))
    , m_close(new TokenField(this))
    , m_delay(new QSpinBox(this))
    , m_ipv4(new QRadioButton(QStringLiteral("IPv4"), this))
    , m_ipv6(new QRadioButton(QStringLiteral("IPv6"), this))
    , m_info(new QLabel(infoText(), this))
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("portKnockingPane"));
    m_open->setObjectName(QStringLiteral("openPortsTokenField"));
    m_close->setObjectName(QStringLiteral("closePortsTokenField"));
    m_open->setAccessibleName(translated("Open sequence"));
    m_close->setAccessibleName(translated("Close sequence"));
    setupField(m_open);
    setupField(m_close);
    m_delay->setObjectName(QStringLiteral("delayField"));
    // The spin box cannot show a longer delay, so load() clamps the stored delay into this range,
    // and store() writes the stored value back when the delay was not changed.
    m_delay->setRange(0, maximumDelay);
    m_delay->setSuffix(QStringLiteral(" ms"));
    m_delay->setAccessibleName(translated("Delay between knocks"));
    m_ipv4->setObjectName(QStringLiteral("ipv4Button"));
    m_ipv6->setObjectName(QStringLiteral("ipv6Button"));
    m_info->setObjectName(QStringLiteral("knockingInfoTextField"));
    m_info->setWordWrap(true);
    m_info->setTextFormat(Qt::RichText);
    // The info text is rich text with a link, and the label opens that link outside the
    // application.
    m_info->setOpenExternalLinks(true);
    QFont small = m_info->font();
    // One point smaller than the label's font, but never below 8 points.
    small.setPointSizeF(std::max(8.0, small.pointSizeF() - 1));
    m_info->setFont(small);
    m_message->setObjectName(QStringLiteral("portsMessageLabel"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    // Shown when a typed text is refused; only clear() hides it again.
    m_message->hide();

    auto* family = new QHBoxLayout;
    family->addWidget(m_delay);
    family->addSpacing(12);
    family->addWidget(m_ipv4);
    family->addWidget(m_ipv6);
    family->addStretch();
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(translated("Open:"), this), 0, 0);
    layout->addWidget(m_open, 0, 1);
    layout->addWidget(new QLabel(translated("Close:"), this), 1, 0);
    layout->addWidget(m_close, 1, 1);
    layout->addWidget(new QLabel(translated("Delay:"), this), 2, 0);
    layout->addLayout(family, 2, 1);
    layout->addWidget(m_message, 3, 1);
    layout->addWidget(m_info, 4, 0, 1, 2);
    setTabOrder(m_open, m_close);
    setTabOrder(m_close, m_delay);
    setTabOrder(m_delay, m_ipv4);
    // The token fields are connected in setupField(). The IPv6 button's toggled signal also fires
    // when IPv4 is chosen, because radio buttons with the same parent are auto-exclusive.
    connect(m_delay, &QSpinBox::valueChanged, this, &PortKnockingPane::configurationChanged);
    connect(m_ipv6, &QRadioButton::toggled, this, &PortKnockingPane::configurationChanged);
    clear();
}

std::optional<QString> PortKnockingPane::portToken(const QString& text)
{
    const auto port = PortKnockingConfiguration::Port::fromConfig(text);
    // Numbers outside 1–65535, such as 0 or 65536, are refused here even when fromConfig parses
    // them; the tokenizer below then returns an invalid QVariant.
    if (!port || port->number() < 1 || port->number() > 65535) {
        return std::nullopt;
    }
    // The token is the port's description, so the field holds the normalized spelling rather than
    // the typed text.
    return port->description();
}

void PortKnockingPane::setupField(TokenField* field)
{
    // Either a comma or a space ends a token.
    field->setTokenizingCharacters(QStringLiteral(", "));
    field->setPlaceholderText(translated("ports, for example 7000 8000:udp"));
    field->setTokenizer([](const QString& text) {
        const auto token = portToken(text);
        return token ? QVariant(*token) : QVariant();
    });
    field->setMenuProvider([field](QMenu* menu, int index) {
        // The token is split at the colon into number and protocol. A protocol item is checked
        // only if it equals that part, so a token without a protocol shows neither item checked.
        const QString token = field->objects().value(index).toString();
        const QString number = token.section(u':', 0, 0);
        const QString protocol = token.section(u':', 1, 1);
        // The action group is parented to the menu, which makes tcp and udp exclusive and deletes
        // the group with the menu.
        auto* group = new QActionGroup(menu);
        for (const QString& name : { QStringLiteral("tcp"), QStringLiteral("udp") }) {
            QAction* item = menu->addAction(
                name, field, [field, index, number, name] { field->replaceObject(index, number + u':' + name); });
            item->setCheckable(true);
            item->setChecked(name == protocol);
            group->addAction(item);
        }
    });
    connect(field, &TokenField::objectsChanged, this, &PortKnockingPane::configurationChanged);
    connect(field, &TokenField::textRejected, this, [this](const QString& text) {
        m_message->setText(translated("\u201C%1\u201D is not a port: ports are numbers from 1 to 65535, with "
                                      "\u201C:tcp\u201D or \u201C:udp\u201D after them.")
                               .arg(text));
        m_message->show();
    });
}

std::vector<PortKnockingConfiguration::Port> PortKnockingPane::ports(const TokenField* field) const
{
    std::vector<PortKnockingConfiguration::Port> list;
    // Tokens are parsed again through fromConfig, and one that fails to parse is skipped.
    for (const QVariant& object : field->objects()) {
        if (const auto port = PortKnockingConfiguration::Port::fromConfig(object.toString())) {
            list.push_back(*port);
        }
    }
    return list;
}

PortKnockingConfiguration PortKnockingPane::currentConfiguration() const
{
    return PortKnockingConfiguration(ports(m_open), ports(m_close), m_delay->value(), m_ipv6->isChecked());
}

void PortKnockingPane::clear()
{
    m_open->setObjects({});
    m_close->setObjects({});
    m_delay->setValue(int(PortKnockingConfiguration::defaultDelay));
    (PortKnockingConfiguration::defaultIPv6 ? m_ipv6 : m_ipv4)->setChecked(true);
    m_message->hide();
    m_loaded.reset();
    m_shown.reset();
}

void PortKnockingPane::load(const ConfigEntry& entry, const KeychainItem&)
{
    // Starting from clear() means an entry without a knocking line shows the defaults and leaves
    // both snapshots empty.
    clear();
    const std::optional<QString> text = entry.portKnockingText();
    if (!text) {
        return;
    }
    const PortKnockingConfiguration configuration(*text);
    const auto tokens = [](const std::vector<PortKnockingConfiguration::Port>& sequence) {
        QVariantList list;
        for (const auto& port : sequence) {
            list.append(port.description());
        }
        return list;
    };
    m_open->setObjects(tokens(configuration.openSequence()));
    m_close->setObjects(tokens(configuration.closeSequence()));
    // A stored delay outside 0–10000 is shown clamped: a stored 15000 shows as 10000, while
    // m_loaded still holds 15000.
    m_delay->setValue(int(std::clamp<int64_t>(configuration.delay(), 0, maximumDelay)));
    (configuration.ipv6() ? m_ipv6 : m_ipv4)->setChecked(true);
    m_loaded = configuration;
    // m_shown is read back from the widgets, so it equals currentConfiguration() for an untouched
    // edit, with the clamped delay and normalized tokens.
    m_shown = currentConfiguration();
}

EntryEdit::Result PortKnockingPane::store(ConfigEntry& entry)
{
    // Text still being typed counts as typed.
    m_open->tokenizePendingText();
    m_close->tokenizePendingText();
    const PortKnockingConfiguration configuration = currentConfiguration();
    // Without a stored line there is nothing to compare with, so the edit always goes on to be
    // written, or removed if its description is empty.
    if (m_loaded && m_shown == configuration) {
        return {}; // untouched: the line stays as stored, a delay beyond the field's range included
    }
    // A stored delay the field could not show stays unless the user changed the delay.
    const int64_t delay
        = m_loaded && m_shown && m_shown->delay() == configuration.delay() ? m_loaded->delay() : configuration.delay();
    // Example: a stored 15000 is shown as 10000. If the user adds a port but leaves the delay
    // alone, 15000 is written; if they set the delay to 500, 500 is written.
    const QString text = PortKnockingConfiguration(
        configuration.openSequence(), configuration.closeSequence(), delay, configuration.ipv6())
                             .description();
    // An empty description removes the option line; any other text sets it.
    return EntryEdit::setAppOption(
        entry, Keyword::VELLORANPortKnocking, text.isEmpty() ? std::nullopt : std::optional(text));
}
