/*
 * Builds the settings window's Touch Bar as one segmented switch whose segments come from panes,
 * so a segment index and a pane index always agree. The window keeps the switch in step through
 * setSelectedSegment, and choosing a segment goes through chooseSegment.
 */
#include "TouchBar/SettingsTouchBarBuilder.h"

#include "MainWindow/ToolbarItemIdentifier.h"
#include "TouchBar/TouchBarItemIdentifier.h"

#include <QCoreApplication>

namespace Id = TouchBarItemIdentifier;

QList<SettingsTouchBarBuilder::Pane> SettingsTouchBarBuilder::panes()
{
    // Uses the settings window's translation context rather than this builder's.
    const auto tr = [](const char* text) { return QCoreApplication::translate("SettingsViewController", text); };
    return {
        { ToolbarItemIdentifier::preferencesGeneralItem, ImageSymbol::sliderHorizontal3, tr("General") },
        { ToolbarItemIdentifier::preferencesSSHItem, ImageSymbol::optionsSSH, tr("SSH") },
        { ToolbarItemIdentifier::preferencesScriptingItem, ImageSymbol::applescript, tr("Scripting") },
        { ToolbarItemIdentifier::preferencesUpdateItem, ImageSymbol::optionsUpdate, tr("Update") },
    };
}

QStringList SettingsTouchBarBuilder::defaultItemIdentifiers() const
{
    // The spaces get no item; only the switch is made.
    return { Id::flexibleSpace, Id::settingsSwitch, Id::flexibleSpace, Id::fixedSpaceSmall };
}

std::shared_ptr<TouchBarItem> SettingsTouchBarBuilder::makeItem(const QString& identifier)
{
    if (identifier != Id::settingsSwitch) {
        return nullptr;
    }
    auto item = std::make_shared<TouchBarItem>();
    item->identifier = identifier;
    item->kind = TouchBarItem::Kind::segmentedControl;
    item->action = QStringLiteral("selectTab:");
    for (const Pane& pane : panes()) {
        item->segments.append({ pane.label, pane.image });
    }
    return item;
}

// Rebuilds the list on each call. With four panes, segment 2 gives the scripting identifier, while
// 4 or -1 gives none.
std::optional<QString> SettingsTouchBarBuilder::paneForSegment(int segment)
{
    const QList<Pane> all = panes();
    if (segment < 0 || segment >= all.size()) {
        return std::nullopt;
    }
    return all.at(segment).identifier;
}

// Sends nothing, so mirroring a tab change cannot send selectTab: back. Indices out of range and a
// missing bar are ignored.
void SettingsTouchBarBuilder::setSelectedSegment(int segment)
{
    const std::shared_ptr<TouchBarItem> item = touchBar() ? touchBar()->item(Id::settingsSwitch) : nullptr;
    if (item && segment >= 0 && segment < item->segments.size()) {
        item->selectedSegment = segment;
    }
}

void SettingsTouchBarBuilder::chooseSegment(int segment)
{
    const std::shared_ptr<TouchBarItem> item = touchBar() ? touchBar()->item(Id::settingsSwitch) : nullptr;
    if (!item || segment < 0 || segment >= item->segments.size()) {
        return;
    }
    item->selectedSegment = segment;
    // The index is passed as the sender, so chooseSegment(1) sends selectTab: with 1.
    sendAction(item->action, segment);
}
