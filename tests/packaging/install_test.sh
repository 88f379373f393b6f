#!/usr/bin/env bash
# A staged install (DESTDIR and a prefix of its own) and what a desktop reads from it:
# every file once and at its place, the desktop entry and the metainfo through their
# validators, the theme icons at their sizes, the manual pages through man, --help and
# --version without a display, and the relocated program seeding a new user's folder from its
# own share/varnel.
#
#   install_test.sh <build folder> <source folder>
set -u
build=$1
source=$2
for tool in desktop-file-validate appstreamcli man; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail=0
failed() { echo "FAIL: $*"; fail=1; }

stage=$work/stage
prefix=/opt/varnel-test
DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { failed "cmake --install"; cat "$work/install.log"; exit 1; }
root=$stage$prefix

# Each file exactly once, below DESTDIR: never DESTDIR twice, never the defaults in bin/.
[ ! -e "$stage$stage" ] || failed "DESTDIR was applied twice"
for n in 1 2 3 4 5; do
    cmp -s "$source/src/drives/default-config/config$n.ini" "$root/share/varnel/config$n.ini" ||
        failed "share/varnel/config$n.ini is missing or differs"
done
[ -z "$(ls "$root/bin" | grep -v -x -e varnel -e varnel-reconnect)" ] ||
    failed "bin/ holds more than the programs: $(ls "$root/bin")"
[ ! -e "$stage/etc/varnel" ] || failed "a staged install wrote the system-information store"
grep -qx "Exec=$prefix/bin/varnel-reconnect" "$stage/etc/xdg/autostart/varnel-reconnect.desktop" ||
    failed "the autostart entry does not name the installed varnel-reconnect"

entry=$root/share/applications/varnel.desktop
if out=$(desktop-file-validate "$entry" 2>&1); then
    echo "desktop-file-validate: ${out:-no remarks}"
else
    failed "desktop-file-validate: $out"
fi
grep -qx 'Comment=For easy file transfers over small networks.' "$entry" || failed "Comment"
grep -qx 'Categories=Network;FileTransfer;' "$entry" || failed "Categories"
grep -qx 'Icon=varnel' "$entry" || failed "Icon"

metainfo=$(ls "$root"/share/metainfo/*.metainfo.xml)
if out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    echo "appstreamcli validate: $(tail -n1 <<<"$out")"
else
    failed "appstreamcli validate: $out"
fi
# Every screenshot of the metainfo is one of the pictures in docs/, with its real size.
while read -r name width height; do
    picture=$source/docs/$name
    [ -f "$picture" ] || { failed "screenshot $name is not in docs/"; continue; }
    real=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$picture")
    [ "$real" = "$width $height" ] || failed "screenshot $name is $real, metainfo says $width $height"
done < <(sed -n 's|.*width="\([0-9]*\)" height="\([0-9]*\)">[^<]*/\([^/<]*\)</image>.*|\3 \1 \2|p' "$metainfo")
grep -q '<screenshot type="default">' "$metainfo" || failed "no default screenshot"

for size in 16 22 24 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x${size}/apps/varnel.png
    real=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$icon" 2>/dev/null)
    [ "$real" = "$size $size" ] || failed "theme icon ${size}x${size} is ${real:-missing}"
done

for page in varnel varnel-reconnect; do
    file=$root/share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || failed "man $page: $warnings"
    for section in NAME SYNOPSIS "EXIT STATUS"; do
        LC_ALL=C.UTF-8 man -l "$file" 2>/dev/null | grep -qx "$section" ||
            failed "man $page has no $section"
    done
done

# varnel(1)'s SYNOPSIS names every option that --help lists.
synopsis=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/share/man/man1/varnel.1.gz" 2>/dev/null |
           sed -n '/^SYNOPSIS$/,/^[A-Z]/p')
options=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/varnel" --help 2>&1 |
          grep -o -e '^ *-[?a-z]\b' -e ' --[a-z-]*' | tr -d ' ' | sort -u)
[ -n "$options" ] || failed "--help lists no options"
for option in $options; do
    grep -q -- "$option\b" <<<"$synopsis" || grep -qF -- "$option " <<<"$synopsis" ||
        failed "the SYNOPSIS of varnel(1) lacks $option"
done

# One main category, so that menus file it in one place; the metainfo's releases carry notes.
main_categories="AudioVideo Audio Video Development Education Game Graphics Network Office Science Settings System Utility"
mains=0
for category in $(sed -n 's/^Categories=//p' "$entry" | tr ';' ' '); do
    grep -qw -- "$category" <<<"$main_categories" && mains=$((mains + 1))
done
[ "$mains" = 1 ] || failed "the desktop entry has $mains main categories"
python3 - "$metainfo" <<'PY' || failed "a release of the metainfo has no notes"
import sys, xml.etree.ElementTree as tree
releases = tree.parse(sys.argv[1]).findall("releases/release")
sys.exit(0 if releases and all(r.find("description/p") is not None for r in releases) else 1)
PY

# --help and --version need no display.
program=$root/bin/varnel
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version 2>&1)
[ "$version" = "$(printf 'Varnel 3.0.0\nFor easy file transfers over small networks.')" ] ||
    failed "--version says: $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help 2>&1)
grep -q -- '--version' <<<"$help" && grep -q 'For easy file transfers over small networks.' <<<"$help" ||
    failed "--help says: $help"
QT_QPA_PLATFORM=offscreen "$program" --no-such-option >"$work/bad.log" 2>&1
status=$?
[ "$status" = 2 ] && grep -q "no-such-option" "$work/bad.log" ||
    failed "an unknown option gave $status: $(cat "$work/bad.log")"

# The relocated program seeds a new user's folder from its own share/varnel. Root may write
# to bin/, but an installed program keeps nothing there.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
QT_QPA_PLATFORM=offscreen "$program" >"$work/varnel.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do
    [ -e "$XDG_CONFIG_HOME/varnel/config5.ini" ] && break
    sleep 0.025
done
for n in 1 2 3 4 5; do
    cmp -s "$root/share/varnel/config$n.ini" "$XDG_CONFIG_HOME/varnel/config$n.ini" ||
        failed "config$n.ini was not seeded into $XDG_CONFIG_HOME/varnel"
done
[ -z "$(ls "$root/bin" | grep config)" ] || failed "files were written beside the program"

[ "$fail" -eq 0 ] && echo PASS
exit $fail
