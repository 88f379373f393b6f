#!/bin/sh
# Usage: bench/network/run.sh [BUILD_DIR] [ROUNDS] [PAUSE_MS]
# Builds and runs the connect/disconnect benchmark. Needs root (smbd on 127.0.0.1:445).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
cmake --build "$build" --target varnel_network_bench
exec "$build/bench/network/varnel_network_bench" "${2:-15}" "${3:-1500}"
