#!/bin/sh
# Builds Varnel for Windows with scripts/build-windows.sh (Qt for Windows once into the cache,
# then the program, its tests, build-windows/deploy/ and the installer) and runs the tests under
# Wine through CTest: the Windows adapters' tests, the Qt tests that need no Linux service, the
# main window's places under Wine's own windows, and the installed program from its silent
# install to its silent uninstall. CTest makes the Wine prefixes (fresh for each run, under
# build-windows/tests/windows/wine/) and stops their servers at the end. Extra arguments go to
# ctest, e.g. -R windows_registry.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNEL_WINDOWS_BUILD_DIR:-$root/build-windows}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "test-windows.sh: $tool is missing (Debian: g++-mingw-w64-x86-64 wine wine64)" >&2
        exit 1
    fi
done

# Wine's servers (the build runs tools under Wine too) make their socket folders in TMPDIR and
# leave them there: the run gets a folder of its own, removed at the end once the last of its
# servers (each lingers 30 s after its last program) has ended.
if [ -z "${VARNEL_WINE_TMP:-}" ]; then
    VARNEL_WINE_TMP=$(mktemp -d "${TMPDIR:-/tmp}/varnel-wine-run.XXXXXX")
    chmod 1777 "$VARNEL_WINE_TMP" # tests run Wine as an ordinary user too
    export VARNEL_WINE_TMP
fi
wine_tmp=$VARNEL_WINE_TMP
servers_of_run() {
    for proc in /proc/[0-9]*; do
        if tr '\0' '\n' 2>/dev/null <"$proc/environ" | grep -qxF "TMPDIR=$wine_tmp"; then
            echo "${proc#/proc/}"
        fi
    done
}
# Ends the run with status $1 once the last of its Wine servers has ended, and its folder with it
# (also when the build fails).
end_run() {
    for _ in $(seq 45); do
        [ -z "$(servers_of_run)" ] && break
        sleep 1
    done
    rm -rf "$wine_tmp"
    exit "$1"
}

# The build fetches Debian's Qt source the first time, so it runs before the network goes.
if [ -z "${VARNEL_WINDOWS_BUILT:-}" ]; then
    TMPDIR="$wine_tmp" "$root/scripts/build-windows.sh" || end_run $?
    export VARNEL_WINDOWS_BUILT=1
fi
# As root, the tests run in a private network namespace: listing a workgroup that the system
# cannot list falls back to WS-Discovery, whose probe must not go out on this machine's network.
if [ "$(id -u)" = 0 ] && [ -z "${VARNEL_PRIVATE_NET:-}" ] && command -v unshare >/dev/null 2>&1; then
    export VARNEL_PRIVATE_NET=1
    exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi
status=0
TMPDIR="$wine_tmp" ctest --test-dir "$build" --output-on-failure -j4 "$@" || status=$?
"$root/scripts/report-skips.sh" "$build"
end_run "$status"
