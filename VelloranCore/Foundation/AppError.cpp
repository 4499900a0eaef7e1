/*
 * Builds AppError values through one factory per case and derives each error's code, English
 * message, translated text and recovery suggestion from its case and payload. Every factory stores
 * the payload first and then caches the message as UTF-8 in m_what, so what() gives that message
 * for the error's whole life. error() gathers code, localized description and any suggestion into
 * an NSError for the platform's error presentation. describe() handles errors of any type caught
 * as an exception_ptr.
 */
#include "VelloranCore/Foundation/AppError.h"

#include "Platform/Keychain/Keychain.h"
#include "VelloranCore/Foundation/Bundle.h"
#include "VelloranCore/Foundation/Localization.h"

namespace {
// The keyring's text for a status, or an empty string when the keyring has none for it.
QString securityText(std::int32_t status)
{
    return Keychain::errorMessage(status).value_or(QString());
}

// The keyring's text for a status, which follows a number in a message, as a sentence of its own.
QString securitySentence(std::int32_t status)
{
    // Capitalizes the first character and adds a full stop, so "some text" becomes "Some text.";
    // an empty text stays empty rather than becoming a lone ".".
    QString text = securityText(status);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
        text += u'.';
    }
    return text;
}
} // namespace

AppError::AppError(Case kind)
    : m_case(kind)
{
}

// The payload must be stored before message() runs, because the message of most cases is built
// from it; m_what would otherwise cache a message without its text, status or URL.
#define VELLORAN_APP_ERROR_FACTORY(name, member, type)                                                                 \
    AppError AppError::name(type value)                                                                                \
    {                                                                                                                  \
        AppError error(Case::name);                                                                                    \
        error.member = value;                                                                                          \
        error.m_what = error.message().toUtf8();                                                                       \
        return error;                                                                                                  \
    }

