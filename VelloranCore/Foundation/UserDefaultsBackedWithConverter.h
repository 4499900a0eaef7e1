#pragma once

#include "VelloranCore/Foundation/UserDefaultsBacked.h"

#include <functional>

// True the first time a stored value that cannot be converted is seen for a key of a database (the
// same bad value is reported once per process, a different one again).
bool userDefaultsFirstConversionFailure(const UserDefaults& storage, const QString& key, const QString& storedText);

// One setting kept in a storage form S and converted on each access. Reading gives the default when
// the key is absent or not of type S (silently) or when the stored form does not convert (reported
// once, the stored value left untouched). A value that does not convert for storage is reported and
// the key removed, so later reads give the default.
template <class T, class S> class UserDefaultsBackedWithConverter {
public:
    using WriteConvertor = std::function<std::optional<S>(const T&)>;
    using ReadConvertor = std::function<std::optional<T>(const S&)>;

    UserDefaultsBackedWithConverter(QString key, T defaultValue, std::shared_ptr<UserDefaults> storage,
        WriteConvertor writeConvertor, ReadConvertor readConvertor, std::function<QString(const T&)> describe = nullptr)
        : m_key(std::move(key))
        , m_defaultValue(std::move(defaultValue))
        , m_storage(std::move(storage))
        , m_writeConvertor(std::move(writeConvertor))
        , m_readConvertor(std::move(readConvertor))
        , m_describe(std::move(describe))
    {
    }

    const QString& key() const { return m_key; }

    T wrappedValue() const
    {
        const std::optional<S> stored = UserDefaultsValue<S>::read(*m_storage, m_key);
        if (!stored) {
            return m_defaultValue;
        }
        if (std::optional<T> value = m_readConvertor(*stored)) {
            return std::move(*value);
        }
        const QString storedText = UserDefaultsValue<S>::describe(*stored);
        if (userDefaultsFirstConversionFailure(*m_storage, m_key, storedText)) {
            userDefaultsBackedLogger().error(QStringLiteral("Cannot convert value='") + storedText
                + QStringLiteral("' from user defaults for settings key='") + m_key + QStringLiteral("'"));
        }
        return m_defaultValue;
    }

    void setWrappedValue(const T& value)
    {
        if (removedForAbsentValue(*m_storage, m_key, value)) {
            return;
        }
        userDefaultsBackedLogger().debug([&] {
            return QStringLiteral("User defaults changed key=") + m_key + QStringLiteral(", value=") + describe(value);
        });
        if (const std::optional<S> stored = m_writeConvertor(value)) {
            UserDefaultsValue<S>::write(*m_storage, m_key, *stored);
            return;
        }
        userDefaultsBackedLogger().error(QStringLiteral("Cannot convert settings value='") + describe(value)
            + QStringLiteral("' for key='") + m_key + QStringLiteral("' to its storage type."));
        m_storage->removeObject(m_key);
    }

private:
    QString describe(const T& value) const { return m_describe ? m_describe(value) : QStringLiteral("<value>"); }

    QString m_key;
    T m_defaultValue;
    std::shared_ptr<UserDefaults> m_storage;
    WriteConvertor m_writeConvertor;
    ReadConvertor m_readConvertor;
    std::function<QString(const T&)> m_describe;
};
