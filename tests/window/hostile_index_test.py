#!/usr/bin/python3
"""The whole-book search on books whose search index (entry 2111) is hostile or damaged,
and on pages that make indexing slow: each attack fails, the search still answers from the
pages, and the window still works and closes at once. The hostile indexes are made from
the sample book's own: packed, its .res taken out, the index changed with SQLite, and
the .res packed again with bookpack --res. One case per call: hostile_index_test.py CASE
--reader R --bookpack B --work DIR. Exits 77 (skipped) without a display."""

import os
import sqlite3
import struct
import subprocess
import sys
import time

from book_search_test import KEEPER_TITLES, SAMPLE, TITLE, open_reader, pack, results, type_text
from harness import (Program, accessible_state, check, eventually, find_window, press, sh,
                     until, wait_pixels)
from harness import page_point as harness_page_point

DAMAGED = "This book's search index is damaged; searching its pages directly"
INDEX_TYPE, INDEX_NAME = 2111, 1
HOME_TEAL = (0x1F, 0x6F, 0x8B)


# ---- books ---------------------------------------------------------------------------

def package_res(book):
    """The .res of a packed book, and where it starts in the file."""
    with open(book, "rb") as f:
        data = f.read()
    res_at, res_size, _, _ = struct.unpack("<QQQQ", data[-40:-8])
    return data[res_at:res_at + res_size], res_at


def _id_size(header, at):
    """Bytes of the type or name at header[at]: a number (0xFFFF, then 16 bits) or a text
    of UTF-16 units up to a zero."""
    if header[at:at + 2] == b"\xff\xff":
        return 4
    end = at
    while header[end:end + 2] != b"\0\0":
        end += 2
    return end + 2 - at


def res_entries(res):
    """Every entry of a .res as (header after its two sizes, data, where its data starts)."""
    entries, pos = [], 0
    while pos + 8 <= len(res):
        size, header_size = struct.unpack("<II", res[pos:pos + 8])
        header = res[pos + 8:pos + header_size]
        entries.append((header, res[pos + header_size:pos + header_size + size],
                        pos + header_size))
        pos = (pos + header_size + size + 3) & ~3
    return entries


def numbered(header, type_id, name_id):
    type_size = _id_size(header, 0)
    return (header[:4] == b"\xff\xff" + struct.pack("<H", type_id) and
            header[type_size:type_size + 4] == b"\xff\xff" + struct.pack("<H", name_id))


def stored_index(book):
    """The index bytes of a packed book, and where they lie in the file."""
    res, res_at = package_res(book)
    for header, data, at in res_entries(res):
        if numbered(header, INDEX_TYPE, INDEX_NAME):
            return data, res_at + at
    raise AssertionError("no index in " + book)


def with_index(res, index):
    """The .res with the index entry's data replaced."""
    out = b""
    for header, data, _ in res_entries(res):
        if numbered(header, INDEX_TYPE, INDEX_NAME):
            data = index
        entry = struct.pack("<II", len(data), 8 + len(header)) + header + data
        out += entry + b"\0" * (-len(entry) % 4)
    return out


def altered(index, sql):
    """The index after sql has run on it (page_fts itself untouched: SQLite here does not
    have the reader's tokenizer)."""
    con = sqlite3.connect(":memory:")
    con.deserialize(index)
    con.executescript(sql)
    return con.serialize()


def repack(args, book, index, name):
    """The packed book again, with index as its index; bookpack --res keeps its check."""
    res, _ = package_res(book)
    res_path = os.path.join(args.work, name + ".res")
    with open(res_path, "wb") as f:
        f.write(with_index(res, index))
    out = os.path.join(args.work, name)
    r = subprocess.run([args.bookpack, "--res", res_path, "-o", out, "--reader", args.reader],
                       capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "bookpack --res failed: %s" % r.stderr)
    return out


def peak_memory_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) // 1024
    return 0


def quits_at_once(reader, wid, within=5):
    """Ctrl+Q ends the reader, with status 0, within a few seconds."""
    start = time.monotonic()
    press(wid, "ctrl+q")
    status = reader.wait(within)
    check(status == 0, "Ctrl+Q should end the reader with 0 within %d s, got %r" %
          (within, status))
    return time.monotonic() - start


def search_keeper(reader, wid, status):
    press(wid, "ctrl+shift+f")
    eventually(accessible_state(reader.pid, "find-entry", focused=True))
    type_text("keeper")
    seen = until(lambda: results(reader.pid), (KEEPER_TITLES, status), timeout=30)
    check(seen == (KEEPER_TITLES, status), "results for keeper: %r" % (seen,))


