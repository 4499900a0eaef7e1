#!/usr/bin/env bash
# Usage: corpus-roundtrip.sh TOOL CORPUS
# Saves every corpus config twice with TOOL (config_roundtrip): ssh -G must mean the same before and
# after, and the second save must not change a byte of the main file.
set -euo pipefail
tool=$1 corpus=$2
if [ ! -x "$corpus/check-roundtrip.sh" ]; then
    echo "no config corpus at $corpus: skipped"
    exit 77
fi
if ! command -v ssh >/dev/null; then
    echo "ssh is not installed: skipped"
    exit 77
fi
# The checker gives each case a temporary HOME: the tool's settings go there too, never to the folders
# of the session or of the user.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
# shellcheck disable=SC2016 # expanded by the checker's shell
exec "$corpus/check-roundtrip.sh" \
    "'$tool' --write \"\$1\" >/dev/null && cp \"\$1\" \"\$1.first\" && '$tool' --write \"\$1\" >/dev/null && cmp \"\$1\" \"\$1.first\" && rm \"\$1.first\""
