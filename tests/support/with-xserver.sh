#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb), on an empty screen with no window manager.
# Meant to run inside with-netns.sh: the server listens only on the abstract socket, which
# belongs to the network namespace, and takes no lock file and makes no socket file in /tmp, which
# every namespace shares. Its keymap, which servers compile to a file named by their display
# number, goes to a directory of its own. So it meets no other server on the machine, whatever
# display numbers they use. It picks a free display itself (-displayfd); only clients holding its
# cookie may connect. The server and the command run in mount and process namespaces of their
# own where these can be made, so that whatever is left when the command ends (the server, a
# test's child, a hung test once this script is killed) dies with it. Listing a test program's
# tests needs no server.
# Usage: tests/support/with-xserver.sh <command> [argument...]
set -euo pipefail
for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        exec "$@"
    fi
done

if [ "${ORVIX_IN_XNS:-}" != 1 ]; then
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    # A process namespace needs a /proc of its own (the runtime reads /proc/<its pid>), so a mount
    # namespace, which also holds the keymap's directory; as another user, a user namespace to
    # make them in.
    if [ "$(id -u)" -eq 0 ]; then
        flags=(--pid --fork --kill-child --mount-proc)
    else
        flags=(-r --pid --fork --kill-child --mount-proc)
    fi
    if command -v unshare >/dev/null && unshare "${flags[@]}" true 2>/dev/null; then
        ORVIX_IN_XNS=1 exec unshare "${flags[@]}" "$here/with-xserver.sh" "$@"
    fi
    echo "note: no private mount and process namespaces (unshare ${flags[*]} failed); the X" \
        "server shares its keymap file with other servers on display numbers like its own" >&2
elif [ -d /var/lib/xkb ]; then
    # Where the server has xkbcomp write its keymap, as server-<display>.xkm, when it may.
    mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
fi

tmp="$(mktemp -d)"
server=""
command=""
cleanup() {
    if [ -n "$command" ]; then
        kill "$command" 2>/dev/null || true
        wait "$command" 2>/dev/null || true
    fi
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
# The exit trap runs on these too, so the server never outlives the script.
trap 'exit 143' TERM
trap 'exit 130' INT

# The server accepts every cookie in its file, whatever display an entry names.
cookie="$(mcookie)"
# (xauth notes on stderr that it creates the file.)
xauth -q -f "$tmp/auth" add :0 . "$cookie" 2>/dev/null

# start_server: starts a server and sets display to its number once a client got its answer.
# Under load, a server just started now and then accepted a client and never answered it (the
# client waits for ever), so the command gets a server only once one has answered; -noreset
# keeps that first client's leaving from resetting the server. -nolock is refused (with a
# warning) but as root, which the namespaces make us.
start_server() {
    rm -f "$tmp/ready"
    mkfifo "$tmp/ready"
    Xvfb -displayfd 3 -nolisten tcp -nolisten unix -nolock -noreset -auth "$tmp/auth" \
        -screen 0 1024x768x24 3>"$tmp/ready" >"$tmp/log" 2>&1 &
    server=$!
    display=""
    read -r display <"$tmp/ready" || true
    if [ -z "$display" ]; then
        echo "Xvfb did not start:" >&2
        cat "$tmp/log" >&2
        exit 1
    fi
    xauth -q -f "$tmp/auth" add ":$display" . "$cookie"
    DISPLAY=":$display" XAUTHORITY="$tmp/auth" timeout 20 xdpyinfo >/dev/null 2>&1
}
for attempt in 1 2 3; do
    if start_server; then
        break
    fi
    echo "Xvfb on :$display did not answer a client (attempt $attempt)" >&2
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
    [ "$attempt" -eq 3 ] && exit 1
done

# In the background, so that a signal to this script is handled at once, not when the command
# ends (the exit trap then ends the command too).
DISPLAY=":$display" XAUTHORITY="$tmp/auth" "$@" <&0 &
command=$!
status=0
wait "$command" || status=$?
command=""
exit "$status"
