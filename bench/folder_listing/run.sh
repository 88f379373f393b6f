#!/bin/sh
# Runs the folder-listing benchmark with a private HOME (the window stores its lamp states
# there) on the offscreen platform. Usage: bench/folder_listing/run.sh [build folder] [options]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORM=offscreen \
    "$build/bench/folder_listing/varnel_folder_listing_bench" "$@"
