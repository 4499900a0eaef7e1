/*
 * Gives the model free functions that forward each call to the foundation: errors, notification
 * posts, the user notice for group updates, settings reads and writes, the home directory, the
 * sandbox check and translation. Each function makes one call on the foundation's shared
 * instances, such as the default notification center and the settings manager, and keeps no state
 * of its own.
 */
#include "ModelSupport.h"

#include "KeyValue.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/AppType.h"
#include "VelloranCore/Foundation/Localization.h"
#include "VelloranCore/Foundation/NotificationName.h"
#include "VelloranCore/Foundation/Notifier.h"
#include "VelloranCore/Foundation/Settings.h"
#include "VelloranCore/Foundation/Utils.h"

namespace ModelSupport {

void refuse(const QString& message)
{
    throw AppError::genericError(message);
}

void postEntryChangedKeyValue(KeyValue* keyValue)
{
    NotificationCenter::defaultCenter().post(NotificationName::entryChangedKeyValue, keyValue);
}

void postSidebarTreeNeedRefresh()
{
    NotificationCenter::defaultCenter().post(NotificationName::sidebarTreeNeedRefresh);
}

void notifyGroupUpdate(const QString& body)
{
    Notifier::notify(::localized(QStringLiteral("Group update")), std::nullopt, body);
}

QSet<QString> collapsedGroups()
{
    return Settings::manager().collapsedGroups();
}

void setCollapsedGroups(const QSet<QString>& keys)
{
    Settings::manager().setCollapsedGroups(keys);
}

QString sshTerminal()
{
    return Settings::manager().sshTerminal();
}

QStringList favoriteTags()
{
    return Settings::manager().favoriteTags();
}

QString homeDir()
{
    return Utils::homeDir();
}

bool isAppStore()
{
    const auto type = AppType::current();
    // AppType::current() may give no type; without one the result is false, so only a known
    // sandboxed type counts.
    return type && type->isSandboxed();
}

QString konsoleDesktopId()
{
    // The leading "::" reaches the global value; the unqualified name would find this function
    // instead.
    return ::konsoleDesktopId;
}

QString localized(const QString& key)
{
    // Without the leading "::" the call would resolve to this same function and recurse without
    // end.
    return ::localized(key);
}

} // namespace ModelSupport
