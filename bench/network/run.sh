#!/bin/sh
# Usage: bench/network/run.sh [BUILD_DIR] [ROUNDS] [PAUSE_MS]
#        bench/network/run.sh cycles [BUILD_DIR] [CYCLES]
# Builds and runs the connect/disconnect benchmark, or its descriptor and memory count over
# many cycles. Needs root (smbd on 127.0.0.1:445); run it inside `unshare -n` beside other tests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = cycles ]; then
    build=${2:-"$here/../../build"}
    cmake --build "$build" --target varnel_network_bench
    exec "$build/bench/network/varnel_network_bench" cycles "${3:-1000}"
fi
build=${1:-"$here/../../build"}
cmake --build "$build" --target varnel_network_bench
exec "$build/bench/network/varnel_network_bench" "${2:-15}" "${3:-1500}"
