/*
 * Keeps key/value settings in an INI file through QSettings, storing each value as compact JSON
 * text and reading it back with its JSON type; defaults registered in memory answer when the file
 * has nothing. Reads and immediate writes go through m_mutex. Changes of keys marked by
 * writeLater() are instead parked in m_waiting under m_laterMutex, where object() finds them
 * first, and a lazily started writer thread calls synchronize() to put them in the file. No code
 * takes m_mutex while holding m_laterMutex, so the two locks are always taken in one order. Damage
 * is reported once per subject and, when lines would be lost, the file is first copied aside.
 */
#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Foundation/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSettings>
#include <QStringDecoder>
#include <QVariant>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcUserDefaults, "org.quorvex.osx.velloran.log.core.UserDefaults", QtInfoMsg)

const QString kDataTag = QStringLiteral("$data");

// Guards standardDefaults and standardIdentifier, so two threads calling standard() at once get
// the same object.
std::mutex standardMutex;
std::shared_ptr<UserDefaults> standardDefaults;
// Identifier whose file standard() opens; setStandardIdentifier() changes it and drops the current
// database.
QString standardIdentifier = QString::fromLatin1(AppPaths::applicationId);

// JSON text of any value, scalars included (a JSON document holds only arrays and objects).
QString encode(const QJsonValue& value)
{
    // A one-element array lets toJson take a scalar; compact output is "[" + text + "]", so mid()
    // strips the first and last byte. E.g. true gives "[true]" and then "true"; the string a,b
    // gives ["a,b"] and then "a,b" with its quotes.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Lines the INI reader would drop without a word: text that is not UTF-8, and lines that are neither
// blank, a comment, a section header nor a key with a value.
bool hasLinesTheReaderDrops(const QString& path)
{
    // A file that cannot be opened, such as one that does not exist yet, counts as having nothing
    // dropped.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray content = file.readAll();
    // A stateless decoder over the whole content records any invalid UTF-8 in hasError(); a NUL
    // byte counts as damage as well.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(content);
    if (decoder.hasError() || content.contains('\0')) {
        return true;
    }
    // Splitting on '\n' leaves the '\r' of CRLF lines, which trimmed() removes along with other
    // whitespace.
    for (const QString& line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) {
            continue;
        }
        // "[General]" or "key=value" pass; a line such as "hello" with no '=' is enough on its own
        // to return true.
        if ((trimmed.startsWith('[') && trimmed.endsWith(']')) || trimmed.contains('=')) {
            continue;
        }
        return true;
    }
    return false;
}

// Inverse of encode(): the brackets let scalars parse, and exactly one element is required, so
// "1,2" (two elements) or empty text (none) read as nothing.
std::optional<QJsonValue> decode(const QString& text)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1) {
        return std::nullopt;
    }
    return document.array().first();
}
} // namespace

UserDefaults::UserDefaults(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // Every access goes through our lock and writes at once; the object must never sync on its own
    // from its thread's event loop, concurrently with another thread's access, so it gets no thread.
    m_settings->moveToThread(nullptr);
    switch (m_settings->status()) {
    case QSettings::NoError:
        // NoError can still hide lines the reader skipped, so the file is scanned by hand and
        // copied before a later write rewrites it.
        if (hasLinesTheReaderDrops(filePath)) {
            keepDamagedCopy();
        }
        break;
    case QSettings::FormatError:
        keepDamagedCopy();
        break;
    // Values then come from the registered defaults only; reported once under the subject "read".
    case QSettings::AccessError:
        reportOnce(QStringLiteral("read"),
            QStringLiteral("Cannot read the settings file %1: the defaults are used.").arg(filePath));
        break;
    }
}

// Setting m_ending under the lock and notifying makes the writer thread return without writing;
// once it is joined, no other thread touches m_waiting, and the final synchronize() writes what
// waits.
UserDefaults::~UserDefaults()
{
    {
        std::lock_guard later(m_laterMutex);
        m_ending = true;
    }
    m_laterChanged.notify_one();
    if (m_writer.joinable()) {
        m_writer.join();
    }
    synchronize();
}

// Created lazily; shared ownership keeps a replaced database alive for callers that still hold it.
std::shared_ptr<UserDefaults> UserDefaults::standard()
{
    std::lock_guard lock(standardMutex);
    if (!standardDefaults) {
        standardDefaults = std::make_shared<UserDefaults>(filePath(standardIdentifier));
    }
    return standardDefaults;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults)
{
    std::lock_guard lock(standardMutex);
    standardDefaults = std::move(defaults);
}

void UserDefaults::setStandardIdentifier(const QString& identifier)
{
    std::lock_guard lock(standardMutex);
    standardIdentifier = identifier;
    // The next standard() opens the file of the new identifier; pointers handed out earlier keep
    // the old database.
    standardDefaults.reset();
}

