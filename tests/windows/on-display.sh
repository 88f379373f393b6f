#!/bin/sh
# on-display.sh COMMAND ARGS...
# Runs COMMAND with DISPLAY set to an Xvfb of its own, which ends with it. Exit 77 (skip)
# without Xvfb.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is missing"; exit 77; }
number=$(mktemp)
# The server picks a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
display=$(cat "$number")
rm -f "$number"
DISPLAY=":$display" DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit "$status"
