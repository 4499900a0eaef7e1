#!/usr/bin/env bash
# Usage: corpus-verdicts.sh TOOL CORPUS
# For every corpus config, good and bad, and every alias it lists: the model of ssh's reading (TOOL is
# ssh_reading) accepts the config for the alias exactly when `ssh -G` does; an undecided verdict
# allows either answer.
set -euo pipefail
tool=$1 corpus=$2
if [ ! -f "$corpus/lib.sh" ]; then
    echo "no config corpus at $corpus: skipped"
    exit 77
fi
if ! command -v ssh >/dev/null; then
    echo "ssh is not installed: skipped"
    exit 77
fi
# shellcheck source=/dev/null
source "$corpus/lib.sh"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
failed=0 compared=0
for case_dir in "$corpus"/configs/*/ "$corpus"/bad/*/; do
    [ -f "$case_dir/config" ] && [ -f "$case_dir/aliases" ] || continue
    home=$(mktemp -d)
    # The copy ends in a search that finds nothing in most cases: not a failure.
    materialise "$case_dir" "$home" || true
    mapfile -t aliases < <(grep -v '^$' "$case_dir/aliases")
    model=$(HOME="$home" "$tool" verdicts "$home/.ssh/config" "${aliases[@]}")
    for alias in "${aliases[@]}"; do
        if HOME="$home" timeout 30 ssh -G -F "$home/.ssh/config" -- "$alias" </dev/null >/dev/null 2>&1; then
            ssh_says=accepted
        else
            ssh_says=refused
        fi
        says=$(printf '%s\n' "$model" | awk -F '\t' -v a="$alias" '$1 == a { print $2; exit }')
        compared=$((compared + 1))
        if [ "$says" != "$ssh_says" ] && [ "$says" != undecided ]; then
            echo "$(basename "$case_dir") $alias: ssh -G says $ssh_says, the model says ${says:-nothing}"
            failed=1
        fi
    done
    rm -rf "$home"
done
echo "$compared verdicts compared"
exit $failed
