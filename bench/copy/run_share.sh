#!/bin/bash
# The copy engine against cp into a loopback SMB share mounted through GVfs (its FUSE folder),
# as a mapped drive is on Linux. Needs root (smbd); everything lives in one temporary folder and
# every process started here is stopped by PID at the end.
# Usage: bench/copy/run_share.sh [BUILD_DIR [varnel_copy_bench options...]]
set -euo pipefail
build=$(realpath "${1:-build}")
[ $# -gt 0 ] && shift
cmake --build "$build" --target varnel_copy_bench >/dev/null
bench="$build/bench/copy/varnel_copy_bench"
source "$(dirname "$0")/../share_session.sh"
start_share varnel-share-bench
dest=$mounted

# cp cannot keep times or permissions on this share and says so for every file; its data is
# still checked.
"$bench" --work "$top/work" --dest "$dest" "$@" 2> >(grep -v "^cp: preserving" >&2)

gio mount -u "smb://127.0.0.1:$port/bench" || true
