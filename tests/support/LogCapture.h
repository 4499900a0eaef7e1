/*
 * Records each Qt log message as "<category>: <text>" in a static, mutex-guarded list, so messages
 * from any thread land in it. The constructor installs the handler, count searches the list, and
 * the destructor puts back the handler it replaced and empties the list.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// Collects the messages logged (with their category) while it exists.
class LogCapture {
public:
    LogCapture() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(s_previous);
        std::lock_guard lock(s_mutex);
        s_messages.clear();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // How many messages contain the fragment; a message reads "<category>: <text>".
    int count(const QString& fragment) const
    {
        std::lock_guard lock(s_mutex);
        int n = 0;
        for (const QString& message : s_messages) {
            n += message.contains(fragment) ? 1 : 0;
        }
        return n;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        std::lock_guard lock(s_mutex);
        // Messages are only stored, never passed to the previous handler, so none reach the
        // console while a capture exists.
        s_messages.append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
    }
    static inline std::mutex s_mutex;
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};
