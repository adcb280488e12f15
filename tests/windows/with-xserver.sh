#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb through xvfb-run), on an empty screen with no
# window manager. Listing a test program's tests needs no server.
# Usage: tests/windows/with-xserver.sh <command> [argument...]
set -euo pipefail
for argument in "$@"; do
    if [ "$argument" = --gtest_list_tests ]; then
        exec "$@"
    fi
done
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
