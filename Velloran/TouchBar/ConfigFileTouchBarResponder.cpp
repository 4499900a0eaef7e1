/*
 * Supplies the Touch Bar for a configuration document: the default item layout, the button or
 * popover built for each identifier, and the scrubber entries inside each popover. Buttons and
 * entries carry selectors, and the responder chain runs these when they are used. The selection
 * drives the state: selectedEntryDidChange() re-enables the connect and more-actions items, and
 * exportItems() provides the text that the sharing item passes to the service.
 */
#include "TouchBar/ConfigFileTouchBarResponder.h"

#include "Icons/IconsCollectionProvider.h"
#include "TouchBar/TouchBarItemIdentifier.h"

#include "VelloranCore/Files/ConfigFile.h"
#include "VelloranCore/Model/ConfigEntry.h"

namespace Id = TouchBarItemIdentifier;

ConfigFileTouchBarResponder::ConfigFileTouchBarResponder(QObject* parent)
    : Responder(parent)
{
    setObjectName(QStringLiteral("configFileTouchBarResponder"));
}

QStringList ConfigFileTouchBarResponder::defaultItemIdentifiers() const
{
    // Flexible spaces split the bar into groups: add, options and icons first; authentication and
    // keys in the middle; then sharing, more options, a large fixed space and connect last.
    return { Id::addConfiguration, Id::addOptionPicker, Id::iconsPicker, Id::flexibleSpace, Id::openAuthentication,
        Id::openKeysManager, Id::flexibleSpace, Id::sharingItem, Id::moreOptionsPicker, Id::fixedSpaceLarge,
        Id::openConnectionItem };
}

// Each identifier is compared in turn; an identifier not listed gets nullptr.
std::shared_ptr<TouchBarItem> ConfigFileTouchBarResponder::makeItem(const QString& identifier)
{
    if (identifier == Id::addConfiguration) {
        return makeImageButtonItem(identifier, ImageSymbol::plus, QStringLiteral("createEntry:"));
    }
    if (identifier == Id::openConnectionItem) {
        return makeImageButtonItem(identifier, ImageSymbol::terminal, QStringLiteral("connectToServer:"));
    }
    if (identifier == Id::openAuthentication) {
        return makeImageButtonItem(identifier, ImageSymbol::lockShield, QStringLiteral("showHostAuthentication:"));
    }
    if (identifier == Id::openKeysManager) {
        return makeImageButtonItem(identifier, ImageSymbol::keysManager, QStringLiteral("openKeysManager:"));
    }
    if (identifier == Id::moreOptionsPicker) {
        return makePopoverItem(identifier, ImageSymbol::ellipsisCircle, Id::moreOptionsScrubber, moreActionsEntries());
    }
    if (identifier == Id::addOptionPicker) {
        return makePopoverItem(identifier, ImageSymbol::textBadgePlus, Id::addOptionScrubber, addOptionEntries());
    }
    if (identifier == Id::iconsPicker) {
        return makePopoverItem(identifier, ImageSymbol::photo, Id::iconsScrubber,
            iconsEntries(IconsCollectionProvider::defaultProvider()));
    }
    if (identifier == Id::sharingItem) {
        // The sharing item has no selector of its own; it is a sharing picker with only an
        // identifier and an image.
        auto item = std::make_shared<TouchBarItem>();
        item->identifier = identifier;
        item->kind = TouchBarItem::Kind::sharingPicker;
        item->image = ImageSymbol::squareAndArrowUp;
        return item;
    }
    return nullptr;
}

QList<ScrubblerItemDefinition> ConfigFileTouchBarResponder::moreActionsEntries()
{
    // Each entry has a title and no image, and sends its selector without a value.
    return {
        { tr("Check Availability"), std::nullopt, QStringLiteral("checkAvailability:"), {} },
        { tr("Find in Known Hosts"), std::nullopt, QStringLiteral("openInKnownHosts:"), {} },
    };
}

