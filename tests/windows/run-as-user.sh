#!/bin/sh
# run-as-user.sh PREFIX WINE_RUN PROGRAM [ARGS...]
# Runs a test program under Wine as an ordinary user. As root the program runs as nobody in
# PREFIX (owned by nobody); as any other user it runs as that user. The program learns that it
# runs unprivileged from VARNEL_ORDINARY_USER=1.
# When nobody cannot reach the build folder (a clone under /root), the program, the Wine runner
# and the prefix are staged in a temporary folder of nobody's, which is removed afterwards.
set -u
prefix=$1
wine_run=$2
program=$3
shift 3
if [ "$(id -u)" != 0 ]; then
    WINEPREFIX="$prefix" VARNEL_ORDINARY_USER=1 exec "$wine_run" "$program" "$@"
fi

if runuser -u nobody -- test -x "$program" -a -x "$wine_run" -a -w "$prefix"; then
    runuser -u nobody -- env WINEPREFIX="$prefix" HOME="$prefix" VARNEL_ORDINARY_USER=1 \
        "$wine_run" "$program" "$@"
    exit $?
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/varnel-wine-user.XXXXXX") || exit 1
chmod 755 "$stage"
cp "$program" "$wine_run" "$stage/" && cp -a "$prefix" "$stage/prefix" || {
    rm -rf "$stage"
    exit 1
}
rm -f "$stage/prefix/wineserver"
chown -R nobody: "$stage"
staged_program="$stage/$(basename "$program")"
staged_run="$stage/$(basename "$wine_run")"
runuser -u nobody -- env WINEPREFIX="$stage/prefix" HOME="$stage/prefix" VARNEL_ORDINARY_USER=1 \
    "$staged_run" "$staged_program" "$@"
status=$?
runuser -u nobody -- env WINEPREFIX="$stage/prefix" wineserver -k >/dev/null 2>&1
runuser -u nobody -- env WINEPREFIX="$stage/prefix" wineserver -w >/dev/null 2>&1
rm -rf "$stage"
exit $status
