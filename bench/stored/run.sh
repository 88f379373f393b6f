#!/usr/bin/env bash
# Start-up of the real program with odd stored files in place: the drive-button file
# config1.ini or the lamp settings MyApp.conf as a named pipe or as a link to /dev/zero, and
# MyApp.conf of 1 MiB of empty lines.
# Prints, for each case, the time until the window "Varnel Drives" is shown (a start-up
# message box is dismissed on the way) and the peak memory, with the ratio against a start
# with ordinary files. Needs Xvfb, icewm and xdotool. Usage: bench/stored/run.sh [BUILD]
set -u
build=${1:-build}
program=$(cd "$build" && pwd)/src/app/varnel
x_tool_missing_status=1
source "$(dirname "$0")/../../tests/support/x_session.sh"
export DBUS_SESSION_BUS_ADDRESS=disabled:
start_x_session

# One start: prints "milliseconds peak-KiB", or "timeout peak-KiB" after 5 s.
start() {
    local case=$1 run="$work/run-$1"
    mkdir -p "$run/program" "$run/home/.config/varnel" "$run/runtime"
    chmod 700 "$run/runtime"
    cp "$program" "$run/program/varnel"
    for n in 1 2 3 4 5; do printf 'B%s\r\n\\\\h\\s\r\nF:\r\n' $n >"$run/program/config$n.ini"; done
    case $case in
    config-fifo) rm "$run/program/config1.ini" && mkfifo "$run/program/config1.ini" ;;
    config-zero) rm "$run/program/config1.ini" && ln -s /dev/zero "$run/program/config1.ini" ;;
    settings-fifo) mkfifo "$run/home/.config/varnel/MyApp.conf" ;;
    settings-zero) ln -s /dev/zero "$run/home/.config/varnel/MyApp.conf" ;;
    # The largest settings file the store accepts, 1 MiB, all of it short lines.
    settings-long) head -c 1048576 /dev/zero | tr '\0' '\n' >"$run/home/.config/varnel/MyApp.conf" ;;
    esac
    local begin end window= pid peak=0
    begin=$(date +%s%N)
    HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_RUNTIME_DIR="$run/runtime" \
        "$run/program/varnel" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 500); do
        window=$(xdotool search --onlyvisible --name '^Varnel Drives$' 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        for box in $(xdotool search --onlyvisible --pid "$pid" --name '^Varnel$' 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$box")"
            [ "$WIDTH" -gt 100 ] && xdotool windowactivate --sync "$box" key Return 2>/dev/null
        done
        now=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null)
        [ -n "$now" ] && peak=$now
        sleep 0.01
    done
    end=$(date +%s%N)
    now=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null)
    [ -n "$now" ] && peak=$now
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ -n "$window" ]; then echo "$(((end - begin) / 1000000)) $peak"; else echo "timeout $peak"; fi
}

read -r base_ms base_kib < <(start plain)
printf '%-14s %8s %10s   %s\n' case ms "peak KiB" "ratio to ordinary files (time, memory)"
printf '%-14s %8s %10s\n' ordinary "$base_ms" "$base_kib"
for case in config-fifo config-zero settings-fifo settings-zero settings-long; do
    read -r ms kib < <(start "$case")
    if [ "$ms" = timeout ]; then
        printf '%-14s %8s %10s   no window within 5 s\n' "$case" "-" "$kib"
    else
        printf '%-14s %8s %10s   %s %s\n' "$case" "$ms" "$kib" \
            "$(awk -v a="$ms" -v b="$base_ms" 'BEGIN {printf "%.2f", a / b}')" \
            "$(awk -v a="$kib" -v b="$base_kib" 'BEGIN {printf "%.2f", a / b}')"
    fi
done
