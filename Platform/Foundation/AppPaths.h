#pragma once

#include <QString>

// Where the application and the agent keep their files. Both programs take the agent's data folder
// and socket path from here, so they always agree on where the socket lives.
namespace AppPaths {

// The application's bundle identifier, also the name of its settings and data folders.
inline constexpr const char* applicationId = "org.quorvex.osx.velloran";
// The agent's bundle identifier.
inline constexpr const char* agentId = "org.quorvex.osx.velloran.agent";
// File name of the agent's socket inside its data folder.
inline constexpr const char* agentSocketName = "socket.ssh";
// File name of the agent's pid file inside its data folder.
inline constexpr const char* agentPidFileName = "agent.pid";

// The user's real home folder: $HOME when it is an absolute path, else the password database's entry,
// else "/". ssh resolves "~" the same way, so the editor and ssh agree on which files a config reaches.
QString homeFolder();

// $XDG_DATA_HOME (when absolute) or ~/.local/share, without a trailing slash.
QString dataHome();

// The data folder of the program with the given identifier: dataHome()/<id>. Nothing is created.
QString dataFolder(const QString& identifier);

// Creates the data folder (and its parents) when missing and gives it mode 0700; returns false and
// fills error when it cannot be created or is not a folder.
bool ensureDataFolder(const QString& identifier, QString* error = nullptr);

// Absolute path of the agent's socket: dataFolder(agentId)/socket.ssh.
QString agentSocketPath();

// Absolute path of the agent's pid file: dataFolder(agentId)/agent.pid.
QString agentPidFilePath();

} // namespace AppPaths
