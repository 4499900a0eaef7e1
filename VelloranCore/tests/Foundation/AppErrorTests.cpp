/*
 * Checks that each AppError case becomes an NSError with a fixed code, message and domain, and
 * that what() gives the same message. A parameterized suite covers the cases whose text is fixed
 * or taken from their argument. Separate tests cover the keyring cases, where a status decides the
 * code or the recovery suggestion, the domain taken from the running program's identifier, the
 * payloads each case keeps, and describe() for whatever was caught. The domain test changes the
 * bundle identifier and sets it back to the value the suite expects.
 */
#include "Platform/Keychain/Keychain.h"
#include "VelloranCore/Foundation/AppError.h"
#include "VelloranCore/Foundation/Bundle.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// One row of the suite: name labels the instantiated test, while code and message are what the
// NSError must carry.
struct ErrorCase {
    const char* name;
    AppError error;
    qint64 code;
    QString message;
};

// gtest prints a parameter when a case fails; printing only the name keeps the AppError itself out
// of the output.
void PrintTo(const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class AppErrorCases : public ::testing::TestWithParam<ErrorCase> { };

// A plain case must not even have the recovery suggestion key, not merely an empty one, and what()
// must decode, as UTF-8, to the same text as localizedDescription.
TEST_P(AppErrorCases, HasItsCodeAndMessage)
{
    const ErrorCase& c = GetParam();
    const NSError error = c.error.error();
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.localizedDescription(), c.message);
    // This is the default identifier; the domain test at the end of the file restores it so these
    // rows keep passing.
    EXPECT_EQ(error.domain, QStringLiteral("org.quorvex.osx.velloran"));
    EXPECT_FALSE(error.userInfo.contains(QString::fromLatin1(NSError::localizedRecoverySuggestionErrorKey)));
    EXPECT_EQ(QString::fromUtf8(c.error.what()), c.message);
}

// The last argument names each test after the row's name, so names must be unique and usable as
// test names. The rows show that accessibilityNotEnabled ignores its argument, genericError has
// code -1, and terminalScriptFailure builds its message from the result's error text ("boom"), not
// its output or script id, so empty error text leaves the message ending after the colon.
INSTANTIATE_TEST_SUITE_P(AllCases, AppErrorCases,
    ::testing::Values(ErrorCase { "genericError", AppError::genericError("Something"), -1, "Something" },
        ErrorCase { "urlNotValid", AppError::urlNotValid("bad url"), 0, "bad url" },
        ErrorCase { "cannotReadFile", AppError::cannotReadFile(QUrl::fromLocalFile("/tmp/a b/config")), 10,
            "Cannot read file at url /tmp/a b/config" },
        ErrorCase { "terminalScriptNotFound", AppError::terminalScriptNotFound("org.gnome.Terminal"), 11,
            "Script for terminal desktop id 'org.gnome.Terminal' not found." },
        ErrorCase { "commandLineParseError", AppError::commandLineParseError("unclosed quote"), 12, "unclosed quote" },
        ErrorCase { "keysManagerError", AppError::keysManagerError("k"), 13, "k" },
        ErrorCase { "accessibilityNotEnabled", AppError::accessibilityNotEnabled("ignored"), 14,
            "Accessibility is not enabled." },
        ErrorCase { "terminalScriptFailure", AppError::terminalScriptFailure({ 1, "out", "boom" }, "script"), 15,
            "Script invocation failure: boom" },
        ErrorCase { "terminalScriptFailureWithoutText", AppError::terminalScriptFailure({ 1, "out", "" }, "script"), 15,
            "Script invocation failure: " },
        ErrorCase { "fileCreateError", AppError::fileCreateError(), 2, "Cannot create config file." },
        ErrorCase { "noPermission", AppError::noPermission(), 4,
            "Application cannot run without permissions to ssh config file." },
        ErrorCase { "documentIsAlreadyOpen", AppError::documentIsAlreadyOpen(), 5, "Document is already open." },
        ErrorCase { "keychainAccessNotFound", AppError::keychainAccessNotFound(), 6, "Keyring entry was not found." },
        ErrorCase { "userCanceled", AppError::userCanceled(), 9, "User canceled action" },
        ErrorCase { "noInputCommandForParse", AppError::noInputCommandForParse(), 8, "No command supplied" },
        ErrorCase { "timeout", AppError::timeout(), 17, "Timeout" },
        ErrorCase { "notReadCompletely", AppError::notReadCompletely("/tmp/config"), 18,
            "/tmp/config was not read completely, so saving would lose what could not be read. Fix the file in a "
            "text editor, then open it again." },
        ErrorCase { "unnamedEntry", AppError::unnamedEntry("The host after “web”"), 19,
            "The host after “web” has no name. ssh refuses the whole file at a Host or Match line without "
            "a name: name the entry or delete it, then save again." }),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// keychainAccess always has code 7, and its message is the status, " - " and a text for a known
// status: -25291 gives the locked-keyring text, while an unknown 123456 leaves the message ending
// in the dash.
TEST(AppError, KeychainAccessAppendsTheKeyringTextOrEndsInTheDash)
{
    const std::pair<std::int32_t, const char*> cases[] = {
        { -25291, "Keyring access error, code: -25291 - the keyring is locked or not running" },
        { -25300, "Keyring access error, code: -25300 - the item could not be found in the keyring" },
        { 123456, "Keyring access error, code: 123456 - " },
    };
    for (const auto& [status, message] : cases) {
        const NSError error = AppError::keychainAccess(status).error();
        EXPECT_EQ(error.code, 7);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(message));
        EXPECT_EQ(error.localizedRecoverySuggestion(), QString());
    }
}

