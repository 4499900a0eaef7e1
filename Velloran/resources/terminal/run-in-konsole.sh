#!/bin/sh
# Runs a program in a new tab or window of Konsole, through hold.sh: a program that fails keeps the
# terminal open until Enter is pressed. Shared by org.kde.konsole.sh and org.kde.konsole__blank.sh.
# Usage: run-in-konsole.sh tab|window STATUS PROGRAM [ARGUMENT...]; STATUS is the file that receives the
# program's exit status ("" for none), each argument is passed on as one word.
if [ $# -lt 3 ]; then
    echo "No command to run." >&2
    exit 2
fi
if ! command -v konsole >/dev/null 2>&1; then
    echo "Konsole (konsole) is not installed." >&2
    exit 127
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
case $1 in
tab) where=--new-tab ;;
window) where= ;;
*)
    echo "Neither tab nor window: $1" >&2
    exit 2
    ;;
esac
status=$2
shift 2
# Nothing here writes through a file or link that is already there.
set -C
work=$(mktemp -d) || exit 1
trap 'rm -rf -- "$work"' EXIT
# Konsole either hands the new tab or window to a Konsole that runs already and exits, or shows it itself
# and runs until it is closed: it runs on its own, and the program's start is what tells that it opened.
# $where is one option or none.
# shellcheck disable=SC2086
setsid konsole $where -e /bin/sh "$here/../hold.sh" "$work/started" "$status" "$@" </dev/null >/dev/null 2>"$work/error" &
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
