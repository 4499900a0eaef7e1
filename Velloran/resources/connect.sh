#!/bin/sh
# Runs a connection whose host has a stored password: ssh asks velloran-askpass (beside this script)
# for every question, and the helper gets the password from the application's password port.
# Usage: connect.sh ACCOUNT PORT USER HOST PROGRAM [ARGUMENT...]
#   ACCOUNT  the keyring account of the host's password (an identifier, never the password)
#   PORT     the path of the application's password port
#   USER     the user ssh logs in as, and
#   HOST     the host name ssh shows in its password question (the host key alias when one is set):
#            only the question for exactly this account gets the stored password
# PROGRAM and its arguments are run as they are given, as a child of this script: the helper answers
# only an ssh whose chain of parents reaches this script's pid without passing another ssh (a jump
# host's ssh runs below the connection's own).
if [ $# -lt 5 ]; then
    echo "usage: connect.sh ACCOUNT PORT USER HOST PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
SSH_ASKPASS="$here/velloran-askpass"
SSH_ASKPASS_REQUIRE=force
VELLORAN_PASSWORD_ACCOUNT=$1
VELLORAN_PASSWORD_PORT=$2
VELLORAN_PASSWORD_USER=$3
VELLORAN_PASSWORD_HOST=$4
VELLORAN_WRAPPER_PID=$$
shift 4
# Remembers, for this connection only, that the helper has handed out the password.
VELLORAN_ASKPASS_STATE=$(mktemp -d) || exit 1
export SSH_ASKPASS SSH_ASKPASS_REQUIRE VELLORAN_PASSWORD_ACCOUNT VELLORAN_PASSWORD_PORT VELLORAN_PASSWORD_USER \
    VELLORAN_PASSWORD_HOST VELLORAN_ASKPASS_STATE VELLORAN_WRAPPER_PID
"$@"
status=$?
rm -rf -- "$VELLORAN_ASKPASS_STATE"
exit $status
