#!/usr/bin/env bash
# Installs what is missing, builds Varnel and runs the whole test suite.
# Safe to run again; works as root and, through sudo for apt, as an ordinary user.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VARNEL_BUILD_DIR:-$root/build}"

install_packages() {
    local missing=() package
    while read -r package; do
        case "$package" in '' | '#'*) continue ;; esac
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done <"$root/scripts/debian-packages.txt"
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || {
            echo "Missing packages: ${missing[*]}; run this as root or install sudo." >&2
            exit 1
        }
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
}

install_packages
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$(nproc)"

status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || status=$?
if [ -x "$root/scripts/test-windows.sh" ]; then
    "$root/scripts/test-windows.sh" || status=$?
elif [ -f "$root/scripts/test-windows.sh" ]; then
    bash "$root/scripts/test-windows.sh" || status=$?
fi
exit "$status"
