#include "VelloranCore/Foundation/Notifier.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <mutex>

namespace {

std::mutex fallbackMutex;

Notifier::WindowFallback& fallback()
{
    static Notifier::WindowFallback show;
    return show;
}

} // namespace

void Notifier::notify(const QString& title, const std::optional<QString>& subtitle, const QString& body,
    const UserNotificationSound& sound)
{
    // The answer does not matter to callers: a notification that cannot be shown is simply dropped.
    UserNotificationCenter::current().add(UserNotificationContent { title, subtitle, body, sound });
}

void Notifier::notifyFailure(const QString& title, const QString& body)
{
    // Waiting for the server's answer (at most the call's time limit) holds up a worker, not the caller.
    // The worker asks the server itself: one that waited for another worker of the pool could hold the
    // pool's only thread, and the window's painting, which also waits for the pool, for ever.
    DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([title, body] {
        if (UserNotificationCenter::current().send(UserNotificationContent { title, std::nullopt, body }).isSuccess()) {
            return;
        }
        DispatchQueue::main().async([title, body] {
            WindowFallback show;
            {
                std::lock_guard lock(fallbackMutex);
                show = fallback();
            }
            if (show) {
                show(title, body);
            }
        });
    });
}

void Notifier::setWindowFallback(WindowFallback show)
{
    std::lock_guard lock(fallbackMutex);
    fallback() = std::move(show);
}
