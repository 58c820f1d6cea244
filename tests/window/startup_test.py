#!/usr/bin/python3
"""What the reader reads of its book to start, under a real X display: nothing of the
pages but the home page, and a reading state named from the package index alone (with a
state kept under the older name picked up once). One case per call:
startup_test.py CASE --reader R --bookpack B --work DIR. Exits 77 without a display."""

import ctypes
import hashlib
import mmap
import os
import shutil
import struct
import subprocess
import sys

import harness as wt
from harness import check, eventually, find_window, page_point, wait_pixels

HERE = os.path.dirname(os.path.abspath(__file__))
BASIC = os.path.join(HERE, "books", "basic")
TITLE = "Caf\u00e9 Test Book"
HOME_BLUE = (0x33, 0x66, 0xCC)
MIB = 1 << 20

# ---- the package, read as the reader reads it ---------------------------------------------


def package_parts(path):
    """The .res bytes, the index's record count, records and key area of a packed book
    (the 40-byte trailer: .res offset and size, index offset and size, "VLMOBK02")."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[-8:] == b"VLMOBK02", "%s has no package trailer" % path)
    res_at, res_size, index_at, index_size = struct.unpack("<QQQQ", data[-40:-8])
    index = data[index_at:index_at + index_size]
    count = struct.unpack("<I", index[12:16])[0]
    records = index[16:16 + 32 * count]
    keys = index[16 + 32 * count:]
    return data[res_at:res_at + res_size], count, records, keys


def state_name(path):
    """The reading state's file name the index gives: SHA-256 of the record count (64 bits,
    little-endian), the records and the keys."""
    _, count, records, keys = package_parts(path)
    return "book-%s.state" % hashlib.sha256(struct.pack("<Q", count) + records + keys).hexdigest()


def legacy_state_name(path):
    res, _, _, _ = package_parts(path)
    return hashlib.sha256(res).hexdigest() + ".state"


class Reader(wt.Program):
    """The reader with its reading state under the case's folder."""

    def __init__(self, book, work):
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(work, "state"))
        env.pop("VELLUMO_NO_REMEMBER", None)
        super().__init__(book, work, env)


def state_files(args):
    folder = os.path.join(args.work, "state", "vellumo-reader")
    return sorted(n for n in os.listdir(folder) if ".tmp-" not in n) if os.path.isdir(
        folder) else []


def show_and_close(args, book, what):
    """Runs book until its home page shows, then closes it with Ctrl+W."""
    reader = Reader(book, args.work)
    try:
        wid = find_window(TITLE)
        wait_pixels([(*page_point(wid, 300, 60), HOME_BLUE)], 20, what,
                    os.path.join(args.work, what + ".ppm"))
        wt.press(wid, "ctrl+w")
        check(reader.wait(10) == 0, "%s: the reader did not end with 0" % what)
    finally:
        reader.close()


def copy_basic(args, name):
    pages = os.path.join(args.work, name)
    shutil.rmtree(pages, ignore_errors=True)
    shutil.copytree(os.path.join(BASIC, "pages"), pages)
    return pages


def pack_pages(args, pages, out, *more):
    cmd = [args.bookpack, "-o", out, "--record", os.path.join(BASIC, "record.txt"),
           "--reader", args.reader, *more, pages]
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    return out


# ---- page cache ---------------------------------------------------------------------------

libc = ctypes.CDLL(None, use_errno=True)
libc.mmap.restype = ctypes.c_void_p
libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                      ctypes.c_long]
libc.munmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t]
libc.mincore.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p]


def resident_pages(path, start, length):
    """How many pages of the file's [start, start + length) are in the page cache."""
    page = mmap.PAGESIZE
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        address = libc.mmap(None, size, mmap.PROT_READ, mmap.MAP_SHARED, f.fileno(), 0)
        check(address not in (None, ctypes.c_void_p(-1).value), "cannot map %s" % path)
        try:
            first = start // page
            count = (start + length + page - 1) // page - first
            vec = ctypes.create_string_buffer(count)
            check(libc.mincore(address + first * page, count * page, vec) == 0,
                  "mincore failed: %d" % ctypes.get_errno())
            return sum(b & 1 for b in vec.raw)
        finally:
            libc.munmap(address, size)


def entry_data(path, name):
    """Offset in the file and size of book file NAME (type 2110), through the index."""
    with open(path, "rb") as f:
        data = f.read()
    res_at, _, index_at, index_size = struct.unpack("<QQQQ", data[-40:-8])
    index = data[index_at:index_at + index_size]
    count = struct.unpack("<I", index[12:16])[0]
    keys = index[16 + 32 * count:]
    wanted = b"\0\x08\x3e\x01" + name.lower().encode() + b"\0"  # type 2110, the case key
    for i in range(count):
        key_at, key_size, _, data_at, data_size, _ = struct.unpack(
            "<IIQQII", index[16 + 32 * i:16 + 32 * (i + 1)])
        if keys[key_at:key_at + key_size] == wanted:
            return res_at + data_at, data_size
    raise wt.Failure("%s has no entry %s" % (path, name))


