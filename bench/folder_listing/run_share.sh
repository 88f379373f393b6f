#!/bin/bash
# The folder-listing benchmark on a folder of a loopback SMB share mounted through GVfs (its FUSE
# folder, as a mapped drive is reached on Linux), against `gio list smb://...` of the same folder.
# Needs root (smbd); everything lives in one temporary folder and every process started here is
# stopped by PID at the end.
# Usage: bench/folder_listing/run_share.sh [BUILD_DIR [ROUNDS [FILES...]]]   (default 5, 10000 40000)
set -euo pipefail
build=$(realpath "${1:-build}")
rounds=${2:-5}
shift $(($# > 2 ? 2 : $#))
sizes=${*:-10000 40000}
cmake --build "$build" --target varnel_folder_listing_bench >/dev/null
bench="$build/bench/folder_listing/varnel_folder_listing_bench"
source "$(dirname "$0")/../share_session.sh"
start_share varnel-listing-bench

for count in $sizes; do
    mkdir -p "$top/work/$count"
    XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" QT_QPA_PLATFORM=offscreen \
        "$bench" --work "$top/work/$count" --files "$count" --runs "$rounds" \
        --make "$share/f$count" --list "$mounted/f$count" \
        --peer "smb://127.0.0.1:$port/bench/f$count"
done

gio mount -u "smb://127.0.0.1:$port/bench" || true
