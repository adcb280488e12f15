#!/usr/bin/env bash
# Fails if an install tree (a prefix, or a root the Debian packages were unpacked into) carries
# the tests' hooks: a file naming a hook type (a component module, or a host linked with the
# probe, which calls them by name), or a file that is the probe. Given the build tree's dialog
# module as well, it first checks that the same search finds every hook there.
# Usage: tests/package/no-hooks.sh <install root> [<dialog module built with the hooks>]
set -euo pipefail
root="$1"
hooks=(ComponentJournal ComponentFaults SelectionScript DialogWindows WindowHooks OrvixProbe
    EntryLayoutHooks)
# A module's type names are plain ASCII in its metadata strings.
if [[ $# -ge 2 ]]; then
    for name in "${hooks[@]:0:5}"; do
        grep -q -a -F "$name" "$2" || { echo "the search does not find $name in $2" >&2; exit 1; }
    done
fi
modules=0
files=0
while IFS= read -r -d '' file; do
    files=$((files + 1))
    case "${file##*/}" in
        OrvixCameraControld_v110.dll | OrvixManagedd_v110.dll) modules=$((modules + 1)) ;;
        *[Pp]robe*) echo "${file#"$root"/} is the probe" >&2; exit 1 ;;
    esac
    for name in "${hooks[@]}"; do
        if grep -q -a -F "$name" "$file"; then
            echo "${file#"$root"/} carries $name" >&2
            exit 1
        fi
    done
done < <(find "$root" -type f -print0)
if [[ $modules -ne 2 ]]; then
    echo "expected both component modules under $root, found $modules" >&2
    exit 1
fi
echo "no test hooks in $files files under $root"