# ---- cases --------------------------------------------------------------------------------


def case_reads_only_the_home_page(args):
    """A book of three large files besides its home page: once the page shows, none of
    their middles has been read (they are not in the page cache, from which the book was
    dropped before the start). Every start of earlier readers hashed the whole book."""
    pages = copy_basic(args, "big-pages")
    filler = b"<p>" + b"lamp oil and wicks " * 50 + b"</p>\n"
    for name in ("a-before.htm", "m-between.bin", "z-after.htm"):
        with open(os.path.join(pages, name), "wb") as f:
            f.write(filler * (24 * MIB // len(filler)))
    book = pack_pages(args, pages, os.path.join(args.work, "BigBook"), "--no-index")
    # The middle of each file, 8 MiB in from each end: further than the kernel's read-ahead
    # around the pages the reader does read (8 MiB here at most, half on either side).
    middles = {}
    for name in ("A-BEFORE.HTM", "M-BETWEEN.BIN", "Z-AFTER.HTM"):
        at, size = entry_data(book, name)
        middles[name] = (at + 8 * MIB, size - 16 * MIB)

    def dropped():
        # Pages still being written back stay until they are clean: ask until they go.
        with open(book, "rb") as f:
            os.fsync(f.fileno())
            os.posix_fadvise(f.fileno(), 0, 0, os.POSIX_FADV_DONTNEED)
        held = sum(resident_pages(book, at, n) for at, n in middles.values())
        return None if held == 0 else "%d pages stay in the page cache" % held

    try:
        eventually(dropped, timeout=10)
    except wt.Failure as e:
        print("the file system keeps %s in the page cache (%s): skipped" % (book, e))
        sys.exit(wt.SKIP)
    show_and_close(args, book, "home page")
    for name, (at, length) in middles.items():
        n = resident_pages(book, at, length)
        check(n == 0, "start-up read %d pages of %s, which it never shows" % (n, name))
    home_at, home_size = entry_data(book, "index.htm")
    check(resident_pages(book, home_at, home_size) > 0,
          "the home page was not read from the book (so this test sees nothing)")


def case_state_name(args):
    """The reading state's file is named from the package index alone: a copy of the book
    with other page bytes (the same index) shares it, a book with one more page does not."""
    pages = copy_basic(args, "pages")
    book = pack_pages(args, pages, os.path.join(args.work, "Book"), "--no-index")
    with open(book, "rb") as f:
        data = f.read()
    check(data.count(b"Home page of the test book") == 1, "the page text is not in the book once")
    same_index = os.path.join(args.work, "SameIndex")
    with open(same_index, "wb") as f:
        f.write(data.replace(b"Home page of the test book", b"Home page of another book!"))
    os.chmod(same_index, 0o755)
    check(package_parts(same_index)[1:] == package_parts(book)[1:], "the index changed")
    with open(os.path.join(pages, "more.htm"), "w") as f:
        f.write("<p>one more page</p>")
    more = pack_pages(args, pages, os.path.join(args.work, "OneMorePage"), "--no-index")

    shutil.rmtree(os.path.join(args.work, "state"), ignore_errors=True)
    show_and_close(args, book, "book")
    check(state_files(args) == [state_name(book)],
          "state files %r, not %r" % (state_files(args), state_name(book)))
    show_and_close(args, same_index, "same index")
    check(state_files(args) == [state_name(book)],
          "other page bytes gave another state file: %r" % state_files(args))
    show_and_close(args, more, "one more page")
    check(state_name(more) != state_name(book), "a changed index gave the same name")
    check(state_files(args) == sorted([state_name(book), state_name(more)]),
          "state files %r" % state_files(args))


def case_legacy_state(args):
    """A state kept by an earlier reader (named from SHA-256 of all the package's bytes) is
    moved to the new name at the first start and read: its zoom is kept."""
    pages = copy_basic(args, "pages")
    book = pack_pages(args, pages, os.path.join(args.work, "Book"), "--no-index")
    folder = os.path.join(args.work, "state", "vellumo-reader")
    shutil.rmtree(os.path.join(args.work, "state"), ignore_errors=True)
    os.makedirs(folder)
    old = os.path.join(folder, legacy_state_name(book))
    other = os.path.join(folder, "0" * 64 + ".state")  # another book's, which stays
    for path in (old, other):
        with open(path, "w") as f:
            f.write("# Vellumo Reader reading state\n[book]\nzoom=1.5\n")
    show_and_close(args, book, "first start")
    check(state_files(args) == sorted([os.path.basename(other), state_name(book)]),
          "state files %r" % state_files(args))
    with open(os.path.join(folder, state_name(book))) as f:
        check("zoom=1.5\n" in f.read(), "the old state's zoom was not kept")
    mode = os.stat(os.path.join(folder, state_name(book))).st_mode & 0o777
    check(mode == 0o600, "the state file is %o, not 600" % mode)


CASES = {
    "reads_only_the_home_page": case_reads_only_the_home_page,
    "state_name": case_state_name,
    "legacy_state": case_legacy_state,
}

if __name__ == "__main__":
    sys.exit(wt.main(CASES))
