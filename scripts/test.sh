#!/usr/bin/env bash
# Installs what is missing, builds Varnel and runs the whole test suite.
# Safe to run again; works as root and, through sudo for apt, as an ordinary user.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${VARNEL_BUILD_DIR:-$root/build}"

"$root/scripts/install-packages.sh"

# The code is kept in the project's format: a file that clang-format would change fails the run.
format_status=0
(cd "$root" && find src tests bench tools -name '*.cpp' -o -name '*.h' | sort |
    xargs clang-format --dry-run -Werror) || format_status=$?
if [ "$format_status" != 0 ]; then
    echo "test.sh: the files above are not formatted; run clang-format -i on them" >&2
fi

# The "linux" preset (Release), warnings as errors; -B puts it where VARNEL_BUILD_DIR says.
cmake -S "$root" --preset linux -B "$build" -DVARNEL_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"
# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer (the
# "linux-asan" preset) in a folder of their own: a memory fault, a leak or undefined behaviour
# fails them. Only the tests labelled "unit": those with servers, namespaces or display servers
# of their own, the program's end-to-end runs and the fuzz runs take too long this way.
asan_build="${VARNEL_ASAN_BUILD_DIR:-$build-asan}"
cmake -S "$root" --preset linux-asan -B "$asan_build" -DVARNEL_WERROR=ON
cmake --build "$asan_build" --parallel "$(nproc)" --target varnel_unit_tests

# --- What the tests leave behind (1/2): every test's temporary files go below one folder of this
# run, and the LAN fixtures' namespaces already there are noted; the check is at the end. ---
suite_tmp=$(mktemp -d "${TMPDIR:-/tmp}/varnel-suite.XXXXXX")
chmod 1777 "$suite_tmp" # as /tmp: servers and tests run as other users reach their folders
export TMPDIR="$suite_tmp"
lan_namespaces() { ip netns list 2>/dev/null | awk '{print $1}' | grep -E '^vl[0-9]+(br|s[0-9]+|c)$' || true; }
namespaces_before=$(lan_namespaces)

status=$format_status
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" || status=$?
"$root/scripts/report-skips.sh" "$build"
# As the "linux-asan-unit" test preset, in whatever folder the build is.
echo "The unit tests under the sanitizers:"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$asan_build" -L '^unit$' --output-on-failure -j"$(nproc)" || status=$?
"$root/scripts/report-skips.sh" "$asan_build"
if [ -x "$root/scripts/test-windows.sh" ]; then
    "$root/scripts/test-windows.sh" || status=$?
elif [ -f "$root/scripts/test-windows.sh" ]; then
    bash "$root/scripts/test-windows.sh" || status=$?
fi

# --- What the tests leave behind (2/2): lists what this run left (LAN namespaces that were not
# there before, mounts, processes and files below the run's temporary folder) and fails the run
# if anything is left. It only looks: nothing is ended or unmounted here. ---
unset TMPDIR # what runs from here on is not the tests
# Processes started by the tests carry the run's folder on their command line or in their
# environment. Some end on their own a little later (wineserver -p30): they get 40 s.
our_processes() {
    local proc seen
    for proc in /proc/[0-9]*; do
        # Compared in the shell, so no command that looks carries the folder's name itself.
        seen=$({ tr '\0' ' ' <"$proc/cmdline" && tr '\0' ' ' <"$proc/environ"; } 2>/dev/null)
        [[ $seen == *"$suite_tmp"* ]] && echo "${proc#/proc/}"
    done
    return 0
}
for _ in $(seq 40); do
    [ -z "$(our_processes)" ] && break
    sleep 1
done
left=0
# A LAN namespace is named after its fixture's PID: one whose fixture still runs is not this
# run's (the tests have ended), however new.
for ns in $(lan_namespaces); do
    owner=${ns#vl}
    owner=${owner%%[!0-9]*}
    if ! grep -qxF "$ns" <<<"$namespaces_before" && [ ! -e "/proc/$owner" ]; then
        echo "left behind: network namespace $ns" >&2
        left=1
    fi
done
while read -r point; do
    echo "left behind: mount $point" >&2
    left=1
done < <(awk -v top="$suite_tmp/" 'index($5, top) == 1 {print $5}' /proc/self/mountinfo)
for pid in $(our_processes); do
    echo "left behind: process $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    left=1
done
# Qt makes an empty runtime folder there ("runtime-USER") for a test without XDG_RUNTIME_DIR; it
# is not a fixture's.
find "$suite_tmp" -mindepth 1 -maxdepth 1 -type d -name 'runtime-*' -empty -delete
if [ -n "$(ls -A "$suite_tmp" 2>/dev/null)" ]; then
    echo "left behind: in $suite_tmp:" >&2
    ls -A "$suite_tmp" >&2
    left=1
else
    rmdir "$suite_tmp"
fi
if [ "$left" != 0 ]; then
    echo "The tests left the things above behind." >&2
    [ "$status" != 0 ] || status=1
fi
exit "$status"
