#!/bin/sh
# Writes the seeds of fuzz_xml that hold bytes a text editor hides. The other seeds are replies
# as devices send them (see tests/fuzz/wsd/capture-wsdd.sh) and hand-written corners.
set -eu
out=$(cd -- "$(dirname -- "$0")" && pwd)/corpus
mkdir -p -- "$out"
printf '<a><![CDATA[ <raw>\001\002 & ]]></a>' >"$out/cdata-control-character.xml"
printf '<a>\r\n\t<b k="\t\r\n">\200\377</b></a>\r\n' >"$out/line-ends-and-high-bytes.xml"
