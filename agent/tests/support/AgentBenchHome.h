#pragma once

#include <QString>

class QTemporaryDir;

// What the agent's bench programs do before they start the agent: HOME and the XDG folders in a
// temporary folder, and one key in the Secret Service whose public key lies there.

// Points HOME and the XDG folders into `home`, then makes the key `keyName`. Answers the public
// key's path, or an empty string after saying on stderr, as `program`, why it could not.
QString prepareAgentBenchHome(const QTemporaryDir& home, const char* program, const QString& keyName);

// Deletes the keys labelled `keyName` from the Secret Service (what prepareAgentBenchHome made).
void deleteAgentBenchKeys(const QString& keyName);

// Waits until the agent accepts connections on `socketPath`; false when it did not within the time.
bool waitForAgentSocket(const QString& socketPath, int timeoutMs);
