/*
 * Draws the welcome window in two setups, each What's New page and the about window into PNGs in
 * the folder, and returns the paths that were written. Every scene is built on the stack, drawn
 * and destroyed within its own scope or loop pass. draw polishes the widget, activates its layout,
 * sizes it to its size hint grown to at least its minimum size hint, and returns an empty path
 * when the write fails, which add leaves out.
 */
#include "Velloran/tests/Gallery/WelcomeGallery.h"

#include "Components/PageSlideView.h"
#include "Welcome/AboutScene.h"
#include "Welcome/NewFeatureItem.h"
#include "Welcome/WelcomeScene.h"
#include "Welcome/WhatsNewScene.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"

#include <QLayout>

namespace {

QString draw(QWidget* widget, const QDir& folder, const QString& name, qreal ratio)
{
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) {
        layout->activate();
    }
    widget->resize(widget->sizeHint().expandedTo(widget->minimumSizeHint()));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return WidgetPicture::write(widget, ratio, path, QWidget::DrawChildren) ? path : QString();
}

} // namespace

QStringList WelcomeGallery::render(const QDir& folder, qreal devicePixelRatio)
{
    QStringList written;
    const auto add = [&written](const QString& path) {
        if (!path.isEmpty()) {
            written.append(path);
        }
    };
    {
        // Two terminals, each given std::nullopt as its third field; the first uses its desktop id
        // as its icon name and the second uses a generic icon name.
        const QList<TerminalInfo> terminals = {
            { QStringLiteral("Terminal"), QStringLiteral("org.gnome.Terminal"), std::nullopt,
                QStringLiteral("org.gnome.Terminal") },
            { QStringLiteral("Konsole"), QStringLiteral("org.kde.konsole"), std::nullopt,
                QStringLiteral("utilities-terminal") },
        };
        WelcomeScene welcome(terminals, { true, QString(), QStringLiteral("GNOME"), {} });
        add(draw(&welcome, folder, QStringLiteral("welcome"), devicePixelRatio));
        // The second scene gets no terminals, and false in place of true as the first field of its
        // second argument; that gives the picture named for having no terminals and no tray.
        WelcomeScene bare({}, { false, QString(), QString(), {} });
        add(draw(&bare, folder, QStringLiteral("welcome-no-terminals-no-tray"), devicePixelRatio));
    }
    const QList<NewFeatureItem> items = NewFeatureItem::loadAll();
    // A new scene is built for every page and switched to that page, passing false as the second
    // argument. File numbers start at 1, so index 0 is written as whats-new-1. An empty list of
    // items writes no What's New pictures.
    for (int index = 0; index < items.size(); ++index) {
        WhatsNewScene scene(items);
        scene.pages()->setSelectedIndex(index, false);
        add(draw(&scene, folder, QStringLiteral("whats-new-%1").arg(index + 1), devicePixelRatio));
    }
    {
        AboutScene about;
        add(draw(&about, folder, QStringLiteral("about"), devicePixelRatio));
    }
    return written;
}
