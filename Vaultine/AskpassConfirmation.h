#pragma once

#include <QString>

#include <chrono>

// Asks the user to confirm the use of a key through OpenSSH's askpass program, as `ssh-add -c`
// keys are confirmed: $SSH_ASKPASS (else /usr/bin/ssh-askpass) runs with SSH_ASKPASS_PROMPT=confirm
// and the prompt as its one argument; exit status 0 means yes.
class AskpassConfirmation {
public:
    // The prompt for a key: its title and its SHA-256 fingerprint.
    static QString prompt(const QString& title, const QString& fingerprint);

    // True only when the askpass program runs and exits with 0 within the time limit; a missing
    // program, a refusal, a crash or the time limit give false (the program is then killed).
    static bool confirm(const QString& prompt, std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The program confirm() runs.
    static QString program();
};
