#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the application on the user's config.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh build

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORAN_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

exec "$build/Velloran/velloran" "$@"
