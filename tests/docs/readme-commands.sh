#!/usr/bin/env bash
# Runs every shell command block of README.md as it stands there, in the README's order, in a
# copy of the source tree: in a private network namespace (the demo and the usage example
# discover cameras) and a private mount namespace in which /opt is a scratch directory (the README
# installs into /opt/orvix). A block after a "<!-- in-host-directory -->" line runs in a host's
# directory that holds the usage example as host.cpp and the "<!-- host-cmake -->" block as
# CMakeLists.txt; every other block runs at the top of the copy. A block after a
# "<!-- in-private-network -->" line is what the README types into a shell of a private network
# namespace: it runs in one of its own, whose loopback is down and bare, as the README's shell's is.
#
# Commands in the text that run the demo those blocks build run too, as written.
#
# Not run, by name: `bash scripts/demo` and `bash scripts/test`, which build and run all of this
# again (scripts/test runs this very test), and `ctest`, which runs the whole suite this test is
# part of. Each is reported as not run.
#
# Usage: tests/docs/readme-commands.sh <source dir> <work dir>
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
work="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ "${ORVIX_README_STAGE:-}" = "" ]; then
    rm -rf "$work"
    mkdir -p "$work/opt" "$work/src" "$work/host" "$work/logs"
    work="$(cd "$work" && pwd)"
    # The copy holds the repository's files as the working tree has them, and nothing of any build
    # tree.
    if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
        (cd "$source_dir" && git ls-files -z --cached |
            while IFS= read -r -d '' file; do
                if [ -e "$file" ]; then printf '%s\0' "$file"; fi
            done |
            tar --null -T - -cf -) | tar -C "$work/src" -xf -
    else
        tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src" -xf -
    fi
    ORVIX_README_STAGE=network exec "$here/../support/with-netns.sh" "$0" "$source_dir" "$work"
fi

if [ "$ORVIX_README_STAGE" = network ]; then
    if [ ! -d /opt ] || ! unshare -m true 2>/dev/null; then
        echo "skipped: no private mount namespace can be made here for /opt"
        exit 0
    fi
    ORVIX_README_STAGE=mount exec unshare -m --propagation private "$0" "$source_dir" "$work"
fi

mount --bind "$work/opt" /opt
readme="$work/src/README.md"

# Splits the README into its fenced blocks: block-N.<language> and, in blocks.tsv, each one's
# number, language, the marker comment before it (or "-") and the heading it sits under.
awk -v dir="$work" '
    /^#+ / && !inside { heading = $0; sub(/^#+ /, "", heading) }
    /^<!-- .* -->$/ && !inside { marker = $2; next }
    /^```[a-z]+$/ && !inside {
        inside = 1; n++; language = substr($0, 4)
        file = dir "/block-" n "." language
        printf "" > file
        printf "%d\t%s\t%s\t%s\n", n, language, (marker == "" ? "-" : marker), heading > (dir "/blocks.tsv")
        next
    }
    /^```$/ && inside { inside = 0; marker = ""; close(file); next }
    inside { print >> file; next }
    /[^[:space:]]/ { marker = "" }
' "$readme"

# The host's directory: the usage example and the host's CMakeLists.txt, as the README has them.
while IFS=$'\t' read -r n language marker heading; do
    case "$marker" in
        usage-example) cp "$work/block-$n.$language" "$work/host/host.cpp" ;;
        host-cmake) cp "$work/block-$n.$language" "$work/host/CMakeLists.txt" ;;
    esac
done <"$work/blocks.tsv"
[ -s "$work/host/host.cpp" ] || { echo "README.md has no usage example" >&2; exit 1; }
[ -s "$work/host/CMakeLists.txt" ] || { echo "README.md has no host-cmake block" >&2; exit 1; }

# The README's builds take "$(nproc)" jobs; here they share the machine with the rest of the suite.
export OMP_THREAD_LIMIT=4
unset DISPLAY ORVIX_README_STAGE ORVIX_IN_NETNS

# Whether clang can build a libFuzzer target here: the fuzzing block needs it, and a machine set up
# for the suite alone may not have it.
fuzzer_toolchain() {
    command -v clang++ >/dev/null &&
        printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' |
        clang++ -x c++ -fsanitize=fuzzer - -o "$work/fuzzer-check" >/dev/null 2>&1
}

run=0
not_run=()
while IFS=$'\t' read -r n language marker heading; do
    [ "$language" = sh ] || continue
    if grep -q -- "-DORVIX_FUZZ=ON" "$work/block-$n.sh" && ! fuzzer_toolchain; then
        echo "skipped: README block $n (under \"$heading\") needs clang with libFuzzer, not installed here"
        continue
    fi
    directory="$work/src"
    [ "$marker" = in-host-directory ] && directory="$work/host"
    script="$work/block-$n.run.sh"
    : >"$script"
    while IFS= read -r line; do
        if [[ "$line" =~ ^bash\ scripts/(demo|test)([[:space:]]|$) || "$line" =~ ^ctest([[:space:]]|$) ]]; then
            not_run+=("$(sed -E 's/[[:space:]]+#.*//' <<<"$line")")
            continue
        fi
        printf '%s\n' "$line" >>"$script"
    done <"$work/block-$n.sh"
    log="$work/logs/block-$n.log"
    shell=(bash -ex)
    [ "$marker" = in-private-network ] && shell=(unshare --net --map-root-user bash -ex)
    if ! (cd "$directory" && "${shell[@]}" "$script") >"$log" 2>&1 </dev/null; then
        echo "README block $n (under \"$heading\") failed in ${directory#"$work"/}:" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
    echo "README block $n (under \"$heading\"): ok"
    run=$((run + 1))
done <"$work/blocks.tsv"

# The commands in the prose that run the demo the blocks built, each as written, from the top of
# the copy; `sudo` only where it works here without a password.
inline=0
# shellcheck disable=SC2016 # the backquotes are Markdown's
while IFS= read -r command; do
    if [[ "$command" == sudo\ * ]] && ! sudo -n true 2>/dev/null; then
        echo "skipped: README command \"$command\" needs sudo, which does not work here"
        continue
    fi
    log="$work/logs/inline-$inline.log"
    if ! (cd "$work/src" && bash -exc "$command") >"$log" 2>&1 </dev/null; then
        echo "README command \"$command\" failed:" >&2
        tail -n 60 "$log" >&2
        exit 1
    fi
    echo "README command \"$command\": ok"
    inline=$((inline + 1))
done < <(awk '/^```/ { fenced = !fenced; next } !fenced' "$readme" | tr '\n' ' ' |
    grep -oE '`[^`]*build/bin/orvix_demo[^`]*`' | tr -d '`')

for line in "${not_run[@]}"; do
    echo "not run, by name: $line"
done
echo "README commands: $run blocks run, $inline commands of the text run"
