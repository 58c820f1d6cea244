#!/usr/bin/python3
"""The find bar's whole-book search on the packed sample book: results as the words are
typed, their titles and count, opening one with its words found on the page, the bar's
modes and keys; and the same results from a book packed without an index, which the
reader indexes itself. One case per call: book_search_test.py CASE --reader R
--bookpack B --work DIR. Exits 77 (skipped) without a display."""

import os
import random
import subprocess
import sys

from harness import (SKIP, Program, Shot, accessible_state, accessible_texts, atspi,
                     check, client_origin, eventually, extents, find_window, near, press, sh,
                     until, wait_pixels, wait_shot, walk_process)

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "examples", "sample-book")
TITLE = "A Little Guide to Lighthouses"

# The browser's top-left in the main window's inner area: 15 x 870 twips.
BROWSER_X, BROWSER_Y = 1, 58
HOME_TEAL = (0x1F, 0x6F, 0x8B)
KEEPERS_GREEN = (0xEA, 0xF4, 0xE4)  # the keepers page's background

# What "keeper" finds in the sample book, best first: the page titled after it, then
# pages that mention it.
KEEPER_TITLES = ["Lighthouses - The keepers", "Lighthouses - Home",
                 "Lighthouses - Visiting a lighthouse", "Lighthouses - Lamps and lenses"]


