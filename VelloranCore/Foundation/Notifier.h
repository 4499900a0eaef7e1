#pragma once

#include "Platform/Foundation/UserNotificationCenter.h"

#include <QString>

#include <optional>

// Shows user notifications (a banner of the desktop's notification server) for results of background
// work and for refused requests.
class Notifier {
public:
    // Shows one notification at once; the subtitle, when given, becomes the first line of the body.
    // Returns at once and reports nothing: when no notification server answers, nothing is shown.
    static void notify(const QString& title, const std::optional<QString>& subtitle, const QString& body,
        const UserNotificationSound& sound = UserNotificationSound::defaultSound());
};
