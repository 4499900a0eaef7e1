#pragma once

#include <QLoggingCategory>
#include <QString>

#include <concepts>
#include <exception>

class AppError;

// A handle on the log of one type: the category is the subsystem ("org.quorvex.osx.velloran.log.core"
// for the core, "...log.app" for the application), a dot and the type's name. Debug messages are off
// unless logging rules enable them (QT_LOGGING_RULES); messages given as a function are built only
// when their level is enabled. Never log secrets. Loggers are cheap values and may be used from any
// thread.
class Logger {
public:
    static constexpr const char* coreSubsystem = "org.quorvex.osx.velloran.log.core";
    static constexpr const char* appSubsystem = "org.quorvex.osx.velloran.log.app";

    // A logger of the core framework with the given type name as category.
    static Logger core(const QString& category);
    // A logger of the application with the given type name as category.
    static Logger app(const QString& category);

    const QLoggingCategory& category() const { return *m_category; }

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void error(const QString& message) const;
    // Logs a thrown error as "Error throw: " and its description.
    void error(const AppError& error) const;
    void error(const std::exception& error) const;

    template <std::invocable F> void debug(F&& message) const
    {
        if (m_category->isDebugEnabled()) {
            debug(QString(message()));
        }
    }

    template <std::invocable F> void info(F&& message) const
    {
        if (m_category->isInfoEnabled()) {
            info(QString(message()));
        }
    }

    template <std::invocable F> void error(F&& message) const
    {
        if (m_category->isCriticalEnabled()) {
            error(QString(message()));
        }
    }

private:
    explicit Logger(const QLoggingCategory* category)
        : m_category(category)
    {
    }
    static Logger make(const char* subsystem, const QString& category);

    const QLoggingCategory* m_category;
};
