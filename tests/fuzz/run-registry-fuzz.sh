#!/bin/sh
# Builds the registry export-file fuzzer with clang++ (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it from the seed corpus for a while.
#
# Usage: run-registry-fuzz.sh [SECONDS [WORKDIR]]
#   SECONDS  how long to fuzz, default 20
#   WORKDIR  where the binary, the growing corpus and any crash input go; default a temporary
#            folder that is removed afterwards unless the run found a fault
# CLANGXX names the compiler (default clang++). Exits non-zero when the fuzzer finds a fault.
set -eu

seconds=${1:-20}
workdir=${2:-}
here=$(cd -- "$(dirname -- "$0")" && pwd)
source_dir=$(cd -- "$here/../.." && pwd)
cxx=${CLANGXX:-clang++}

case $seconds in
'' | *[!0-9]*)
    echo "run-registry-fuzz.sh: SECONDS must be a whole number" >&2
    exit 2
    ;;
esac
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "run-registry-fuzz.sh: $cxx not found" >&2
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
    "$source_dir/src/platform/linux/reg_file_parser.cpp" \
    "$source_dir/tests/fuzz/registry/fuzz_registry.cpp" \
    -o "$workdir/fuzz_registry"

status=0
# New inputs go to the work corpus; the seeds in the source tree are only read.
"$workdir/fuzz_registry" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -dict="$source_dir/tests/fuzz/registry/registry.dict" \
    -artifact_prefix="$workdir/crashes/" \
    "$workdir/corpus" "$source_dir/tests/fuzz/registry/corpus" || status=$?

if [ "$status" -ne 0 ]; then
    echo "run-registry-fuzz.sh: fault found; inputs are in $workdir/crashes" >&2
elif [ -n "$temporary" ]; then
    rm -rf -- "$temporary"
fi
exit "$status"
