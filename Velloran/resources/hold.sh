#!/bin/sh
# Runs a program in a terminal tab that closes when the program ends. A program that fails leaves the
# tab open with a line that says so until Enter is pressed, so that what it printed (a refused login, a
# changed host key, the output of ssh-copy-id) can be read; one that succeeds closes the tab at once.
# Usage: hold.sh STARTED STATUS PROGRAM [ARGUMENT...]
#   STARTED  a file created as the program starts, telling the script that opened the terminal that
#            it did; "" for none
#   STATUS   a file that receives the program's exit status as a decimal line once it ended (written
#            whole, under its final name only when complete); "" for none
# PROGRAM and its arguments are run as they are given.
if [ $# -lt 3 ]; then
    echo "usage: hold.sh STARTED STATUS PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
started=$1
status_file=$2
shift 2
# The files below go into folders that may be gone by the time they are written, and another user
# could have made a folder of that name with a link in it: ">" never replaces or writes through an
# existing file or link.
set -C

# Nobody may be waiting any more (the folder gone with the window that asked): that is no error here.
report() {
    if [ -n "$status_file" ]; then
        printf '%s\n' "$1" 2>/dev/null > "$status_file.part" && mv -fT -- "$status_file.part" "$status_file" 2>/dev/null
    fi
}

# A tab closed while the program runs ends it without a status of its own: it did not succeed.
trap 'report 129; exit 129' HUP
trap 'report 143; exit 143' TERM
if [ -n "$started" ]; then
    # The opening script may have given up waiting and removed the file's folder.
    true 2>/dev/null > "$started"
fi
"$@"
status=$?
trap - HUP TERM
report "$status"
if [ "$status" -ne 0 ]; then
    printf '\n[The command ended with status %s. Press Enter to close.]\n' "$status"
    read -r _ || true
fi
exit "$status"
