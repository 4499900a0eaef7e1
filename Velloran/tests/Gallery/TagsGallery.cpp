/*
 * Draws each tags and icons view into a PNG in the given folder and returns the paths that were
 * written. render first adds a coloured tag and an uncoloured tag to the shared default tags
 * repository, so the manager and the chips have both kinds to show. It then builds each view in
 * its own scope, so every view is destroyed before the next one is made, and hands it to draw. At
 * the end it assigns back the copy it saved before any change. draw polishes the widget and sizes
 * it before WidgetPicture::write paints it; add drops the empty path that draw returns when a
 * write fails.
 */
#include "Velloran/tests/Gallery/TagsGallery.h"

#include "Icons/IconsCollectionView.h"
#include "Tags/ColorPaletteView.h"
#include "Tags/TagIconButton.h"
#include "Tags/TagView.h"
#include "Tags/TagsCellView.h"
#include "Tags/TagsIconCollectionView.h"
#include "Tags/TagsListMenu.h"
#include "Tags/TagsManager.h"
#include "Tags/TagsManagerScene.h"
#include "Tags/TagsMenuItem.h"
#include "Tags/TagsMenuItemView.h"
#include "Tags/TagsMenuManager.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"
#include "VelloranCore/Model/TagsRepository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// The layout is activated before the widget is sized, so the size hints already account for the
// children. With no valid size given, the widget takes its size hint grown to at least its minimum
// size hint. Returns folder/name.png, or an empty string when the PNG could not be written. Only
// DrawChildren is passed, so the background comes from the window colour that write fills in
// first.
QString draw(QWidget* widget, const QDir& folder, const QString& name, qreal ratio, QSize size = {})
{
    widget->ensurePolished();
    if (QLayout* layout = widget->layout()) {
        layout->activate();
    }
    // For example, a size hint of 200×30 with a minimum size hint of 180×40 gives 200×40.
    widget->resize(size.isValid() ? size : widget->sizeHint().expandedTo(widget->minimumSizeHint()));
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return WidgetPicture::write(widget, ratio, path, QWidget::DrawChildren) ? path : QString();
}

// Builds one row for each count of one to three coloured tags, then a row whose middle tag has an
// empty colour. Every child is parented to the sheet, and the caller owns the sheet.
QWidget* dotsSheet()
{
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    const QList<ConfigEntryTag> tags = { { "Red", "#B60205" }, { "Green", "#62BA46" }, { "Blue", "#007AFF" } };
    for (int count = 1; count <= 3; ++count) {
        auto* row = new QHBoxLayout;
        // A count of 1 gives "1 tag"; counts of 2 and 3 give "2 tags" and "3 tags". The fixed
        // width of 60 keeps the dots of every row lined up.
        auto* label = new QLabel(QStringLiteral("%1 tag%2").arg(count).arg(count > 1 ? "s" : ""), sheet);
        label->setFixedWidth(60);
        row->addWidget(label);
        // tags.mid(0, count) takes the first count tags, so the rows show Red, then Red and Green,
        // then all three.
        row->addWidget(new TagsIconCollectionView(tags.mid(0, count), sheet));
        row->addStretch(1);
        layout->addLayout(row);
    }
    auto* unclear = new QHBoxLayout;
    unclear->addWidget(new QLabel(QStringLiteral("no colour"), sheet));
    unclear->addWidget(
        new TagsIconCollectionView({ { "Red", "#B60205" }, { "Plain", "" }, { "Blue", "#007AFF" } }, sheet));
    unclear->addStretch(1);
    layout->addLayout(unclear);
    return sheet;
}

} // namespace

QStringList TagsGallery::render(const QDir& folder, qreal devicePixelRatio)
{
    QStringList written;
    const auto add = [&written](const QString& path) {
        if (!path.isEmpty()) {
            written.append(path);
        }
    };
    TagsRepository& repo = TagsRepository::defaultRepository();
    // A copy is taken before the repository is changed, and it is assigned back at the end of
    // render so that the tags added here do not remain.
    const TagsRepository saved = repo;
    repo.allTags(); // the built-in tags first
    repo.createTag(QStringLiteral("Production"), QStringLiteral("#D93F0B"));
    repo.createTag(QStringLiteral("Home lab"), QString());

    {
        // The manager is given a function that returns an empty list of configuration files.
        TagsManager manager(repo, [] { return QList<ConfigFile*>(); });
        TagsManagerScene scene(&manager);
        add(draw(&scene, folder, QStringLiteral("tags-manager"), devicePixelRatio));
    }
    {
        TagsCellView chips({ { "Red", "#B60205" }, { "Production", "#D93F0B" }, { "Home lab", "" },
            { "A label long enough to be cut", "#5319E7" } });
        // The chips are drawn 360 wide at their own current height; the last tag has a long label
        // so the picture shows how a label looks at that width.
        add(draw(&chips, folder, QStringLiteral("tag-chips"), devicePixelRatio, QSize(360, chips.height())));
    }
    {
        // The unique_ptr deletes the sheet, and its children with it, when the scope ends.
        std::unique_ptr<QWidget> sheet(dotsSheet());
        add(draw(sheet.get(), folder, QStringLiteral("tag-dots"), devicePixelRatio));
    }
    {
        ColorPaletteView palette(8, ColorPaletteView::presetRows(), QStringLiteral("#5319E7"));
        add(draw(&palette, folder, QStringLiteral("color-palette"), devicePixelRatio));
    }
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Find in Known Hosts"));
        menu.addSeparator();
        // The same menu is drawn twice: first as it was built, then after updateLabelItem(0,
        // false) and with the first tag button hovered. The hover is skipped when the row has no
        // buttons.
        TagsMenuItem* item = TagsMenuItem::addTo(&menu);
        item->refresh({ { "Red", "#B60205" } });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Shortcut"));
        add(draw(&menu, folder, QStringLiteral("tags-menu"), devicePixelRatio));
        item->menuManager()->updateLabelItem(0, false);
        if (!item->rowView()->buttons().isEmpty()) {
            item->rowView()->buttons().first()->setHovered(true);
        }
        add(draw(&menu, folder, QStringLiteral("tags-menu-hover"), devicePixelRatio));
    }
    {
        TagsListMenu menu;
        add(draw(&menu, folder, QStringLiteral("tags-list-menu"), devicePixelRatio));
    }
    {
        // Both icon pickers get a callback that does nothing. The host picker is drawn at its hint
        // width and 400 high. The group picker passes true as its third argument and is sized from
        // its inner widget's size hint, plus 20 pixels of width.
        IconsCollectionView host(IconsCollectionProvider::defaultProvider(), [](const std::optional<QString>&) {});
        add(draw(&host, folder, QStringLiteral("icon-picker"), devicePixelRatio, QSize(host.sizeHint().width(), 400)));
        IconsCollectionView group(
            IconsCollectionProvider::defaultProvider(), [](const std::optional<QString>&) {}, true);
        add(draw(&group, folder, QStringLiteral("icon-picker-group"), devicePixelRatio,
            QSize(group.widget()->sizeHint().width() + 20, group.widget()->sizeHint().height())));
    }
    // Puts the repository back to the copy saved before the two tags were created.
    repo = saved;
    return written;
}
