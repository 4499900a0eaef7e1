/*
 * Builds the empty-state pane: a faded warning image, a faded, enlarged "No Selection" title and a
 * row of two buttons, stacked in a vertical layout. Each button is bound by command name through
 * the action router. The view therefore holds no state of its own and handles no clicks itself.
 */
#include "Detail/NoSelectionPlaceholderView.h"

#include "App/ActionRouter.h"
#include "Components/ImageSymbol.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NoSelectionPlaceholderView::NoSelectionPlaceholderView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("noSelectionPlaceholderView"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(20);
    // Matching stretches above and below the content keep the block vertically centred.
    layout->addStretch(1);
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("placeholderImage"));
    image->setPixmap(ImageSymbol(ImageSymbol::exclamationmarkTriangle).icon().pixmap(64, 64));
    image->setAlignment(Qt::AlignCenter);
    // Each opacity effect is parented to its label and set at half opacity, so the image and the
    // title appear faded.
    auto* imageOpacity = new QGraphicsOpacityEffect(image);
    imageOpacity->setOpacity(0.5);
    image->setGraphicsEffect(imageOpacity);
    layout->addWidget(image);
    auto* title = new QLabel(tr("No Selection"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    QFont font = title->font();
    // The title is 1.6 times the default point size.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto* titleOpacity = new QGraphicsOpacityEffect(title);
    titleOpacity->setOpacity(0.5);
    title->setGraphicsEffect(titleOpacity);
    layout->addWidget(title);
    auto* buttons = new QHBoxLayout();
    // Stretches on both sides centre the buttons horizontally.
    buttons->addStretch(1);
    auto* addHost = new QPushButton(tr("Add a Host"), this);
    addHost->setObjectName(QStringLiteral("addHostButton"));
    auto* addGroup = new QPushButton(tr("Add a Group"), this);
    addGroup->setObjectName(QStringLiteral("addGroupButton"));
    buttons->addWidget(addHost);
    buttons->addWidget(addGroup);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    ActionRouter::bindButton(addHost, QStringLiteral("createEntry:"));
    ActionRouter::bindButton(addGroup, QStringLiteral("createGroup:"));
}
