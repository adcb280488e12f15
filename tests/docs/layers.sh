#!/usr/bin/env bash
# Fails when a library source includes a folder that its layer may not (docs/ARCHITECTURE.md).
# Usage: layers.sh <source dir>
set -euo pipefail
cd "$1/src"
declare -A allowed=(
    [dialogs]="bridge resolver"
    [bridge]="runtime platform external"
    [resolver]="runtime platform"
    [runtime]="platform"
    [platform]=""
    [external]=""
)
faults=0
for layer in "${!allowed[@]}"; do
    for file in "$layer"/*.cpp "$layer"/*.h; do
        [ -e "$file" ] || continue
        while read -r used; do
            [ "$used" = "$layer" ] && continue
            if [[ " ${allowed[$layer]} " != *" $used "* ]]; then
                echo "$file includes $used/, which $layer/ may not"
                faults=1
            fi
        done < <(sed -nE 's|^#include "([a-z]+)/.*|\1|p' "$file")
    done
done
[ "$faults" -eq 0 ] && echo "layers hold"
exit "$faults"
