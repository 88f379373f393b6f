#!/bin/sh
# Builds the fuzzer of one parser with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it from its seed corpus for a while.
#
# Usage: run-parser-fuzz.sh NAME PARSER [SECONDS [WORKDIR]]
#   NAME     the folder tests/fuzz/NAME with fuzz_NAME.cpp, corpus/ and, if any, NAME.dict
#   PARSER   the parser's source file, relative to the source tree
#   SECONDS  how long to fuzz, default 20
#   WORKDIR  where the binary, the growing corpus and any crash input go; default a temporary
#            folder that is removed afterwards unless the run found a fault
# CLANGXX names the compiler (default clang++). Exits non-zero when the fuzzer finds a fault.
# For example: run-parser-fuzz.sh registry src/platform/linux/reg_file_parser.cpp 60
set -eu

name=${1:?NAME}
parser=${2:?PARSER}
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

"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$source_dir/src" \
    "$source_dir/$parser" \
    "$here/$name/fuzz_$name.cpp" \
    -o "$workdir/fuzz_$name"

dictionary=
[ -f "$here/$name/$name.dict" ] && dictionary="-dict=$here/$name/$name.dict"
status=0
# New inputs go to the work corpus; the seeds in the source tree are only read.
# shellcheck disable=SC2086 # no dictionary: no argument
"$workdir/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 $dictionary \
    -artifact_prefix="$workdir/crashes/" \
    "$workdir/corpus" "$here/$name/corpus" || status=$?

if [ "$status" -ne 0 ]; then
    echo "run-parser-fuzz.sh: fault found; inputs are in $workdir/crashes" >&2
elif [ -n "$temporary" ]; then
    rm -rf -- "$temporary"
fi
exit "$status"
