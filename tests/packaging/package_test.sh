#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks it with lintian, installs it with
# dpkg into a throw-away copy of this system (an overlay over / in a private mount namespace,
# so the real system is untouched), starts the installed program there under Xvfb until its
# window appears, and purges it again. Needs root (exit 77, skip, otherwise).
#
#   package_test.sh <build folder>
set -u
build=$1
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root for dpkg and the overlay of /"
    exit 77
fi
for tool in cpack dpkg lintian Xvfb xdotool unshare chroot; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() { echo "$(( ($(date +%s%N) - $1) / 1000000 )) ms"; }

start=$(date +%s%N)
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    echo "FAIL: cpack"; cat "$work/cpack.log"; exit 1
fi
deb=$(ls "$work"/out/varnel_*.deb)
echo "Package built in $(seconds "$start"): $(basename "$deb")"

fail=0
check() { # message, command...
    local message=$1; shift
    if ! "$@"; then echo "FAIL: $message"; fail=1; fi
}

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
check "the package carries a system-information store" \
    bash -c '! grep -q "etc/varnel" <<<"$1"' _ "$contents"
check "the package has files outside /usr and /etc/xdg/autostart" \
    bash -c '! grep -v -e "^\./usr/" -e "^\./etc/$" -e "^\./etc/xdg/" <<<"$1" | grep -q .' _ "$contents"
check "the first-install files are not in /usr/share/varnel" \
    bash -c '[ "$(grep -c "^\./usr/share/varnel/config[1-5]\.ini$" <<<"$1")" = 5 ]' _ "$contents"
depends=$(dpkg-deb -f "$deb" Depends)
check "no computed library dependency on Qt: $depends" grep -q libqt6widgets6 <<<"$depends"
# These are opened at run time, so only the explicit list can name them.
for library in libsmbclient libsecret-1-0 libavahi-client3; do
    check "no dependency on $library: $depends" grep -qw "$library" <<<"$depends"
done
# Without an X server (no XWayland) the window needs Qt's Wayland plugin.
recommends=$(dpkg-deb -f "$deb" Recommends)
check "qt6-wayland not recommended: $recommends" grep -qw qt6-wayland <<<"$recommends"

