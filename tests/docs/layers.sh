#!/usr/bin/env bash
# Fails when a source includes, calls or references what its layer may not (docs/ARCHITECTURE.md):
# the library's folders in src/, and the camera library and the component modules in components/.
# Usage: layers.sh <source dir>
set -euo pipefail
cd "$1"
faults=0
fault() {
    echo "$1"
    faults=1
}

# A C++ or C# file without its comments and literals, line for line: names in prose or in a
# message are not uses.
code_of() {
    perl -0777 -pe '
        s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'"'"'(?:\\.|[^'"'"'\\\n])*'"'"'}{
            my $t = $&;
            $t =~ /^["'"'"']/ ? "\"\"" : "\n" x ($t =~ tr/\n//)
        }gse' "$1"
}

# The library: each folder includes and names only itself and the folders below it.
declare -A allowed=(
    [dialogs]="bridge resolver"
    [bridge]="runtime platform external"
    [resolver]="runtime platform"
    [runtime]="platform"
    [platform]=""
    [external]=""
)
# The public headers each folder may use: all of include/orvix/ and the version header made
# beside them, the camera library's (all but OrvixGUI.h), or those named.
declare -A public=(
    [dialogs]=all
    [bridge]=all
    [resolver]=""
    [runtime]="OrvixGUI.h"
    [platform]=""
    [external]=camera
)
# Each folder's C++ namespace under Orvix, and its managed one (the managed names are the
# library's own managed half's, which hosts may see, and stay as they are).
declare -A namespace=(
    [dialogs]=Dialogs [bridge]=Bridge [resolver]=Resolver [runtime]=Runtime [platform]=Platform
    [external]=External
)
declare -A managed=([bridge]=Orvix_ILBridge [resolver]=AssemblyResolver [runtime]=Orvix.Runtime)
# Only these call the runtime or include its headers: the runtime layer, and the platform layer,
# which starts it and attaches threads.
runtime_callers="runtime platform"

