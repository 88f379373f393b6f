#!/bin/sh
# Usage: bench/listing/run.sh [build-dir] [rounds] [servers] [wsd]   (as root: it creates namespaces)
set -e
build=${1:-build}
cmake --build "$build" --target varnel_listing_bench
exec "$build/bench/listing/varnel_listing_bench" "${2:-5}" "${3:-3}" ${4:-}
