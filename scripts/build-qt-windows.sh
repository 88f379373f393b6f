#!/bin/sh
# Builds Qt for 64-bit Windows (mingw-w64) from Debian's qt6-base source package, with the
# package's own patches, and prints the folder it is installed in. Debian's host Qt tools
# (qt6-base-dev-tools) must be the same version, so that version is the one fetched.
#
# The result is cached in ${XDG_CACHE_HOME:-$HOME/.cache}/varnel/, keyed by the source version
# and a hash of this script (which holds every option) and the compiler version. A build runs in
# a temporary folder and is renamed into place only when it is complete, so a killed build never
# leaves a cache that looks whole. Messages go to stderr; stdout has only the folder.
set -eu

script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnel
target=x86_64-w64-mingw32

say() { echo "build-qt-windows.sh: $*" >&2; }

for tool in $target-g++-posix cmake ninja apt-get dpkg-source flock; do
    command -v "$tool" >/dev/null 2>&1 || {
        say "$tool is missing (see scripts/debian-packages.txt)"
        exit 1
    }
done
version=$(dpkg-query -W -f '${source:Version}' qt6-base-dev-tools 2>/dev/null) || {
    say "qt6-base-dev-tools is not installed"
    exit 1
}
hash=$( (cat "$script" && $target-g++-posix -dumpfullversion) | sha256sum | cut -c1-12)
key=qt-$(echo "$version" | tr -c 'A-Za-z0-9.\n' _)-mingw64-$hash
prefix=$cache/$key

if [ -e "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
# One build per key at a time; whoever waited finds the finished cache.
exec 9>"$cache/$key.lock"
flock 9
if [ -e "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    echo "$prefix"
    exit 0
fi
# Left over by a build that was killed (no other build of this key runs: we hold the lock).
rm -rf "$cache/$key.partial."*

work=$(mktemp -d "$cache/$key.partial.XXXXXX")
log=$cache/$key.log
trap 'rm -rf "$work"' EXIT
: >"$log"
say "building Qt $version for Windows into $prefix (log: $log)"

fail() {
    say "$1; the first errors and the end of $log:"
    grep -m 10 -E 'FAILED:|error:|Error' "$log" >&2 || true
    echo ... >&2
    tail -n 25 "$log" >&2
    exit 1
}

# The machine's own Debian archives, as source entries in a private list: the system's lists,
# state and caches are left alone.
apt=$work/apt
mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial"
for list in /etc/apt/sources.list.d/*.sources; do
    [ -e "$list" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb( |\n|$)/ { gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$list"
done >"$apt/parts/debian-src.sources"
if [ -e /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$apt/parts/debian-src.list"
fi
aptopts="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$apt/parts
 -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache"
# A third-party archive without sources only warns; the fetch below says what is missing.
# shellcheck disable=SC2086
apt-get $aptopts update >>"$log" 2>&1 || say "apt-get update reported errors (see $log)"
mkdir "$work/src"
# shellcheck disable=SC2086
(cd "$work/src" && apt-get $aptopts source --download-only "qt6-base=$version") >>"$log" 2>&1 ||
    fail "cannot fetch the qt6-base $version source package"
# Unpacks the upstream tarball and applies debian/patches in the order of their series.
(cd "$work/src" && dpkg-source -x ./*.dsc qtbase) >>"$log" 2>&1 ||
    fail "cannot unpack or patch the source package"

cat >"$work/mingw.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $target-gcc-posix)
set(CMAKE_CXX_COMPILER $target-g++-posix)
set(CMAKE_RC_COMPILER $target-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$target)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

install=$work/install
# Core, Gui, Widgets, Network and Test, with the windows platform plugin and the windowsvista
# style. The Debian tarball has no wintab.h (tablet events); switching direct2d off breaks the
# link of qwindows.dll, so it stays on. Without OpenGL the dynamic OpenGL loader must go too, or
# qwindows.dll does not compile.
cmake -G Ninja -S "$work/src/qtbase" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$work/mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$install" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_tabletevent=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_icu=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_testlib=ON -DFEATURE_system_zlib=ON \
    >>"$log" 2>&1 || fail "configuring Qt failed"
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$work/build" -j"$jobs" >>"$log" 2>&1 || fail "building Qt failed"
cmake --install "$work/build" >>"$log" 2>&1 || fail "installing Qt failed"
cp "$work/mingw.cmake" "$install/"
[ -e "$install/lib/cmake/Qt6/qt.toolchain.cmake" ] || fail "the install has no qt.toolchain.cmake"

rm -rf "$prefix"
mv "$install" "$prefix"
say "Qt for Windows is ready in $prefix"
echo "$prefix"
