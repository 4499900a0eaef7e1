/*
 * Builds the keys manager's Touch Bar from image buttons, each sending its own command. After
 * makeTouchBar, the window switches the key-dependent buttons on and off through updateKeyItems.
 */
#include "TouchBar/KeysManagerTouchBarBuilder.h"

#include "TouchBar/TouchBarItemIdentifier.h"

#include <QCoreApplication>

namespace Id = TouchBarItemIdentifier;

QStringList KeysManagerTouchBarBuilder::defaultItemIdentifiers() const
{
    return { Id::addItem, Id::flexibleSpace, Id::copyPublicKeyItem, Id::sshCopyIDItem, Id::flexibleSpace,
        Id::deleteItem };
}

std::shared_ptr<TouchBarItem> KeysManagerTouchBarBuilder::makeItem(const QString& identifier)
{
    // Translated under this builder's own context; only the two copy buttons carry a title.
    const auto tr = [](const char* text) { return QCoreApplication::translate("KeysManagerTouchBarBuilder", text); };
    if (identifier == Id::addItem) {
        return makeImageButtonItem(identifier, ImageSymbol::plus, QStringLiteral("showCreateKeyDialog"));
    }
    if (identifier == Id::deleteItem) {
        return makeImageButtonItem(identifier, ImageSymbol::trash, QStringLiteral("deleteSelectedKey"));
    }
    if (identifier == Id::copyPublicKeyItem) {
        return makeImageButtonItem(identifier, ImageSymbol::arrowRightDocOnClipboard,
            QStringLiteral("copySelectedKeyToClipboard"), tr("Public Key to Clipboard"));
    }
    if (identifier == Id::sshCopyIDItem) {
        return makeImageButtonItem(
            identifier, ImageSymbol::sshCopyId, QStringLiteral("showSSHCopyID"), tr("Public Key to Host"));
    }
    return nullptr;
}

// The add button stays usable whatever the flag is; the other three get it. Before the first
// makeTouchBar there is nothing to update, and an identifier without an item is skipped.
void KeysManagerTouchBarBuilder::updateKeyItems(bool enabled)
{
    if (!touchBar()) {
        return;
    }
    for (const QString& identifier : { Id::copyPublicKeyItem, Id::sshCopyIDItem, Id::deleteItem }) {
        if (const std::shared_ptr<TouchBarItem> item = touchBar()->item(identifier)) {
            item->enabled = enabled;
        }
    }
}
