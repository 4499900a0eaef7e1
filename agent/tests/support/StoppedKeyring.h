#pragma once

#include <sys/types.h>

// The test session's keyring daemon, stopped with SIGSTOP for the guard's lifetime, as a hung daemon
// looks to its clients: its bus name stays owned and messages to it are queued, never answered.
// SIGCONT on destruction, whatever the test did meanwhile.
class StoppedKeyring {
public:
    StoppedKeyring();
    ~StoppedKeyring();
    StoppedKeyring(const StoppedKeyring&) = delete;
    StoppedKeyring& operator=(const StoppedKeyring&) = delete;

    // False when the daemon's process could not be found or signalled.
    bool isStopped() const { return m_pid > 0; }

    // The process that owns the Secret Service's bus name, or 0.
    static pid_t daemonPid();
    // Unlocks the login collection with the test session's fixed password, through gnome-keyring's own
    // interface (the standard one would need a prompt, and there is no display). Starts the daemon
    // through the bus when it is not running.
    static bool unlockLoginCollection();
    // Hands HOME, the XDG folders and the keyring's control folder of that daemon to the bus, for the
    // services it starts on demand.
    static bool shareEnvironmentForActivation(pid_t daemon);

private:
    pid_t m_pid = 0;
};
