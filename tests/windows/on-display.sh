#!/bin/bash
# on-display.sh COMMAND ARGS...
# Runs COMMAND with DISPLAY set to an Xvfb of its own, which ends with it. Exit 77 (skip)
# without Xvfb.
set -u
x_tools=Xvfb x_screen=1024x768x24
source "$(dirname "$0")/../support/x_session.sh"
start_x_server
DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
