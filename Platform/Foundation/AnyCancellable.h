#pragma once

#include <functional>
#include <vector>

// Ends a subscription when cancelled or destroyed. Move-only: exactly one owner decides when the
// subscription ends.
class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel);
    AnyCancellable(AnyCancellable&& other) noexcept;
    AnyCancellable& operator=(AnyCancellable&& other) noexcept;
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;
    ~AnyCancellable();

    // Ends the subscription; calling it again does nothing.
    void cancel();
    // Hands the subscription to a collection that keeps it alive as long as the collection lives.
    void store(std::vector<AnyCancellable>& collection) &&;

private:
    std::function<void()> m_cancel;
};
