#include "TemplateParts.h"

#include "VelloranCore/Network/NestedShellCheck.h"

#include <gtest/gtest.h>

namespace {

using Part = ConnectionCommand::Part;
using Place = NestedShellCheck::Place;

TEST(NestedShellCheck, PlaceholdersThatASecondLocalShellRunsAsCode)
{
    const struct {
        const char* text;
        std::optional<Place> place;
        const char* construct;
    } cases[] = {
        // The template's own shell keeps a value one word: no second shell.
        { "ssh {alias}", std::nullopt, "" },
        { "ssh -p {port} {user}@{hostname}", std::nullopt, "" },
        { "ssh -o User={user} {hostname}", std::nullopt, "" },
        { "ssh -o ProxyCommand='nc %h %p' {alias}", std::nullopt, "" },
        { "sh -c 'exec ssh \"$1\"' sh {alias}", std::nullopt, "" },
        { "echo eval; ssh {alias}", std::nullopt, "" },
        { "# eval {alias}\nssh {alias}", std::nullopt, "" },
        // ssh joins its remote command into one command for the host's shell, which reads a value anew.
        { "ssh {alias} 'eval {user}'", Place::remoteCommand, "ssh" },
        { "ssh -t -l root {hostname} sh -c 'cd /srv/{alias} && exec bash'", Place::remoteCommand, "ssh" },
        { "ssh -o ServerAliveInterval=5 {alias} -- bash -c {user}", Place::remoteCommand, "ssh" },
        { "ssh {alias} tmux new -s {user}", Place::remoteCommand, "ssh" },
        { "ssh {alias} tmux attach", std::nullopt, "" },
        // Quoted text with a placeholder is written for a program to read, whichever program it is.
        { "perl -e 'system(\"ssh {user}\\@{hostname}\")'", Place::quotedText, "perl" },
        { "awk 'BEGIN{system(\"ssh {user}@{hostname}\")}'", Place::quotedText, "awk" },
        { "/usr/bin/ruby -e \"exec 'ssh', '{alias}'\"", Place::quotedText, "ruby" },
        { "node -e \"require('child_process').execSync('ssh {alias}')\"", Place::quotedText, "node" },
        { "notify-send \"Connecting to {alias}\"; ssh {alias}", Place::quotedText, "notify-send" },
        // A quoted value, or one in a plain word or path, gives a program nothing to read but a name.
        { "ssh \"{user}@{hostname}\"", std::nullopt, "" },
        { "ssh -i '/keys/{alias}.key' \"{alias}\"", std::nullopt, "" },
        // eval, in every spelling of its arguments.
        { "eval ssh {alias}", Place::eval, "eval" },
        { "eval \"ssh {alias}\"", Place::eval, "eval" },
        { "cd /tmp && eval 'ssh '{hostname}", Place::eval, "eval" },
        // A shell's script.
        { "sh -c 'ssh {alias}'", Place::shellScript, "sh -c" },
        { "/bin/bash -lc \"ssh {user}@{hostname}\"", Place::shellScript, "bash -lc" },
        { "exec zsh -i -c ssh\\ {alias}", Place::shellScript, "zsh -c" },
        { "sudo -u admin dash -c \"ping -c1 {hostname}\"", Place::shellScript, "dash -c" },
        { "su -c 'ssh {alias}' admin", Place::shellScript, "su -c" },
        // Shell options with an argument before the script.
        { "bash -o pipefail -c 'ssh {user}@{hostname} | tee log'", Place::shellScript, "bash -c" },
        { "bash -O extglob -c \"ssh {alias}\"", Place::shellScript, "bash -c" },
        { "bash +o history -c 'ssh {alias}'", Place::shellScript, "bash -c" },
        { "bash -o pipefail ssh-helper {alias}", std::nullopt, "" },
        // Programs that hand an argument to a shell.
        { "su root -c 'ssh {user}@{hostname}'", Place::shellScript, "su -c" },
        { "su - admin --command=\"ssh {alias}\"", Place::shellScript, "su --command" },
        { "su {user}", std::nullopt, "" },
        { "script -qc 'ssh {alias}' /dev/null", Place::shellScript, "script -qc" },
        { "script -q typescript ssh {alias}", std::nullopt, "" },
        { "flock /tmp/ssh.lock -c 'ssh {user}@{hostname}'", Place::shellScript, "flock -c" },
        { "flock -n /tmp/{alias}.lock ssh {alias}", std::nullopt, "" },
        { "tmux new-session 'ssh {user}@{hostname}'", Place::shellScript, "tmux new-session" },
        { "tmux new -s {alias} ssh {alias}", Place::shellScript, "tmux new" },
        { "tmux new-session -s {alias}", std::nullopt, "" },
        { "watch -n 5 ssh {alias} uptime", Place::shellScript, "watch" },
        { "watch -n {port} date", std::nullopt, "" },
        { "xterm -T {alias} -e ssh {alias}", Place::shellScript, "xterm -e" },
        { "xterm -T {alias}", std::nullopt, "" },
        // Programs that read an argument as code of their own or split it as a shell would.
        { "env -S 'ssh {user}@{hostname}'", Place::splitString, "env -S" },
        { "env TERM=xterm ssh {alias}", std::nullopt, "" },
        { "python3 -c 'import os; os.execvp(\"ssh\", [\"ssh\", \"{alias}\"])'", Place::interpreter, "python3 -c" },
        { "python3 -c 'import sys, os; os.execvp(\"ssh\", sys.argv)' ssh {alias}", std::nullopt, "" },
        // ssh runs these two with the user's shell.
        { "ssh -o ProxyCommand=\"ssh -W %h:%p {user}@bastion\" {alias}", Place::proxyCommand, "ProxyCommand" },
        { "ssh -oproxycommand='nc {hostname} 22' {alias}", Place::proxyCommand, "ProxyCommand" },
        { "ssh -o 'ProxyCommand nc {hostname} %p' {alias}", Place::proxyCommand, "ProxyCommand" },
        { "ssh -o PermitLocalCommand=yes -o LocalCommand='notify-send {alias}' {alias}", Place::localCommand,
            "LocalCommand" },
        { "scp -o ProxyCommand=\"nc {hostname} 22\" file {alias}:", Place::proxyCommand, "ProxyCommand" },
    };
    for (const auto& entry : cases) {
        const QString text = QString::fromUtf8(entry.text);
        const auto finding = NestedShellCheck::find(templateOf(text));
        ASSERT_EQ(finding.has_value(), entry.place.has_value()) << entry.text;
        if (finding) {
            EXPECT_EQ(finding->place, *entry.place) << entry.text;
            EXPECT_EQ(finding->construct, QString::fromUtf8(entry.construct)) << entry.text;
        }
    }

    // A placeholder's own prefix and suffix are template text like any other.
    EXPECT_TRUE(NestedShellCheck::find({ Part::string(QStringLiteral("sh -c ")),
        Part(Part::Option::hostname, QStringLiteral("'ssh "), QStringLiteral("'")) }));
    EXPECT_FALSE(NestedShellCheck::find({ Part::string(QStringLiteral("ssh ")),
        Part(Part::Option::hostname, QStringLiteral("'"), QStringLiteral("' 'eval x'")) }));
}

} // namespace
