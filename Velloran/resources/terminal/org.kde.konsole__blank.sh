#!/bin/sh
# Opens a new Konsole window that runs the given program, through hold.sh: a program that fails keeps the
# terminal open until Enter is pressed.
# Usage: org.kde.konsole__blank.sh STATUS PROGRAM [ARGUMENT...]; STATUS is the file that receives the program's exit status
# ("" for none), each argument is passed on as one word.
if [ $# -lt 2 ]; then
    echo "No command to run." >&2
    exit 2
fi
if ! command -v konsole >/dev/null 2>&1; then
    echo "Konsole (konsole) is not installed." >&2
    exit 127
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
status=$1
shift
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
# Konsole either hands the new window to a Konsole that runs already and exits, or shows it itself and runs
# until it is closed: it runs on its own, and the program's start is what tells that it opened.
setsid konsole -e /bin/sh "$here/../hold.sh" "$work/started" "$status" "$@" </dev/null >/dev/null 2>"$work/error" &
konsole=$!
tries=0
while [ ! -e "$work/started" ]; do
    if [ -n "$konsole" ] && ! kill -0 "$konsole" 2>/dev/null; then
        wait "$konsole"
        code=$?
        konsole=
        if [ "$code" -ne 0 ] && [ ! -e "$work/started" ]; then
            cat -- "$work/error" >&2
            echo "Konsole ended with status $code." >&2
            exit 1
        fi
    fi
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "Konsole did not start the command within 30 seconds." >&2
        exit 1
    fi
    sleep 0.1
done
exit 0
