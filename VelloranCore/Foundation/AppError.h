#pragma once

#include "VelloranCore/Foundation/NSError.h"
#include "VelloranCore/Foundation/NSTask.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>

// The error thrown across the system. Each case has a fixed code and English message; error() turns
// it into an NSError for alerts. Values are plain and immutable and may cross threads.
class AppError : public std::exception {
public:
    enum class Case {
        genericError,
        urlNotValid,
        keyPairGenerationError,
        privateKeyExportError,
        publicKeyExportError,
        keychainAccess,
        cannotReadFile,
        terminalScriptNotFound,
        commandLineParseError,
        keysManagerError,
        accessibilityNotEnabled,
        terminalScriptFailure,
        fileCreateError,
        noPermission,
        documentIsAlreadyOpen,
        keychainAccessNotFound,
        userCanceled,
        noInputCommandForParse,
        timeout,
        notReadCompletely,
        unnamedEntry,
    };

    static AppError genericError(const QString& text);
    static AppError urlNotValid(const QString& description);
    static AppError keyPairGenerationError(std::int32_t errorCode);
    static AppError privateKeyExportError(std::int32_t errorCode);
    static AppError publicKeyExportError(std::int32_t errorCode);
    static AppError keychainAccess(std::int32_t status);
    static AppError cannotReadFile(const QUrl& url);
    static AppError terminalScriptNotFound(const QString& desktopId);
    static AppError commandLineParseError(const QString& description);
    static AppError keysManagerError(const QString& text);
    static AppError accessibilityNotEnabled(const QString& text);
    static AppError terminalScriptFailure(const NSTask::Result& result, const QString& scriptName);
    static AppError fileCreateError();
    static AppError noPermission();
    static AppError documentIsAlreadyOpen();
    static AppError keychainAccessNotFound();
    static AppError userCanceled();
    static AppError noInputCommandForParse();
    static AppError timeout();
    // A save refused because the file at `path` was not read to its end: writing would lose the rest.
    static AppError notReadCompletely(const QString& path);
    // A save refused because an entry has no name; `entry` tells the user which one ("The host after
    // “web”").
    static AppError unnamedEntry(const QString& entry);

    // The text of a caught exception for logs and alerts: what() of a standard exception (an AppError's
    // is its message), "Unknown error." for anything else.
    static QString describe(const std::exception_ptr& error);

    Case kind() const { return m_case; }
    // The payloads: the text (generic, URL, parse, keys-manager, accessibility cases, the terminal's desktop id, the
    // script name, the unread path, the unnamed entry), the status or error code, the URL and the child-process result
    // of their cases.
    const QString& text() const { return m_text; }
    std::int32_t status() const { return m_status; }
    const QUrl& url() const { return m_url; }
    const NSTask::Result& result() const { return m_result; }

    // The code of the case (the status itself for the three key cases).
    qint64 code() const;
    // The English message, before translation.
    QString message() const;
    // The message translated for the user (unchanged when there is no translation).
    QString localizedDescription() const;
    // The keychain's text for the status, for the three key cases; empty otherwise.
    QString recoverySuggestion() const;
    // The error in the form the platform's error presentation takes; the domain is the running
    // program's bundle identifier.
    NSError error() const;

    const char* what() const noexcept override { return m_what.constData(); }

private:
    explicit AppError(Case kind);

    Case m_case;
    QString m_text;
    std::int32_t m_status = 0;
    QUrl m_url;
    NSTask::Result m_result;
    QByteArray m_what;
};
