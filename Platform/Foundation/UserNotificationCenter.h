#pragma once

#include "Platform/Foundation/Future.h"

#include <QString>

#include <optional>

// The sound a notification asks the notification server to play.
struct UserNotificationSound {
    // A sound name of the freedesktop sound theme ("dialog-information"); empty with silent set.
    QString name;
    bool silent = false;

    // The desktop's usual sound for an informational notification.
    static UserNotificationSound defaultSound() { return { QStringLiteral("dialog-information"), false }; }
    static UserNotificationSound named(const QString& name) { return { name, false }; }
    static UserNotificationSound none() { return { QString(), true }; }
};

// What a notification shows: a title, an optional subtitle, a body and a sound.
struct UserNotificationContent {
    QString title;
    std::optional<QString> subtitle;
    QString body;
    UserNotificationSound sound = UserNotificationSound::defaultSound();
};

// Sends notifications to the desktop's notification server (org.freedesktop.Notifications on the
// session bus). add() never blocks the caller: the call runs on a background queue, and a missing bus
// or server only means the notification is not shown.
class UserNotificationCenter {
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";

    // The name the server shows as the sender, and the desktop file that identifies the program.
    UserNotificationCenter(const QString& applicationName, const QString& desktopEntry);

    // The process-wide center, named after the application (QCoreApplication's name, else "Velloran")
    // with the desktop entry "org.quorvex.osx.velloran".
    static UserNotificationCenter& current();

    // Sends one notification. The future gives the server's id for it, or fails with the reason it was
    // not shown (no session bus, no server, an error answer, no answer within the time limit).
    Future<quint32, QString> add(const UserNotificationContent& content) const;
    // The same on the calling thread, which waits for the server's answer (at most the call's time
    // limit): for work already on a worker, which must not wait for another worker of the pool that
    // add() would take, a pool that may have a thread or two.
    Result<quint32, QString> send(const UserNotificationContent& content) const;

    // The notification's body text as sent: the subtitle (when given) on a line of its own above the
    // body, with "&", "<" and ">" escaped because servers read the body as markup.
    static QString bodyText(const UserNotificationContent& content);

private:
    QString m_applicationName;
    QString m_desktopEntry;
};
