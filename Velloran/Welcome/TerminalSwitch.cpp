/*
 * Builds one row for a terminal: an icon, the name with an optional smaller secondary caption, and
 * a checkbox. Only user clicks are forwarded as toggled. setOn goes through setChecked, which does
 * not emit clicked, so an owner can set rows from code without hearing its own changes back.
 */
#include "Welcome/TerminalSwitch.h"

#include "Components/ImageSymbol.h"
#include "Welcome/WelcomeStyle.h"

#include "VelloranCore/Foundation/Utils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TerminalSwitch::TerminalSwitch(const TerminalInfo& terminal, bool isOn, QWidget* parent)
    : QWidget(parent)
    , m_terminal(terminal)
{
    // The object name carries the desktop id, so each row can be found by its terminal.
    setObjectName(QStringLiteral("terminal:") + terminal.desktopId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(this);
    // A terminal without an icon shows the generic terminal symbol.
    const QIcon image = terminal.icon().isNull() ? ImageSymbol(ImageSymbol::terminal).icon() : terminal.icon();
    icon->setPixmap(image.pixmap(24, 24));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // An empty name falls back to the desktop id, and the switch's accessible name below follows
    // the same text.
    auto* name = new QLabel(terminal.name.isEmpty() ? terminal.desktopId : terminal.name, this);
    // Plain text keeps a name containing markup characters from being read as rich text.
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    const QString capability = capabilityText(terminal.desktopId);
    if (!capability.isEmpty()) {
        QLabel* caption = WelcomeStyle::plainLabel(capability, font(), Qt::AlignLeft, false, this);
        caption->setObjectName(QStringLiteral("capability"));
        QFont small = caption->font();
        // The point size is -1 when the font is given in pixels, so the caption shrinks only when
        // a point size exists. For example, 10 pt becomes 8.5 pt.
        if (small.pointSizeF() > 0) {
            small.setPointSizeF(small.pointSizeF() * 0.85);
            caption->setFont(small);
        }
        WelcomeStyle::makeSecondary(caption);
        texts->addWidget(caption);
    }
    layout->addLayout(texts, 1);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("terminalSwitch"));
    m_switch->setAccessibleName(name->text());
    m_switch->setChecked(isOn);
    connect(m_switch, &QCheckBox::clicked, this, &TerminalSwitch::toggled);
    layout->addWidget(m_switch);
}

QString TerminalSwitch::capabilityText(const QString& desktopId)
{
    // Both terminals with scripts run the connect wrapper (stored passwords) and take --tab.
    if (desktopId == gnomeTerminalDesktopId || desktopId == konsoleDesktopId) {
        // The two sentences are translated separately and joined with a line break, which gives
        // the caption two lines.
        return tr("Supports stored passwords.") + u'\n' + tr("New connections are opened in new tabs.");
    }
    return {};
}

bool TerminalSwitch::isOn() const
{
    return m_switch->isChecked();
}

void TerminalSwitch::setOn(bool on)
{
    m_switch->setChecked(on);
}
