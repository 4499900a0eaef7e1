#include "VelloranCore/Foundation/Notifier.h"

void Notifier::notify(const QString& title, const std::optional<QString>& subtitle, const QString& body,
    const UserNotificationSound& sound)
{
    // The answer does not matter to callers: a notification that cannot be shown is simply dropped.
    UserNotificationCenter::current().add(UserNotificationContent { title, subtitle, body, sound });
}
