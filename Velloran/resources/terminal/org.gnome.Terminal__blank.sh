#!/bin/sh
# Opens a new GNOME Terminal window that runs the given program.
# Usage: org.gnome.Terminal__blank.sh PROGRAM [ARGUMENT...]; each argument is passed on as one word.
if [ $# -lt 1 ]; then
    echo "No command to run." >&2
    exit 2
fi
if ! command -v gnome-terminal >/dev/null 2>&1; then
    echo "GNOME Terminal (gnome-terminal) is not installed." >&2
    exit 127
fi
exec gnome-terminal --window -- "$@"
