/*
 * Stacks a bold title label above a secondary-coloured description, with no margins and a small
 * gap between them.
 */
#include "Welcome/WelcomeTitle.h"

#include "Welcome/WelcomeStyle.h"

#include <QLabel>
#include <QVBoxLayout>

WelcomeTitle::WelcomeTitle(const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(WelcomeStyle::sizeSmall);
    layout->addWidget(WelcomeStyle::plainLabel(title, WelcomeStyle::headline(font()), Qt::AlignLeft, false, this));
    QLabel* text = WelcomeStyle::plainLabel(description, font(), Qt::AlignLeft, false, this);
    WelcomeStyle::makeSecondary(text);
    layout->addWidget(text);
    // Fixed in both directions, so parent layouts keep it at its size hint instead of stretching
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
