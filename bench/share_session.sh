# Sourced by the benchmarks that copy into a loopback SMB share mounted through GVfs (its FUSE
# folder, as a mapped drive is on Linux). Needs root (smbd). start_share NAME makes one temporary
# folder $top (share, work, home, ...), starts smbd on 127.0.0.1:$port with the guest share
# "bench", a private session bus and gvfsd, mounts the share and sets $mounted to its FUSE folder.
# Every process started here is stopped by PID at exit and $top removed.
port=4455

# The processes started here: smbd and its helpers carry our config path on their command line,
# the session bus, gvfsd and its backends our runtime folder in their environment.
ours() {
    for pid_dir in /proc/[0-9]*; do
        pid=${pid_dir#/proc/}
        [ "$pid" = $$ ] && continue
        if { tr "\0" " " <"$pid_dir/cmdline"; } 2>/dev/null | grep -qF -- "$conf" ||
            grep -qz "^XDG_RUNTIME_DIR=$top/run\$" "$pid_dir/environ" 2>/dev/null; then
            echo "$pid"
        fi
    done
}
cleanup() {
    set +e
    fusermount3 -u -z "$top/run/gvfs" 2>/dev/null
    for pid in $(ours); do kill "$pid" 2>/dev/null; done
    sleep 0.5
    for pid in $(ours); do kill -9 "$pid" 2>/dev/null; done
    rm -rf -- "$top"
}

start_share() {
    top=$(mktemp -d "/var/tmp/$1-XXXXXX")
    conf="$top/smb.conf"
    trap cleanup EXIT
    mkdir -p "$top"/{share,work,home,private,state,cache,lock,pid,ncalrpc,binddns,usershares,log}
    mkdir -m 0700 "$top/run"
    chmod 0755 "$top" # smbd serves guests as nobody, who must reach the share folder
    chmod 1777 "$top/share"

    cat >"$conf" <<CONF
[global]
    interfaces = lo
    bind interfaces only = yes
    smb ports = $port
    disable netbios = yes
    map to guest = bad user
    passdb backend = tdbsam:$top/private/passdb.tdb
    private dir = $top/private
    state directory = $top/state
    cache directory = $top/cache
    lock directory = $top/lock
    pid directory = $top/pid
    ncalrpc dir = $top/ncalrpc
    binddns dir = $top/binddns
    usershare path = $top/usershares
    log file = $top/log/%m.log
    load printers = no
    printing = bsd
    printcap name = /dev/null
[bench]
    path = $top/share
    guest ok = yes
    writable = yes
CONF

    smbd -D -s "$conf"
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break
        sleep 0.1
    done

    export HOME="$top/home" XDG_RUNTIME_DIR="$top/run"
    # A private session bus with gvfsd, which starts its FUSE folder itself.
    local bus_out
    bus_out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile)
    DBUS_SESSION_BUS_ADDRESS=$(echo "$bus_out" | sed -n 1p)
    export DBUS_SESSION_BUS_ADDRESS
    /usr/libexec/gvfsd >/dev/null 2>&1 &
    for _ in $(seq 50); do
        mountpoint -q "$top/run/gvfs" && break
        sleep 0.1
    done
    # A refused mount asks again and again; give up instead of waiting for ever.
    timeout 30 gio mount -a "smb://127.0.0.1:$port/bench" </dev/null >/dev/null 2>&1
    mounted=$(ls -d "$top/run/gvfs/"smb-share:* | head -1)
    echo "share mounted at $mounted"
}
