#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Proves that the person at the computer is the user who owns the account, before a secret of that
// user is shown. The application installs the real authenticator; tests install a fake one.
class OwnerAuthenticator {
public:
    enum class Outcome {
        granted,
        canceled, // the user gave up
        denied, // the proof was wrong
        unavailable, // no way to ask (no prompt, the check could not run)
    };
    using Completion = std::function<void(Outcome)>;

    virtual ~OwnerAuthenticator() = default;

    // Asks the owner, naming the reason. The completion runs exactly once, on whatever thread the
    // answer arrives on (possibly before this returns).
    virtual void authenticate(const QString& reason, Completion completion) = 0;

    // The keychain status that stands for an outcome: 0, -128 (user cancelled), -25293
    // (authentication failed) or -25308 (interaction not allowed).
    static int securityStatus(Outcome outcome);

    // The authenticator used by the core; PamOwnerAuthenticator without a prompt until the
    // application installs its own.
    static std::shared_ptr<OwnerAuthenticator> shared();
    static void setShared(std::shared_ptr<OwnerAuthenticator> authenticator);
};

// Asks for the user's login password through a prompt that the application supplies (a dialog) and
// checks it with PAM, the way the screen locker does: a normal user can check only their own
// password (pam_unix asks unix_chkpwd), and a wrong one costs PAM's own delay.
class PamOwnerAuthenticator final : public OwnerAuthenticator {
public:
    // Runs on the thread that calls authenticate(); returns the password, or nothing when the user
    // cancelled.
    using PasswordPrompt = std::function<std::optional<QString>(const QString& reason)>;

    explicit PamOwnerAuthenticator(PasswordPrompt prompt, QString service = QStringLiteral("login"));

    // Prompts on the calling thread, then checks on a worker thread, where the completion runs.
    void authenticate(const QString& reason, Completion completion) override;

    // Checks a password for a user with the PAM service; blocks for the check (seconds when wrong).
    static Outcome check(const QString& user, const QString& password, const QString& service);

    // The current user's login name from the user database.
    static QString currentUser();

private:
    PasswordPrompt m_prompt;
    QString m_service;
};
