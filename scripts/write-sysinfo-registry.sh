#!/bin/sh
# Writes the machine registry store that Varnel's "System Info..." button reads on Linux. The
# first system-information program found (in the order below) is recorded as
#   [HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Shared Tools\MSINFO] "PATH" = its full path.
# With none installed the store holds no entry and the button says that system information is
# unavailable. The store is replaced as a whole, atomically; run this again after installing or
# removing such a program.
#
# Usage: write-sysinfo-registry.sh [STORE [FOLDERS]]
#   STORE    the file to write, default /etc/varnel/registry.reg
#   FOLDERS  colon-separated folders to look in, default /usr/local/bin:/usr/bin:/bin
set -eu
set -f # folder names are never file patterns

store=${1:-/etc/varnel/registry.reg}
folders=${2:-/usr/local/bin:/usr/bin:/bin}
programs="hardinfo2 hardinfo kinfocenter gnome-system-monitor mate-system-monitor
plasma-systemmonitor ksysguard xfce4-taskmanager lxtask"

newline='
'
carriage=$(printf '\r')
found=
for program in $programs; do
    saved_ifs=$IFS
    IFS=:
    for folder in $folders; do
        IFS=$saved_ifs
        case $folder in
        /*) ;;
        *) continue ;; # only absolute folders: the store must not depend on where it was written
        esac
        candidate=$folder/$program
        case $candidate in
        *"$newline"* | *"$carriage"*) continue ;;
        esac
        if [ -f "$candidate" ] && [ -x "$candidate" ]; then
            found=$candidate
            break
        fi
    done
    IFS=$saved_ifs
    [ -z "$found" ] || break
done

folder=$(dirname -- "$store")
mkdir -p -- "$folder"
temporary=$(mktemp -- "$folder/.registry.reg.XXXXXX")
trap 'rm -f -- "$temporary"' EXIT

{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '; Written by write-sysinfo-registry.sh; replaced at every install.\r\n\r\n'
    if [ -n "$found" ]; then
        escaped=$(printf '%s' "$found" | sed -e 's/\\/\\\\/g' -e 's/"/\\"/g')
        printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n'
        printf '"PATH"="%s"\r\n' "$escaped"
    else
        printf '; No system-information program was found.\r\n'
    fi
} >"$temporary"
chmod 644 -- "$temporary"
mv -f -- "$temporary" "$store"
trap - EXIT

if [ -n "$found" ]; then
    printf 'System information program: %s (recorded in %s)\n' "$found" "$store"
else
    printf 'No system-information program found; %s holds no entry\n' "$store"
fi
