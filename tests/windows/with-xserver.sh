#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb), on an empty screen with no window manager.
# The server picks a free display itself (-displayfd), so that many of these can start at once;
# only clients holding its cookie may connect. Listing a test program's tests needs no server.
# Usage: tests/windows/with-xserver.sh <command> [argument...]
set -euo pipefail
for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        exec "$@"
    fi
done

tmp="$(mktemp -d)"
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# The server accepts every cookie in its file, whatever display an entry names.
cookie="$(mcookie)"
# (xauth notes on stderr that it creates the file.)
xauth -q -f "$tmp/auth" add :0 . "$cookie" 2>/dev/null
mkfifo "$tmp/ready"
Xvfb -displayfd 3 -nolisten tcp -auth "$tmp/auth" -screen 0 1024x768x24 \
    3>"$tmp/ready" >"$tmp/log" 2>&1 &
server=$!
display=""
read -r display <"$tmp/ready" || true
if [ -z "$display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$tmp/log" >&2
    exit 1
fi
xauth -q -f "$tmp/auth" add ":$display" . "$cookie"

status=0
DISPLAY=":$display" XAUTHORITY="$tmp/auth" "$@" || status=$?
exit "$status"
