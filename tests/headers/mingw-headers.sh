#!/usr/bin/env bash
# The public headers as a Windows compiler sees them (MinGW): each compiles alone, without a
# warning, as the camera library's build, the GUI library's build and a host see it; and
# CameraBase's pieces, which both libraries define, export from both DLLs and link into a host
# from either, a host of cameras alone needing the camera DLL only.
# Usage: mingw-headers.sh <compiler> <source dir> <generated include dir> <work dir>
set -euo pipefail
cxx="$1"
source_dir="$2"
generated="$3"
work="$4"
rm -rf "$work" && mkdir -p "$work" && cd "$work"
flags=(-std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$source_dir/include/orvix" -I"$generated/orvix")

checked=0
for header in "$source_dir"/include/orvix/*.h; do
    printf '#include "%s"\n#include "%s"\n' "${header##*/}" "${header##*/}" >alone.cpp
    for build in "" -DORVIX_CAMERA_EXPORTS -DORVIX_GUI_EXPORTS; do
        "$cxx" "${flags[@]}" $build -fsyntax-only alone.cpp
        checked=$((checked + 1))
    done
done

# The camera library's copy, the GUI library's own source, and a host's class of its own.
cat >camera.cpp <<'CPP'
#include "OrvixCameraBase.h"
namespace Orvix {
CameraBase::CameraBase() = default;
CameraBase::~CameraBase() = default;
}  // namespace Orvix
CPP
{
    echo '#include <typeinfo>'
    echo '#include "OrvixCameraBase.h"'
    echo 'struct HostCamera final : Orvix::CameraBase {'
    sed -n '/^class ORVIX_CAMERA_BASE_API CameraBase {/,/^};/p' \
        "$source_dir/include/orvix/OrvixCameraBase.h" |
        sed -nE 's/^ *virtual (.*) = 0;.*/    \1 override { throw 0; }/p' | sed 's/ZetGuid /Orvix::ZetGuid /'
    echo '};'
    echo 'int main() {'
    echo '    Orvix::CameraBase* camera = new HostCamera;'
    echo '    const bool own = typeid(*camera) == typeid(HostCamera);'
    echo '    delete camera;'
    echo '    return own ? 0 : 1;'
    echo '}'
} >host.cpp
"$cxx" "${flags[@]}" -DORVIX_CAMERA_EXPORTS -shared camera.cpp -o camera.dll -Wl,--out-implib,libcamera.a
"$cxx" "${flags[@]}" -DORVIX_GUI_EXPORTS -shared "$source_dir/src/external/CameraBase.cpp" \
    -o gui.dll -Wl,--out-implib,libgui.a -L. -lcamera
pieces=(_ZN5Orvix10CameraBaseC2Ev _ZN5Orvix10CameraBaseD2Ev _ZTVN5Orvix10CameraBaseE
    _ZTIN5Orvix10CameraBaseE)
objdump="${cxx%g++}objdump"
for dll in camera.dll gui.dll; do
    exports="$("$objdump" -p "$dll")"
    for piece in "${pieces[@]}"; do
        grep -q " $piece\$" <<<"$exports" || { echo "$dll does not export $piece" >&2; exit 1; }
    done
done
"$cxx" "${flags[@]}" -Wno-unused-parameter host.cpp -o camera-host.exe -L. -lcamera
"$cxx" "${flags[@]}" -Wno-unused-parameter host.cpp -o gui-host.exe -L. -lgui -lcamera
for host in camera-host gui-host; do
    imports="$("$objdump" -p "$host.exe")"
    grep -q "DLL Name: ${host%-host}.dll" <<<"$imports" ||
        { echo "$host.exe takes CameraBase from elsewhere" >&2; exit 1; }
done
echo "windows headers: $checked compilations clean, CameraBase exported by both DLLs and linked from either"
