/*
 * Makes keychain items with a given or fresh account, and turns the authentication flag into the
 * item's compact JSON attribute and back.
 */
#include "KeychainItem.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

KeychainItem::KeychainItem(const std::optional<QString>& account)
    : m_account(account ? *account : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

QByteArray KeychainItem::extraAttributes(bool requireAuthentication)
{
    return QJsonDocument(QJsonObject { { QStringLiteral("a"), requireAuthentication } }).toJson(QJsonDocument::Compact);
}

bool KeychainItem::requireAuthenticationFrom(const QByteArray& extraAttributes)
{
    const QJsonValue flag = QJsonDocument::fromJson(extraAttributes).object().value(QStringLiteral("a"));
    // A missing key, unparsable JSON or a non-boolean value all read as true, so an unreadable
    // attribute keeps authentication on.
    return flag.isBool() ? flag.toBool() : true;
}
