#!/bin/sh
# Writes the seed corpus of fuzz_password_command: the first line is the network path given to
# --save-password or --forget-password, the rest what is typed (or piped) after it.
set -eu
out=$(cd -- "$(dirname -- "$0")" && pwd)/corpus
mkdir -p -- "$out"
printf '\\\\fileserver\\public\nanna\n\nSommer 2024!\n' >"$out/user-password"
printf '\\\\192.168.1.20\\Scans\r\nscanner\r\nOFFICE\r\np\303\244sswort\r\n' >"$out/domain-crlf"
printf '\\\\nas.local\nadmin\nWORKGROUP\nsecret' >"$out/no-last-line-end"
printf '\\\\server\\share\nanna\n\npass\0word\n' >"$out/nul-in-password"
printf '\\\\server\\share\n\n\nsecret\n' >"$out/empty-user"
printf '\\\\server\\share\nanna\n' >"$out/input-ends-early"
printf '\\\\..\\share\nanna\n\nsecret\n' >"$out/dots-for-server"
printf '\\\\server/../etc\\share\nanna\n\nsecret\n' >"$out/slash-in-server"
printf '//server/share\nanna\n\nsecret\n' >"$out/forward-slashes"
{
    printf '\\\\server\\share\nanna\n\n'
    head -c 1025 /dev/zero | tr '\0' x
    printf '\n'
} >"$out/password-one-byte-too-long"
