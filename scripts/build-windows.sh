#!/bin/sh
# Builds Varnel for 64-bit Windows on this Linux machine, in one command:
#   1. Qt for Windows from Debian's qt6-base source package (scripts/build-qt-windows.sh; cached
#      in ${XDG_CACHE_HOME:-$HOME/.cache}/varnel/, so only the first run takes long);
#   2. the whole program and its tests in build-windows/ (mingw-w64, the shared C++ runtime);
#   3. build-windows/deploy/: varnel.exe with the Qt DLLs and plugins it loads, the mingw runtime
#      DLLs, zlib and the first-install drive-button files, stripped; and
#      build-windows/package/varnel-<version>-windows-x64.zip of it;
#   4. the installer build-windows/package/varnel-setup.exe (NSIS).
# VARNEL_WINDOWS_BUILD_DIR names another build folder. Prints nothing but progress; any failure
# stops it with a non-zero exit.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNEL_WINDOWS_BUILD_DIR:-$root/build-windows}
target=x86_64-w64-mingw32

say() { echo "build-windows.sh: $*" >&2; }

for tool in $target-g++-posix $target-objdump $target-strip wine makensis cmake ninja; do
    command -v "$tool" >/dev/null 2>&1 || {
        say "$tool is missing (see scripts/debian-packages.txt)"
        exit 1
    }
done

qt=$("$root/scripts/build-qt-windows.sh")

# A build folder configured with another toolchain (the adapters-only build of an older
# checkout) cannot take Qt's: start it afresh.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "Qt6_DIR:PATH=$qt/lib/cmake/Qt6" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
# Qt's toolchain file chain-loads the project's: the mingw compilers and the Wine emulator.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$build" -j"${VARNEL_BUILD_JOBS:-$(nproc)}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# --- The deploy folder -------------------------------------------------------------------------
deploy=$build/deploy
rm -rf "$deploy"
mkdir -p "$deploy"
# qt_standard_project_setup() gathers a Windows build's programs in the build folder's top.
for program in "$build/varnel.exe" "$build/src/app/varnel.exe" ""; do
    [ -f "$program" ] && break
done
[ -n "$program" ] || { say "the build made no varnel.exe"; exit 1; }
cp "$program" "$deploy/"
cp "$root"/src/drives/default-config/config[1-5].ini "$deploy/"
cp "$build/src/resources/art/icons/varnel.ico" "$deploy/"
# The plugins that the program loads: the platform, the native style, the .ico reader.
for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll; do
    mkdir -p "$deploy/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin" "$deploy/$plugin"
done

# Every DLL that the program and the plugins import, found in Qt's bin, the mingw runtime's
# folders or the mingw system folder (zlib); Windows' own DLLs are not there and stay out.
dll_folders="$qt/bin $(dirname "$($target-g++-posix -print-file-name=libstdc++-6.dll)")
 /usr/$target/lib /usr/$target/bin"
imports() { $target-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'; }
queue=$(find "$deploy" -name '*.exe' -o -name '*.dll')
while [ -n "$queue" ]; do
    next=""
    for binary in $queue; do
        for dll in $(imports "$binary"); do
            [ -e "$deploy/$dll" ] && continue
            for folder in $dll_folders; do
                if [ -e "$folder/$dll" ]; then
                    cp "$folder/$dll" "$deploy/$dll"
                    next="$next $deploy/$dll"
                    break
                fi
            done
        done
    done
    queue=$next
done
find "$deploy" \( -name '*.exe' -o -name '*.dll' \) -exec $target-strip --strip-unneeded {} +

# --- The zip and the installer -----------------------------------------------------------------
package=$build/package
rm -rf "$package"
mkdir -p "$package"
zip_root=varnel-$version-windows-x64
cp -a "$deploy" "$package/$zip_root"
(cd "$package" && cmake -E tar cf "$zip_root.zip" --format=zip -- "$zip_root")
rm -rf "${package:?}/$zip_root"

# What the installer installs and its uninstaller removes, folder by folder. (printf, not echo:
# dash's echo reads the backslashes of Windows paths as escapes.)
files=$package/files.nsh
windows_path() { printf '%s' "${1#.}" | tr / '\\'; }
{
    echo '!macro InstallFiles'
    (cd "$deploy" && find . -type d | sort) | while read -r folder; do
        printf '    SetOutPath "$INSTDIR%s"\n' "$(windows_path "$folder")"
        (cd "$deploy" && find "$folder" -maxdepth 1 -type f | sort) | while read -r file; do
            printf '    File "%s"\n' "$deploy/${file#./}"
        done
    done
    echo '    SetOutPath "$INSTDIR"'
    echo '!macroend'
    echo '!macro RemoveFiles'
    (cd "$deploy" && find . -type f | sort) | while read -r file; do
        printf '    Delete "$INSTDIR%s"\n' "$(windows_path "$file")"
    done
    (cd "$deploy" && find . -mindepth 1 -type d | sort -r) | while read -r folder; do
        printf '    RMDir "$INSTDIR%s"\n' "$(windows_path "$folder")"
    done
    echo '!macroend'
} >"$files"
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DFILES="$files" \
    -DOUTFILE="$package/varnel-setup.exe" "$root/packaging/windows/varnel.nsi" >&2
say "ready: $deploy, $package/$zip_root.zip, $package/varnel-setup.exe"
