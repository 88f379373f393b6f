#!/bin/bash
# A copy through the real window into a loopback SMB share mounted through GVfs (its FUSE
# folder, as a mapped drive is on Linux), against gio copy to the share and cp to the FUSE
# folder. Needs root (smbd). It runs in a private network namespace, so its smbd never meets
# another one; everything lives in one temporary folder and every process it started is stopped
# by PID at the end.
# Usage: bench/window_copy/run_share.sh [BUILD_DIR [varnel_window_copy_bench options...]]
set -euo pipefail
if [ -z "${VARNEL_BENCH_NETNS:-}" ]; then
    exec unshare -n env VARNEL_BENCH_NETNS=1 "$0" "$@"
fi
ip link set lo up
build=$(realpath "${1:-build}")
[ $# -gt 0 ] && shift
cmake --build "$build" --target varnel_window_copy_bench >/dev/null
bench="$build/bench/window_copy/varnel_window_copy_bench"
source "$(dirname "$0")/../share_session.sh"
start_share varnel-window-share

env -u DISPLAY "$bench" --work "$top/work" --dest "$mounted" \
    --gio-dest "smb://127.0.0.1:$port/bench/" --smbclient //127.0.0.1/bench --smbclient-port "$port" "$@"

gio mount -u "smb://127.0.0.1:$port/bench" || true
