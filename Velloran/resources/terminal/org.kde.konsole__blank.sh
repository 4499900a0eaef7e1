#!/bin/sh
# Opens a new Konsole window that runs the given program, through hold.sh: a program that fails keeps the
# terminal open until Enter is pressed.
# Usage: org.kde.konsole__blank.sh STATUS PROGRAM [ARGUMENT...]; STATUS is the file that receives the program's exit status
# ("" for none), each argument is passed on as one word.
exec /bin/sh "$(dirname -- "$0")/run-in-konsole.sh" window "$@"
