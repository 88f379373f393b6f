#!/bin/sh
# report-skips.sh BUILD_DIR
# Lists the test cases that skipped in the last CTest run of BUILD_DIR, from the whole output
# CTest keeps of every test (Testing/Temporary/LastTest.log), whatever framework they use: Qt Test
# ("SKIP   :"), GoogleTest ("[  SKIPPED ]") and the shell tests ("SKIP: reason"). A passing test's
# output is not shown by --output-on-failure, so a skip inside it would go unseen otherwise.
set -u
awk '
    / Test: / { test = $NF }
    /^SKIP   :|^\[  SKIPPED \] [^0-9]|^SKIP: / { print "    " test ": " $0; count++ }
    END {
        printf "skipped test cases: %d\n", count
    }
' "$1/Testing/Temporary/LastTest.log" 2>/dev/null || echo "report-skips.sh: no test log in $1" >&2
