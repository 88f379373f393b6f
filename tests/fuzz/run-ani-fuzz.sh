#!/bin/sh
# Fuzzes the animated-icon reader with libFuzzer for a while.
#
#   tests/fuzz/run-ani-fuzz.sh [seconds] [work folder] [extra seed folders...]
#
# Builds the reader and the fuzz target with clang++ (ASan, UBSan), writes a seed corpus of small
# generated files, adds the .ani files of any extra seed folders (e.g. the program's own
# animations in <build>/src/resources/art/animations) and runs for the given time (default 20 s).
# A crash leaves its input as <work folder>/crash-*.
set -eu

seconds=${1:-20}
work=${2:-}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/../.." && pwd)
cxx=${FUZZ_CXX:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "run-ani-fuzz: $cxx not found" >&2
    exit 77
fi
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/ani-fuzz.XXXXXX")
fi
mkdir -p "$work/corpus"

# A compiler without the libFuzzer runtime cannot run this at all: say so and skip.
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$work/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address "$work/probe.cpp" -o "$work/probe" 2>"$work/probe.log"; then
    echo "run-ani-fuzz: $cxx cannot build libFuzzer targets:" >&2
    cat "$work/probe.log" >&2
    exit 77
fi

"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" "$root/tests/fuzz/ani/fuzz_ani.cpp" "$root/src/components/ani_reader.cpp" \
    -o "$work/fuzz_ani"
"$cxx" -std=c++20 -O1 -I"$root/tools/artgen" "$root/tests/fuzz/ani/make_seeds.cpp" \
    "$root/tools/artgen/icon_files.cpp" -o "$work/make_seeds"
"$work/make_seeds" "$work/corpus"
for seeds in "$@"; do
    for f in "$seeds"/*.ani; do
        [ -f "$f" ] && cp "$f" "$work/corpus/"
    done
done

exec "$work/fuzz_ani" -max_total_time="$seconds" -max_len=65536 -timeout=5 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus"
