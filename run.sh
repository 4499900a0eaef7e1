#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts the application on the user's config.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh build

build=build-release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLORAN_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"

app="$build/Velloran/velloran"
if [ ! -x "$app" ]; then
    echo "Built the libraries and the agent; there is no application to start yet."
    exit 0
fi
exec "$app" "$@"
