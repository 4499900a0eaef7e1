#!/bin/sh
# Runs a connection whose host has a stored password: ssh asks velloran-askpass (beside this script)
# for every question, and the helper gets the password from the application's password port.
# Usage: connect.sh ACCOUNT PORT PROGRAM [ARGUMENT...]
#   ACCOUNT  the keyring account of the host's password (an identifier, never the password)
#   PORT     the path of the application's password port
# PROGRAM and its arguments are run as they are given.
if [ $# -lt 3 ]; then
    echo "usage: connect.sh ACCOUNT PORT PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
here=$(CDPATH='' cd -- "$(dirname -- "$0")" && pwd) || exit 1
SSH_ASKPASS="$here/velloran-askpass"
SSH_ASKPASS_REQUIRE=force
VELLORAN_PASSWORD_ACCOUNT=$1
VELLORAN_PASSWORD_PORT=$2
shift 2
# Remembers, for this connection only, that the helper has handed out the password.
VELLORAN_ASKPASS_STATE=$(mktemp -d) || exit 1
export SSH_ASKPASS SSH_ASKPASS_REQUIRE VELLORAN_PASSWORD_ACCOUNT VELLORAN_PASSWORD_PORT VELLORAN_ASKPASS_STATE
"$@"
status=$?
rm -rf -- "$VELLORAN_ASKPASS_STATE"
exit $status
