/*
 * Renders three demonstration windows of the view building blocks to PNG files. render passes each
 * demo function a window that is local to one draw call; the demo fills it with layouts and
 * widgets, and save shows it off screen, lets the layout settle and hands it to
 * WidgetPicture::write. gridDemo sets a modular grid beside a staggered one, pagedDemo shows a
 * three-page slide view above a search field and a label with a trailing button, and imagesDemo
 * lists every image symbol with both of its icons, followed by the five strength-meter levels.
 * Only paths whose write succeeded are returned.
 */
#include "Velloran/tests/Gallery/ComponentsGallery.h"

#include "Components/GridLayout.h"
#include "Components/ImageSymbol.h"
#include "Components/Label.h"
#include "Components/ModularGridStyle.h"
#include "Components/PageSlideView.h"
#include "Components/SearchField.h"
#include "Components/StaggeredGridStyle.h"
#include "Components/WithTrailingButtonViewModifier.h"

#include "Velloran/tests/Gallery/WidgetPicture.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace {

// WA_DontShowOnScreen lets show() create and lay out the widget without a visible window. The
// layout is activated once the posted events are flushed. The second resize puts back the
// requested size in case activation changed it, and the second flush delivers the resize before
// the picture is taken.
bool save(QWidget& widget, QSize size, qreal ratio, const QString& path)
{
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    QCoreApplication::sendPostedEvents();
    if (widget.layout()) {
        widget.layout()->activate();
    }
    widget.resize(size);
    QCoreApplication::sendPostedEvents();
    return WidgetPicture::write(&widget, ratio, path);
}

// Wraps the content in a styled panel filled with the palette's Base colour, leaving 8 pixels of
// margin on each side, so every grid cell reads as its own box.
QFrame* tile(QWidget* content)
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(content);
    return frame;
}

// A label in a bold copy of its own default font.
QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Two columns of equal stretch (1 and 1), each a bold heading over a grid; addStretch under each
// grid keeps the grid at the top of its column.
void gridDemo(QWidget& window)
{
    auto* columns = new QHBoxLayout(&window);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(24);

    auto* modularColumn = new QVBoxLayout;
    modularColumn->addWidget(heading(QStringLiteral("Modular: columns of at least 100, rows of 56")));
    auto* modularHost = new QWidget;
    auto* modular = new GridLayout(modularHost);
    modular->setContentsMargins(0, 0, 0, 0);
    // The heading above states what these arguments ask for: vertical flow, columns at least 100
    // wide, rows fixed at 56.
    modular->setGridStyle(std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks::ofMin(100), Tracks::ofFixed(56), 8));
    const QList<ImageSymbol> symbols = { ImageSymbol::terminal, ImageSymbol::keysManager, ImageSymbol::folder,
        ImageSymbol::lockShield, ImageSymbol::includeGroup, ImageSymbol::sshCopyId, ImageSymbol::photo };
    // The items are keyed by each symbol's raw value, and every cell is a tile around a Label that
    // fetches the symbol's icon through the captured copy of the symbol.
    modular->addItems(
        symbols, [](ImageSymbol symbol) { return symbol.rawValue(); },
        [](ImageSymbol symbol) { return tile(new Label([symbol] { return symbol.icon(); }, symbol.rawValue())); });
    modularColumn->addWidget(modularHost);
    modularColumn->addStretch(1);
    columns->addLayout(modularColumn, 1);

    auto* staggeredColumn = new QVBoxLayout;
    staggeredColumn->addWidget(heading(QStringLiteral("Staggered: two columns, own heights")));
    auto* staggeredHost = new QWidget;
    auto* staggered = new GridLayout(staggeredHost);
    staggered->setContentsMargins(0, 0, 0, 0);
    // Tracks(2) gives two columns. The notes run from one short word to several wrapped lines, so
    // the cells come out at different heights.
    staggered->setGridStyle(std::make_shared<StaggeredGridStyle>(Qt::Vertical, Tracks(2), 8));
    const QStringList notes = { QStringLiteral("web-1\nweb.example.org"),
        QStringLiteral("A host whose comment runs over several lines so that its cell is taller than the others."),
        QStringLiteral("db"), QStringLiteral("backup\nport 2222\nuser archive"),
        QStringLiteral("jump host for the lab network"), QStringLiteral("git") };
    staggered->addRange(0, static_cast<int>(notes.size()), [&](int i) {
        auto* text = new QLabel(notes.at(i));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        return tile(text);
    });
    staggeredColumn->addWidget(staggeredHost);
    staggeredColumn->addStretch(1);
    columns->addLayout(staggeredColumn, 1);
}