QList<ScrubblerItemDefinition> ConfigFileTouchBarResponder::addOptionEntries()
{
    // The trailing empty definition follows the four fixed entries, ahead of the keyword entries.
    QList<ScrubblerItemDefinition> entries = {
        { tr("Generate Key"), std::nullopt, QStringLiteral("showGenerateKeyPairDialog:"), {} },
        { tr("Identity File"), std::nullopt, QStringLiteral("findIdentityFile:"), {} },
        { tr("Forwarding"), std::nullopt, QStringLiteral("addForwardingOption:"), {} },
        { tr("Other Option"), std::nullopt, QStringLiteral("addCustomKeyword:"), {} },
        {},
    };
    // The keyword goes by its name, as the Add Option menu sends it.
    for (const Keyword& keyword : ConfigFile::topKeywords()) {
        // Each keyword entry sends the same selector as "Other Option" but carries the keyword's
        // name as its value.
        entries.append(ScrubblerItemDefinition {
            keyword.name(), std::nullopt, QStringLiteral("addCustomKeyword:"), keyword.name() });
    }
    return entries;
}

QList<ScrubblerItemDefinition> ConfigFileTouchBarResponder::iconsEntries(const IconsCollectionProvider& provider)
{
    QList<ScrubblerItemDefinition> entries;
    // The index is kept so that an empty definition goes between two collections but not after the
    // last one; three collections give two.
    for (qsizetype i = 0; i < provider.collections.size(); ++i) {
        const IconCollection& collection = provider.collections.at(i);
        // A collection's heading has a title but no icon and no selector.
        entries.append(ScrubblerItemDefinition { collection.name, std::nullopt, {}, {} });
        for (const QString& icon : collection.icons) {
            // Each icon entry shows the icon and sends its name as the value, with no title.
            entries.append(ScrubblerItemDefinition { {}, icon, QStringLiteral("setEntryIconWithIconName:"), icon });
        }
        if (i + 1 < provider.collections.size()) {
            entries.append(ScrubblerItemDefinition {});
        }
    }
    return entries;
}

QStringList ConfigFileTouchBarResponder::exportItems() const
{
    const ConfigEntry* entry = selectedEntry();
    if (!entry) {
        return {};
    }
    // The export is one string: a comment header line followed by the entry's content. With no
    // selection the list is empty.
    QString text = QStringLiteral("# Export from Velloran\n");
    entry->appendToContent(text);
    return { text };
}

void ConfigFileTouchBarResponder::shareConfiguration(const QVariant& sender) const
{
    // Any value that is not a SharingService is ignored, and so is a service with no perform
    // function.
    if (sender.metaType() != QMetaType::fromType<SharingService>()) {
        return;
    }
    const auto service = sender.value<SharingService>();
    if (service.perform) {
        service.perform(exportItems());
    }
}

void ConfigFileTouchBarResponder::selectedEntryDidChange()
{
    updateItems();
}

void ConfigFileTouchBarResponder::updateItems()
{
    const ConfigEntry* entry = selectedEntry();
    // Both flags are false without a selection.
    const bool connectable = entry && entry->canBeUsedForConnection();
    const bool checkable = entry && entry->canBeUsedForAvailabilityCheck();
    if (!touchBar()) {
        return;
    }
    const std::shared_ptr<TouchBarItem> connect = touchBar()->item(Id::openConnectionItem);
    const std::shared_ptr<TouchBarItem> moreActions = touchBar()->item(Id::moreOptionsPicker);
    // Nothing changes until both items exist on the bar.
    if (!connect || !moreActions) {
        return;
    }
    connect->enabled = connectable;
    // A non-connectable entry gets the slashed terminal image as well as the disabled state.
    connect->image = connectable ? ImageSymbol::terminal : ImageSymbol::terminalSlash;
    moreActions->enabled = checkable;
}
