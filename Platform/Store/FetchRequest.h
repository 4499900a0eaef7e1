#pragma once

#include "Predicate.h"
#include "SortDescriptor.h"

#include <QList>

// What to fetch from a store: every live object of entity T (and its subkinds) for which the
// predicate holds (all when there is none), ordered by the sort descriptors (store order when there
// are none), at most `fetchLimit` objects when it is above 0.
template <class T> struct FetchRequest {
    Predicate<T> predicate;
    QList<SortDescriptor<T>> sortDescriptors;
    qsizetype fetchLimit = 0;
};
