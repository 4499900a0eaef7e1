/*
 * Checks that a Logger names its Qt logging category after its subsystem and type, shares one
 * category per name, builds a message only when its level is on, and logs errors with their
 * description. LogCapture records what is logged, so the tests count matching lines.
 */
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Logger.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Logger, CategoryIsTheSubsystemAndTheTypeName)
{
    EXPECT_STREQ(Logger::core("ConfigFile").category().categoryName(), "org.quorvex.osx.velloran.log.core.ConfigFile");
    EXPECT_STREQ(
        Logger::app("HostConnector").category().categoryName(), "org.quorvex.osx.velloran.log.app.HostConnector");
    // Categories are kept by name: two loggers made from equal strings give the very same category
    // object.
    EXPECT_EQ(&Logger::core("ConfigFile").category(), &Logger::core(QString("Config") + "File").category());
}

TEST(Logger, DebugIsOffUnlessEnabledAndItsMessageIsThenNeverBuilt)
{
    const Logger logger = Logger::core("LoggerTestsLazy");
    LogCapture log;
    int built = 0;
    // Debug is off by default, so this closure must not run; the info closure after it runs once.
    logger.debug([&] {
        ++built;
        return QStringLiteral("expensive");
    });
    EXPECT_EQ(built, 0);
    logger.info([&] {
        ++built;
        return QStringLiteral("informative");
    });
    EXPECT_EQ(built, 1);
    EXPECT_EQ(log.count("org.quorvex.osx.velloran.log.core.LoggerTestsLazy: informative"), 1);

    // This rule turns on debug for this one category; the rules are cleared afterwards so later
    // tests see the defaults.
    QLoggingCategory::setFilterRules("org.quorvex.osx.velloran.log.core.LoggerTestsLazy.debug=true");
    logger.debug([&] {
        ++built;
        return QStringLiteral("now wanted");
    });
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(built, 2);
    EXPECT_EQ(log.count("now wanted"), 1);
}

TEST(Logger, ThrownErrorsAreLoggedWithTheirDescription)
{
    const Logger logger = Logger::app("LoggerTestsErrors");
    LogCapture log;
    logger.error(AppError::timeout());
    logger.error(std::runtime_error("disk full"));
    // A plain string is logged as it is, without the "Error throw:" prefix and with its
    // format-like text untouched.
    logger.error("plain %{public}@ text");
    EXPECT_EQ(log.count("LoggerTestsErrors: Error throw: Timeout"), 1);
    EXPECT_EQ(log.count("LoggerTestsErrors: Error throw: disk full"), 1);
    EXPECT_EQ(log.count("LoggerTestsErrors: plain %{public}@ text"), 1);
}

} // namespace
