#!/bin/bash
# installed_program_test.sh SETUP PREFIX
# The installed Windows program under Wine, from the user's side: SETUP (varnel-setup.exe)
# installs silently into a fresh copy of the Wine prefix PREFIX (one with the test network
# provider registered); the program, started under Xvfb with icewm, shows "Varnel Drives", opens
# each page and the Path Information window, connects a drive button through the provider with
# the box "Share Connected" (the one that says "Net Connection Successful!"); a second start
# hands over and exits 0, leaving one program; Exit warns of the mapped drive and ends it; the
# silent uninstall leaves no Program Files\Varnel and no uninstall entry, and the user's own
# files stay. Exit 77 (skip) when the installer or a tool is missing. VARNEL_TEST_SHOTS names a
# folder for a picture of the screen at a failure.
set -Eeuo pipefail
setup=$1
template=$2

if [ ! -e "$setup" ]; then
    echo "SKIP: no installer at $setup (scripts/build-windows.sh makes it)"
    exit 77
fi
x_tools="Xvfb icewm xdotool import compare convert wine wineserver" x_screen=1024x768x24
work=$(mktemp -d "${TMPDIR:-/tmp}/varnel-installed.XXXXXX")
source "$(dirname "$0")/../support/x_session.sh"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree=d;mshtml=d"
cleanup() {
    wineserver -k 2>/dev/null || true
    x_session_cleanup
}
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR
fail() {
    echo "FAIL: $*"
    # What was on the screen, for a look afterwards.
    if [ -n "${VARNEL_TEST_SHOTS:-}" ]; then
        mkdir -p "$VARNEL_TEST_SHOTS"
        import -window root "$VARNEL_TEST_SHOTS/installed-program-failure.png" 2>/dev/null || true
    fi
    exit 1
}
pass() { echo "PASS: $*"; }

cp -a "$template" "$WINEPREFIX"
rm -f "$WINEPREFIX/wineserver"

export DBUS_SESSION_BUS_ADDRESS=disabled:
start_x_session
# The server and its services with their output detached, so that nothing waits for them.
wineserver -p30 </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

unix() { winepath -u "$1" 2>/dev/null; }
program_files=$(unix 'C:\Program Files')
installed=$program_files/Varnel
user_data=$(unix "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')")/Varnel
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel'
start_menu=$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')/Varnel.lnk

# --- Silent install -----------------------------------------------------------------------------
wine "$(winepath -w "$setup")" /S </dev/null >"$work/setup.log" 2>&1 || fail "setup /S exited $?"
for file in varnel.exe uninstall.exe config1.ini Qt6Core.dll Qt6Widgets.dll libstdc++-6.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll; do
    [ -f "$installed/$file" ] || fail "the install has no $file"
done
[ -f "$start_menu" ] || fail "no Start-menu entry"
wine reg query "$uninstall_key" /v UninstallString /reg:64 2>/dev/null | grep -q 'uninstall.exe' ||
    fail "no uninstall entry under $uninstall_key"
pass "silent install into $installed, Start-menu entry, uninstall entry"

# The user's own first drive button, on the test provider's share; the other four are seeded
# from the install.
mkdir -p "$user_data"
printf 'Alpha Docs\r\n\\\\ALPHA\\docs\r\nF:\r\n' >"$user_data/config1.ini"

