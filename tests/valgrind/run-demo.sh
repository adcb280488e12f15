#!/usr/bin/env bash
# Runs the demo host under memcheck. Fails on any invalid access or definite leak.
# Usage: tests/valgrind/run-demo.sh <demo executable>
set -euo pipefail
log="$(mktemp)"
trap 'rm -f "$log" "$log.out"' EXIT
# The runtime rewrites code it has generated; --smc-check keeps memcheck's view of it current.
# Without a display: the window-less run is what is checked, and it waits for no one. In a private
# network namespace: the demo's discovery must not reach the machine's network.
here="$(cd "$(dirname "$0")" && pwd)"
if ! "$here/../cameras/with-netns.sh" env -u DISPLAY valgrind --tool=memcheck --smc-check=all-non-file --leak-check=full \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --error-exitcode=9 \
        --num-callers=40 "$1" < /dev/null > "$log.out" 2> "$log"; then
    cat "$log"
    echo "memcheck found errors in the demo" >&2
    exit 1
fi
if grep -q "^skipped: no private network namespace" "$log.out"; then
    cat "$log.out"
    exit 0
fi
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost" "$log"
