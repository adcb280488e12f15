#!/usr/bin/env bash
# Builds the Debian packages from a build tree and checks each: what it depends on is installed
# here, it holds its files and its copyright file, and its ELF files are stripped. Then it unpacks
# the runtime and the demo into a scratch root and runs the demo installed there.
# Usage: tests/package/deb-check.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
rm -f "$build"/*.deb
if ! (cd "$build" && cpack -G DEB >"$build/cpack.log" 2>&1); then
    cat "$build/cpack.log" >&2
    exit 1
fi
root="$build/deb-root"
rm -rf "$root" && mkdir -p "$root"

declare -A files=(
    [liborvixgui2]="usr/lib/orvix/OrvixGUId_v110.dll usr/lib/orvix/OrvixCameraControld_v110.dll
        usr/lib/orvix/OrvixManagedd_v110.dll usr/lib/orvix/OrvixCameraEntryd_v110.dll
        usr/lib/orvix/OrvixCamerad_v110.dll"
    [liborvixgui-dev]="usr/include/OrvixGUI.h usr/include/OrvixCamera.h usr/include/OrvixExport.h
        usr/include/OrvixVersion.h usr/lib/pkgconfig/orvixgui.pc
        usr/lib/cmake/OrvixGUI/OrvixGUIConfig.cmake"
    [orvixgui-demo]="usr/bin/orvix_demo"
)
summary=()
for package in "${!files[@]}"; do
    deb="$(ls "$build/${package}"_*.deb)"
    unpacked="$build/deb-$package"
    rm -rf "$unpacked" && dpkg-deb -x "$deb" "$unpacked"
    depends="$(dpkg-deb -f "$deb" Depends)"
    for needed in $(echo "$depends" | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g'); do
        [[ "$needed" == liborvixgui2 ]] && continue
        if ! dpkg-query -W -f='${Status}' "$needed" 2>/dev/null | grep -q "install ok installed"; then
            echo "$package: dependency $needed is not installed" >&2
            exit 1
        fi
    done
    for file in ${files[$package]} "usr/share/doc/$package/copyright"; do
        [ -f "$unpacked/$file" ] || { echo "$package lacks $file" >&2; exit 1; }
    done
    while IFS= read -r -d '' file; do
        if head -c 4 "$file" | grep -q $'\x7fELF' && readelf -S "$file" | grep -q '\.symtab'; then
            echo "$package: ${file#"$unpacked"/} is not stripped" >&2
            exit 1
        fi
    done < <(find "$unpacked" -type f -print0)
    summary+=("$package ($depends)")
    [[ "$package" == liborvixgui-dev ]] || cp -a "$unpacked"/. "$root"/
done
printf 'checked %s\n' "${summary[@]}"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$root/usr/share/doc/liborvixgui2/copyright"
# The packages carry none of the tests' hooks.
"$(dirname "$0")/no-hooks.sh" "$root"

# Run from elsewhere, with scripted answers and no display, in a private network namespace (the
# demo discovers cameras): the demo finds the library through its run path and the component
# modules through the resolver.
netns="$(cd "$(dirname "$0")/../cameras" && pwd)/with-netns.sh"
output="$(cd / && "$netns" env -u DISPLAY "$root/usr/bin/orvix_demo" </dev/null)"
echo "$output" | tail -n 3
if [[ "$output" == "skipped: no private network namespace"* ]]; then
    exit 0
fi
echo "$output" | grep -q "Destroyed the control dialog."
