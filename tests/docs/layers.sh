#!/usr/bin/env bash
# Fails when a source includes or references what its layer may not (docs/ARCHITECTURE.md): the
# library's folders in src/, and the camera library and the component modules in components/.
# Usage: layers.sh <source dir>
set -euo pipefail
cd "$1"
faults=0
fault() {
    echo "$1"
    faults=1
}

# The library: each folder includes only the folders below it.
declare -A allowed=(
    [dialogs]="bridge resolver"
    [bridge]="runtime platform external"
    [resolver]="runtime platform"
    [runtime]="platform"
    [platform]=""
    [external]=""
)
for layer in "${!allowed[@]}"; do
    for file in src/"$layer"/*.cpp src/"$layer"/*.h; do
        [ -e "$file" ] || continue
        while read -r used; do
            [ "$used" = "$layer" ] && continue
            if [[ " ${allowed[$layer]} " != *" $used "* ]]; then
                fault "$file includes $used/, which $layer/ may not"
            fi
        done < <(sed -nE 's|^#include "([a-z]+)/.*|\1|p' "$file")
    done
done
# The library sees the camera library through its public header only.
for file in src/*/*.cpp src/*/*.h; do
    while read -r header; do
        [ -e "components/camera/$header" ] && fault "$file includes the camera library's own $header"
    done < <(sed -nE 's|^#include "([^"/]+)".*|\1|p' "$file")
done

# The camera library, at the bottom: its own files, its public headers, the version header and
# the transport; nothing of the GUI library or the runtime.
for file in components/camera/*.cpp components/camera/*.h; do
    while read -r header; do
        case "$header" in
            OrvixGUI.h) fault "$file includes $header, which the camera library may not" ;;
            OrvixVersion.h) ;;
            *) [ -e "components/camera/$header" ] || [ -e "include/orvix/$header" ] ||
                fault "$file includes $header, which the camera library may not" ;;
        esac
    done < <(sed -nE 's|^#include "([^"]+)".*|\1|p' "$file")
    grep -qE '^#include <(mono/|glib/mono)' "$file" && fault "$file includes the runtime"
done

# The managed camera module needs no window toolkit and nothing of the dialog component above it.
for file in components/managed/*.cs; do
    if grep -qE '^using (System\.Windows\.Forms|System\.Drawing|OrvixManaged\.Gui)' "$file"; then
        fault "$file uses a window toolkit or the dialog component, which the managed camera module may not"
    fi
done
# The dialog component reaches cameras through the managed camera module, never the native entry.
for file in components/gui/*.cs; do
    grep -q 'DllImport("OrvixCamera' "$file" && fault "$file calls the camera library's entry itself"
done

# The command-line tool is a host like any other: the camera library's public header only.
for file in tools/orvix-camera/*.cpp tools/orvix-camera/*.h; do
    [ -e "$file" ] || continue
    while read -r header; do
        [ -e "components/camera/$header" ] && fault "$file includes the camera library's own $header"
    done < <(sed -nE 's|^#include "([^"/]+)".*|\1|p' "$file")
    grep -qE '^#include [<"](orvix/)?OrvixGUI\.h|^#include <mono/' "$file" &&
        fault "$file includes the dialogs' library or the runtime"
done

[ "$faults" -eq 0 ] && echo "layers hold"
exit "$faults"
