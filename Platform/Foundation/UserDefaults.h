#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSettings;

// A settings database: one INI file in which every value is kept as JSON text, so a value keeps its
// type (bool, number, string, array, object; bytes as base64 in an object tagged "$data"), plus a
// registration domain of defaults held in memory only. A read looks at the stored values first, then
// at the registered ones. Typed reads give nothing when the value is absent or of another type.
//
// Damaged files never stop the program: values that cannot be read count as absent and are reported
// once; a file with lines the INI reader cannot use is copied to "<file>.damaged" before it is
// rewritten with what could be read; a file that cannot be written keeps its changes in memory for the rest of
// the process and the failure is reported once. All members may be called from any thread.
//
// A change goes to the file at once, unless its key is written later (writeLater()): then a thread of the
// database's own writes it, so that the thread that made the change never waits for the disk.
class UserDefaults {
public:
    // Opens (or later creates) the database at the given file path.
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The program's own database, opened on first use at filePath(AppPaths::applicationId) (or the
    // identifier given to setStandardIdentifier()).
    static std::shared_ptr<UserDefaults> standard();
    // Replaces the program's database; null makes the next standard() open the file anew (tests
    // start from a clean state this way).
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    // Names the program whose database standard() opens (the agent keeps its own).
    static void setStandardIdentifier(const QString& identifier);
    // $XDG_CONFIG_HOME (when absolute, else ~/.config) + "/<identifier>/<identifier>.conf".
    static QString filePath(const QString& identifier);

    QString fileName() const;

    // The stored value, else the registered one, else an undefined value.
    QJsonValue object(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    // Integral numbers only (3.0 counts, 3.5 does not).
    std::optional<qint64> integer(const QString& key) const;
    // Arrays whose elements are all strings.
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // Stores a value; an undefined or null value removes the key.
    void setObject(const QString& key, const QJsonValue& value);
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setStringArray(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);
    void removeObject(const QString& key);

    // Adds defaults to the registration domain (bytes as dataValue()).
    void registerDefaults(const QJsonObject& defaults);

    // Has the changes of `key` written to the file by the database's own thread, soon after they are made,
    // for a value that changes often and whose last change a crash may lose. Reads give the value just set
    // without waiting for a write in progress; synchronize() and the database's end write what waits.
    void writeLater(const QString& key);

    // Writes pending changes to the file and reads changes other processes made; false when the file
    // cannot be written.
    bool synchronize();

    // The JSON form of bytes, and back; nothing when the value is not such a form.
    static QJsonValue dataValue(const QByteArray& bytes);
    static std::optional<QByteArray> bytesFrom(const QJsonValue& value);

private:
    // A change not yet in the file: a value, or nothing for a key removed.
    using Change = std::optional<QJsonValue>;

    QJsonValue storedValue(const QString& key) const;
    void write(const QString& key, const std::optional<QJsonValue>& value);
    // The change of a key written later that waits for its write, if any.
    std::optional<Change> waitingChange(const QString& key) const;
    // The database's own thread: writes the changes of keys written later until the database ends.
    void writeWaitingChanges();
    void keepDamagedCopy();
    void reportOnce(const QString& subject, const QString& message) const;

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QJsonObject m_registered;
    mutable QSet<QString> m_reported;

    // The keys written later and their changes that wait, under a lock of their own that is never held
    // while the file is written.
    mutable std::mutex m_laterMutex;
    std::condition_variable m_laterChanged;
    QSet<QString> m_laterKeys;
    QHash<QString, Change> m_waiting;
    // A change came since the database's thread last wrote.
    bool m_changedSinceWrite = false;
    bool m_ending = false;
    std::thread m_writer;
};
