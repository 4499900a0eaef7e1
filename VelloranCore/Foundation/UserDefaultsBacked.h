#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "VelloranCore/Foundation/Logger.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// How a setting's value type is kept in the user defaults: read() gives nothing for a value of another
// type; describe() is the value's text in log messages.
template <class T> struct UserDefaultsValue;

template <> struct UserDefaultsValue<QString> {
    static std::optional<QString> read(const UserDefaults& storage, const QString& key) { return storage.string(key); }
    static void write(UserDefaults& storage, const QString& key, const QString& value)
    {
        storage.setString(key, value);
    }
    static QString describe(const QString& value) { return value; }
};

template <> struct UserDefaultsValue<bool> {
    static std::optional<bool> read(const UserDefaults& storage, const QString& key) { return storage.boolean(key); }
    static void write(UserDefaults& storage, const QString& key, bool value) { storage.setBool(key, value); }
    static QString describe(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};

template <> struct UserDefaultsValue<qint64> {
    static std::optional<qint64> read(const UserDefaults& storage, const QString& key) { return storage.integer(key); }
    static void write(UserDefaults& storage, const QString& key, qint64 value) { storage.setInteger(key, value); }
    static QString describe(qint64 value) { return QString::number(value); }
};

template <> struct UserDefaultsValue<QStringList> {
    static std::optional<QStringList> read(const UserDefaults& storage, const QString& key)
    {
        return storage.stringArray(key);
    }
    static void write(UserDefaults& storage, const QString& key, const QStringList& value)
    {
        storage.setStringArray(key, value);
    }
    static QString describe(const QStringList& value)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
    }
};

template <> struct UserDefaultsValue<QByteArray> {
    static std::optional<QByteArray> read(const UserDefaults& storage, const QString& key) { return storage.data(key); }
    static void write(UserDefaults& storage, const QString& key, const QByteArray& value)
    {
        storage.setData(key, value);
    }
    // Only the length: stored bytes may be private.
    static QString describe(const QByteArray& value) { return QStringLiteral("{length = %1}").arg(value.size()); }
};

// An optional setting: nothing stored reads as nothing; writing nothing removes the key.
template <class T> struct UserDefaultsValue<std::optional<T>> {
    static std::optional<std::optional<T>> read(const UserDefaults& storage, const QString& key)
    {
        if (std::optional<T> value = UserDefaultsValue<T>::read(storage, key)) {
            return std::optional<T>(std::move(*value));
        }
        return std::nullopt;
    }
    static void write(UserDefaults& storage, const QString& key, const std::optional<T>& value)
    {
        if (value) {
            UserDefaultsValue<T>::write(storage, key, *value);
        } else {
            storage.removeObject(key);
        }
    }
    static QString describe(const std::optional<T>& value)
    {
        return value ? UserDefaultsValue<T>::describe(*value) : QStringLiteral("nil");
    }
};

template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
};

// The log of the settings wrappers.
inline const Logger& userDefaultsBackedLogger()
{
    static const Logger logger = Logger::core(QStringLiteral("UserDefaultsBacked"));
    return logger;
}

// An absent optional value is stored by removing its key; true when the key was removed.
template <class T> bool removedForAbsentValue(UserDefaults& storage, const QString& key, const T& value)
{
    if constexpr (IsOptional<T>::value) {
        if (!value) {
            userDefaultsBackedLogger().debug([&] { return QStringLiteral("User defaults removed key=") + key; });
            storage.removeObject(key);
            return true;
        }
    }
    return false;
}

// One setting kept as it is under a key of the user defaults. Reading gives the default when the key
// is absent or holds a value of another type; nothing is cached.
template <class T> class UserDefaultsBacked {
public:
    UserDefaultsBacked(QString key, T defaultValue, std::shared_ptr<UserDefaults> storage)
        : m_key(std::move(key))
        , m_defaultValue(std::move(defaultValue))
        , m_storage(std::move(storage))
    {
    }

    const QString& key() const { return m_key; }
    const T& defaultValue() const { return m_defaultValue; }

    T wrappedValue() const
    {
        if (std::optional<T> value = UserDefaultsValue<T>::read(*m_storage, m_key)) {
            return std::move(*value);
        }
        return m_defaultValue;
    }

    void setWrappedValue(const T& value)
    {
        if (removedForAbsentValue(*m_storage, m_key, value)) {
            return;
        }
        userDefaultsBackedLogger().debug([&] {
            return QStringLiteral("User defaults changed key=") + m_key + QStringLiteral(", value=")
                + UserDefaultsValue<T>::describe(value);
        });
        UserDefaultsValue<T>::write(*m_storage, m_key, value);
    }

private:
    QString m_key;
    T m_defaultValue;
    std::shared_ptr<UserDefaults> m_storage;
};
