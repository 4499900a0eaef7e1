/*
 * Builds an object's identity from its store's UUID, entity and number, and writes it as URI text
 * with the UUID braceless and uppercased.
 */
#include "ObjectID.h"

ObjectID::ObjectID(const QUuid& storeIdentifier, const Entity* entity, quint64 number)
    : m_storeIdentifier(storeIdentifier)
    , m_entity(entity)
    , m_number(number)
{
}

QString ObjectID::uriRepresentation() const
{
    return QStringLiteral("x-coredata://") + m_storeIdentifier.toString(QUuid::WithoutBraces).toUpper() + u'/'
        + entityName() + QStringLiteral("/p") + QString::number(m_number);
}
