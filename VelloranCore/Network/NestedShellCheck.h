#pragma once

#include "VelloranCore/Network/ConnectionCommand.h"

#include <QString>

#include <optional>
#include <vector>

// Finds the places in a command-line template where a host's value reaches a second local shell that
// runs it as code: the arguments of `eval`, the script of `sh -c` (bash, zsh and the other shells,
// `su -c`), and the values of ssh's `-o ProxyCommand=…` and `-o LocalCommand=…`, which ssh hands to
// the user's shell. The template's own shell keeps each value one word; such a second shell reads it
// anew, so a host name like "x;rm -rf ~" would run there. A remote command (what follows ssh's
// destination) runs on the host and is the template's own business.
//
// The template is read as a shell reads words: quotes, backslashes, blanks and the operators that
// end a command (; & | ( ) and line ends). It is a warning for the user, not a guard: a template that
// hides the second shell further (a variable, a function) is not found.
class NestedShellCheck {
public:
    enum class Place { eval, shellScript, proxyCommand, localCommand };
    struct Finding {
        Place place;
        // The construct as the user wrote it: "eval", "bash -lc", "ProxyCommand", "LocalCommand".
        QString construct;
        bool operator==(const Finding&) const = default;
    };

    // The first such place that holds a placeholder; none when no placeholder sits in one.
    static std::optional<Finding> find(const std::vector<ConnectionCommand::Part>& parts);
};
