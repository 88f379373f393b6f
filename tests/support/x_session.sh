# Sourced by the shell tests and benchmarks that run the real program on a private X server with
# a window manager that has a notification area. Checks for the X tools (exit
# $x_tool_missing_status, 77 = skip, when one is missing), makes the temporary folder $work and
# the list pids, and removes the one and stops the other at exit.
for tool in Xvfb icewm xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "${x_tool_missing_status:-77}"; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb on a free display and icewm on it, in the caller's environment.
start_x_session() {
    # Xvfb picks a free display number itself and writes it to the given descriptor.
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    exec 3>&-
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
    unset QT_QPA_PLATFORM
    icewm >"$work/icewm.log" 2>&1 &
    pids+=($!)
    sleep 0.5
}
