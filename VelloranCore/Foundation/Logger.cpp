/*
 * Creates loggers by keeping one QLoggingCategory for each "subsystem.category" name in a
 * process-wide registry guarded by a mutex. Repeated calls for the same name share one category.
 * The logging methods write through that category without quotes around the message.
 */
#include "VelloranCore/Foundation/Logger.h"

#include "VelloranCore/Foundation/AppError.h"

#include <QHash>

#include <memory>
#include <mutex>

namespace {
// A QLoggingCategory keeps the name pointer it is given, so names and categories live as long as the
// process; the registry is never destroyed.
struct Registry {
    struct Entry {
        QByteArray name;
        std::unique_ptr<QLoggingCategory> category;
    };
    std::mutex mutex;
    QHash<QByteArray, Entry*> entries;
};

Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}
} // namespace

Logger Logger::make(const char* subsystem, const QString& category)
{
    const QByteArray name = QByteArray(subsystem) + '.' + category.toUtf8();
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.entries.constFind(name); it != reg.entries.constEnd()) {
        return Logger((*it)->category.get());
    }
    // The entry owns the name bytes the category points to. The entry is allocated on the heap and
    // never freed, so the hash stores only its pointer and a rehash never moves the name.
    auto* entry = new Registry::Entry { name, nullptr };
    // With QtInfoMsg as the lowest enabled level, debug messages stay off unless logging rules
    // turn them on.
    entry->category = std::make_unique<QLoggingCategory>(entry->name.constData(), QtInfoMsg);
    reg.entries.insert(name, entry);
    return Logger(entry->category.get());
}

Logger Logger::core(const QString& category)
{
    return make(coreSubsystem, category);
}

Logger Logger::app(const QString& category)
{
    return make(appSubsystem, category);
}

void Logger::debug(const QString& message) const
{
    qCDebug((*m_category)).noquote() << message;
}

void Logger::info(const QString& message) const
{
    qCInfo((*m_category)).noquote() << message;
}

void Logger::error(const QString& message) const
{
    qCCritical((*m_category)).noquote() << message;
}

void Logger::error(const AppError& error) const
{
    // Checks the level first, so the description is not built for a disabled category.
    if (m_category->isCriticalEnabled()) {
        this->error(QStringLiteral("Error throw: ") + error.localizedDescription());
    }
}

void Logger::error(const std::exception& error) const
{
    if (m_category->isCriticalEnabled()) {
        this->error(QStringLiteral("Error throw: ") + QString::fromUtf8(error.what()));
    }
}
