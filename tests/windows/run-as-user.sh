#!/bin/sh
# run-as-user.sh PREFIX WINE_RUN PROGRAM [ARGS...]
# Runs a test program under Wine as an ordinary user. As root the program runs as nobody in
# PREFIX (owned by nobody); as any other user it runs as that user. The program learns that it
# runs unprivileged from VARNEL_ORDINARY_USER=1.
set -u
prefix=$1
wine_run=$2
shift 2
if [ "$(id -u)" = 0 ]; then
    if ! runuser -u nobody -- test -x "$1" -a -x "$wine_run" -a -w "$prefix"; then
        echo "[  SKIPPED ] nobody cannot reach $1, $wine_run or $prefix (a parent folder is closed to it)"
        exit 0
    fi
    exec runuser -u nobody -- env WINEPREFIX="$prefix" HOME="$prefix" VARNEL_ORDINARY_USER=1 \
        "$wine_run" "$@"
fi
WINEPREFIX="$prefix" VARNEL_ORDINARY_USER=1 exec "$wine_run" "$@"
