#!/bin/sh
# The copy engine against cp between two folders of one local file system.
# Usage: bench/copy/run.sh [BUILD_DIR [varnel_copy_bench options...]]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
cmake --build "$build" --target varnel_copy_bench
exec "$build/bench/copy/varnel_copy_bench" "$@"
