#!/usr/bin/env bash
# The real program's command line where no display is given (DISPLAY, WAYLAND_DISPLAY and
# QT_QPA_PLATFORM unset): what is answered without a display, what is refused before one is
# needed, and the one line said when the window cannot open. A table of cases: arguments,
# exit status, and a text expected in standard output or standard error.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
no_display='no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set.'

failed=0
# name | arguments | status | stream (out/err) | text (grep -F) | lines on that stream (- any)
while IFS='|' read -r name arguments status stream text lines; do
    [ -z "$name" ] && continue
    read -r -a argv <<<"$arguments"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "${argv[@]}" \
        >"$work/out" 2>"$work/err" </dev/null
    got=$?
    why=
    [ "$got" = "$status" ] || why="exit status $got, not $status"
    grep -qF -- "$text" "$work/$stream" || why="$why; no \"$text\" on std$stream"
    [ "$lines" = - ] || [ "$(wc -l <"$work/$stream")" = "$lines" ] ||
        why="$why; $(wc -l <"$work/$stream") lines on std$stream, not $lines"
    if [ -n "$why" ]; then
        echo "FAIL: $name: ${why#; }"
        echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
        failed=1
    else
        echo "ok: $name"
    fi
done <<TABLE
help|--help|0|out|--help-all|-
help lists the password commands|-h|0|out|--save-password|-
help-all lists Qt's own options|--help-all|0|out|--platform <name[:options]>|-
version|--version|0|out|For easy file transfers over small networks.|2
unknown option|--no-such-option|2|err|Unknown option 'no-such-option'|2
unknown option after a file|notes.txt --bogus|2|err|Unknown option 'bogus'|2
option without its value|-platform|2|err|Missing value after '-platform'|2
a file is ignored: the window would start|somefile.txt|1|err|$no_display|1
Qt's options are Qt's|-style fusion -reverse|1|err|$no_display|1
a platform that cannot start|-platform xcb|1|err|$no_display|1
TABLE

# No arguments: the command-line parser is not even made; one line, exit 1, no core dump.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" >"$work/out" 2>"$work/err" </dev/null
got=$?
if [ "$got" != 1 ] || [ "$(cat "$work/err")" != "varnel: $no_display" ]; then
    echo "FAIL: no arguments: exit status $got, stderr: $(cat "$work/err")"
    failed=1
else
    echo "ok: no arguments"
fi
# A display that is named but does not answer is named in the line.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:9999 "$program" >"$work/out" 2>"$work/err" </dev/null
got=$?
if [ "$got" != 1 ] || ! grep -qF 'no display could be opened (DISPLAY=:9999, WAYLAND_DISPLAY not set).' "$work/err" ||
    [ "$(wc -l <"$work/err")" != 1 ]; then
    echo "FAIL: a display that does not answer: exit status $got, stderr: $(cat "$work/err")"
    failed=1
else
    echo "ok: a display that does not answer"
fi
[ "$failed" = 0 ] && echo PASS
exit "$failed"