# --- Start ---------------------------------------------------------------------------------------
program='C:\Program Files\Varnel\varnel.exe'
programs() { # the running instances of the installed program in this prefix
    local count=0 pid
    for pid in $(pgrep -f 'varnel\.exe' || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            count=$((count + 1))
    done
    echo "$count"
}
# The first visible window named exactly $1 within $2 seconds (xdotool's own --sync gives up on
# a window that vanishes while it looks).
window() {
    local id _
    for _ in $(seq $(($2 * 5))); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}
wine "$program" </dev/null >"$work/varnel.log" 2>&1 &
first=$!
pids+=("$first")
main=$(window "Varnel Drives" 60) ||
    fail "no window \"Varnel Drives\" within 60 s"
pass "the window \"Varnel Drives\" shows"
sleep 2
for n in 2 3 4 5; do
    cmp -s "$user_data/config$n.ini" "$installed/config$n.ini" ||
        fail "config$n.ini was not seeded into $user_data"
done
[ "$(head -c 10 "$user_data/config1.ini")" = "Alpha Docs" ] || fail "the user's config1.ini changed"
pass "drive-button files live in %LOCALAPPDATA%\\Varnel, seeded from the install"

# Wine may give the main window a new X window (after another window of the program closed, say),
# so it is looked up for each use.
# A press and a release with the pointer at rest, as Wine takes a click.
click() {
    main=$(window "Varnel Drives" 10) || fail "the window \"Varnel Drives\" is gone"
    xdotool mousemove --window "$main" "$1" "$2"
    sleep 0.2
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
tab() { click $((8 + 56 + 113 * $1)) 18; } # 0 to 3, the tab row above the pages
picture() {
    main=$(window "Varnel Drives" 10) || fail "the window \"Varnel Drives\" is gone"
    import -window "$main" "$work/$1.png"
}
differs() { ! compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>/dev/null; }

# --- Each page ---------------------------------------------------------------------------------
picture before
previous=before
for page in 1 2 3 0; do
    # Until the window changes (a click that Wine has not taken yet is given again).
    for _ in 1 2 3; do
        tab "$page"
        sleep 0.8
        picture "page$page"
        differs "page$page" "$previous" && break
    done
    previous=page$page
done
for a in 0 1 2 3; do
    for b in 0 1 2 3; do
        [ "$a" -lt "$b" ] || continue
        differs "page$a" "page$b" || fail "pages $a and $b look the same: a tab did not open"
    done
done
pass "each of the four pages opens"

# Path Information: Command19 on Configure, the input box "Important" answered with Return.
tab 2
sleep 0.5
click 240 64
box=$(window Important 15) ||
    fail "Command19 gave no input box"
timeout 30 xdotool windowfocus --sync "$box" key Return
form2=$(window "Path Information" 20) ||
    fail "no window \"Path Information\""
# Closed as its title bar's close button does (xdotool's windowclose would destroy Wine's X
# window under it).
timeout 30 xdotool windowfocus --sync "$form2" key alt+F4
for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Path Information$' >/dev/null 2>&1 || break
    sleep 0.2
done
pass "the Path Information window opens"

# --- A drive button ------------------------------------------------------------------------------
tab 0
sleep 0.5
click 164 108 # Command1
box=$(window "Share Connected" 20) ||
    fail "connecting Command1 gave no box \"Share Connected\""
# The box "Share Connected" is the one that says "Net Connection Successful!" (a failure is "Share
# not Connected"; the texts themselves are checked by network_drive_buttons_test). Return
# closes it; the first lamp is green then.
timeout 30 xdotool windowfocus --sync "$box" key Return
sleep 1
picture connected
lamp=$(convert "$work/connected.png" -format '%[fx:int(255*p{56,104}.g)],%[fx:int(255*p{56,104}.r)]' info:)
[ "${lamp%,*}" -ge 150 ] && [ "${lamp#*,}" -le 100 ] || fail "the first lamp is not green ($lamp)"
wine reg query 'HKCU\Network\F' /v RemotePath 2>/dev/null | grep -qi 'ALPHA\\docs' ||
    fail "the connection is not remembered under HKCU\\Network\\F"
pass "Command1 connects \\\\ALPHA\\docs as F: (box \"Share Connected\", green lamp, remembered)"

# --- A second start ----------------------------------------------------------------------------
[ "$(programs)" = 1 ] || fail "$(programs) instances before the second start"
status=0
timeout 60 wine "$program" </dev/null >"$work/second.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second start exited $status"
sleep 1
[ "$(programs)" = 1 ] || fail "$(programs) instances after the second start"
pass "a second start exits 0 and leaves one program"

# --- Exit ----------------------------------------------------------------------------------------
tab 0
sleep 0.3
click 404 320 # Command12
# A drive is still mapped: the program warns before it ends.
box=$(window "Warning!" 20) || fail "Exit with a mapped drive gave no warning"
timeout 30 xdotool windowfocus --sync "$box" key Return
for _ in $(seq 150); do
    [ "$(programs)" = 0 ] && break
    sleep 0.2
done
[ "$(programs)" = 0 ] || fail "Exit did not end the program"
pass "Exit warns of the mapped drive and ends the program"

# --- Silent uninstall ------------------------------------------------------------------------------
# The uninstaller runs from a copy of itself in the temporary folder and returns at once.
wine "$installed/uninstall.exe" /S </dev/null >"$work/uninstall.log" 2>&1 || fail "uninstall /S failed"
for _ in $(seq 150); do
    [ -e "$installed" ] || break
    sleep 0.2
done
[ ! -e "$installed" ] || fail "Program Files\\Varnel is still there: $(ls -R "$installed")"
[ ! -e "$start_menu" ] || fail "the Start-menu entry is still there"
if wine reg query "$uninstall_key" /reg:64 >/dev/null 2>&1; then
    fail "the uninstall entry is still there"
fi
[ -f "$user_data/config1.ini" ] || fail "the uninstall removed the user's own files"
pass "the silent uninstall removes the install and leaves the user's files"
