#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One in-process event: its name, the object it concerns (a pointer the poster keeps alive while the
// notification is delivered; observers compare it or cast it to the type the name documents) and
// additional values.
struct Notification {
    QString name;
    void* object = nullptr;
    QVariantMap userInfo;

    template <class T> T* objectAs() const { return static_cast<T*>(object); }
};

// Delivers posted notifications to the observers registered for their name (and object), at once and
// on the posting thread.
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    // Keeps an observer registered; destroying or resetting the token removes it. Move-only.
    class Token {
    public:
        Token() = default;
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        ~Token();

        // Removes the observer now; once this returns on the posting thread, the observer is not called
        // again.
        void reset();

    private:
        friend class NotificationCenter;
        Token(std::weak_ptr<NotificationCenter*> center, quint64 id);
        std::weak_ptr<NotificationCenter*> m_center;
        quint64 m_id = 0;
    };

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center.
    static NotificationCenter& defaultCenter();

    // Registers an observer for notifications with the given name (every name when empty) about the
    // given object (any object when null).
    [[nodiscard]] Token addObserver(const QString& name, const void* object, Observer observer);

    void post(const Notification& notification);
    void post(const QString& name, void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry;
    void remove(quint64 id);

    std::mutex m_mutex;
    quint64 m_nextId = 1;
    std::vector<std::shared_ptr<Entry>> m_entries;
    // Tokens hold a weak reference to this, so a token that outlives its center does nothing.
    std::shared_ptr<NotificationCenter*> m_self;
};
