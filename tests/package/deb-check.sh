#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a scratch root, checks that what it
# depends on is installed here, and runs the demo it installs.
# Usage: tests/package/deb-check.sh <build dir>
set -euo pipefail
build="$(cd "$1" && pwd)"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/orvixgui_*.deb)"
root="$build/deb-root"
rm -rf "$root" && mkdir -p "$root"
dpkg-deb -x "$deb" "$root"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "$(basename "$deb") depends on: $depends"
for package in $(echo "$depends" | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g'); do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        echo "dependency $package is not installed" >&2
        exit 1
    fi
done

for file in usr/bin/orvix_demo usr/lib/orvix/OrvixGUId_v110.dll usr/lib/orvix/OrvixCameraControld_v110.dll \
    usr/lib/orvix/OrvixManagedd_v110.dll usr/lib/orvix/OrvixCameraEntryd_v110.dll \
    usr/lib/orvix/OrvixCamerad_v110.dll usr/include/OrvixGUI.h usr/lib/pkgconfig/orvixgui.pc \
    usr/lib/cmake/OrvixGUI/OrvixGUIConfig.cmake; do
    [ -f "$root/$file" ] || { echo "package lacks $file" >&2; exit 1; }
done

# Run from elsewhere, with scripted answers and no display, in a private network namespace (the
# demo discovers cameras): the demo finds the library through its run path and the component
# modules through the resolver.
netns="$(cd "$(dirname "$0")/../cameras" && pwd)/with-netns.sh"
output="$(cd / && "$netns" env -u DISPLAY "$root/usr/bin/orvix_demo" </dev/null)"
echo "$output" | tail -n 3
echo "$output" | grep -q "Destroyed the control dialog; nothing more reached the component."
