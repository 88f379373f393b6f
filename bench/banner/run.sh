#!/bin/bash
# Idle cost of the About page (scrolling banner): wake-ups a second (voluntary context switches
# of all the program's threads) and processor use, over SECONDS seconds, under a private Xvfb.
# Usage: bench/banner/run.sh [BUILD_DIR [SECONDS [PROGRAM...]]]
#   PROGRAM: varnel executables to compare (default BUILD_DIR/src/app/varnel)
set -eu
build=${1:-build}
seconds=${2:-10}
shift $(( $# > 2 ? 2 : $# ))
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("$build/src/app/varnel")
cmake --build "$build" --target varnel >/dev/null

work=$(mktemp -d /var/tmp/varnel-banner-XXXXXX)
x_tools="Xvfb xdotool" x_tool_missing_status=1
source "$(dirname "$0")/../../tests/support/x_session.sh"
chmod 755 "$work"
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
start_x_server
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
    x_session_cleanup
}

# Voluntary context switches and CPU ticks summed over every thread of PID.
sample() {
    local switches=0 ticks=0 t v
    for t in /proc/"$1"/task/*; do
        v=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status")
        switches=$((switches + v))
        ticks=$((ticks + $(awk '{print $14 + $15}' "$t/stat")))
    done
    echo "$switches $ticks"
}

printf '%-48s %12s %8s\n' "program" "wake-ups/s" "CPU %"
for program in "${programs[@]}"; do
    env QT_QPA_PLATFORM=xcb HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
        XDG_DATA_HOME="$work/home/.local" XDG_RUNTIME_DIR="$work/run" \
        DBUS_SESSION_BUS_ADDRESS=disabled: "$program" >/dev/null 2>&1 &
    app=$!
    window=$(xdotool search --sync --name "Varnel Drives" | head -1)
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The fourth of four equal tabs across the tab strip: "About".
    xdotool mousemove $((X + 402)) $((Y + 18)) click 1
    sleep 0.3
    xdotool mousemove 0 $((Y + HEIGHT + 100)) # the pointer off every button
    sleep 1
    read -r s0 t0 < <(sample "$app")
    sleep "$seconds"
    read -r s1 t1 < <(sample "$app")
    hz=$(getconf CLK_TCK)
    awk -v s=$((s1 - s0)) -v t=$((t1 - t0)) -v d="$seconds" -v hz="$hz" -v p="$program" \
        'BEGIN { printf "%-48s %12.1f %8.2f\n", p, s / d, 100 * t / hz / d }'
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
done