QString UserDefaults::filePath(const QString& identifier)
{
    // An empty or relative XDG_CONFIG_HOME is ignored. E.g. "/tmp/cfg/" with identifier "app"
    // gives "/tmp/cfg/app/app.conf", as cleanPath drops the trailing slash.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || !QDir::isAbsolutePath(configHome)) {
        configHome = AppPaths::homeFolder() + QStringLiteral("/.config");
    }
    return QDir::cleanPath(configHome) + '/' + identifier + '/' + identifier + QStringLiteral(".conf");
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

QJsonValue UserDefaults::storedValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    // The lock is recursive, so object() can call this while already holding it. A missing key
    // gives Undefined, which object() treats as a fall back to the registered value.
    const QVariant raw = m_settings->value(key);
    if (!raw.isValid()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    // The INI reader turns an unquoted text with commas into a list; our own writes never do that.
    if (raw.typeId() == QMetaType::QString) {
        // Only a QString that parses as one JSON value counts; any other variant type, or text
        // that is not JSON, falls through to the report.
        if (const std::optional<QJsonValue> value = decode(raw.toString())) {
            return *value;
        }
    }
    // The subject includes the key, so each bad key is logged once rather than on every read.
    reportOnce(QStringLiteral("value:") + key,
        QStringLiteral("Ignoring the unreadable value of '%1' in the settings file %2: the default is used.")
            .arg(key, m_settings->fileName()));
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<UserDefaults::Change> UserDefaults::waitingChange(const QString& key) const
{
    std::lock_guard later(m_laterMutex);
    // The result has two layers: an empty outer optional means no pending change, while an outer
    // value holding an empty Change means a pending removal.
    const auto found = m_waiting.constFind(key);
    if (found == m_waiting.cend()) {
        return std::nullopt;
    }
    return *found;
}

QJsonValue UserDefaults::object(const QString& key) const
{
    // A change that waits for its write is read here, without waiting for the file being written.
    const std::optional<Change> waiting = waitingChange(key);
    // A pending value wins outright.
    if (waiting && *waiting) {
        return **waiting;
    }
    std::lock_guard lock(m_mutex);
    // A pending removal skips the file, which may still hold the old value until synchronize(),
    // and falls back to the registered default.
    const QJsonValue stored = waiting ? QJsonValue(QJsonValue::Undefined) : storedValue(key);
    if (!stored.isUndefined()) {
        return stored;
    }
    return m_registered.value(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QJsonValue value = object(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QJsonValue value = object(key);
    if (!value.isBool()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const QJsonValue value = object(key);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const QVariant number = value.toVariant();
    // A variant already holding LongLong is returned directly with all 64 bits; otherwise the
    // double is checked.
    if (number.typeId() == QMetaType::LongLong) {
        return number.toLongLong();
    }
    const double real = value.toDouble();
    // Only whole numbers inside the range of qint64 read as integers.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(real) || std::trunc(real) != real || real < -limit || real >= limit) {
        return std::nullopt;
    }
    return static_cast<qint64>(real);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    const QJsonValue value = object(key);
    if (!value.isArray()) {
        return std::nullopt;
    }
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        // A single non-string element rejects the whole array; an empty array gives an empty list.
        if (!element.isString()) {
            return std::nullopt;
        }
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return bytesFrom(object(key));
}

void UserDefaults::setObject(const QString& key, const QJsonValue& value)
{
    // Both become removals, so a stored JSON null never exists and a read falls back to the
    // registered default.
    if (value.isUndefined() || value.isNull()) {
        write(key, std::nullopt);
    } else {
        write(key, value);
    }
}

void UserDefaults::setString(const QString& key, const QString& value)
{
    write(key, QJsonValue(value));
}

void UserDefaults::setBool(const QString& key, bool value)
{
    write(key, QJsonValue(value));
}

void UserDefaults::setInteger(const QString& key, qint64 value)
{
    write(key, QJsonValue(value));
}

void UserDefaults::setStringArray(const QString& key, const QStringList& value)
{
    write(key, QJsonValue(QJsonArray::fromStringList(value)));
}

void UserDefaults::setData(const QString& key, const QByteArray& value)
{
    write(key, dataValue(value));
}

void UserDefaults::removeObject(const QString& key)
{
    write(key, std::nullopt);
}

void UserDefaults::write(const QString& key, const std::optional<QJsonValue>& value)
{
    {
        std::lock_guard later(m_laterMutex);
        // The change is parked and replaces any earlier waiting change of the key; the caller
        // never touches the file or m_mutex.
        if (m_laterKeys.contains(key)) {
            m_waiting.insert(key, value);
            m_changedSinceWrite = true;
            // Started on the first deferred change; the destructor joins it.
            if (!m_writer.joinable()) {
                m_writer = std::thread([this] { writeWaitingChanges(); });
            }
            m_laterChanged.notify_one();
            return;
        }
    }
    // Reached only after m_laterMutex is released; synchronize() also flushes any parked changes
    // along with this one.
    std::lock_guard lock(m_mutex);
    if (value) {
        m_settings->setValue(key, encode(*value));
    } else {
        m_settings->remove(key);
    }
    // Every change goes to the file at once, as other processes and a crash expect.
    synchronize();
}

void UserDefaults::registerDefaults(const QJsonObject& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        // A key registered again replaces its earlier default; registered values never reach the
        // file.
        m_registered.insert(it.key(), it.value());
    }
}

void UserDefaults::writeLater(const QString& key)
{
    std::lock_guard later(m_laterMutex);
    // Only writes made after marking are deferred; earlier ones already went to the file.
    m_laterKeys.insert(key);
}

void UserDefaults::writeWaitingChanges()
{
    std::unique_lock later(m_laterMutex);
    while (true) {
        // The predicate covers spurious wakeups and changes made before the thread first waited.
        m_laterChanged.wait(later, [this] { return m_ending || m_changedSinceWrite; });
        if (m_ending) {
            // The database's end writes what waits.
            return;
        }
        // Cleared before unlocking, so a change arriving during synchronize() sets it again and
        // causes another round.
        m_changedSinceWrite = false;
        // synchronize() takes m_mutex and then m_laterMutex; keeping this lock would deadlock.
        later.unlock();
        synchronize();
        later.lock();
    }
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    QHash<QString, Change> waiting;
    {
        std::lock_guard later(m_laterMutex);
        // A snapshot, so the file is written without m_laterMutex held and writers can keep
        // parking changes meanwhile.
        waiting = m_waiting;
    }
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        if (*it) {
            m_settings->setValue(it.key(), encode(**it));
        } else {
            m_settings->remove(it.key());
        }
    }
    m_settings->sync();
    {
        // The changes written are read from the settings from now on; one made meanwhile still waits.
        std::lock_guard later(m_laterMutex);
        for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
            const auto now = m_waiting.find(it.key());
            // Only entries still equal to the snapshot are dropped. E.g. a key set to 1,
            // snapshotted, then set to 2 during sync() keeps 2 waiting, and reads prefer it to the
            // file.
            if (now != m_waiting.end() && *now == *it) {
                m_waiting.erase(now);
            }
        }
    }
    // The waiting entries are already gone from m_waiting; their values stay in the QSettings
    // object in memory.
    if (m_settings->status() == QSettings::AccessError) {
        reportOnce(QStringLiteral("write"),
            QStringLiteral("Cannot write the settings file %1: changes are kept only until the program quits.")
                .arg(m_settings->fileName()));
        return false;
    }
    return true;
}

