#!/bin/sh
# Runs one Windows program under Wine for CTest and passes its exit code through.
# WINEPREFIX must name a prepared prefix; this script never falls back to ~/.wine.
#
# CTest waits for every process that holds the test's output open. Wine's server and its
# background services would hold it for their whole lifetime, so they are started here first
# with their output detached; the program then finds them running and does not start its own.
set -u
if [ -z "${WINEPREFIX:-}" ]; then
    echo "wine-run.sh: WINEPREFIX is not set" >&2
    exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEARCH="${WINEARCH:-win64}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree=d;mshtml=d}"
# The mingw runtime DLLs (the programs link the shared C++ runtime), after what the caller gave.
for dll in libstdc++-6.dll libwinpthread-1.dll; do
    folder=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")
    WINEPATH="${WINEPATH:+$WINEPATH;}Z:$folder"
done
export WINEPATH
# Wine keeps the QT_ variables from Windows programs (they are meant for Linux programs of its
# own) and hands WINEQT_<name> over as QT_<name> instead.
for variable in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
    eval "export WINE$variable=\"\$$variable\""
done

wineserver -p30 </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
exec wine "$@"
