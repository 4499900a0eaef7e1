/*
 * Builds the What's New window. The paged view creates each page on demand by calling the factory
 * with an index, and makePage picks the view class from the record's layout type. showWindow makes
 * a self-deleting window that stays on top, closes through the router's commands, carries the
 * version in its title and is centred on an anchor window.
 */
#include "Welcome/WhatsNewScene.h"

#include "App/ActionRouter.h"
#include "App/WindowPlacement.h"
#include "Components/PageSlideView.h"
#include "Welcome/NewsSideImageContentView.h"
#include "Welcome/NewsVerticalContentView.h"
#include "Welcome/TipsContentView.h"

#include "VelloranCore/Foundation/Bundle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

QWidget* WhatsNewScene::makePage(const NewFeatureItem& item, QWidget* parent)
{
    switch (item.layout) {
    case NewFeatureItem::LayoutType::side:
        return new NewsSideImageContentView(item, parent);
    case NewFeatureItem::LayoutType::vertical:
        return new NewsVerticalContentView(item, parent);
    case NewFeatureItem::LayoutType::tips:
        return new TipsContentView(item, parent);
    }
    // Reached only for a value outside the listed layouts; an empty widget means the factory never
    // returns null.
    return new QWidget(parent);
}

WhatsNewScene::WhatsNewScene(const QList<NewFeatureItem>& newsContent, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("whatsNewScene"));
    auto* layout = new QVBoxLayout(this);
    // The window takes its size from its contents, which is the fixed 550 x 300 page view.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_pages = new PageSlideView(
        static_cast<int>(newsContent.size()),
        [newsContent](int index) {
            // Centred across the page.
            auto* page = new QWidget;
            auto* row = new QHBoxLayout(page);
            row->setContentsMargins(0, 0, 0, 0);
            row->addStretch(1);
            // Stretch factors of 1, 100 and 1 centre the page and give it almost the whole width.
            row->addWidget(makePage(newsContent.at(index), page), 100);
            row->addStretch(1);
            return page;
        },
        this);
    m_pages->setFixedSize(550, 300);
    layout->addWidget(m_pages);
}

QWidget* WhatsNewScene::showWindow(const QList<NewFeatureItem>& newsContent)
{
    auto* window = new WhatsNewScene(newsContent);
    // The window deletes itself on close, so the returned pointer becomes dangling after the user
    // closes it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowFlag(Qt::WindowStaysOnTopHint);
    (new ActionRouter(window))->addCloseCommands(true);
    window->setWindowTitle(
        QCoreApplication::translate("WhatsNewScene", "What’s New in Version %1").arg(Bundle::appVersion()));
    WindowPlacement::centre(window, WindowPlacement::anchorWindow(window));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