QJsonValue UserDefaults::dataValue(const QByteArray& bytes)
{
    // E.g. the bytes "hi" give {"$data":"aGk="}.
    return QJsonObject { { kDataTag, QString::fromLatin1(bytes.toBase64()) } };
}

std::optional<QByteArray> UserDefaults::bytesFrom(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    // Exactly one member is required, so an object with other keys stays plain JSON; aborting on
    // base64 errors gives nothing instead of partial bytes.
    if (object.size() != 1 || !object.value(kDataTag).isString()) {
        return std::nullopt;
    }
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        object.value(kDataTag).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return decoded.decoded;
}

void UserDefaults::keepDamagedCopy()
{
    // The INI writer drops the lines it could not read the next time it writes the file; keep the
    // damaged original so nothing the user wrote by hand is lost.
    const QString path = m_settings->fileName();
    const QString copy = path + QStringLiteral(".damaged");
    // QFile::copy does not overwrite an existing file, so the old copy goes first; only the latest
    // damaged version is kept.
    QFile::remove(copy);
    if (QFile::copy(path, copy)) {
        reportOnce(QStringLiteral("format"),
            QStringLiteral("The settings file %1 is damaged: the values that could be read are kept, the others "
                           "use their defaults; the damaged file was saved as %2.")
                .arg(path, copy));
    } else {
        reportOnce(QStringLiteral("format"),
            QStringLiteral("The settings file %1 is damaged: the values that could be read are kept, the others "
                           "use their defaults; a copy of the damaged file could not be saved.")
                .arg(path));
    }
}

void UserDefaults::reportOnce(const QString& subject, const QString& message) const
{
    // The lock is recursive because callers such as storedValue() already hold it; m_reported is
    // mutable so const readers can record subjects.
    std::lock_guard lock(m_mutex);
    if (m_reported.contains(subject)) {
        return;
    }
    m_reported.insert(subject);
    qCCritical(lcUserDefaults).noquote() << message;
}
