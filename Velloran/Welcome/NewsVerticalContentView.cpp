/*
 * Stacks an optional title, a 360 by 140 image and the description labels in one centred column.
 * The layout spacing is zero; the gaps come from 11-point margins on the labels themselves.
 * Stretches before and after the text keep it centred in the height left below the image.
 */
#include "Welcome/NewsVerticalContentView.h"

#include "Welcome/WelcomeStyle.h"

#include <QLabel>
#include <QVBoxLayout>

NewsVerticalContentView::NewsVerticalContentView(const NewFeatureItem& item, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("newsVertical"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // With no title no label is made, so the image starts at the top.
    if (item.title) {
        QLabel* title
            = WelcomeStyle::plainLabel(*item.title, WelcomeStyle::largeTitle(font()), Qt::AlignHCenter, false, this);
        title->setObjectName(QStringLiteral("newsTitle"));
        title->setContentsMargins(0, 0, 0, 11);
        column->addWidget(title);
    }
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("newsImage"));
    image->setAlignment(Qt::AlignHCenter);
    image->setPixmap(WelcomeStyle::newsImage(item.image, QSize(360, 140), devicePixelRatioF()));
    column->addWidget(image);
    column->addStretch(1);
    for (const QString& element : item.description) {
        QLabel* text = WelcomeStyle::plainLabel(element, font(), Qt::AlignHCenter, true, this);
        text->setContentsMargins(0, 11, 0, 0);
        column->addWidget(text);
    }
    column->addStretch(1);
}
