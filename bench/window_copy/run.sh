#!/bin/sh
# A copy through the real window against cp, local folder to local folder, under a private Xvfb.
# Usage: bench/window_copy/run.sh [BUILD_DIR [varnel_window_copy_bench options...]]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
cmake --build "$build" --target varnel_window_copy_bench >/dev/null
env -u DISPLAY "$build/bench/window_copy/varnel_window_copy_bench" "$@"
