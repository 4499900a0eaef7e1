#!/bin/sh
# Opens a new GNOME Terminal window that runs the given program, through hold.sh: a program that fails keeps
# the terminal open until Enter is pressed.
# Usage: org.gnome.Terminal__blank.sh STATUS PROGRAM [ARGUMENT...]; STATUS is the file that receives the program's exit status
# ("" for none), each argument is passed on as one word.
if [ $# -lt 2 ]; then
    echo "No command to run." >&2
    exit 2
fi
if ! command -v gnome-terminal >/dev/null 2>&1; then
    echo "GNOME Terminal (gnome-terminal) is not installed." >&2
    exit 127
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
status=$1
shift
# gnome-terminal returns once the terminal has started the program, with a non-zero status when it could not.
exec gnome-terminal --window -- /bin/sh "$here/../hold.sh" "" "$status" "$@"
