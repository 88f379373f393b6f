# Sourced by the benchmarks that copy into a loopback SMB share mounted through GVfs (its FUSE
# folder, as a mapped drive is on Linux). Needs root (smbd) and $build, the build folder.
# start_share NAME makes the temporary folder $top (with work/) and starts varnel_share_session:
# smbd on 127.0.0.1:$port with the guest share "bench" serving the folder $share, a private
# session bus and gvfsd in this shell's environment, the share mounted at $mounted. At exit the
# session stops everything it started, by PID, and $top is removed.

stop_share() {
    set +e
    if [ -n "${session_pid:-}" ]; then
        kill "$session_pid" 2>/dev/null
        wait "$session_pid" 2>/dev/null
    fi
    rm -rf -- "$top"
}

start_share() {
    cmake --build "$build" --target varnel_share_session >/dev/null
    top=$(mktemp -d "/var/tmp/$1-XXXXXX")
    mkdir -p "$top/work"
    trap stop_share EXIT
    "$build/tests/support/varnel_share_session" >"$top/session" &
    session_pid=$!
    until grep -qx ready "$top/session"; do
        kill -0 "$session_pid" 2>/dev/null || { session_pid=; echo "no share session" >&2; exit 1; }
        sleep 0.1
    done
    eval "$(grep -vx ready "$top/session")"
    echo "share mounted at $mounted"
}
