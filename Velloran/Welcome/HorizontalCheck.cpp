/*
 * Places a WelcomeTitle on the left and a checkbox on the right, with a stretch between them. The
 * top margin spaces consecutive rows apart. isOn reads the checkbox directly, so no state is
 * cached here.
 */
#include "Welcome/HorizontalCheck.h"

#include "Welcome/WelcomeStyle.h"
#include "Welcome/WelcomeTitle.h"

#include <QCheckBox>
#include <QHBoxLayout>

HorizontalCheck::HorizontalCheck(const QString& title, const QString& description, bool isOn, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, WelcomeStyle::sizeLarge, 0, 0);
    layout->addWidget(new WelcomeTitle(title, description, this), 0, Qt::AlignTop);
    layout->addStretch(1);
    m_switch = new QCheckBox(this);
    m_switch->setAccessibleName(title);
    m_switch->setChecked(isOn);
    layout->addWidget(m_switch, 0, Qt::AlignTop);
}

bool HorizontalCheck::isOn() const
{
    return m_switch->isChecked();
}
