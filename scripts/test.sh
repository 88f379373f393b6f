#!/usr/bin/env bash
# Installs what is missing, builds Varnel and runs the whole test suite.
# Safe to run again; works as root and, through sudo for apt, as an ordinary user.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VARNEL_BUILD_DIR:-$root/build}"

"$root/scripts/install-packages.sh"
# The "linux" preset (Release); -B puts it where VARNEL_BUILD_DIR says.
cmake -S "$root" --preset linux -B "$build"
cmake --build "$build" --parallel "$(nproc)"

status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || status=$?
if [ -x "$root/scripts/test-windows.sh" ]; then
    "$root/scripts/test-windows.sh" || status=$?
elif [ -f "$root/scripts/test-windows.sh" ]; then
    bash "$root/scripts/test-windows.sh" || status=$?
fi
exit "$status"