# ---- cases ----------------------------------------------------------------------------

LOOP = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c)"


def case_damaged_index(args):
    """Indexes that ran SQL of their own at open (a recursive view for search_meta, which
    left the reader at 100 % CPU after Ctrl+Q; a looping view for page), that made the
    reader take 4 GB (a view of a huge blob), and one changed byte that the book's check
    finds: each is taken for damaged, the bar says so, the pages are searched directly
    with the same results as a good index, memory stays low, and Ctrl+Q ends the reader at
    once."""
    book = pack(args, "Lighthouses")
    good, at = stored_index(book)
    cases = [
        ("recursive-meta", altered(good, "DROP TABLE search_meta; CREATE VIEW "
                                         "search_meta(key, value) AS " + LOOP +
                                   " SELECT 'key' || x, x FROM c")),
        ("looping-page", altered(good, "DROP TABLE page; CREATE VIEW page(id, name, title) AS " +
                                 LOOP + " SELECT x, 'KEEPERS.HTM', 'Keepers' FROM c")),
        ("huge-blob", altered(good, "DROP TABLE search_meta; CREATE VIEW search_meta(key, "
                                    "value) AS SELECT 'format', 2 UNION ALL SELECT 'lengths', "
                                    "zeroblob(999999992)")),
        ("changed-byte", None),
    ]
    for name, index in cases:
        if index is None:
            with open(book, "rb") as f:
                data = bytearray(f.read())
            data[at + len(good) - 200] ^= 0x01  # in the postings: a wrong answer, quietly
            path = os.path.join(args.work, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o755)
        else:
            path = repack(args, book, index, name)
        reader, wid = open_reader(args, path)
        try:
            search_keeper(reader, wid, DAMAGED + "\n4 matching pages")
            memory = peak_memory_mb(reader.pid)
            check(memory < 1000, "%s: the reader took %d MB" % (name, memory))
            check("search index" in reader.stderr(), "%s: no word on stderr" % name)
            quits_at_once(reader, wid)
        finally:
            reader.close()


