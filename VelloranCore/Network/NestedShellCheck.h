#pragma once

#include "VelloranCore/Network/ConnectionCommand.h"

#include <QString>

#include <optional>
#include <vector>

// Finds the places in a command-line template where a host's value reaches a second interpreter that
// reads it anew: the arguments of `eval`; the script of `sh -c` (bash, zsh and the other shells, their
// -o and -O options skipped), of `su -c`, `script -c` and `flock -c`; the shell command of `watch`,
// `xterm -e` and tmux's new-session, new-window, split-window and the like; the string that `env -S`
// splits into words; the code of `python3 -c`; the values of ssh's `-o ProxyCommand=…` and
// `-o LocalCommand=…`, which ssh hands to the user's shell; ssh's remote command (what follows its
// destination), which ssh joins into one command for the host's shell; and, whatever the program,
// quoted text that holds a placeholder and more than plain characters (letters, digits, ". _ - @ : /"):
// text written for a program to read again, as perl, awk, ruby or node read their code. The template's
// own shell keeps each value one word; such a second interpreter reads it anew, so a host name like
// "x;rm -rf ~" would run there.
//
// The template is read as a shell reads words: quotes, backslashes, blanks and the operators that
// end a command (; & | ( ) and line ends). It is a warning for the user, not a guard (the connector
// gives a template of the user's only plain values): a template that hides the second interpreter
// further (a variable, a function, a program it does not know) is not found.
class NestedShellCheck {
public:
    enum class Place {
        eval,
        shellScript,
        splitString,
        interpreter,
        proxyCommand,
        localCommand,
        remoteCommand,
        quotedText
    };
    struct Finding {
        Place place;
        // The construct as the user wrote it: "eval", "bash -lc", "su -c", "tmux new-session",
        // "env -S", "python3 -c", "ProxyCommand", "LocalCommand"; "ssh" for its remote command; for
        // quoted text, the program given it ("perl").
        QString construct;
        bool operator==(const Finding&) const = default;
    };

    // The first such place that holds a placeholder; none when no placeholder sits in one.
    static std::optional<Finding> find(const std::vector<ConnectionCommand::Part>& parts);
};
