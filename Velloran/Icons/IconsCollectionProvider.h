#pragma once

#include "Icons/IconCollection.h"

#include <QList>

// The entry icons the user can choose from: six built-in collections, 99 names in all, in the order
// the icon picker shows them. The names are what an entry's icon line stores.
struct IconsCollectionProvider {
    QList<IconCollection> collections;

    // The built-in collections, made once (safely on a concurrent first use).
    static const IconsCollectionProvider& defaultProvider();
    // Every icon name of the collections, in order.
    QStringList allIcons() const;
};
