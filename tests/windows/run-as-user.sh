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
    exec runuser -u nobody -- env WINEPREFIX="$prefix" HOME="$prefix" VARNEL_ORDINARY_USER=1 \
        "$wine_run" "$@"
fi
WINEPREFIX="$prefix" VARNEL_ORDINARY_USER=1 exec "$wine_run" "$@"
