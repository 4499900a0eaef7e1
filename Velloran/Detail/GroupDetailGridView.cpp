/*
 * Builds the scrollable overview of a group. The constructor keeps only the non-group members and
 * caps the tiles at maximumTiles. It then stacks the tile grid, a faded summary line and the
 * action buttons in one vertical column inside the scroll area. Tile clicks are resolved back to
 * entries through a guarded document pointer and posted as an external selection change, while the
 * buttons send commands through the window's action router.
 */
#include "Detail/GroupDetailGridView.h"

#include "App/ActionRouter.h"
#include "Components/GridLayout.h"
#include "Components/ImageSymbol.h"
#include "Components/StaggeredGridStyle.h"
#include "Detail/ConfigEntryThumbnailView.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Model/ConfigEntryGroup.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString GroupDetailGridView::summaryText(int totalCount)
{
    // For example, 1 gives the singular, 150 gives "150 host configurations", and 350 gives "350
    // host configurations (only first 200 shown)".
    if (totalCount == 1) {
        return tr("1 host configuration");
    }
    if (totalCount <= maximumTiles) {
        return tr("%1 host configurations").arg(totalCount);
    }
    return tr("%1 host configurations (only first %2 shown)")
        .arg(QString::number(totalCount), QString::number(maximumTiles));
}

GroupDetailGridView::GroupDetailGridView(
    ConfigFile* document, const ConfigEntryGroup& group, const QList<ConfigEntry*>& members, QWidget* parent)
    : QScrollArea(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("groupDetailGridView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Horizontal scrolling is off and the content widget is resizable, so the content is sized to
    // the viewport width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QList<ConfigEntry*> hosts;
    // Nested groups are dropped, so both counts and the tiles cover hosts only.
    for (ConfigEntry* member : members) {
        if (!member->isGroup()) {
            hosts.append(member);
        }
    }
    m_totalCount = int(hosts.size());
    m_tileCount = std::min(m_totalCount, maximumTiles);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("groupGridContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    auto* tiles = new QWidget(content);
    tiles->setObjectName(QStringLiteral("groupGridTiles"));
    auto* grid = new GridLayout(tiles);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setGridStyle(std::make_shared<StaggeredGridStyle>(Qt::Vertical, Tracks::ofMin(250), 20));
    // Captured by the click handlers, so a click after the document is gone finds no entry and
    // posts nothing.
    QPointer<ConfigFile> guarded(document);
    for (int i = 0; i < m_tileCount; ++i) {
        auto* tile = new ConfigEntryThumbnailView(document, hosts[i]->objectID(), tiles);
        connect(tile, &ConfigEntryThumbnailView::clicked, this, [guarded](const ObjectID& id) {
            if (ConfigEntry* entry = guarded ? guarded->configEntry(id) : nullptr) {
                NotificationCenter::defaultCenter().post(NotificationName::entrySelectionDidChangedExternally, entry);
            }
        });
        // Each tile is keyed in the grid by its entry's URI string.
        grid->addWidget(tile, QVariant::fromValue(hosts[i]->objectID().uriRepresentation()));
    }
    layout->addWidget(tiles);

    auto faded = [](QWidget* widget) {
        auto* effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(0.5);
        widget->setGraphicsEffect(effect);
        return widget;
    };
    // A group with no hosts gets a warning image above an "Empty Group" line instead of tiles.
    if (m_tileCount == 0) {
        auto* image = new QLabel(content);
        image->setObjectName(QStringLiteral("emptyGroupImage"));
        image->setPixmap(ImageSymbol(ImageSymbol::exclamationmarkTriangle).icon().pixmap(64, 64));
        image->setAlignment(Qt::AlignCenter);
        layout->addWidget(faded(image));
    }
    m_summary = new QLabel(m_tileCount == 0 ? tr("Empty Group") : summaryText(m_totalCount), content);
    m_summary->setObjectName(QStringLiteral("groupSummary"));
    m_summary->setAlignment(Qt::AlignCenter);
    QFont font = m_summary->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    m_summary->setFont(font);
    layout->addWidget(faded(m_summary));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // Groups in include mode get no add button.
    if (!group.hasFeature(ConfigEntryFeature::groupMode(ConfigEntryGroupMode::include))) {
        auto* add = new QPushButton(tr("Add a Host"), content);
        add->setObjectName(QStringLiteral("addHostButton"));
        ActionRouter::bindButton(add, QStringLiteral("createEntry:"));
        buttons->addWidget(add);
    }
    if (m_tileCount > 0) {
        auto* check = new QPushButton(tr("Check Availability"), content);
        check->setObjectName(QStringLiteral("checkAvailabilityButton"));
        const QString uri = group.objectID().uriRepresentation();
        // The router is looked up at click time from this view's window, and the click is dropped
        // if there is none.
        connect(check, &QPushButton::clicked, this, [this, uri] {
            if (ActionRouter* router = ActionRouter::forWindow(this)) {
                router->send(QStringLiteral("checkAvailability:"), uri);
            }
        });
        buttons->addWidget(check);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The trailing stretch keeps the content pinned to the top when it is shorter than the
    // viewport.
    layout->addStretch(1);
    setWidget(content);
}
