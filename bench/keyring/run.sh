#!/bin/sh
# Usage: bench/keyring/run.sh [BUILD_DIR] [ROUNDS] [PAUSE_MS]
# Needs root (smbd on 127.0.0.1:445); runs in a private network namespace of its own.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-"$here/../../build"}
cmake --build "$build" --target varnel_keyring_bench
exec unshare -n sh -c 'ip link set lo up && exec "$0" "$1" "$2"' \
    "$build/bench/keyring/varnel_keyring_bench" "${2:-15}" "${3:-1500}"
