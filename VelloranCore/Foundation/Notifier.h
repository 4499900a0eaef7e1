#pragma once

#include "Platform/Foundation/UserNotificationCenter.h"

#include <QString>

#include <functional>
#include <optional>

// Shows user notifications (a banner of the desktop's notification server) for results of background
// work and for refused requests.
class Notifier {
public:
    using WindowFallback = std::function<void(const QString& title, const QString& body)>;

    // Shows one notification at once; the subtitle, when given, becomes the first line of the body.
    // Returns at once and reports nothing: when no notification server answers, nothing is shown.
    static void notify(const QString& title, const std::optional<QString>& subtitle, const QString& body,
        const UserNotificationSound& sound = UserNotificationSound::defaultSound());
    // Shows a failure as a notification, and in a window (the window fallback, on the main thread) when
    // no notification server shows it: a failure is never only dropped. Returns at once.
    static void notifyFailure(const QString& title, const QString& body);
    // What shows a failure in a window; the application sets it at start-up.
    static void setWindowFallback(WindowFallback show);
};
