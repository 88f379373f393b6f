#!/bin/sh
# Builds the settings-text fuzzer with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it from the seed corpus for a while.
#
# Usage: run-ini-fuzz.sh [SECONDS [WORKDIR]]
#   SECONDS  how long to fuzz, default 20
#   WORKDIR  where the binary, the growing corpus and any crash input go; default a temporary
#            folder that is removed afterwards unless the run found a fault
# CLANGXX names the compiler (default clang++). Exits non-zero when the fuzzer finds a fault.
set -eu

seconds=${1:-20}
workdir=${2:-}
source_dir=$(cd -- "$(dirname -- "$0")/../.." && pwd)
cxx=${CLANGXX:-clang++}
command -v "$cxx" >/dev/null 2>&1 || { echo "run-ini-fuzz.sh: $cxx not found" >&2; exit 2; }

temporary=
if [ -z "$workdir" ]; then
    temporary=$(mktemp -d)
    workdir=$temporary
fi
mkdir -p -- "$workdir/corpus" "$workdir/crashes"
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I "$source_dir/src" "$source_dir/src/platform/linux/ini_text.cpp" \
    "$source_dir/tests/fuzz/ini/fuzz_ini.cpp" -o "$workdir/fuzz_ini"

status=0
# New inputs go to the work corpus; the seeds in the source tree are only read.
"$workdir/fuzz_ini" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$workdir/crashes/" \
    "$workdir/corpus" "$source_dir/tests/fuzz/ini/corpus" || status=$?
if [ "$status" -ne 0 ]; then
    echo "run-ini-fuzz.sh: fault found; inputs are in $workdir/crashes" >&2
elif [ -n "$temporary" ]; then
    rm -rf -- "$temporary"
fi
exit "$status"
