/*
 * Reads an object's name as its identifier; null gives the empty one.
 */
#include "App/InterfaceIdentifier.h"

#include <QObject>

QString InterfaceIdentifier::of(const QObject* object)
{
    return object ? object->objectName() : empty;
}
