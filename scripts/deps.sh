#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when everything is present.
# Usage: scripts/deps.sh build|test
set -euo pipefail

# qt6-qpa-plugins: the desktop platforms (X11, Wayland) the application window needs; fonts-fork-awesome:
# the entry icons; dpkg-dev: dpkg-shlibdeps, with which `cpack -G DEB` declares the package's libraries.
packages=(build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev qt6-qpa-plugins libssl-dev libsecret-1-dev libglib2.0-dev libpam0g-dev libdbus-1-dev
    openssh-client fonts-fork-awesome dpkg-dev)
if [ "${1:-build}" = test ]; then
    # ccache: a clean clone on a machine that built before reuses what that build compiled. xvfb and
    # xdotool: the start-up tests drive the real program's windows on an X server of their own; openbox
    # frames them there, as a desktop does, for the test that windows open where they were.
    packages+=(libgtest-dev libgmock-dev dbus dbus-bin gnome-keyring openssh-server fish libglib2.0-bin ccache
        xvfb xdotool openbox)
fi

missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# sshd (started by the agent's login test) needs its privilege-separation folder, which lives on a
# tmpfs that a reboot empties.
if [ "${1:-build}" = test ] && [ ! -d /run/sshd ]; then
    "${sudo[@]}" mkdir -p -m 0755 /run/sshd
fi

[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has empty package lists; refresh them when any package is unknown to apt.
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
    "${sudo[@]}" apt-get update -q
fi
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
