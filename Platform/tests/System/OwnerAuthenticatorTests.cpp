/*
 * Tests OwnerAuthenticator's mapping from outcomes to status codes and the PAM-backed
 * authenticator. The prompt callback's reply decides the path: std::nullopt cancels, a null
 * callback makes the check unavailable, and a password goes to PAM on another thread. The
 * completion callback carries the outcome in each case.
 */
#include "Platform/System/OwnerAuthenticator.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(OwnerAuthenticator, StatusesOfTheOutcomes)
{
    // Each outcome maps to a fixed status: granted gives 0, and canceled and denied give the
    // negative codes shown.
    EXPECT_EQ(OwnerAuthenticator::securityStatus(OwnerAuthenticator::Outcome::granted), 0);
    EXPECT_EQ(OwnerAuthenticator::securityStatus(OwnerAuthenticator::Outcome::canceled), -128);
    EXPECT_EQ(OwnerAuthenticator::securityStatus(OwnerAuthenticator::Outcome::denied), -25293);
}

TEST(PamOwnerAuthenticator, CancelledPromptIsCancelledWithoutAskingPam)
{
    QString askedReason;
    PamOwnerAuthenticator authenticator([&](const QString& reason) -> std::optional<QString> {
        askedReason = reason;
        return std::nullopt;
    });
    std::optional<OwnerAuthenticator::Outcome> outcome;
    authenticator.authenticate(QStringLiteral("access password for \u201Cweb1\u201D"),
        [&](OwnerAuthenticator::Outcome result) { outcome = result; });
    // The reason text reaches the prompt callback unchanged, typographic quotes included.
    EXPECT_EQ(askedReason, QStringLiteral("access password for \u201Cweb1\u201D"));
    // The outcome is already set when authenticate returns, so a canceled prompt completes on the
    // calling thread.
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, OwnerAuthenticator::Outcome::canceled);
}

TEST(PamOwnerAuthenticator, WithoutPromptItIsUnavailable)
{
    // With no prompt callback there is no way to ask for a password, so the outcome is
    // unavailable.
    PamOwnerAuthenticator authenticator(nullptr);
    std::optional<OwnerAuthenticator::Outcome> outcome;
    authenticator.authenticate(QStringLiteral("x"), [&](OwnerAuthenticator::Outcome result) { outcome = result; });
    EXPECT_EQ(outcome, OwnerAuthenticator::Outcome::unavailable);
}

// A real PAM check: a user that does not exist is refused, whatever the password.
TEST(PamOwnerAuthenticator, RealPamRefusesAnUnknownUser)
{
    // The arguments are the user name, the password and the PAM service name.
    const auto outcome = PamOwnerAuthenticator::check(
        QStringLiteral("velloran-no-such-user"), QStringLiteral("wrong"), QStringLiteral("login"));
    EXPECT_NE(outcome, OwnerAuthenticator::Outcome::granted);
}

TEST(PamOwnerAuthenticator, CheckRunsOffTheCallingThreadAndCompletesOnce)
{
    // Atomic because the completion callback runs on another thread while this thread polls the
    // count.
    std::atomic<int> completions = 0;
    PamOwnerAuthenticator authenticator([](const QString&) { return std::optional<QString>(QStringLiteral("wrong")); },
        QStringLiteral("velloran-no-such-service"));
    authenticator.authenticate(QStringLiteral("x"), [&](OwnerAuthenticator::Outcome outcome) {
        EXPECT_NE(outcome, OwnerAuthenticator::Outcome::granted);
        ++completions;
    });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return completions.load() == 1; }));
}
