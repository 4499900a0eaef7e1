/*
 * Keeps one process-wide authenticator behind a mutex and implements the PAM one. authenticate()
 * asks the prompt on the calling thread, then moves the password into a global thread-pool task.
 * That task runs check() for the current user and calls the completion on the worker thread.
 * check() feeds the password to PAM through converse(), runs authentication and then the account
 * check, wipes its UTF-8 copy on every return path, and maps PAM's status to an Outcome.
 */
#include "OwnerAuthenticator.h"

#include <QLoggingCategory>
#include <QThreadPool>

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcOwnerAuthenticator, "org.quorvex.osx.velloran.log.core.OwnerAuthenticator")

std::mutex sharedMutex;
// Created lazily by shared(). After setShared(nullptr), the next shared() call builds a new
// authenticator without a prompt.
std::shared_ptr<OwnerAuthenticator> sharedAuthenticator;

// Points at check()'s local secret, so it is valid only while check() is inside its PAM calls.
struct Conversation {
    const QByteArray* password;
};

// Answers every hidden prompt with the password; anything else PAM asks has no answer here.
int converse(int count, const pam_message** messages, pam_response** responses, void* data)
{
    const auto* conversation = static_cast<const Conversation*>(data);
    // PAM takes the array and each resp and releases them with free, so they come from calloc and
    // strdup. calloc also leaves resp null for messages that get no answer.
    auto* replies = static_cast<pam_response*>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies) {
        return PAM_BUF_ERR;
    }
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            replies[i].resp = ::strdup(conversation->password->constData());
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        // Any other style, such as a visible prompt, has no answer here. The answers already
        // copied are wiped and freed because PAM will not receive the array, and the whole
        // conversation fails.
        default:
            for (int j = 0; j < i; ++j) {
                if (replies[j].resp) {
                    explicit_bzero(replies[j].resp, std::strlen(replies[j].resp));
                    std::free(replies[j].resp);
                }
            }
            std::free(replies);
            return PAM_CONV_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

} // namespace

int OwnerAuthenticator::securityStatus(Outcome outcome)
{
    switch (outcome) {
    case Outcome::granted:
        return 0;
    case Outcome::canceled:
        return -128;
    case Outcome::denied:
        return -25293;
    case Outcome::unavailable:
        return -25308;
    }
    // Reached only for a value outside the enumerators, which is treated like unavailable.
    return -25308;
}

std::shared_ptr<OwnerAuthenticator> OwnerAuthenticator::shared()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedAuthenticator) {
        // The prompt is an empty std::function, so authenticate() reports unavailable until the
        // application calls setShared.
        sharedAuthenticator = std::make_shared<PamOwnerAuthenticator>(PamOwnerAuthenticator::PasswordPrompt());
    }
    return sharedAuthenticator;
}

void OwnerAuthenticator::setShared(std::shared_ptr<OwnerAuthenticator> authenticator)
{
    std::lock_guard lock(sharedMutex);
    sharedAuthenticator = std::move(authenticator);
}

PamOwnerAuthenticator::PamOwnerAuthenticator(PasswordPrompt prompt, QString service)
    : m_prompt(std::move(prompt))
    , m_service(std::move(service))
{
}

void PamOwnerAuthenticator::authenticate(const QString& reason, Completion completion)
{
    // In this case and on cancel, the completion runs on the caller's thread before authenticate()
    // returns.
    if (!m_prompt) {
        qCWarning(lcOwnerAuthenticator) << "No password prompt installed";
        completion(Outcome::unavailable);
        return;
    }
    std::optional<QString> password = m_prompt(reason);
    if (!password) {
        completion(Outcome::canceled);
        return;
    }
    // The password is moved into the task, so the prompt's copy does not stay on this thread.
    QThreadPool::globalInstance()->start(
        [service = m_service, password = std::move(*password), completion = std::move(completion)]() mutable {
            const Outcome outcome = check(currentUser(), password, service);
            // Overwrites the characters before the completion runs; fill keeps the length, so
            // every character is replaced.
            password.fill(QChar(0));
            completion(outcome);
        });
}

PamOwnerAuthenticator::Outcome PamOwnerAuthenticator::check(
    const QString& user, const QString& password, const QString& service)
{
    // An empty name comes from currentUser() when the lookup failed.
    if (user.isEmpty()) {
        return Outcome::unavailable;
    }
    QByteArray secret = password.toUtf8();
    Conversation conversation { &secret };
    const pam_conv conv { converse, &conversation };
    pam_handle_t* handle = nullptr;
    int status = ::pam_start(service.toUtf8().constData(), user.toUtf8().constData(), &conv, &handle);
    if (status != PAM_SUCCESS) {
        qCWarning(lcOwnerAuthenticator) << "Cannot start PAM service" << service << status;
        explicit_bzero(secret.data(), size_t(secret.size()));
        return Outcome::unavailable;
    }
    // The account check runs only after the password is accepted. An expired or locked account is
    // therefore denied even with the right password.
    status = ::pam_authenticate(handle, PAM_SILENT);
    if (status == PAM_SUCCESS) {
        status = ::pam_acct_mgmt(handle, PAM_SILENT);
    }
    if (status != PAM_SUCCESS) {
        qCDebug(lcOwnerAuthenticator) << "PAM refused:" << ::pam_strerror(handle, status);
    }
    ::pam_end(handle, status);
    explicit_bzero(secret.data(), size_t(secret.size()));
    // For example, a wrong password gives PAM_AUTH_ERR, which maps to denied. A broken module or
    // configuration maps to unavailable, because the answer says nothing about the password.
    switch (status) {
    case PAM_SUCCESS:
        return Outcome::granted;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_PERM_DENIED:
    case PAM_ACCT_EXPIRED:
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_MAXTRIES:
        return Outcome::denied;
    default:
        return Outcome::unavailable;
    }
}

QString PamOwnerAuthenticator::currentUser()
{
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // Same fixed buffer as the shell lookup. A failed lookup gives an empty name, which check()
    // turns into unavailable.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        return {};
    }
    return QString::fromLocal8Bit(found->pw_name);
}
