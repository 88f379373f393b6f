# Sourced by the shell tests and benchmarks that need an X server of their own. Checks for the
# tools in $x_tools (default: Xvfb icewm xdotool; exit $x_tool_missing_status, 77 = skip, when
# one is missing), makes the temporary folder $work (unless the caller made it) and the list
# pids, and at exit stops the one and removes the other. A caller with a clean-up of its own
# defines cleanup after sourcing this and calls x_session_cleanup from it.
for tool in ${x_tools-Xvfb icewm xdotool}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "${x_tool_missing_status:-77}"; }
done

[ -n "${work:-}" ] || work=$(mktemp -d)
pids=()
x_session_cleanup() {
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
cleanup() { x_session_cleanup; }
trap cleanup EXIT

# Starts Xvfb on a free display, screen $x_screen (default 1280x1024x24), and exports DISPLAY.
start_x_server() {
    # Xvfb picks a free display number itself and writes it to the given descriptor. Only the
    # abstract socket, private to the network namespace (x_server.h says why), and no reset.
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "${x_screen:-1280x1024x24}" -nolisten tcp -nolisten unix -noreset >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
    exec 3>&-
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$(head -n1 "$work/display")"
}

# Starts Xvfb and icewm on it, in the caller's environment.
start_x_session() {
    start_x_server
    unset QT_QPA_PLATFORM
    icewm >"$work/icewm.log" 2>&1 &
    pids+=($!)
    # Managed once icewm names its check window on the root (as x_server.h waits for it).
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #' && break
        sleep 0.05
    done
}
