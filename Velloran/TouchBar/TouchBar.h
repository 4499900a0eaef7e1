#pragma once

#include "TouchBar/TouchBarItem.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A Touch Bar as data: its customisation identifier, its default item identifiers, and the items its
// delegate made for them (an identifier the delegate does not know leaves its slot empty; the
// platform's spaces need no item).
class TouchBar {
public:
    using ItemMaker = std::function<std::shared_ptr<TouchBarItem>(const QString& identifier)>;

    TouchBar(QString customizationIdentifier, QStringList defaultItemIdentifiers, const ItemMaker& makeItem);

    const QString& customizationIdentifier() const { return m_customizationIdentifier; }
    const QStringList& defaultItemIdentifiers() const { return m_defaultItemIdentifiers; }
    // The item made for an identifier; none for a space or an identifier without an item.
    std::shared_ptr<TouchBarItem> item(const QString& identifier) const;
    const QList<std::shared_ptr<TouchBarItem>>& items() const { return m_items; }

private:
    QString m_customizationIdentifier;
    QStringList m_defaultItemIdentifiers;
    QList<std::shared_ptr<TouchBarItem>> m_items;
};