# The programs: no run path (the loader would search it before the system's folders), and
# their relocations bound at start (read-only after).
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
elves=0
while IFS= read -r -d '' file; do
    [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    elves=$((elves + 1))
    name=${file#"$work/unpacked"}
    dynamic=$(readelf -d "$file")
    check "$name has a run path: $(grep -E 'RPATH|RUNPATH' <<<"$dynamic")" \
        bash -c '! grep -qE "\((RPATH|RUNPATH)\)" <<<"$1"' _ "$dynamic"
    check "$name is not bound at start" \
        bash -c 'grep -qE "\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW" <<<"$1"' _ "$dynamic"
done < <(find "$work/unpacked" -type f -perm -u+x -print0)
check "no program in the package" [ "$elves" -ge 2 ]

start=$(date +%s%N)
# lintian leaves temporary files behind: they go with $work.
TMPDIR="$work" lintian -I --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
echo "lintian in $(seconds "$start"):"
grep -v "running with root privileges" "$work/lintian.log" | sed 's/^/    /'
check "lintian found errors" [ "$lintian_status" -eq 0 ]
# Debian's build flags and strip: hardening and the stripped sections.
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro \
           hardening-no-pie binary-has-unneeded-section; do
    check "lintian: $tag" bash -c '! grep -q ": $1 " "$2"' _ "$tag" "$work/lintian.log"
done

# The inside of the copied system: install, start, look, purge.
cat >"$work/inside.sh" <<'INSIDE'
set -u
seconds() { echo "$(( ($(date +%s%N) - $1) / 1000000 )) ms"; }
fail=0
start=$(date +%s%N)
if ! dpkg --no-triggers -i /tmp/varnel.deb >/tmp/dpkg.log 2>&1; then
    echo "FAIL: dpkg -i"; cat /tmp/dpkg.log; exit 1
fi
echo "Installed in $(seconds "$start")"
grep -q '^Windows Registry Editor Version 5.00' /etc/varnel/registry.reg ||
    { echo "FAIL: postinst wrote no system-information store"; fail=1; }
env -u DISPLAY /usr/bin/varnel --version | grep -qx 'For easy file transfers over small networks.' ||
    { echo "FAIL: --version lacks the description"; fail=1; }

export HOME=/tmp/home XDG_CONFIG_HOME=/tmp/home/.config XDG_DATA_HOME=/tmp/home/.local/share
export XDG_RUNTIME_DIR=/tmp/runtime DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# The tools were checked outside; the X server's files go to a folder of this copy's own (the
# run's temporary folder outside is not in this copy).
export TMPDIR=/tmp
x_tools= work=
source /tmp/x_session.sh
start_x_server
start=$(date +%s%N)
/usr/bin/varnel >/tmp/varnel.log 2>&1 &
varnel=$!
window=
for _ in $(seq 1000); do
    window=$(xdotool search --onlyvisible --name '^Varnel Drives$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$varnel" 2>/dev/null || break
    sleep 0.01
done
if [ -n "$window" ]; then
    echo "Installed program showed its window in $(seconds "$start")"
else
    echo "FAIL: the installed program showed no window"; cat /tmp/varnel.log; fail=1
fi
# A message box about an unreadable file would be a second window of the program.
sleep 0.3
others=$(xdotool search --onlyvisible --pid "$varnel" 2>/dev/null | grep -vx "$window" |
         while read -r w; do xdotool getwindowname "$w"; done | grep -v '^Varnel$')
[ -z "$others" ] || { echo "FAIL: unexpected windows: $others"; fail=1; }
for n in 1 2 3 4 5; do
    cmp -s "/usr/share/varnel/config$n.ini" "$XDG_CONFIG_HOME/varnel/config$n.ini" ||
        { echo "FAIL: config$n.ini was not seeded into the user's folder"; fail=1; }
done
[ ! -e /usr/bin/config1.ini ] || { echo "FAIL: files written beside the program"; fail=1; }
kill "$varnel" 2>/dev/null
wait "$varnel" 2>/dev/null

dpkg --no-triggers --purge varnel >/tmp/purge.log 2>&1 || { echo "FAIL: purge"; cat /tmp/purge.log; fail=1; }
[ ! -e /etc/varnel/registry.reg ] || { echo "FAIL: purge left /etc/varnel/registry.reg"; fail=1; }
[ ! -e /usr/bin/varnel ] || { echo "FAIL: purge left /usr/bin/varnel"; fail=1; }
exit $fail
INSIDE

x_session=$(cd "$(dirname "$0")/../support" && pwd)/x_session.sh
export deb work x_session
unshare -m bash -c '
    set -e
    mount --make-rprivate /
    # The changes live in memory: an upper layer on the root file system would overlap it.
    layers=$work/layers
    mkdir -p "$layers"
    mount -t tmpfs tmpfs "$layers" -o mode=755
    mkdir -p "$layers/upper" "$layers/scratch" "$layers/root"
    root=$layers/root
    mount -t overlay overlay -o "lowerdir=/,upperdir=$layers/upper,workdir=$layers/scratch" "$root"
    mount --rbind /proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs tmpfs "$root/tmp"
    mount -t tmpfs tmpfs "$root/run"
    cp "$deb" "$root/tmp/varnel.deb"
    cp "$work/inside.sh" "$root/tmp/inside.sh"
    cp "$x_session" "$root/tmp/x_session.sh"
    exec unshare -n chroot "$root" /bin/bash /tmp/inside.sh
' </dev/null
inside=$?
[ "$inside" -eq 0 ] || fail=1
[ "$fail" -eq 0 ] && echo PASS
exit $fail
