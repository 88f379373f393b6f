#!/usr/bin/env bash
# The real program on a private X server with a window manager: SIGTERM or SIGHUP ends it
# whatever message box is open (the start-up box about an unreadable drive-button file, the
# warning about connected drives at close, the box about lamp states that could not be stored)
# and when a box would come after the signal. The lamp states are stored where they can be;
# what nobody will see in a box goes to standard error. Prints how long each end took. Exit 77
# (skip) when the X tools are missing.
set -u
program=$1
source "$(dirname "$0")/../support/x_session.sh"
failed=0
fail() {
    echo "FAIL: $case: $*"
    for log in "$run"/*.log; do echo "--- $log"; cat "$log"; done
    failed=1
}
start_x_session

# The first visible window of process $1 titled $2 that is a real box (Qt keeps 1x1 helper
# windows of the program's name, and the notification-area icon is small).
box_of() {
    local window
    for window in $(xdotool search --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "${WIDTH:-0}" -gt 100 ] && echo "$window" && return 0
    done
    return 1
}
wait_for() { # pid title -> window id, within 10 s
    local window
    for _ in $(seq 400); do
        window=$(box_of "$1" "$2") && echo "$window" && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.025
    done
    return 1
}

# case  signals (one after the other)  what is odd  when the box opens  its title  what the store holds afterwards
#   startup: at start-up; close: at the window manager's close; none: no box, the signal
#   comes while the window is shown. holds: "states" (ten, with Shape1 as given) or "nothing".
cases=(
    "unreadable-config TERM fifo-config startup Varnel states"
    "unreadable-config-hup HUP fifo-config startup Varnel states"
    "connected-warning TERM,HUP connected close Warning! states"
    "unstorable-box TERM unstorable close Varnel nothing"
    "unstorable-no-box HUP unstorable none - nothing"
)
for row in "${cases[@]}"; do
    read -r case signal odd box title holds <<<"$row"
    run="$work/$case"
    config="$run/home/.config/varnel"
    mkdir -p "$run/program" "$config" "$run/runtime" && chmod 700 "$run/runtime"
    cp "$program" "$run/program/varnel"
    for n in 1 2 3 4 5; do printf 'B%s\r\n\\\\h\\s\r\nF:\r\n' $n >"$run/program/config$n.ini"; done
    shape1=False
    case $odd in
    fifo-config) rm "$run/program/config1.ini" && mkfifo "$run/program/config1.ini" ;;
    connected) printf '[Controls]\nShape1=True\n' >"$config/MyApp.conf" && shape1=True ;;
    unstorable) mkdir "$config/MyApp.conf" ;; # a folder in its place: no write can succeed
    esac
    HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_RUNTIME_DIR="$run/runtime" \
        "$run/program/varnel" >"$run/out.log" 2>"$run/err.log" &
    pid=$!
    pids+=($pid)
    if [ "$box" != startup ]; then
        window=$(wait_for $pid 'Varnel Drives') || { fail "no main window"; continue; }
        if [ "$box" = close ] &&
            ! timeout 30 xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4; then
            fail "the main window did not become active within 30 s"
            continue
        fi
    fi
    if [ "$box" != none ]; then
        wait_for $pid "$title" >/dev/null || { fail "the box \"$title\" did not open"; continue; }
    fi
    sent=$(date +%s%N)
    for one in ${signal//,/ }; do kill -"$one" $pid; done
    for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.005; done
    ended=$(date +%s%N)
    if kill -0 $pid 2>/dev/null; then
        fail "still running 3 s after SIG${signal//,/ and SIG}"
        continue
    fi
    wait $pid
    status=$?
    echo "$case: SIG${signal//,/ and SIG} with the box at ${box}: ended after $(((ended - sent) / 1000000)) ms"
    [ "$status" -eq 0 ] || fail "exit status $status"
    settings="$config/MyApp.conf"
    if [ "$holds" = states ]; then
        stored=$(grep -c '^Shape[0-9]*=' "$settings")
        [ "$stored" = 10 ] && grep -q "^Shape1=$shape1" "$settings" && grep -q '^Shape6=True' "$settings" ||
            fail "$settings holds: $(cat "$settings")"
    else
        grep -q 'could not be stored' "$run/err.log" ||
            fail "the lamp states' failure is not on standard error"
    fi
    [ "$odd" = fifo-config ] && ! grep -q 'could not be read' "$run/err.log" &&
        fail "the start-up box's text is not on standard error"
done
[ "$failed" = 0 ] && echo PASS
exit "$failed"
