/*
 * Shows one name label in a large-title font derived from the widget's own font, with no outer
 * margins and aligned to the top.
 */
#include "Welcome/AppTitleView.h"

#include "Welcome/WelcomeStyle.h"

#include <QHBoxLayout>
#include <QLabel>

AppTitleView::AppTitleView(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_name
        = WelcomeStyle::plainLabel(name, WelcomeStyle::largeTitle(font()), Qt::AlignLeft | Qt::AlignTop, false, this);
    m_name->setObjectName(QStringLiteral("appName"));
    layout->addWidget(m_name, 0, Qt::AlignTop);
}
