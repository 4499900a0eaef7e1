#include "VelloranCore/Foundation/Notifier.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <future>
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
    DispatchQueue::global(DispatchQueue::QualityOfService::utility).async([title, body] {
        std::promise<bool> shown;
        std::future<bool> answer = shown.get_future();
        const AnyCancellable subscription
            = UserNotificationCenter::current()
                  .add(UserNotificationContent { title, std::nullopt, body })
                  .sink([&shown](const Completion<QString>& completion) { shown.set_value(!completion.isFailure()); },
                      [](const quint32&) {});
        if (answer.get()) {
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
