#!/bin/sh
# Screenshots of the real program under Xvfb with icewm: each page of the main window, the
# Path Information window and the copy-progress window, written as PNG files.
#
#   tools/screenshots/take-screenshots.sh [varnel executable] [output folder]
#
# Defaults: build/src/app/varnel and docs/. Needs Xvfb, icewm, xdotool and ImageMagick's import.
# A Windows program (varnel.exe of build-windows/deploy/, whose whole folder is used) runs under
# Wine in a fresh prefix of its own; its pictures go to docs/windows/ by default.
# SHOTS_DEBUG=1 also keeps pictures of the message boxes met on the way and of the transfer
# page before the copy.
# The program runs from a temporary folder with its own HOME, so nothing of the user's is read
# or changed. Clicks go to the controls' places in the main window (pixels = twips / 15).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$root/build/src/app/varnel}
case "$program" in
*.exe) windows=1 default_out=$root/docs/windows ;;
*) windows="" default_out=$root/docs ;;
esac
out=${2:-$default_out}
[ -f "$program" ] || { echo "take-screenshots: no program at $program" >&2; exit 1; }
for tool in Xvfb icewm xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "take-screenshots: $tool missing" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-shots.XXXXXX")
pids=""
cleanup() {
    if [ -n "$windows" ]; then WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null || true; fi
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$! $pids"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
mkdir -p "$work/home" "$work/run" "$work/app/copies"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/run" DBUS_SESSION_BUS_ADDRESS="disabled:"
icewm >"$work/icewm.log" 2>&1 &
pids="$! $pids"
sleep 1

# A large file to copy, so that the copy-progress window stays up long enough to be seen.
if [ -n "$windows" ]; then
    cp -a "$(dirname "$program")/." "$work/app/"
    export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
    export WINEDLLOVERRIDES="mscoree=d;mshtml=d"
    wineboot -i </dev/null >/dev/null 2>&1
    # The server and its services with their output detached.
    wineserver -p30 </dev/null >/dev/null 2>&1 || true
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    start() { exec wine ./varnel.exe; }
else
    cp "$program" "$work/app/varnel"
    for f in "$(dirname "$program")"/config*.ini; do [ -f "$f" ] && cp "$f" "$work/app/"; done
    start() { exec ./varnel; }
fi
fallocate -l 3G "$work/app/big.bin" 2>/dev/null || dd if=/dev/zero of="$work/app/big.bin" bs=1M count=3072 2>/dev/null

(cd "$work/app" && start) >"$work/varnel.log" 2>&1 &
app=$!
pids="$app $pids"
main=$(timeout 60 xdotool search --sync --limit 1 --name '^Varnel Drives$')
sleep 1

shot() { # window, file
    [ "${2:-}" = form1-map-control.png ] || sleep 0.6
    if import -window "$1" -frame "$out/$2"; then echo "wrote $out/$2"; fi
}
# Visible windows of the program other than the named ones, one per line as "id name".
others() {
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
        width=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
        [ "${width:-0}" -ge 64 ] || continue # the notification-area icon
        name=$(xdotool getwindowname "$w" 2>/dev/null || true)
        case "$name" in
        "" | "Varnel Drives" | "Path Information" | "Please wait file copy in progress!") ;;
        *) echo "$w $name" ;;
        esac
    done || true
}
click() { # window, x, y: a press and a release with the pointer at rest, as Wine takes a click
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
tab() { # 0 to 3: centre of the tab in the row above the pages
    click "$main" $((8 + 56 + 113 * $1)) 18
}

# The lamps flash; catch them lit. Shape6, the first not-connected lamp, is centred at (408, 104).
for _ in $(seq 12); do
    import -window "$main" "$work/probe.png" 2>/dev/null || break
    red=$(convert "$work/probe.png" -format '%[fx:int(255*p{408,104}.r)]' info: 2>/dev/null || echo 255)
    [ "${red:-255}" -ge 200 ] && break
    sleep 0.1
done
shot "$main" form1-map-control.png
tab 2
shot "$main" form1-configure.png
tab 3
shot "$main" form1-about.png

# Path Information: Command19 on the Configure page, then accept the input box's answer.
tab 2
sleep 0.3
click "$main" 240 64
if box=$(timeout 10 xdotool search --sync --limit 1 --name '^Important$'); then
    shot "$box" form2-input-box.png
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || xdotool key Return
fi
if form2=$(timeout 15 xdotool search --sync --limit 1 --name '^Path Information$'); then
    sleep 3 # the listing of the workgroup
    others | while read -r other name; do
        echo "message box: $name"
        if [ -n "${SHOTS_DEBUG:-}" ]; then shot "$other" form2-message.png; fi
        xdotool windowfocus --sync "$other" key Return || true
    done || true
    shot "$form2" form2-path-information.png
    if [ -n "$windows" ]; then
        # As its close button does: xdotool's windowclose would destroy Wine's X window.
        xdotool windowfocus --sync "$form2" key alt+F4 || true
        sleep 1
        # Wine may have given the main window a new X window meanwhile.
        main=$(xdotool search --onlyvisible --limit 1 --name '^Varnel Drives$')
    else
        xdotool windowclose "$form2" 2>/dev/null || xdotool windowkill "$form2" || true
    fi
fi

# Transfer page; then open the sub-folder in the right pane, select big.bin on the left and copy
# it right, catching the progress window while it is up.
tab 1
shot "$main" form1-transfer.png
click "$main" 350 80
xdotool key End Return # the last entry is the sub-folder "copies"
sleep 0.5
if [ -n "${SHOTS_DEBUG:-}" ]; then shot "$main" debug-transfer-target.png; fi
click "$main" 100 160
xdotool key Home
sleep 0.3
click "$main" 232 192
if progress=$(timeout 10 xdotool search --sync --limit 1 --name '^Please wait file copy in progress!$'); then
    sleep 1
    if import -window "$progress" -frame "$out/form3-copy-progress.png"; then
        echo "wrote $out/form3-copy-progress.png"
    fi
else
    echo "take-screenshots: the copy-progress window did not appear" >&2
fi
sleep 2
others | while read -r other name; do
    echo "message box: $name"
    if [ -n "${SHOTS_DEBUG:-}" ]; then shot "$other" form1-copy-message.png; fi
    xdotool windowfocus --sync "$other" key Return || true
done || true
