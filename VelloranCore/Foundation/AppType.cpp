/*
 * Keeps the process-wide distribution variant, which stays empty until setCurrent, behind a mutex,
 * and maps each case to its one-letter code.
 */
#include "VelloranCore/Foundation/AppType.h"

#include <mutex>

namespace {
// Guards currentType, so current() and setCurrent() may be called from any thread; current()
// returns a copy.
std::mutex currentMutex;
std::optional<AppType> currentType;
} // namespace

std::optional<AppType> AppType::current()
{
    std::lock_guard lock(currentMutex);
    return currentType;
}

void AppType::setCurrent(std::optional<AppType> type)
{
    std::lock_guard lock(currentMutex);
    currentType = type;
}

QString AppType::shortName() const
{
    switch (m_case) {
    case appStore:
        return QStringLiteral("A");
    case directDownload:
        return QStringLiteral("D");
    case subscriptionCatalogue:
        return QStringLiteral("S");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}
