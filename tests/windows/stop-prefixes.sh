#!/bin/sh
# stop-prefixes.sh ROOT
# Stops the Wine servers of the test prefixes under ROOT, and no other: each one is told to
# quit through its own WINEPREFIX, as the user that owns the prefix.
root=$1
for prefix in "$root"/stock "$root"/provider "$root"/display "$root"/user; do
    [ -d "$prefix" ] || continue
    owner=$(stat -c %U "$prefix")
    if [ "$(id -u)" = 0 ] && [ "$owner" != root ]; then
        runuser -u "$owner" -- env WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
    else
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1
    fi
done
exit 0
