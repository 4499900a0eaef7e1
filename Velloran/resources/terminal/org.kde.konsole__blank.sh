#!/bin/sh
# Opens a new Konsole window that runs the given program.
# Usage: org.kde.konsole__blank.sh PROGRAM [ARGUMENT...]; each argument is passed on as one word.
if [ $# -lt 1 ]; then
    echo "No command to run." >&2
    exit 2
fi
if ! command -v konsole >/dev/null 2>&1; then
    echo "Konsole (konsole) is not installed." >&2
    exit 127
fi
# A Konsole started here would keep this script waiting until its window closes: it runs on its own.
setsid konsole -e "$@" </dev/null >/dev/null 2>&1 &
