#!/usr/bin/env bash
# Runs the demo on a terminal of its own (script(1)) with "1" typed at the console picker, in the
# network namespace it is started in, and prints what the terminal showed. Refuses to run where
# the namespace has more than loopback: the demo discovers cameras.
# Usage: tests/windows/console-picker.sh <demo executable>
set -euo pipefail
others="$(ip -o link show | awk -F': ' '$2 != "lo" { print $2 }')"
if [ -n "$others" ]; then
    echo "skipped: no private network namespace (interfaces: $others)"
    exit 0
fi
printf '1\n' | DISPLAY= script -qec "$1" /dev/null
