#pragma once

#include "Platform/Store/StoreObject.h"

#include <QList>
#include <QString>

// A row of an entry's option outline: an option group or one option. Both are store objects: the
// interface is one of them rather than a second base beside it, so that each of the tens of thousands of
// rows of a large file carries one table pointer, not two.
class AbstractKeyValue : public StoreObject {
public:
    virtual QString title() const = 0;
    virtual bool isDisabled() const = 0;
    virtual QList<AbstractKeyValue*> childrenArray() const = 0;
};
