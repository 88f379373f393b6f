#!/bin/sh
# Cross-builds the Windows adapters (src/platform/windows) and their tests (tests/windows) with
# mingw-w64 into build-windows/ and runs them under Wine through CTest. CTest itself makes the
# Wine prefixes (fresh for each run, under build-windows/tests/windows/wine/) and stops their
# servers at the end. Extra arguments go to ctest, e.g. -R windows_registry.
# Everything comes from the "windows-adapters" preset of CMakePresets.json.
set -eu
# As root, run in a private network namespace: listing a workgroup that the system cannot list
# falls back to WS-Discovery, whose probe must not go out on this machine's network.
if [ "$(id -u)" = 0 ] && [ -z "${VARNEL_PRIVATE_NET:-}" ] && command -v unshare >/dev/null 2>&1; then
    export VARNEL_PRIVATE_NET=1
    exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
root=$(cd "$(dirname "$0")/.." && pwd)

for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "test-windows.sh: $tool is missing (Debian: g++-mingw-w64-x86-64 wine wine64)" >&2
        exit 1
    fi
done

# Build and test presets are looked up in the current folder.
cd "$root"
cmake --preset windows-adapters
cmake --build --preset windows-adapters
ctest --preset windows-adapters "$@"
