#!/usr/bin/env bash
# Builds the Debian packages from a build tree and checks each: what it depends on is installed
# here, it holds its files and its copyright file, and its ELF files are stripped; the camera
# library's package needs no managed runtime. Then it unpacks the camera library's packages alone
# into a scratch root and runs a host of cameras built against them, checks the run paths, runs a
# host of the dialogs alone linked with --as-needed against the packages, and unpacks the runtimes
# and the demo into another root and runs the demo installed there.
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
    [liborvixcamera2]="usr/lib/orvix/OrvixCamerad_v110.dll"
    [liborvixcamera-dev]="usr/include/orvix/OrvixCamera.h usr/include/orvix/OrvixExport.h
        usr/include/orvix/OrvixIdentifiers.h usr/include/orvix/OrvixCameraErrors.h
        usr/include/orvix/OrvixCameraBase.h usr/include/orvix/OrvixFeatureInfo.h
        usr/include/orvix/OrvixSettingsReport.h usr/include/orvix/OrvixFrames.h
        usr/include/orvix/OrvixDiscovery.h usr/include/orvix/OrvixCameraClasses.h
        usr/include/orvix/OrvixActions.h usr/include/orvix/OrvixGroups.h
        usr/include/orvix/OrvixRecording.h
        usr/lib/pkgconfig/orvixcamera.pc usr/lib/cmake/OrvixCamera/OrvixCameraConfig.cmake"
    [liborvixgui2]="usr/lib/orvix/OrvixGUId_v110.dll usr/lib/orvix/OrvixCameraControld_v110.dll
        usr/lib/orvix/OrvixManagedd_v110.dll usr/lib/orvix/OrvixCameraEntryd_v110.dll"
    [liborvixgui-dev]="usr/include/orvix/OrvixGUI.h usr/include/orvix/OrvixVersion.h
        usr/lib/pkgconfig/orvixgui.pc usr/lib/cmake/OrvixGUI/OrvixGUIConfig.cmake"
    [orvixgui-demo]="usr/bin/orvix_demo"
)
summary=()
for package in "${!files[@]}"; do
    deb="$(ls "$build/${package}"_*.deb)"
    unpacked="$build/deb-$package"
    rm -rf "$unpacked" && dpkg-deb -x "$deb" "$unpacked"
    depends="$(dpkg-deb -f "$deb" Depends)"
    for needed in $(echo "$depends" | tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g'); do
        [[ "$needed" == liborvix* ]] && continue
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
    [[ "$package" == *-dev ]] || cp -a "$unpacked"/. "$root"/
done
printf 'checked %s\n' "${summary[@]}"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$root/usr/share/doc/liborvixgui2/copyright"
# The packages carry none of the tests' hooks.
"$(dirname "$0")/no-hooks.sh" "$root"

# Under /usr the pkg-config modules name plain absolute paths, and their version is the headers'.
header_version="$(sed -nE 's/^#define ORVIXGUI_VERSION_STRING "(.*)"/\1/p' \
    "$build/deb-liborvixgui-dev/usr/include/orvix/OrvixVersion.h")"
for pc in "$build/deb-liborvixgui-dev/usr/lib/pkgconfig/orvixgui.pc" \
    "$build/deb-liborvixcamera-dev/usr/lib/pkgconfig/orvixcamera.pc"; do
    grep -qx "prefix=/usr" "$pc" || { echo "$pc: prefix is not /usr" >&2; exit 1; }
    grep -qx "Version: $header_version" "$pc" || { echo "$pc: version is not $header_version" >&2; exit 1; }
done

# The camera library's package follows its layer: Aravis, and no managed runtime or GUI toolkit.
camera_depends="$(dpkg-deb -f "$build"/liborvixcamera2_*.deb Depends)"
if echo "$camera_depends" | grep -Eqi "mono|forms|gdiplus|liborvixgui"; then
    echo "liborvixcamera2 depends on more than its layer: $camera_depends" >&2
    exit 1
fi
# A host of cameras alone, built and run with only the camera library's packages there.
camera_root="$build/deb-camera-root"
rm -rf "$camera_root" && mkdir -p "$camera_root"
cp -a "$build/deb-liborvixcamera2"/. "$build/deb-liborvixcamera-dev"/. "$camera_root"/
# The module names /usr; the scratch root stands in for it.
camera_flags="$(PKG_CONFIG_PATH="$camera_root/usr/lib/pkgconfig" pkg-config \
    --define-variable=prefix="$camera_root/usr" --cflags --libs orvixcamera)"
# shellcheck disable=SC2086
c++ -std=c++17 "$(dirname "$0")/camera-host/main.cpp" $camera_flags -o "$camera_root/camera-host"
(cd / && "$camera_root/camera-host") | tee "$build/camera-host.log"
grep -q "GUI library absent, runtime absent" "$build/camera-host.log"

# The installed libraries that need a sibling find it in their own directory: a run path of
# $ORIGIN (RUNPATH; Debian's objection to RPATH is to search paths outside the package, and
# $ORIGIN keeps the lookup private to /usr/lib/orvix).
for lib in OrvixGUId_v110.dll OrvixCameraEntryd_v110.dll; do
    dynamic="$(readelf -d "$root/usr/lib/orvix/$lib")"
    if ! echo "$dynamic" | grep -q 'RUNPATH.*\[\$ORIGIN\]' || echo "$dynamic" | grep -q '(RPATH)'; then
        echo "$lib: run path is not RUNPATH \$ORIGIN: $(echo "$dynamic" | grep PATH)" >&2
        exit 1
    fi
done
# A host of the dialogs alone, linked with --as-needed against the packages and run from
# elsewhere: it holds no entry for the camera library, which the dialogs' library finds itself.
dialogs_root="$build/deb-dialogs-root"
rm -rf "$dialogs_root" && mkdir -p "$dialogs_root"
for package in liborvixcamera2 liborvixcamera-dev liborvixgui2 liborvixgui-dev; do
    cp -a "$build/deb-$package"/. "$dialogs_root"/
done
dialogs_flags="$(PKG_CONFIG_PATH="$dialogs_root/usr/lib/pkgconfig" pkg-config \
    --define-variable=prefix="$dialogs_root/usr" --cflags --libs orvixgui)"
# shellcheck disable=SC2086
c++ -std=c++17 -Wl,--as-needed "$(dirname "$0")/dialogs-host/main.cpp" $dialogs_flags \
    -o "$dialogs_root/dialogs-host"
(cd / && ORVIX_TEST_HEADLESS=1 "$dialogs_root/dialogs-host") | tee "$build/dialogs-host.log"
grep -q "dialogs host: control dialog made and destroyed" "$build/dialogs-host.log"

# Run from elsewhere, with scripted answers and no display, in a private network namespace (the
# demo discovers cameras): the demo finds the library through its run path and the component
# modules through the resolver.
netns="$(cd "$(dirname "$0")/../support" && pwd)/with-netns.sh"
output="$(cd / && "$netns" env -u DISPLAY "$root/usr/bin/orvix_demo" </dev/null)"
echo "$output" | tail -n 3
if [[ "$output" == "skipped: no private network namespace"* ]]; then
    exit 0
fi
echo "$output" | grep -q "Destroyed the control dialog."
