#!/usr/bin/env bash
# Runs a command in a private network namespace that has only loopback, so that camera discovery
# (a broadcast on every interface that is up) never reaches the machine's network. Loopback gets
# the extra addresses 127.0.0.2 to 127.0.0.10, one for each fake camera, and 127.0.0.20 to
# 127.0.0.35 for the benchmark's sixteen cameras at once. Where no namespace can be
# made, the command does not run at all: it says so on a line starting "skipped: no private
# network namespace", which the tests registered under this wrapper take as a skip.
# Usage: tests/support/with-netns.sh <command> [argument...]
set -euo pipefail
for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        exec "$@"
    fi
done

if [ "${ORVIX_IN_NETNS:-}" = 1 ]; then
    ip link set lo up
    for n in 2 3 4 5 6 7 8 9 10 $(seq 20 35); do
        ip addr add "127.0.0.$n/8" dev lo
    done
    exec "$@"
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ "$(id -u)" -eq 0 ]; then
    flags=(-n)
else
    flags=(-r -n)
fi
if command -v unshare >/dev/null && command -v ip >/dev/null &&
    unshare "${flags[@]}" true 2>/dev/null; then
    ORVIX_IN_NETNS=1 exec unshare "${flags[@]}" "$here/with-netns.sh" "$@"
fi
echo "skipped: no private network namespace can be made here (unshare ${flags[*]} failed)"
exit 0
