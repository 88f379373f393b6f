#!/usr/bin/env bash
# Starts the real program on a private X server with a window manager that has a notification
# area, waits for the window "Varnel Drives", prints how long that took, closes the window the
# way the window manager's close button does and checks that the program ended and stored the
# ten lamp states. Exit 77 (skip) when the X tools are missing.
set -u
program=$1
source "$(dirname "$0")/../support/x_session.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
start_x_session

start=$(date +%s%N)
"$program" >"$work/varnel.log" 2>&1 &
varnel=$!
pids+=($varnel)
window=
for _ in $(seq 1500); do
    window=$(xdotool search --onlyvisible --name '^Varnel Drives$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$varnel" 2>/dev/null || break
    sleep 0.01
done
end=$(date +%s%N)
if [ -z "$window" ]; then
    echo "FAIL: no window titled \"Varnel Drives\" appeared"
    cat "$work/varnel.log"
    exit 1
fi
echo "Start-up to first window: $(((end - start) / 1000000)) ms"

# The first window needs none of these: Qt's network library (the Linux program has a socket of
# its own) and the libraries that are loaded when first used.
for library in libQt6Network libgio-2.0 libsecret-1 libavahi-client libsmbclient; do
    if grep -q "/$library\.so" "/proc/$varnel/maps"; then
        echo "FAIL: $library is loaded at start-up"
        exit 1
    fi
done
echo "Start-up loads none of the libraries loaded on first use"

# Hide puts the window into the notification area; a click on the icon brings it back.
visible() { xdotool search --onlyvisible --name '^Varnel Drives$' >/dev/null 2>&1; }
xdotool mousemove --window "$window" 62 322 click 1 # Command13, "Hide"
for _ in $(seq 250); do visible || break; sleep 0.02; done
if visible; then echo "FAIL: Hide left the window on screen"; exit 1; fi
kill -0 "$varnel" 2>/dev/null || { echo "FAIL: the program ended on Hide"; exit 1; }
# The icon is the program's window named "Varnel" that the tray has embedded (Qt keeps a
# 1x1 helper window of the same name).
tray=
for _ in $(seq 100); do
    for candidate in $(xdotool search --pid "$varnel" 2>/dev/null); do
        [ "$(xdotool getwindowname "$candidate" 2>/dev/null)" = Varnel ] || continue
        eval "$(xdotool getwindowgeometry --shell "$candidate")"
        [ "${WIDTH:-0}" -gt 1 ] && tray=$candidate && break
    done
    [ -n "$tray" ] && break
    sleep 0.05
done
[ -n "$tray" ] || { echo "FAIL: no notification-area icon"; exit 1; }
xdotool mousemove --window "$tray" 8 8 click 1
for _ in $(seq 250); do visible && break; sleep 0.02; done
visible || { echo "FAIL: the icon did not bring the window back"; exit 1; }
echo "Hide and the notification-area icon work"

# The window manager's close (Alt+F4 in icewm sends WM_DELETE_WINDOW): no lamp is lit on a first start, so no
# warning box; the program stores the ten states and ends.
# Bounded: --sync waits for ever for a window that never becomes active.
timeout 30 xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4 2>/dev/null ||
    { echo "FAIL: the window did not become active within 30 s"; exit 1; }
for _ in $(seq 200); do kill -0 "$varnel" 2>/dev/null || break; sleep 0.025; done
if kill -0 "$varnel" 2>/dev/null; then
    echo "FAIL: the program did not end after its window was closed"
    exit 1
fi
wait "$varnel"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$work/varnel.log"; exit 1; }
settings="$XDG_CONFIG_HOME/varnel/MyApp.conf"
stored=$(grep -c '^Shape[0-9]*=' "$settings" 2>/dev/null)
[ "$stored" = 10 ] || { echo "FAIL: $settings holds ${stored:-no} lamp states, not 10"; exit 1; }
grep -q '^Shape6=True' "$settings" && grep -q '^Shape1=False' "$settings" ||
    { echo "FAIL: unexpected states"; cat "$settings"; exit 1; }
echo "PASS"
