#!/usr/bin/env bash
# Installs what is missing, builds Varnel and starts it on the current display.
# Safe to run again; works as root and, through sudo for apt, as an ordinary user.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VARNEL_BUILD_DIR:-$root/build}"

"$root/scripts/install-packages.sh"
# The "linux" preset (Release), the same build as scripts/test.sh; -B puts it where
# VARNEL_BUILD_DIR says.
cmake -S "$root" --preset linux -B "$build"
cmake --build "$build" --parallel "$(nproc)" --target varnel

# The "System Info..." button reads its program's place from the machine registry store; write it
# when it is missing or names no program yet (one may have been installed since).
store=/etc/varnel/registry.reg
if [ ! -e "$store" ] || ! grep -q '^"PATH"=' "$store"; then
    if [ "$(id -u)" -eq 0 ]; then
        "$root/scripts/write-sysinfo-registry.sh" "$store"
    elif command -v sudo >/dev/null; then
        sudo "$root/scripts/write-sysinfo-registry.sh" "$store"
    fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Varnel is built ($build/src/app/varnel) but there is no display to start it on." >&2
    echo "Run this from a desktop session, or set DISPLAY." >&2
    exit 1
fi
exec "$build/src/app/varnel"
