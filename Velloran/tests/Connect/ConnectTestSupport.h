#pragma once

#include "Platform/System/OwnerAuthenticator.h"
#include "VelloranCore/Keys/KeychainItem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <optional>

namespace ConnectTest {

// Answers every question with a fixed outcome and counts the questions.
class FakeAuthenticator final : public OwnerAuthenticator {
public:
    explicit FakeAuthenticator(Outcome outcome)
        : outcome(outcome)
    {
    }
    void authenticate(const QString&, Completion completion) override
    {
        ++questions;
        completion(outcome);
    }
    std::atomic<Outcome> outcome;
    std::atomic<int> questions = 0;
};

// Whether the test session's Secret Service answers.
bool keyringAvailable();
// Stores a password that needs no authentication; returns its account.
QString storePassword(const QString& alias, const QString& password);
void removePassword(const QString& account);

// Sends a request to the port at `path` the way the askpass helper does (the bytes, then the end of
// the writing side) and reads the answer to its end; none when the port could not be reached. The
// reading gives up after a minute without bytes; `closedByPort` says whether the port ended it.
std::optional<QByteArray> request(
    const QString& path, const QByteArray& bytes, bool shutdownWrite = true, bool* closedByPort = nullptr);

// The askpass helper of the build folder.
QString askpassPath();
// The folder with the terminal scripts and the connect wrapper (the build folder's Velloran/).
QString scriptsFolder();

} // namespace ConnectTest
