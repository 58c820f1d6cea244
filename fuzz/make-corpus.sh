#!/usr/bin/env bash
# Writes the package fuzzer's seed corpus (fuzz/corpus/package) with bookpack and
# llvm-rc. Usage: fuzz/make-corpus.sh [BUILD_DIR]   (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$top/build"}
out="$top/fuzz/corpus/package"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out" "$tmp/pages"

record='Title;Author;index.htm;2024;a@b.c;https://b.c;C1;C2;C3;Back;Forward;Reload;Home;Stop;Find;Print;About;14737632;-2147483630;;;;;;;;false'
printf '%s' "$record" > "$out/record.txt"
printf 'T;;index.htm;;;;;;;  Back ;;;;;;;;12a;+5;False' > "$out/record-short.txt"

# The empty entry every resource file starts with, alone.
printf '\0\0\0\0\x20\0\0\0\xff\xff\0\0\xff\xff\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0' > "$out/opener.res"

printf '%s' "$record" > "$tmp/record.txt"
printf '<p>one</p>' > "$tmp/pages/index.htm"
printf '<p>two</p>' > "$tmp/pages/café.htm"
printf 'GIF89a' > "$tmp/pages/dot.gif"
convert -size 2x2 xc:teal -type TrueColor BMP3:"$tmp/logo.bmp"
convert -size 4x4 xc:navy -colors 4 "$tmp/icon.ico"
printf 'fake reader program' > "$tmp/reader"

cat > "$tmp/book.rc" <<RC
101 CUSTOM "record.txt"
INDEX.HTM 2110 "pages/index.htm"
DOT.GIF 2110 "pages/dot.gif"
102 BITMAP "logo.bmp"
RC
(cd "$tmp" && llvm-rc /fo "$out/llvm-rc.res" book.rc)

"$build/bookpack" -o "$out/packed-book" --record "$tmp/record.txt" --logo "$tmp/logo.bmp" \
    --icon "$tmp/icon.ico" --reader "$tmp/reader" "$tmp/pages"
"$build/bookpack" --res "$out/llvm-rc.res" -o "$out/packed-res" --reader "$tmp/reader"
chmod -x "$out/packed-book" "$out/packed-res"
