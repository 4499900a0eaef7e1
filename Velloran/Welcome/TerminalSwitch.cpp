#include "Welcome/TerminalSwitch.h"

#include "Components/ImageSymbol.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

TerminalSwitch::TerminalSwitch(const TerminalInfo& terminal, bool isOn, QWidget* parent)
    : QWidget(parent)
    , m_terminal(terminal)
{
    setObjectName(QStringLiteral("terminal:") + terminal.bundleId);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(this);
    const QIcon image = terminal.icon().isNull() ? ImageSymbol(ImageSymbol::terminal).icon() : terminal.icon();
    icon->setPixmap(image.pixmap(24, 24));
    layout->addWidget(icon);
    auto* name = new QLabel(terminal.name.isEmpty() ? terminal.bundleId : terminal.name, this);
    name->setTextFormat(Qt::PlainText);
    layout->addWidget(name, 1);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QStringLiteral("terminalSwitch"));
    m_switch->setAccessibleName(name->text());
    m_switch->setChecked(isOn);
    connect(m_switch, &QCheckBox::clicked, this, &TerminalSwitch::toggled);
    layout->addWidget(m_switch);
}

bool TerminalSwitch::isOn() const
{
    return m_switch->isChecked();
}

void TerminalSwitch::setOn(bool on)
{
    m_switch->setChecked(on);
}
