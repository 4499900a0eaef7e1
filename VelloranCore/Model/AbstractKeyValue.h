#pragma once

#include <QList>
#include <QString>

// A row of an entry's option outline: an option group or one option.
class AbstractKeyValue {
public:
    virtual ~AbstractKeyValue() = default;
    virtual QString title() const = 0;
    virtual bool isDisabled() const = 0;
    virtual QList<AbstractKeyValue*> childrenArray() const = 0;
};
