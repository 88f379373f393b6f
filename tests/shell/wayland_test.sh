#!/usr/bin/env bash
# The real program on a desktop with a Wayland display (a headless weston here): with only
# WAYLAND_DISPLAY given it opens its window through Qt's Wayland plugin and ends on SIGTERM
# with the ten lamp states stored; with an X display given as well (XWayland) it uses X11,
# where the window's fixed places and the notification area work. Exit 77 (skip) when weston,
# Qt's Wayland plugin or the X tools are missing.
set -u
program=$1
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so' >/dev/null ||
    { echo "SKIP: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }
source "$(dirname "$0")/../support/x_session.sh"
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=varnel-test --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -S "$XDG_RUNTIME_DIR/varnel-test" ] && break; sleep 0.025; done
[ -S "$XDG_RUNTIME_DIR/varnel-test" ] || fail "weston did not start"
export WAYLAND_DISPLAY=varnel-test WAYLAND_DEBUG=client
unset DISPLAY QT_QPA_PLATFORM

# Wayland only: the window's title goes to the compositor.
"$program" >"$work/wayland.log" 2>&1 &
varnel=$!
pids+=($varnel)
for _ in $(seq 400); do
    grep -q 'set_title("Varnel Drives")' "$work/wayland.log" && break
    kill -0 $varnel 2>/dev/null || break
    sleep 0.025
done
grep -q 'set_title("Varnel Drives")' "$work/wayland.log" || fail "no Wayland window \"Varnel Drives\""
kill -TERM $varnel
for _ in $(seq 200); do kill -0 $varnel 2>/dev/null || break; sleep 0.025; done
kill -0 $varnel 2>/dev/null && fail "the program did not end on SIGTERM"
wait $varnel
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
[ "$(grep -c '^Shape[0-9]*=' "$XDG_CONFIG_HOME/varnel/MyApp.conf")" = 10 ] ||
    fail "the lamp states were not stored"
echo "Wayland only: the window opened through Wayland, SIGTERM stored the states"

# An X display as well: X11, and not a word to the compositor.
start_x_session
"$program" >"$work/both.log" 2>&1 &
varnel=$!
pids+=($varnel)
window=
for _ in $(seq 400); do
    window=$(xdotool search --onlyvisible --name '^Varnel Drives$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 $varnel 2>/dev/null || break
    sleep 0.025
done
[ -n "$window" ] || fail "no X11 window \"Varnel Drives\" with DISPLAY and WAYLAND_DISPLAY set"
grep -q 'wl_display' "$work/both.log" && fail "the program spoke Wayland though X11 was there"
echo "X11 and Wayland: the window opened on X11"
echo "PASS"