def pack(args, name, *options):
    if not os.path.exists(os.path.join(SAMPLE, "record.txt")):
        print("no sample book: skipped")
        sys.exit(SKIP)
    out = os.path.join(args.work, name)
    r = subprocess.run([args.bookpack, "-o", out, "--record", os.path.join(SAMPLE, "record.txt"),
                        "--reader", args.reader, *options, os.path.join(SAMPLE, "pages")],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    return out


def page_point(wid, x, y):
    ox, oy, _, _ = client_origin(wid)
    return ox + BROWSER_X + x, oy + BROWSER_Y + y


def results(pid):
    """The titles of the result rows on show, in order, and the status line. A row
    scrolled out of the list's view is not "showing", but still "visible"."""
    Atspi = atspi()
    found = {}

    def visit(node):
        ident = node.get_accessible_id()
        if ident and (ident.startswith("book-search-result-") or ident == "book-search-status"):
            states = node.get_state_set()
            found[ident] = (node.get_name(), states.contains(Atspi.StateType.VISIBLE),
                            states.contains(Atspi.StateType.SHOWING))
    walk_process(pid, visit)
    rows = []
    while found.get("book-search-result-%d" % len(rows), ("", False))[1]:
        rows.append(found["book-search-result-%d" % len(rows)][0])
    status = found.get("book-search-status")
    return rows, (status[0] if status and status[2] else None)


def open_reader(args, book):
    reader = Program(book, args.work)
    wid = find_window(TITLE)
    wait_pixels([(*page_point(wid, 10, 200), HOME_TEAL)], 20, "home page",
                os.path.join(args.work, "home.ppm"))
    sh("xdotool", "mousemove", *map(str, page_point(wid, 300, 300)), "click", "1")
    return reader, wid


def type_text(text):
    sh("xdotool", "type", "--delay", "60", text)


def search_keeper(reader, wid):
    """Ctrl+Shift+F, "keeper": the expected titles and count."""
    press(wid, "ctrl+shift+f")
    eventually(accessible_state(reader.pid, "find-entry", focused=True))
    texts = accessible_texts(reader.pid)
    check(texts.get("find-mode") == "Search in", "mode choice name: %r" % texts.get("find-mode"))
    check(texts.get("find-entry") == "Search the whole book",
          "entry name: %r" % texts.get("find-entry"))
    check(texts.get("book-search-results") == "Search results",
          "results name: %r" % texts.get("book-search-results"))
    type_text("keeper")
    seen = until(lambda: results(reader.pid), (KEEPER_TITLES, "4 matching pages"), timeout=30)
    check(seen == (KEEPER_TITLES, "4 matching pages"), "results for keeper: %r" % (seen,))


def check_mode(reader, entry_name, what):
    """The bar's mode, as the entry's name tells it; the page's mode lists no results."""
    eventually(lambda: None if accessible_texts(reader.pid).get("find-entry") == entry_name
               else "%s: the entry is %r, wanted %r" % (
                   what, accessible_texts(reader.pid).get("find-entry"), entry_name), 5)
    if entry_name == "Find in page":
        seen = until(lambda: results(reader.pid), ([], None), timeout=5)
        check(seen == ([], None), "%s: the whole book's results show: %r" % (what, seen))


def choose_mode(reader, index):
    """Chooses the bar's mode (0 this page, 1 whole book) as a screen reader does."""
    def visit(node):
        if node.get_accessible_id() == "find-mode":
            found.append(node)
    found = []
    walk_process(reader.pid, visit)
    check(found, "no mode choice")
    check(found[0].select_child(index), "the mode choice refused item %d" % index)


# The find bar marks the page's current match in orange (#f5a400 under the engine's
# selection tint) while the bar is open.
MATCH_ORANGE = (0xF1, 0xA2, 0x2E)


def highlighted(shot, x0, y0, x1, y1):
    """Pixels of the highlighted match in that part of the screen."""
    return sum(1 for row in shot.region(x0, y0, x1, y1) for p in row if near(p, MATCH_ORANGE, 16))


def case_whole_book(args):
    """Results as typed, Up/Down and Enter open the page with the word found on it,
    Escape returns to the page, Ctrl+F always finds in the page and Ctrl+Shift+F always
    searches the book, the bar's choice switches while it is open, no match says so and
    an empty query shows nothing."""
    reader, wid = open_reader(args, pack(args, "Lighthouses"))
    try:
        search_keeper(reader, wid)
        # Down moves to the second result, Up back to the first; Enter opens it.
        press(wid, "Down")
        press(wid, "Up")
        press(wid, "Return")
        ox, oy, w, h = client_origin(wid)
        page = (ox + BROWSER_X, oy + BROWSER_Y, ox + w // 2, oy + BROWSER_Y + 200)  # the heading

        def opened(shot):
            colour = shot.at(*page_point(wid, 20, 400))
            if not near(colour, KEEPERS_GREEN):
                return "not the keepers page: %r" % (colour,)
            # "keepers" in the heading: some 2500 pixels.
            return None if highlighted(shot, *page) >= 500 else "no highlighted match"
        wait_shot(opened, 20, "the keepers page with its match highlighted",
                  os.path.join(args.work, "opened.ppm"))
        # The page's heading and two paragraphs (a title is not page text).
        count = until(lambda: accessible_texts(reader.pid).get("find-count"), "1 of 3")
        check(count == "1 of 3", "matches of keeper on the page: %r" % count)

        # Escape: the bar goes and the keyboard is the page's again.
        press(wid, "Escape")
        eventually(accessible_state(reader.pid, "find-entry", showing=False))
        # Ctrl+F finds in the page, whatever the bar's last mode: the last text and its
        # matches on the page, none of the whole book's results.
        press(wid, "ctrl+f")
        eventually(accessible_state(reader.pid, "find-entry", focused=True))
        check_mode(reader, "Find in page", "Ctrl+F after a whole-book search")
        # The next match from the one the result showed.
        count = until(lambda: accessible_texts(reader.pid).get("find-count"), "2 of 3")
        check(count == "2 of 3", "Ctrl+F: matches of keeper on the page: %r" % count)
        # Ctrl+Shift+F: the whole book again, with the last text and its results.
        press(wid, "ctrl+shift+f")
        check_mode(reader, "Search the whole book", "Ctrl+Shift+F")
        seen = until(lambda: results(reader.pid), (KEEPER_TITLES, "4 matching pages"))
        check(seen == (KEEPER_TITLES, "4 matching pages"), "after reopening: %r" % (seen,))
        # While the bar is open, Ctrl+F takes it back to the page, and its choice to the
        # whole book.
        press(wid, "ctrl+f")
        check_mode(reader, "Find in page", "Ctrl+F in the open bar")
        choose_mode(reader, 1)
        check_mode(reader, "Search the whole book", "choosing Whole book")
        seen = until(lambda: results(reader.pid), (KEEPER_TITLES, "4 matching pages"))
        check(seen == (KEEPER_TITLES, "4 matching pages"), "after choosing: %r" % (seen,))

        # No match says so; an empty query shows nothing.
        press(wid, "ctrl+a")
        type_text("zzqx")
        seen = until(lambda: results(reader.pid), ([], "No pages match"))
        check(seen == ([], "No pages match"), "no match: %r" % (seen,))
        press(wid, "ctrl+a")
        press(wid, "BackSpace")
        seen = until(lambda: results(reader.pid), ([], None))
        check(seen == ([], None), "empty query: %r" % (seen,))
        check(reader.alive(), "the reader ended")
    finally:
        reader.close()


def page_top(wid):
    """How far below the browser's top the keepers page starts, seen at its left edge,
    where the find bar (at the right) is not; None when not within 400 pixels."""
    shot = Shot()
    x, y0 = page_point(wid, 10, 0)
    for dy in range(400):
        if near(shot.at(x, y0 + dy), KEEPERS_GREEN):
            return dy
    return None


def case_result_under_bar(args):
    """A result opened from the bar's list leaves the page right under the bar's row, the
    list's place given back to the page: after a search begun on the page and taken to
    the whole book, and each time the list came back (the bar reopened, Ctrl+Shift+F in
    the open bar, Up in it)."""
    reader, wid = open_reader(args, pack(args, "LighthousesPlace"))
    try:
        press(wid, "ctrl+f")
        eventually(accessible_state(reader.pid, "find-entry", focused=True))
        type_text("keeper")
        eventually(lambda: None if accessible_texts(reader.pid).get("find-count") else
                   "no count of the page's matches")
        press(wid, "ctrl+shift+f")
        seen = until(lambda: results(reader.pid), (KEEPER_TITLES, "4 matching pages"))
        check(seen == (KEEPER_TITLES, "4 matching pages"), "results for keeper: %r" % (seen,))
        press(wid, "Return")
        wait_pixels([(*page_point(wid, 20, 400), KEEPERS_GREEN)], 20, "the keepers page",
                    os.path.join(args.work, "opened.ppm"))
        _, entry_y, _, entry_h = extents(reader.pid, "find-entry")
        _, oy, _, _ = client_origin(wid)
        # The bar's row: the entry and the frame's padding around it.
        row = entry_y + entry_h + 20 - (oy + BROWSER_Y)

        def under_row():
            top = page_top(wid)
            return None if top is not None and top <= row else (
                "the page starts %r pixels down, the bar's row ends at %d" % (top, row))
        eventually(under_row, 5)
        first = page_top(wid)

        for again in (["Escape", "ctrl+shift+f"], ["ctrl+shift+f"], ["Up"]):
            for key in again:
                press(wid, key)
            seen = until(lambda: results(reader.pid), (KEEPER_TITLES, "4 matching pages"))
            check(seen == (KEEPER_TITLES, "4 matching pages"), "after %s: %r" % (again, seen))
            eventually(accessible_state(reader.pid, "book-search-result-0", showing=True))
            press(wid, "Return")
            eventually(accessible_state(reader.pid, "book-search-result-0", showing=False))
            eventually(lambda: None if page_top(wid) == first else (
                "after %s and Enter the page starts %r pixels down, %d after the first "
                "result" % (again, page_top(wid), first)), 5)
        check(reader.alive(), "the reader ended")
    finally:
        reader.close()


def case_no_index(args):
    """A book packed without an index is indexed on first search and finds the same;
    a click opens a result."""
    book = pack(args, "LighthousesNoIndex", "--no-index")
    listing = subprocess.run([args.bookpack, "--list", book], capture_output=True, text=True)
    check("\n2111\t" not in listing.stdout, "the book carries an index:\n" + listing.stdout)
    reader, wid = open_reader(args, book)
    try:
        search_keeper(reader, wid)
        # A click opens a result too.
        x, y, w, h = extents(reader.pid, "book-search-result-0")
        sh("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        wait_pixels([(*page_point(wid, 20, 400), KEEPERS_GREEN)], 20, "the keepers page",
                    os.path.join(args.work, "opened.ppm"))
        check(reader.alive(), "the reader ended")
    finally:
        reader.close()


def make_long_book(work, pages):
    """A book of many pages of made-up words, one of which names a rare animal."""
    folder = os.path.join(work, "long-pages")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(11)
    syllables = ["ka", "ro", "mi", "ten", "sa", "lo", "ver", "an", "ti", "mo", "ra", "del"]
    words = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 3)))
             for _ in range(3000)]
    with open(os.path.join(folder, "index.htm"), "w") as f:
        f.write("<title>Long book</title><body style='background:#1f6f8b'><p>Contents</p>")
    texts = []
    for n in range(pages):
        text = " ".join(rng.choice(words) for _ in range(400))
        texts.append(set(text.split()))
        with open(os.path.join(folder, "p%05d.htm" % n), "w") as f:
            f.write("<title>Page %d</title><p>%s</p>" % (n, text))
    with open(os.path.join(folder, "needle.htm"), "w") as f:
        f.write("<title>The needle page</title><p>A quokka lives here.</p>")
    record = os.path.join(work, "long-record.txt")
    with open(record, "w") as f:
        f.write("Long Book;Tests;index.htm")
    # A word on many pages, and how many.
    common = words[0]
    return folder, record, common, sum(1 for t in texts if common in t)


