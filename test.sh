#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# every test inside a private D-Bus session with its own Secret Service.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test

build=build-test
launcher=()
if command -v ccache >/dev/null; then
    # Paths below the checkout are hashed relative to it, and the working folder is left out, so a clean
    # clone in another folder hits what an earlier build on this machine compiled.
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLORAN_SANITIZE=ON -DVELLORAN_WERROR=ON \
    "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "${VELLORAN_JOBS:-$(nproc)}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# A failing program's output is printed whole: only its failed tests, not the hundreds that passed.
export GTEST_BRIEF=1
scripts/with-test-session.sh ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" "$@"
