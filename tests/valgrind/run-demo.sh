#!/usr/bin/env bash
# Runs the demo host under memcheck. Fails on any invalid access or definite leak, with memcheck's
# report on stderr; otherwise prints one verdict line. The whole report goes to the report file
# when one is named.
# Usage: tests/valgrind/run-demo.sh <demo executable> [report file]
set -euo pipefail
log="$(mktemp)"
trap 'rm -f "$log" "$log.out"' EXIT
# The runtime rewrites code it has generated; --smc-check keeps memcheck's view of it current.
# Without a display: the window-less run is what is checked, and it waits for no one. In a private
# network namespace: the demo's discovery must not reach the machine's network.
here="$(cd "$(dirname "$0")" && pwd)"
status=0
"$here/../support/with-netns.sh" env -u DISPLAY valgrind --tool=memcheck --smc-check=all-non-file --leak-check=full \
        --errors-for-leak-kinds=definite --show-leak-kinds=definite --error-exitcode=9 \
        --num-callers=40 "$1" < /dev/null > "$log.out" 2> "$log" || status=$?
[ -n "${2:-}" ] && cat "$log.out" "$log" > "$2"
if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "memcheck found errors in the demo" >&2
    exit 1
fi
if grep -q "^skipped: no private network namespace" "$log.out"; then
    cat "$log.out"
    exit 0
fi
# Only errors and definite leaks make the verdict; the other leak kinds stay in the report.
errors="$(sed -nE 's/^==[0-9]+== ERROR SUMMARY: ([0-9,]+) errors?.*/\1/p' "$log")"
definite="$(sed -nE 's/^==[0-9]+== +definitely lost: ([0-9,]+) bytes.*/\1/p' "$log")"
echo "${errors:-0} errors, ${definite:-0} bytes definitely lost"
