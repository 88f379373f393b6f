#!/bin/sh
# Builds the fuzzer of one parser with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it from its seed corpus for a while.
#
# Usage: run-parser-fuzz.sh NAME SOURCES [SECONDS [WORKDIR]]
#   NAME     the folder tests/fuzz/NAME with fuzz_NAME.cpp, corpus/ and, if any, NAME.dict and
#            NAME.flags (more libFuzzer options, separated by white space)
#   SOURCES  the parser's source files, relative to the source tree, separated by spaces
#   SECONDS  how long to fuzz, default 20
#   WORKDIR  where the binary, the growing corpus and any crash input go; default a temporary
#            folder that is removed afterwards unless the run found a fault
# CLANGXX names the compiler (default clang++); FUZZ_PKG the pkg-config modules the parser needs
# (e.g. Qt6Core). Exits non-zero when the fuzzer finds a fault.
# For example: run-parser-fuzz.sh registry src/platform/linux/reg_file_parser.cpp 60
#              run-parser-fuzz.sh wsd "src/platform/portable/wsd_discovery.cpp
#                                      src/platform/portable/xml_reader.cpp" 60
set -eu

name=${1:?NAME}
sources=${2:?SOURCES}
seconds=${3:-20}
workdir=${4:-}
here=$(cd -- "$(dirname -- "$0")" && pwd)
source_dir=$(cd -- "$here/../.." && pwd)
cxx=${CLANGXX:-clang++}

case $seconds in
'' | *[!0-9]*)
    echo "run-parser-fuzz.sh: SECONDS must be a whole number" >&2
    exit 2
    ;;
esac
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "run-parser-fuzz.sh: $cxx not found" >&2
    exit 2
fi

temporary=
if [ -z "$workdir" ]; then
    temporary=$(mktemp -d)
    workdir=$temporary
fi
mkdir -p -- "$workdir/corpus" "$workdir/crashes"

packages=
if [ -n "${FUZZ_PKG:-}" ]; then
    # shellcheck disable=SC2086 # one word a module
    packages=$(pkg-config --cflags --libs $FUZZ_PKG)
fi
paths=
for source in $sources; do
    paths="$paths $source_dir/$source"
done
# shellcheck disable=SC2086 # the lists split into words
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -I "$source_dir/src" \
    $paths "$here/$name/fuzz_$name.cpp" $packages \
    -o "$workdir/fuzz_$name"

dictionary=
[ -f "$here/$name/$name.dict" ] && dictionary="-dict=$here/$name/$name.dict"
flags=
[ -f "$here/$name/$name.flags" ] && flags=$(cat -- "$here/$name/$name.flags")
status=0
# New inputs go to the work corpus; the seeds in the source tree are only read.
# shellcheck disable=SC2086 # no dictionary or flags: no argument
"$workdir/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 $dictionary $flags \
    -artifact_prefix="$workdir/crashes/" \
    "$workdir/corpus" "$here/$name/corpus" || status=$?

if [ "$status" -ne 0 ]; then
    echo "run-parser-fuzz.sh: fault found; inputs are in $workdir/crashes" >&2
elif [ -n "$temporary" ]; then
    rm -rf -- "$temporary"
fi
exit "$status"
