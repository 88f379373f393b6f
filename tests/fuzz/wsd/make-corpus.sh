#!/bin/sh
# Writes the seed corpus of fuzz_wsd (tests/fuzz/wsd/corpus) from the replies in the corpora of
# fuzz_xml and fuzz_http: each seed is one discovery's replies in order, separated by NUL bytes.
# The wsdd-* replies were recorded from wsdd 0.7 with capture-wsdd.sh; the windows-* ones are
# written after the replies of Windows 10.
set -eu
here=$(cd -- "$(dirname -- "$0")" && pwd)
xml=$here/../xml/corpus
http=$here/../http/corpus
out=$here/corpus
mkdir -p -- "$out"

# The parts, separated by NUL bytes.
seed() {
    name=$1
    shift
    first=1
    for part in "$@"; do
        [ "$first" = 1 ] || printf '\0'
        first=0
        cat -- "$part"
    done >"$out/$name"
}

# The ResolveMatch answers the Resolve that fuzz_wsd sent last.
resolve=$(mktemp)
trap 'rm -f -- "$resolve"' EXIT
sed 's|<wsa:RelatesTo>[^<]*</wsa:RelatesTo>|<wsa:RelatesTo>{resolve-id}</wsa:RelatesTo>|' \
    "$xml/wsdd-resolve-match.xml" >"$resolve"

seed wsdd-resolve-then-fetch "$xml/wsdd-probe-match.xml" "$resolve" "$http/wsdd-until-close.http"
seed wsdd-match-repeated "$xml/wsdd-probe-match.xml" "$xml/wsdd-probe-match.xml" "$resolve" \
    "$http/not-found.http"
seed windows-fetch "$xml/windows-probe-match.xml" "$http/windows-content-length.http"
seed windows-chunked-then-wsdd "$xml/windows-probe-match.xml" "$http/chunked.http" \
    "$xml/wsdd-probe-match.xml" "$resolve" "$http/wsdd-until-close.http"
