/*
 * Holds the program's identifier and build value in process-wide strings behind one mutex, and
 * reads name and version from QCoreApplication. Each getter gives "?" in place of an empty value.
 */
#include "VelloranCore/Foundation/Bundle.h"

#include "Platform/Foundation/AppPaths.h"

#include <QCoreApplication>

#include <mutex>

namespace {
// The one mutex guards both identifier and build.
std::mutex identifierMutex;
// Starts as the application id, so mainIdentifier() has a value before any setMainIdentifier().
QString identifier = QString::fromLatin1(AppPaths::applicationId);
QString build;

QString orQuestionMark(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("?") : text;
}
} // namespace

QString Bundle::mainIdentifier()
{
    std::lock_guard lock(identifierMutex);
    return identifier;
}

void Bundle::setMainIdentifier(const QString& newIdentifier)
{
    std::lock_guard lock(identifierMutex);
    identifier = newIdentifier;
}

QString Bundle::appName()
{
    // Read from QCoreApplication on each call without the lock, so a name set later is seen.
    return orQuestionMark(QCoreApplication::applicationName());
}

QString Bundle::appVersion()
{
    return orQuestionMark(QCoreApplication::applicationVersion());
}

QString Bundle::appBuild()
{
    std::lock_guard lock(identifierMutex);
    return orQuestionMark(build);
}

void Bundle::setAppBuild(const QString& value)
{
    std::lock_guard lock(identifierMutex);
    build = value;
}
