/*
 * Holds one Touch Bar's items, made once in the constructor in default-identifier order and
 * searched by identifier afterwards.
 */
#include "TouchBar/TouchBar.h"

TouchBar::TouchBar(QString customizationIdentifier, QStringList defaultItemIdentifiers, const ItemMaker& makeItem)
    : m_customizationIdentifier(std::move(customizationIdentifier))
    , m_defaultItemIdentifiers(std::move(defaultItemIdentifiers))
{
    for (const QString& identifier : std::as_const(m_defaultItemIdentifiers)) {
        // The maker runs only here and is not kept, so callers may capture locals by reference. A
        // null maker leaves the bar with no items.
        if (std::shared_ptr<TouchBarItem> item = makeItem ? makeItem(identifier) : nullptr) {
            m_items.append(std::move(item));
        }
    }
}

std::shared_ptr<TouchBarItem> TouchBar::item(const QString& identifier) const
{
    for (const std::shared_ptr<TouchBarItem>& item : m_items) {
        if (item->identifier == identifier) {
            return item;
        }
    }
    return nullptr;
}