VELLORAN_APP_ERROR_FACTORY(genericError, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(urlNotValid, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(keyPairGenerationError, m_status, std::int32_t)
VELLORAN_APP_ERROR_FACTORY(privateKeyExportError, m_status, std::int32_t)
VELLORAN_APP_ERROR_FACTORY(publicKeyExportError, m_status, std::int32_t)
VELLORAN_APP_ERROR_FACTORY(keychainAccess, m_status, std::int32_t)
VELLORAN_APP_ERROR_FACTORY(cannotReadFile, m_url, const QUrl&)
VELLORAN_APP_ERROR_FACTORY(terminalScriptNotFound, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(commandLineParseError, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(keysManagerError, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(accessibilityNotEnabled, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(notReadCompletely, m_text, const QString&)
VELLORAN_APP_ERROR_FACTORY(unnamedEntry, m_text, const QString&)
#undef VELLORAN_APP_ERROR_FACTORY

AppError AppError::terminalScriptFailure(const NSTask::Result& result, const QString& scriptName)
{
    // Sets both the script result and the script name by hand, since the one-payload factory macro
    // takes a single value; only m_result.error reaches the message.
    AppError error(Case::terminalScriptFailure);
    error.m_result = result;
    error.m_text = scriptName;
    error.m_what = error.message().toUtf8();
    return error;
}

// For cases without a payload: the message is fixed, so only the case is needed before caching it.
#define VELLORAN_APP_ERROR_PLAIN(name)                                                                                 \
    AppError AppError::name()                                                                                          \
    {                                                                                                                  \
        AppError error(Case::name);                                                                                    \
        error.m_what = error.message().toUtf8();                                                                       \
        return error;                                                                                                  \
    }

VELLORAN_APP_ERROR_PLAIN(fileCreateError)
VELLORAN_APP_ERROR_PLAIN(noPermission)
VELLORAN_APP_ERROR_PLAIN(documentIsAlreadyOpen)
VELLORAN_APP_ERROR_PLAIN(keychainAccessNotFound)
VELLORAN_APP_ERROR_PLAIN(userCanceled)
VELLORAN_APP_ERROR_PLAIN(noInputCommandForParse)
VELLORAN_APP_ERROR_PLAIN(timeout)
#undef VELLORAN_APP_ERROR_PLAIN

qint64 AppError::code() const
{
    // Every case is listed, so the switch itself yields each code; the three key cases pass their
    // status through, while keychainAccess has the fixed code 7 whatever its status.
    switch (m_case) {
    case Case::genericError:
        return -1;
    case Case::urlNotValid:
        return 0;
    case Case::keyPairGenerationError:
    case Case::privateKeyExportError:
    case Case::publicKeyExportError:
        return m_status;
    case Case::keychainAccess:
        return 7;
    case Case::cannotReadFile:
        return 10;
    case Case::terminalScriptNotFound:
        return 11;
    case Case::commandLineParseError:
        return 12;
    case Case::keysManagerError:
        return 13;
    case Case::accessibilityNotEnabled:
        return 14;
    case Case::terminalScriptFailure:
        return 15;
    case Case::fileCreateError:
        return 2;
    case Case::noPermission:
        return 4;
    case Case::documentIsAlreadyOpen:
        return 5;
    case Case::keychainAccessNotFound:
        return 6;
    case Case::userCanceled:
        return 9;
    case Case::noInputCommandForParse:
        return 8;
    case Case::timeout:
        return 17;
    case Case::notReadCompletely:
        return 18;
    case Case::unnamedEntry:
        return 19;
    }
    // Reached only when m_case holds a value outside the enumeration.
    return -1;
}

QString AppError::message() const
{
    // The cases built from free text return that text unchanged, so whatever the caller passed is
    // the whole message.
    switch (m_case) {
    case Case::genericError:
    case Case::urlNotValid:
    case Case::commandLineParseError:
    case Case::keysManagerError:
        return m_text;
    case Case::keyPairGenerationError:
        return QStringLiteral("Key pair generation error: ") + QString::number(m_status);
    case Case::privateKeyExportError:
        return QStringLiteral("Private key export error: ") + QString::number(m_status);
    case Case::publicKeyExportError:
        return QStringLiteral("Public key export error: ") + QString::number(m_status);
    case Case::keychainAccess:
        // The keyring's text follows the dash; when the keyring has none the message ends in " -
        // ".
        return QStringLiteral("Keyring access error, code: ") + QString::number(m_status) + QStringLiteral(" - ")
            + securityText(m_status);
    case Case::cannotReadFile:
        // Only the URL's path is shown: scheme and host are left out.
        return QStringLiteral("Cannot read file at url ") + m_url.path();
    case Case::terminalScriptNotFound:
        return QStringLiteral("Script for terminal desktop id '") + m_text + QStringLiteral("' not found.");
    case Case::accessibilityNotEnabled:
        return QStringLiteral("Accessibility is not enabled.");
    case Case::terminalScriptFailure:
        return QStringLiteral("Script invocation failure: ") + m_result.error;
    case Case::fileCreateError:
        return QStringLiteral("Cannot create config file.");
    case Case::noPermission:
        return QStringLiteral("Application cannot run without permissions to ssh config file.");
    case Case::documentIsAlreadyOpen:
        return QStringLiteral("Document is already open.");
    case Case::keychainAccessNotFound:
        return QStringLiteral("Keyring entry was not found.");
    case Case::userCanceled:
        return QStringLiteral("User canceled action");
    case Case::noInputCommandForParse:
        return QStringLiteral("No command supplied");
    case Case::timeout:
        return QStringLiteral("Timeout");
    case Case::notReadCompletely:
        // The path or entry description leads, so it should read as the start of a sentence.
        return m_text
            + QStringLiteral(" was not read completely, so saving would lose what could not be read. Fix the file in a "
                             "text editor, then open it again.");
    case Case::unnamedEntry:
        return m_text
            + QStringLiteral(" has no name. ssh refuses the whole file at a Host or Match line without a name: name "
                             "the entry or delete it, then save again.");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

QString AppError::describe(const std::exception_ptr& error)
{
    // Rethrowing lets the catch clauses sort the error by type; an AppError is caught as
    // std::exception, so its text is the untranslated English message cached in m_what.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Only this fallback text is translated; what() of a standard exception is returned as it
        // stands.
        return localized(QStringLiteral("Unknown error."));
    }
}

QString AppError::localizedDescription() const
{
    return localized(message());
}

QString AppError::recoverySuggestion() const
{
    // Only the three key cases have a suggestion: keychainAccess already puts the keyring's text
    // in its message.
    switch (m_case) {
    case Case::keyPairGenerationError:
    case Case::privateKeyExportError:
    case Case::publicKeyExportError:
        return securitySentence(m_status);
    default:
        return QString();
    }
}

NSError AppError::error() const
{
    // The code is the case's fixed code (or the status), and the domain is read from Bundle, so it
    // follows any identifier the program set.
    NSError error;
    error.domain = Bundle::mainIdentifier();
    error.code = code();
    error.userInfo.insert(QString::fromLatin1(NSError::localizedDescriptionKey), localizedDescription());
    // The suggestion key is left out when there is no suggestion, so its absence means none rather
    // than an empty text.
    if (const QString suggestion = recoverySuggestion(); !suggestion.isEmpty()) {
        error.userInfo.insert(QString::fromLatin1(NSError::localizedRecoverySuggestionErrorKey), suggestion);
    }
    return error;
}