// Unlike keychainAccess, these cases use the status itself as the code, here -25300, and its
// keyring text as the recovery suggestion.
TEST(AppError, KeyCasesUseTheStatusAsCodeAndItsTextAsSuggestion)
{
    // The keyring's text, as a sentence of its own.
    const QString text = QStringLiteral("The item could not be found in the keyring.");
    const std::pair<AppError, QString> cases[] = {
        { AppError::keyPairGenerationError(-25300), "Key pair generation error: -25300" },
        { AppError::privateKeyExportError(-25300), "Private key export error: -25300" },
        { AppError::publicKeyExportError(-25300), "Public key export error: -25300" },
    };
    for (const auto& [appError, message] : cases) {
        const NSError error = appError.error();
        EXPECT_EQ(error.code, -25300);
        EXPECT_EQ(error.localizedDescription(), message);
        EXPECT_EQ(error.localizedRecoverySuggestion(), text);
    }
    // A status with no known text, such as 123456, leaves the suggestion key out of userInfo
    // altogether.
    EXPECT_FALSE(AppError::keyPairGenerationError(123456).error().userInfo.contains(
        QString::fromLatin1(NSError::localizedRecoverySuggestionErrorKey)));
}

TEST(AppError, DomainIsTheRunningProgramsIdentifier)
{
    // Errors made after this call take the new identifier as their domain.
    Bundle::setMainIdentifier("org.quorvex.osx.velloran.agent");
    EXPECT_EQ(AppError::timeout().error().domain, QStringLiteral("org.quorvex.osx.velloran.agent"));
    Bundle::setMainIdentifier("org.quorvex.osx.velloran");
}

// The accessors give back exactly what the factory was given: for terminalScriptFailure, text() is
// the second argument (the terminal id here), not the message.
TEST(AppError, CasesAndPayloadsAreKept)
{
    const AppError error = AppError::terminalScriptFailure({ 3, "o", "e" }, "org.kde.konsole");
    EXPECT_EQ(error.kind(), AppError::Case::terminalScriptFailure);
    EXPECT_EQ(error.result().status, 3);
    EXPECT_EQ(error.text(), QStringLiteral("org.kde.konsole"));
    EXPECT_EQ(AppError::keychainAccess(-128).status(), -128);
    // AppError is caught as std::exception, so what() must give its message through that base.
    try {
        throw AppError::noInputCommandForParse();
    } catch (const std::exception& thrown) {
        EXPECT_STREQ(thrown.what(), "No command supplied");
    }
}

// Alerts and logs show a caught exception's text: an AppError's message with its non-ASCII payload
// intact, another exception's what(), and a fixed text for anything that is not an exception.
TEST(AppError, DescribeGivesTheTextOfAnyCaughtException)
{
    const AppError unnamed = AppError::unnamedEntry(QStringLiteral("The host after “wéb”"));
    EXPECT_EQ(AppError::describe(std::make_exception_ptr(unnamed)), unnamed.message());
    EXPECT_EQ(
        AppError::describe(std::make_exception_ptr(std::runtime_error("disk full"))), QStringLiteral("disk full"));
    EXPECT_EQ(AppError::describe(std::make_exception_ptr(42)), QStringLiteral("Unknown error."));
}

} // namespace
