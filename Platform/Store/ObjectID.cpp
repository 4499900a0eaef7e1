#include "ObjectID.h"

#include <QRegularExpression>

namespace {
const QString scheme = QStringLiteral("x-coredata://");
}

ObjectID::ObjectID(const QUuid& storeIdentifier, const QString& entityName, quint64 number)
    : m_storeIdentifier(storeIdentifier)
    , m_entityName(entityName)
    , m_number(number)
{
}

QString ObjectID::uriRepresentation() const
{
    return scheme + m_storeIdentifier.toString(QUuid::WithoutBraces).toUpper() + u'/' + m_entityName
        + QStringLiteral("/p") + QString::number(m_number);
}

std::optional<ObjectID> ObjectID::fromURI(const QString& uri)
{
    static const QRegularExpression pattern(
        QStringLiteral("^x-coredata://([0-9A-Fa-f-]{36})/([A-Za-z_][A-Za-z0-9_]*)/p([1-9][0-9]*)$"));
    const auto match = pattern.match(uri);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QUuid store = QUuid::fromString(match.captured(1));
    bool ok = false;
    const quint64 number = match.captured(3).toULongLong(&ok);
    if (store.isNull() || !ok) {
        return std::nullopt;
    }
    return ObjectID(store, match.captured(2), number);
}
