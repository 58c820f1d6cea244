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

# The search index fuzzer's seeds (fuzz/corpus/search-index): the indexes of the packed
# books above and of a book in Chinese, Japanese and Arabic, one of format 1, and two that
# the open rules refuse (a view that never ends, a huge blob).
index_out="$top/fuzz/corpus/search-index"
mkdir -p "$index_out" "$tmp/scripts"
printf '<title>灯台</title><p>灯台のランプは毎晩ともされた。</p>' > "$tmp/scripts/ja.htm"
printf '<title>كتاب</title><p>قرأتُ الكِتَابَ في المكتبة.</p>' > "$tmp/scripts/ar.htm"
printf '<title>Lamp</title><p>one lamp oil for the keeper</p>' > "$tmp/scripts/index.htm"
"$build/bookpack" -o "$tmp/packed-scripts" --record "$tmp/record.txt" --reader "$tmp/reader" \
    "$tmp/scripts"
python3 - "$out" "$tmp/packed-scripts" "$index_out" <<'PY'
import sqlite3, struct, sys
out, scripts, index_out = sys.argv[1], sys.argv[2], sys.argv[3]

def index_of(path):
    book = open(path, "rb").read()
    res_at, res_size, index_at, index_size = struct.unpack("<QQQQ", book[-40:-8])
    res, idx = book[res_at:res_at + res_size], book[index_at:index_at + index_size]
    count = struct.unpack("<I", idx[12:16])[0]
    table = 16 + 32 * count
    for i in range(count):
        ko, ks, _, data_at, size, _ = struct.unpack("<IIQQII", idx[16 + 32 * i:48 + 32 * i])
        if idx[table + ko:table + ko + ks] == b"\0\x08\x3f\0\0\x01":  # 2111 1
            return res[data_at:data_at + size]
    sys.exit("no index in " + path)

good = index_of(out + "/packed-book")
for name, path in [("book", out + "/packed-book"), ("many", out + "/packed-many"),
                   ("scripts", scripts)]:
    open(index_out + "/" + name + ".db", "wb").write(index_of(path))

# Format 1: unicode61 alone, as books packed before format 2 hold it.
con = sqlite3.connect(":memory:")
con.executescript("""PRAGMA page_size=4096;
CREATE TABLE search_meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;
CREATE TABLE page(id INTEGER PRIMARY KEY, name TEXT NOT NULL, title TEXT NOT NULL);
CREATE VIRTUAL TABLE page_fts USING fts5(body, title, content='', columnsize=0,
    tokenize='unicode61 remove_diacritics 2', detail=full);
INSERT INTO search_meta VALUES('format', 1);""")
pages = [("INDEX.HTM", "Lamp", "one lamp oil for the keeper"), ("CAFÉ.HTM", "Café", "two cafés")]
lengths = b""
for i, (name, title, body) in enumerate(pages, 1):
    con.execute("INSERT INTO page VALUES(?, ?, ?)", (i, name, title))
    con.execute("INSERT INTO page_fts(rowid, body, title) VALUES(?, ?, ?)", (i, body, title))
    lengths += struct.pack("<II", len(body.split()), len(title.split()))
con.execute("INSERT INTO search_meta VALUES('lengths', ?)", (lengths,))
con.execute("INSERT INTO page_fts(page_fts) VALUES('optimize')")
con.commit()
con.execute("VACUUM")
open(index_out + "/format-1.db", "wb").write(con.serialize())

def altered(sql):
    con = sqlite3.connect(":memory:")
    con.deserialize(good)
    con.executescript(sql)
    return con.serialize()

loop = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"
open(index_out + "/recursive-view.db", "wb").write(altered(
    "DROP TABLE search_meta; CREATE VIEW search_meta(key, value) AS " + loop +
    " SELECT 'key' || x, x FROM c"))
open(index_out + "/huge-blob.db", "wb").write(altered(
    "DROP TABLE search_meta; CREATE VIEW search_meta(key, value) AS SELECT 'format', 2 "
    "UNION ALL SELECT 'lengths', zeroblob(999999992)"))
PY

# The state file fuzzer's seeds (fuzz/corpus/state): a reading state as the reader writes
# it, one with escapes, and damaged ones.
state_out="$top/fuzz/corpus/state"
mkdir -p "$state_out"
printf '# Vellumo Reader reading state\n[book]\nfull-screen=false\nheight=9000\nmaximized=false\npage=INDEX.HTM\nscroll-y=1250.5\ntitle=Lighthouses - Home\nwidth=12000\nzoom=1.25\n' \
    > "$state_out/typical"
printf '# Vellumo Reader reading state\n[book]\npage=CAF\xc3\x89.HTM\ntitle=Tab\\there\\nand \\\\ back\\r\nzoom=3\n' \
    > "$state_out/escapes"
printf '# Vellumo Reader reading state\n[book]\nwidth=1e999\nheight=-5\nzoom=nan\npage=../x\nscroll-y=-1\n' \
    > "$state_out/out-of-range"
printf '[book]\npage=A.HTM\npage=B.HTM\n' > "$state_out/twice"
printf '[book]\ntitle=cut \\' > "$state_out/cut-short"
printf 'zoom=2\n[book]\n' > "$state_out/before-group"
