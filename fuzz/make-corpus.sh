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
# bookpack packs only into a program with the reader mark (book/reader_mark.h).
printf 'fake reader program vellumo reader program/7c41e9a0b35d28f6' > "$tmp/reader"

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
# Enough pages for the index search to go a few levels deep.
mkdir -p "$tmp/many"
cp "$tmp/pages/"* "$tmp/many/"
for i in $(seq -w 1 24); do printf '<p>%s</p>' "$i" > "$tmp/many/page000$i.htm"; done
"$build/bookpack" -o "$out/packed-many" --record "$tmp/record.txt" --reader "$tmp/reader" \
    "$tmp/many"
chmod -x "$out/packed-book" "$out/packed-res" "$out/packed-many"

# The older layout (no index), and the split form the fuzzer reads as .res + index:
# a first byte that places the cut, the .res (padded), then the index.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
res = open(out + "/llvm-rc.res", "rb").read()
prog = b"fake reader program"
open(out + "/legacy-packed", "wb").write(
    prog + res + struct.pack("<QQ", len(prog), len(res)) + b"VLMOBOOK")
book = open(out + "/packed-book", "rb").read()
res_at, res_size, index_at, index_size = struct.unpack("<QQQQ", book[-40:-8])
res = book[res_at:res_at + res_size]
index = book[index_at:index_at + index_size]
for pad in range(0, 4096, 4):
    body = res + b"\0" * pad + index
    hits = [d for d in range(256) if (d * len(body)) // 256 == len(res) + pad]
    if hits:
        open(out + "/split-book", "wb").write(bytes([hits[0]]) + body)
        break
else:
    sys.exit("no cut point for the split seed")
PY

# The icon fuzzer's seeds (fuzz/corpus/icon): the sample book's icon, icons of two DIB
# sizes and of a PNG image, and PNGs of two colour types.
icons="$top/fuzz/corpus/icon"
mkdir -p "$icons"
cp "$top/examples/sample-book/art/icon.ico" "$icons/sample.ico"
convert -size 6x5 gradient:red-blue PNG32:"$icons/rgba.png"
convert -size 6x5 gradient:red-blue -colors 5 PNG8:"$icons/palette.png"
convert -size 48x48 xc:teal PNG32:"$icons/big.png"
convert -size 16x16 xc:navy -fill yellow -draw 'circle 8,8 12,8' -define icon:auto-resize=16,32 \
    "$icons/two.ico"
convert -size 48x48 xc:teal -define icon:format=png "$icons/icon-png.ico"
