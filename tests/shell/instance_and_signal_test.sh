#!/usr/bin/env bash
# The real program on a private X server with a window manager that has a notification area:
# two instances started together give one window and one tray icon (the second ends with 0);
# a later start brings the hidden window back from the notification area; SIGTERM ends the
# program with the ten lamp states stored. Exit 77 (skip) when the X tools are missing.
set -u
program=$1
source "$(dirname "$0")/../support/x_session.sh"
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/varnel" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Not the defaults, so the stored states are seen to be the window's own.
printf '[Controls]\nShape7=False\n' >"$XDG_CONFIG_HOME/varnel/MyApp.conf"
start_x_session

windows() { xdotool search --onlyvisible --name '^Varnel Drives$' 2>/dev/null | wc -l; }
running() { kill -0 "$1" 2>/dev/null; }

"$program" >"$work/first.log" 2>&1 &
a=$!
"$program" >"$work/second.log" 2>&1 &
b=$!
pids+=($a $b)
for _ in $(seq 500); do [ "$(windows)" -ge 1 ] && break; sleep 0.01; done
[ "$(windows)" -ge 1 ] || fail "no window appeared"
# One of the two ends by itself, with 0.
for _ in $(seq 300); do running $a && running $b || break; sleep 0.01; done
if running $a; then first=$a second=$b; else first=$b second=$a; fi
running $second && fail "both instances are still running"
wait $second
status=$?
[ "$status" -eq 0 ] || fail "the second instance ended with $status"
sleep 0.3
[ "$(windows)" -eq 1 ] || fail "$(windows) windows titled \"Varnel Drives\""
echo "Two instances started together: one window, the second ended with 0"

# Hide, then start again, with a file as a file manager would give it (ignored): the window
# comes back from the notification area.
window=$(xdotool search --onlyvisible --name '^Varnel Drives$' | head -n1)
xdotool mousemove --window "$window" 62 322 click 1 # Command13, "Hide"
for _ in $(seq 250); do [ "$(windows)" -eq 0 ] && break; sleep 0.02; done
[ "$(windows)" -eq 0 ] || fail "Hide left the window on screen"
"$program" notes.txt >"$work/third.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the third start ended with $status"
for _ in $(seq 250); do [ "$(windows)" -eq 1 ] && break; sleep 0.02; done
[ "$(windows)" -eq 1 ] || fail "a second start did not bring the hidden window back"
echo "A later start brings the hidden window back"

kill -TERM "$first"
for _ in $(seq 200); do running "$first" || break; sleep 0.025; done
running "$first" && fail "the program did not end on SIGTERM"
wait "$first"
status=$?
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
settings="$XDG_CONFIG_HOME/varnel/MyApp.conf"
stored=$(grep -c '^Shape[0-9]*=' "$settings")
[ "$stored" = 10 ] || fail "$settings holds $stored lamp states, not 10"
grep -q '^Shape7=False' "$settings" && grep -q '^Shape6=True' "$settings" &&
    grep -q '^Shape1=False' "$settings" || fail "unexpected states: $(cat "$settings")"
echo "SIGTERM stored the ten lamp states"
echo "PASS"
