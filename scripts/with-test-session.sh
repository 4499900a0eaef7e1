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
    # A keyring of an enclosing session must not be reached: the daemon started below would hand its
    # work to it. Services the bus starts on demand get these folders too, never the real home.
    unset GNOME_KEYRING_CONTROL GNOME_KEYRING_PID SSH_AUTH_SOCK
    dbus-update-activation-environment HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
    # The daemon cannot prompt without a display: unlock the login collection with a fixed password.
    eval "$(printf test | gnome-keyring-daemon --unlock --components=secrets)"
    export GNOME_KEYRING_CONTROL
    # The daemon takes its bus name a moment after it starts, and does not print its pid: ask the bus
    # for it (waiting up to 30 s: a busy machine starts many sessions at once), so tests find the service
    # and the daemon can be stopped at the end.
    for _ in $(seq 300); do
        [ -z "${GNOME_KEYRING_PID:-}" ] || break
        GNOME_KEYRING_PID=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus \
            /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets \
            2>/dev/null | awk "{print \$2}") || true
        [ -n "$GNOME_KEYRING_PID" ] || sleep 0.1
    done
    status=0
    "$@" </dev/null || status=$?
    # "kill 0" would signal the whole process group (the caller included): only a known pid is killed.
    # Without one, the daemon ends by itself when the session bus goes away.
    if [ -n "${GNOME_KEYRING_PID:-}" ]; then
        kill "$GNOME_KEYRING_PID" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$GNOME_KEYRING_PID" 2>/dev/null || break; sleep 0.1; done
    fi
    exit $status
' with-test-session "$@"