for folder in src/*/; do
    folder=${folder#src/}
    folder=${folder%/}
    [ -n "${allowed[$folder]+set}" ] || fault "src/$folder/ is no layer that docs/ARCHITECTURE.md names"
done

may_use() {  # may_use <layer> <layer used>
    [ "$1" = "$2" ] || [[ " ${allowed[$1]} " == *" $2 "* ]]
}
is_public() {  # is_public <header>
    [ -e "include/orvix/$1" ] || [ "$1" = OrvixVersion.h ]
}
may_use_public() {  # may_use_public <layer> <header>
    case "${public[$1]}" in
        all) is_public "$2" ;;
        camera) is_public "$2" && [ "$2" != OrvixGUI.h ] ;;
        *) [[ " ${public[$1]} " == *" $2 "* ]] ;;
    esac
}

for layer in "${!allowed[@]}"; do
    while IFS= read -r -d '' file; do
        case "$file" in
            *.cpp | *.h) ;;
            *.cs)
                # Managed code belongs to its folder's layer: it names another layer's managed
                # namespace only where its C++ may include that layer.
                code=$(code_of "$file")
                for other in "${!managed[@]}"; do
                    may_use "$layer" "$other" && continue
                    grep -qE "(^|[^A-Za-z0-9_.])${managed[$other]//./\\.}\\." <<<"$code" &&
                        fault "$file names ${managed[$other]}, the managed half of $other/, which $layer/ may not"
                done
                continue
                ;;
            *) continue ;;
        esac

        # Includes of the library's folders, by folder or, through the include path, by bare name.
        while read -r used; do
            may_use "$layer" "$used" || fault "$file includes $used/, which $layer/ may not"
        done < <(sed -nE 's|^\s*#\s*include\s*"([a-z]+)/.*|\1|p' "$file")
        while read -r header; do
            [ -e "src/$layer/$header" ] && continue
            may_use_public "$layer" "$header" && continue
            owner=""
            for other in "${!allowed[@]}"; do
                [ -e "src/$other/$header" ] && owner=$other
            done
            if [ -n "$owner" ]; then
                fault "$file includes $owner/$header by its bare name, not as \"$owner/$header\""
            elif is_public "$header"; then
                fault "$file includes the public $header, which $layer/ may not"
            elif [ -e "components/camera/$header" ]; then
                fault "$file includes the camera library's own $header"
            else
                fault "$file includes $header, which is none of the library's"
            fi
        done < <(sed -nE 's|^\s*#\s*include\s*"([^"/]+)".*|\1|p' "$file")

        # The runtime: its headers and its calls (functions and macros alike).
        if [[ " $runtime_callers " != *" $layer "* ]]; then
            grep -qE '^\s*#\s*include\s*<mono/' "$file" &&
                fault "$file includes the runtime's headers, which only runtime/ and platform/ may"
            while IFS=: read -r line name; do
                fault "$file:$line names $name: only runtime/ and platform/ call the runtime"
            done < <(code_of "$file" | grep -noE '\b(mono|MONO)_[A-Za-z0-9_]*' || true)
        fi

        # Names of the other layers: a layer calls only what it may include.
        code=$(code_of "$file")
        for other in "${!namespace[@]}"; do
            may_use "$layer" "$other" && continue
            while IFS=: read -r line _; do
                fault "$file:$line names ${namespace[$other]}::, the namespace of $other/, which $layer/ may not"
            done < <(grep -noE "(^|[^A-Za-z0-9_])${namespace[$other]}::" <<<"$code" || true)
        done
        # Its own code in its own namespace; Orvix itself holds the public header's classes, and
        # external/ names the components' managed namespaces as the contract does.
        while IFS=: read -r line name; do
            case "$name" in
                Orvix | "Orvix::${namespace[$layer]}" | "${namespace[$layer]}") ;;
                OrvixManaged | Gui) [ "$layer" = external ] || fault "$file:$line opens namespace $name, not Orvix::${namespace[$layer]}" ;;
                *) fault "$file:$line opens namespace $name, not Orvix::${namespace[$layer]}" ;;
            esac
        done < <(grep -noE '\bnamespace\s+[A-Za-z_][A-Za-z0-9_:]*\s*\{' <<<"$code" |
            sed -E 's/namespace\s+//; s/\s*\{$//' || true)
    done < <(find "src/$layer" -type f -print0)
done

# The camera library, at the bottom: its own files, its public headers, the version header and
# the transport; nothing of the GUI library or the runtime. Inside it, each folder includes its own
# files and, by "folder/Name.h", those of the folders it builds on:
#   pixels, gige             nothing else of the library
#   files                    pixels
#   backends/aravis          core (the backend interface and the device it makes), gige
#   backends/simulated       core
#   core                     backends (only to make devices and mark transport calls), gige, files
#   entry                    core, files, pixels; nothing includes the entry
#   group                    core
#   recording                core, files, pixels
declare -A camera_may=(
    [pixels]=""
    [gige]=""
    [files]="pixels"
    [backends/aravis]="core gige"
    [backends/simulated]="core"
    [core]="backends/aravis backends/simulated gige files"
    [entry]="core files pixels"
    [group]="core"
    [recording]="core files pixels"
)
while IFS= read -r -d '' file; do
    folder=$(dirname "${file#components/camera/}")
    if [ -z "${camera_may[$folder]+set}" ]; then
        fault "$file is in no folder of the camera library's"
        continue
    fi
    while read -r header; do
        case "$header" in
            OrvixGUI.h) fault "$file includes $header, which the camera library may not" ;;
            OrvixVersion.h) ;;
            */*)
                used=$(dirname "$header")
                [ -e "components/camera/$header" ] ||
                    fault "$file includes $header, which is none of the camera library's"
                [ "$used" = "$folder" ] && continue
                case " ${camera_may[$folder]} " in
                    *" $used "*) ;;
                    *) fault "$file ($folder) includes $header, which $folder may not" ;;
                esac
                ;;
            *)
                if [ -e "include/orvix/$header" ]; then
                    continue
                elif [ -e "components/camera/$folder/$header" ]; then
                    fault "$file includes $folder/$header by its bare name"
                else
                    fault "$file includes $header, which the camera library may not"
                fi
                ;;
        esac
    done < <(sed -nE 's|^#include "([^"]+)".*|\1|p' "$file")
    grep -qE '^#include <(mono/|glib/mono)' "$file" && fault "$file includes the runtime"
done < <(find components/camera -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
# Nothing outside the camera library reaches into its folders but its tests and benches.
while IFS= read -r -d '' file; do
    grep -qE '^#include "(core|backends|gige|pixels|files|entry|recording)/' "$file" &&
        fault "$file includes the camera library's own files"
done < <(find src tools examples -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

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