// index picks the same position in three parallel static lists, so only 0, 1 and 2 have entries,
// which matches the count of 3 that pagedDemo gives PageSlideView. Each page is an icon, a heading
// and wrapped text, centred between two stretches.
QWidget* page(int index)
{
    static const QStringList titles
        = { QStringLiteral("Hosts in groups"), QStringLiteral("Keys in one place"), QStringLiteral("Connect") };
    static const QStringList texts = { QStringLiteral("Sort hosts into groups and find them from the sidebar."),
        QStringLiteral("Create, copy and install keys from the keys manager."),
        QStringLiteral("Open a host in your terminal with one click.") };
    static const QList<ImageSymbol> images
        = { ImageSymbol::includeGroup, ImageSymbol::keysManager, ImageSymbol::terminal };
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->addStretch(1);
    auto* picture = new QLabel;
    picture->setPixmap(images.at(index).icon().pixmap(QSize(64, 64)));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    auto* title = heading(titles.at(index));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* text = new QLabel(texts.at(index));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
    return widget;
}

void pagedDemo(QWidget& window)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    // PageSlideView asks page() for each of its 3 pages. Index 1, the keys page, is selected
    // before the picture is taken.
    auto* view = new PageSlideView(3, page);
    view->setSelectedIndex(1, false);
    layout->addWidget(view, 1);
    auto* search = new SearchField;
    search->setBoundText(QStringLiteral("web"));
    // The button's action is an empty lambda, so the picture shows the button and clicking it does
    // nothing.
    auto* link = new WithTrailingButtonViewModifier(
        new QLabel(QStringLiteral("SHA256:3q2+7w…")), ImageSymbol::squareAndArrowUp, [] {}, QStringLiteral("Copy"));
    auto* footer = new QHBoxLayout;
    footer->addWidget(search, 1);
    footer->addWidget(link);
    layout->addLayout(footer);
}

void imagesDemo(QWidget& window)
{
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(heading(QStringLiteral("Image table: bundled drawings, then the icon theme's where it has one")));
    auto* host = new QWidget;
    auto* grid = new GridLayout(host);
    grid->setContentsMargins(0, 0, 0, 0);
    // Three columns, each row fixed at 30 pixels and spaced 6 apart, one row per symbol in
    // allCases().
    grid->setGridStyle(std::make_shared<ModularGridStyle>(Qt::Vertical, Tracks(3), Tracks::ofFixed(30), 6));
    grid->addItems(
        ImageSymbol::allCases(), [](ImageSymbol symbol) { return symbol.rawValue(); },
        [](ImageSymbol symbol) {
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            // Each row shows the bundled drawing first and icon() second, both at 24 by 24, so the
            // two can be compared side by side.
            for (const QIcon& icon : { symbol.bundledIcon(), symbol.icon() }) {
                auto* picture = new QLabel;
                picture->setPixmap(icon.pixmap(QSize(24, 24)));
                line->addWidget(picture);
            }
            auto* name = new QLabel(symbol.rawValue());
            name->setTextFormat(Qt::PlainText);
            line->addWidget(name, 1);
            return row;
        });
    layout->addWidget(host);
    auto* meters = new QHBoxLayout;
    meters->addWidget(new QLabel(QStringLiteral("Strength:")));
    // Levels 1 to 5 each draw one 60 by 12 meter, in a row ending in a stretch.
    for (int level = 1; level <= 5; ++level) {
        auto* meter = new QLabel;
        meter->setPixmap(ImageSymbol::strengthIndicator(level).pixmap(QSize(60, 12)));
        meters->addWidget(meter);
    }
    meters->addStretch(1);
    layout->addLayout(meters);
    layout->addStretch(1);
}

} // namespace

QStringList ComponentsGallery::render(const QDir& folder, qreal devicePixelRatio)
{
    QStringList written;
    // Each call builds into a fresh window that is destroyed when the lambda returns. A path is
    // added only when save reports success, so a failed picture simply leaves its name out.
    const auto draw = [&](void (*build)(QWidget&), QSize size, const QString& name) {
        QWidget window;
        build(window);
        const QString path = folder.filePath(name);
        if (save(window, size, devicePixelRatio, path)) {
            written.append(path);
        }
    };
    draw(gridDemo, QSize(720, 420), QStringLiteral("components-grid.png"));
    draw(pagedDemo, QSize(560, 360), QStringLiteral("components-paged-view.png"));
    draw(imagesDemo, QSize(760, 640), QStringLiteral("components-images.png"));
    return written;
}
