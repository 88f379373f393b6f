#!/bin/bash
# Runs the progress bar test as a screen reader would meet it: on a private X server, with a
# session bus and the assistive technology bus (at-spi) running, so that Qt tells it of value
# changes. Every process started here is stopped by PID at exit.
# Usage: screen_reader.sh TEST_BINARY
set -euo pipefail
launcher=/usr/libexec/at-spi-bus-launcher
x_tools="Xvfb dbus-run-session $launcher" x_screen=1024x768x24
source "$(dirname "$0")/../../support/x_session.sh"
start_x_server
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The bus launcher must be on the session bus before the test starts: Qt looks for it once.
# Not exec'd: x_session.sh's clean-up stops Xvfb when the test ends.
status=0
dbus-run-session -- bash -c '
    "$1" --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    for _ in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true && break
        sleep 0.05
    done
    "$2"
    status=$?
    kill "$launcher" 2>/dev/null
    exit $status' screen-reader "$launcher" "$1" || status=$?
exit "$status"
