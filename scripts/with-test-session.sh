#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring and temporary HOME,
# XDG and runtime folders, so tests never see the user's own keyring or files.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }

exec dbus-run-session -- bash -c '
    set -e
    scratch=$(mktemp -d)
    trap "rm -rf \"$scratch\"" EXIT
    export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
    export XDG_CACHE_HOME=$scratch/home/.cache XDG_RUNTIME_DIR=$scratch/run
    mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR" "$HOME"
    # The daemon cannot prompt without a display: unlock the login collection with a fixed password.
    eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    status=0
    "$@" </dev/null || status=$?
    kill "${GNOME_KEYRING_PID:-0}" 2>/dev/null || true
    exit $status
' with-test-session "$@"