def case_no_index_progress(args):
    """A long book without an index shows its progress while the reader indexes it, the
    window answering all the while, and then finds the one page; a common word shows the
    best 50 pages of all it counts."""
    pages, record, common, common_pages = make_long_book(args.work, 8000)
    book = os.path.join(args.work, "LongNoIndex")
    r = subprocess.run([args.bookpack, "-o", book, "--record", record, "--reader", args.reader,
                        "--no-index", pages], capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    reader = Program(book, args.work)
    try:
        wid = find_window("Long Book")
        wait_pixels([(*page_point(wid, 10, 200), HOME_TEAL)], 20, "home page",
                    os.path.join(args.work, "home.ppm"))
        sh("xdotool", "mousemove", *map(str, page_point(wid, 300, 300)), "click", "1")
        press(wid, "ctrl+shift+f")
        eventually(accessible_state(reader.pid, "find-entry", focused=True))
        type_text("quokka")
        # Seen through AT-SPI, which the window's own thread answers: it is not frozen.
        eventually(accessible_state(reader.pid, "book-search-progress", showing=True),
                   timeout=20, interval=0.05)
        seen = until(lambda: results(reader.pid), (["The needle page"], "1 matching page"),
                     timeout=60)
        check(seen == (["The needle page"], "1 matching page"), "results: %r" % (seen,))
        eventually(accessible_state(reader.pid, "book-search-progress", showing=False))

        # A word on hundreds of pages: the best 50 shown, all counted.
        press(wid, "ctrl+a")
        type_text(common + " ")
        status = "The best 50 of %d matching pages" % common_pages
        seen = until(lambda: (len(results(reader.pid)[0]), results(reader.pid)[1]), (50, status),
                     timeout=30)
        check(seen == (50, status), "a common word: %r, wanted %r" % (seen, (50, status)))
    finally:
        reader.close()


CASES = {
    "whole_book": case_whole_book,
    "result_under_bar": case_result_under_bar,
    "no_index": case_no_index,
    "no_index_progress": case_no_index_progress,
}

if __name__ == "__main__":
    from harness import main
    sys.exit(main(CASES))