def case_huge_titles(args):
    """A title of 50 MB in the index and a page whose <title> is 5 MB: the results show
    their first 300 characters at once, and the window goes on answering and closes. Before,
    the main thread spent seconds to minutes laying such a title out."""
    pages = os.path.join(args.work, "pages")
    os.makedirs(pages, exist_ok=True)
    for f in os.listdir(os.path.join(SAMPLE, "pages")):
        with open(os.path.join(SAMPLE, "pages", f), "rb") as src:
            data = src.read()
        with open(os.path.join(pages, f), "wb") as dst:
            dst.write(data)
    with open(os.path.join(pages, "long.htm"), "w") as f:
        f.write("<title>" + "A long title " * 400_000 + "</title><p>No keeper here.</p>")
    r = subprocess.run([args.bookpack, "-o", os.path.join(args.work, "LongTitle"), "--record",
                        os.path.join(SAMPLE, "record.txt"), "--reader", args.reader, "--force",
                        pages], capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    page_book = os.path.join(args.work, "LongTitle")
    good, _ = stored_index(pack(args, "Lighthouses"))
    index_book = repack(args, os.path.join(args.work, "Lighthouses"),
                        altered(good, "UPDATE page SET title = 'Lighthouses - The keepers' || "
                                      "replace(hex(zeroblob(25000000)), '00', ' x') "
                                      "WHERE name = 'KEEPERS.HTM'"), "HugeTitle")
    for path, count in [(page_book, 5), (index_book, 4)]:
        reader, wid = open_reader(args, path)
        try:
            press(wid, "ctrl+shift+f")
            eventually(accessible_state(reader.pid, "find-entry", focused=True))
            start = time.monotonic()
            type_text("keeper")
            status = "%d matching pages" % count
            until(lambda: results(reader.pid)[1], status, timeout=30)
            rows, seen = results(reader.pid)
            check(seen == status, "%s: status %r" % (path, seen))
            check(len(rows) == count, "%s: rows %r" % (path, [r[:40] for r in rows]))
            longest = max(len(r) for r in rows)
            check(longest <= 300, "%s: a title of %d characters shown" % (path, longest))
            check(any(r.startswith("Lighthouses - The keepers") or r.startswith("A long title")
                      for r in rows), "%s: rows %r" % (path, [r[:40] for r in rows]))
            check(time.monotonic() - start < 20, "%s: the results took %.1f s" %
                  (path, time.monotonic() - start))
            # The window still answers: the keys move through the results and open one.
            press(wid, "Down")
            press(wid, "Return")
            eventually(accessible_state(reader.pid, "find-entry", focused=True))
            quits_at_once(reader, wid)
        finally:
            reader.close()


def case_stuck_worker(args):
    """Ctrl+Q while the reader indexes a book without an index and is inside the parse of
    a page it cannot cut short (one tag of 60,000 attributes: libxml2 compares each with
    those before it, for many seconds): the reader ends at once, not when the parse is
    done."""
    pages = os.path.join(args.work, "slow-pages")
    os.makedirs(pages, exist_ok=True)
    with open(os.path.join(pages, "index.htm"), "w") as f:
        f.write("<title>Slow</title><body style='background:#1f6f8b'><p>Contents</p>")
    with open(os.path.join(pages, "slow.htm"), "w") as f:
        f.write("<p" + "".join(" a%d" % i for i in range(60_000)) + ">keeper</p>")
    with open(os.path.join(args.work, "record.txt"), "w") as f:
        f.write("Slow Book;Tests;index.htm")
    # Packed from a .res, so that bookpack's own checks do not parse the slow page.
    res = b"".join(_res_entry(name.upper(), open(os.path.join(pages, name), "rb").read())
                   for name in sorted(os.listdir(pages)))
    res = (struct.pack("<II", 0, 32) + b"\xff\xff\0\0\xff\xff\0\0" + b"\0" * 16 +
           _res_entry("CUSTOM", open(os.path.join(args.work, "record.txt"), "rb").read(),
                      numbered_name=101) + res)
    res_path = os.path.join(args.work, "slow.res")
    with open(res_path, "wb") as f:
        f.write(res)
    book = os.path.join(args.work, "SlowBook")
    r = subprocess.run([args.bookpack, "--res", res_path, "-o", book, "--reader", args.reader],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, "bookpack --res failed: %s" % r.stderr)

    reader = Program(book, args.work)
    try:
        wid = find_window("Slow Book")
        wait_pixels([(*harness_page_point(wid, 10, 200), HOME_TEAL)], 20, "home page",
                    os.path.join(args.work, "home.ppm"))
        sh("xdotool", "mousemove", *map(str, harness_page_point(wid, 300, 300)), "click", "1")
        press(wid, "ctrl+shift+f")
        eventually(accessible_state(reader.pid, "find-entry", focused=True))
        type_text("keeper")
        eventually(accessible_state(reader.pid, "book-search-progress", showing=True),
                   timeout=20, interval=0.05)
        # The worker is in the slow page once the reader has used a second of processor
        # time beyond what starting took.
        started = _cpu_seconds(reader.pid)
        eventually(lambda: None if _cpu_seconds(reader.pid) - started > 1 else
                   "the reader is not indexing", timeout=20, interval=0.05)
        took = quits_at_once(reader, wid, within=3)
        check(took < 3, "Ctrl+Q took %.1f s" % took)
    finally:
        reader.close()
    # What the reader did not wait for: bookpack, indexing the same book in memory.
    start = time.monotonic()
    r = subprocess.run([args.bookpack, "--search", book, "keeper"], capture_output=True,
                       text=True, timeout=300)
    parse = time.monotonic() - start
    check(r.returncode == 0 and r.stdout.startswith("SLOW.HTM\t"),
          "bookpack --search: %r %r" % (r.stdout, r.stderr))
    check(parse > took + 2, "indexing the slow page took only %.1f s" % parse)
    print("Ctrl+Q took %.1f s; indexing the book takes %.1f s" % (took, parse))


def _res_entry(name, data, numbered_name=None):
    def text(t):
        return t.encode("utf-16-le") + b"\0\0"
    if numbered_name is None:
        header = b"\xff\xff" + struct.pack("<H", 2110) + text(name)
    else:
        header = text(name) + b"\xff\xff" + struct.pack("<H", numbered_name)
    header += b"\0" * (-len(header) % 4)
    header += struct.pack("<IHHII", 0, 0x30, 0x0409, 0, 0)
    blob = struct.pack("<II", len(data), 8 + len(header)) + header + data
    return blob + b"\0" * (-len(blob) % 4)


def _cpu_seconds(pid):
    """Processor time of a process and its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


CASES = {
    "damaged_index": case_damaged_index,
    "huge_titles": case_huge_titles,
    "stuck_worker": case_stuck_worker,
}

if __name__ == "__main__":
    from harness import main
    sys.exit(main(CASES))
