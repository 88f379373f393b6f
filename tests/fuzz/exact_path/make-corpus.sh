#!/bin/sh
# Writes the seed corpus of fuzz_exact_path: folder paths as a Linux share or disk holds them,
# in UTF-8 and in the legacy 8-bit encodings that older servers and USB sticks leave behind.
set -eu
out=$(cd -- "$(dirname -- "$0")" && pwd)/corpus
mkdir -p -- "$out"
printf '/home/anna/Documents/Angebot 2024.odt' >"$out/ascii"
printf '/media/anna/STICK/\303\234bersicht/Fr\303\274hst\303\274ck.txt' >"$out/utf8-german"
printf '/srv/share/\344\270\255\346\226\207/\360\237\223\201 Fotos' >"$out/utf8-cjk-emoji"
printf '/mnt/old/caf\351/r\351sum\351.doc' >"$out/latin1"
printf '/mnt/old/\216\204\201/cp437' >"$out/cp437"
printf '/mnt/mixed/\303\251t\351/\300\257/\355\240\200/\364\220\200\200/\342\202' >"$out/invalid-utf8"
printf '\357\273\277/mnt/share/notes.txt' >"$out/byte-order-mark"
