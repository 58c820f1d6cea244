#!/usr/bin/python3
"""Runs the reader on small packed books under a real X display and checks what the
user sees: titles, painted pages and pictures, links, message boxes and the About
window. One case per call: reader_test.py CASE --reader R --bookpack B --work DIR.
Exits 77 (skipped) without a display."""

import os
import sys

from harness import (SKIP, Program, Shot, accessible_state, accessible_texts, check,
                     client_origin, dialog_text, eventually, find_window, holds, main, near,
                     pack_book, pack_without_record, press, read_record, sh, until,
                     wait_pixels, window_exists, window_gone, write_record)

HERE = os.path.dirname(os.path.abspath(__file__))
BOOKS = os.path.join(HERE, "books")

# The browser's top-left in the main window's inner area: 15 x 870 twips.
BROWSER_X, BROWSER_Y = 1, 58
# Page colours of the basic book.
HOME_BLUE = (0x33, 0x66, 0xCC)
IMAGE_RED = (0xFF, 0x00, 0x00)
NEXT_GREEN = (0x33, 0xAA, 0x44)
STRIP_GREY = (0xE0, 0xE0, 0xE0)  # the record's toolbar colour 14737632
WHITE = (0xFF, 0xFF, 0xFF)


def pack(args, book, name, with_record=True, home=None):
    """Packs books/BOOK into work/NAME; home replaces the home page."""
    src = os.path.join(BOOKS, book)
    out = os.path.join(args.work, name)
    if not with_record:
        return pack_without_record(args.reader, os.path.join(src, "pages"), out)
    record = os.path.join(src, "record.txt")
    if home is not None:
        fields = read_record(record)
        fields[2] = home
        record = os.path.join(args.work, name + ".record")
        write_record(record, fields)
    return pack_book(args.bookpack, args.reader, out, record, os.path.join(src, "pages"))


def page_point(wid, x, y):
    ox, oy, _, _ = client_origin(wid)
    return ox + BROWSER_X + x, oy + BROWSER_Y + y


# ---- cases ----------------------------------------------------------------------------

def case_home_page(args):
    """Title from the record (with its accented byte), page colours, the image, the
    toolbar strip's colour, and a relative link to the next page."""
    book = pack(args, "basic", "CafeBook")
    reader = Program(book, args.work)
    try:
        wid = find_window("Caf\u00e9 Test Book")
        ox, oy, w, h = client_origin(wid)
        check(w > 1000 and h > 700, "the window is not maximised: %dx%d" % (w, h))
        wait_pixels([(*page_point(wid, 300, 60), HOME_BLUE),
                     (*page_point(wid, 540, 60), IMAGE_RED),
                     (ox + w - 300, oy + 10, STRIP_GREY)],
                    20, "home page", os.path.join(args.work, "home.ppm"))
        # The browser follows the window: its bottom edge 795 twips above the inner
        # bottom, so the page shows 60 px above that and the window's face below it.
        wait_pixels([(ox + w - 10, oy + h - 53 - 10, HOME_BLUE)], 10, "browser size",
                    os.path.join(args.work, "size.ppm"))
        x, y = page_point(wid, 200, 180)
        sh("xdotool", "mousemove", str(x), str(y), "click", "1")
        wait_pixels([(*page_point(wid, 700, 300), NEXT_GREEN)], 15, "next page",
                    os.path.join(args.work, "next.ppm"))
        check(reader.alive(), "the reader ended")
        press(wid, "alt+F4")
        status = reader.wait(10)
        check(status == 0, "closing the window should end the reader with 0, got %r" % status)
    finally:
        reader.close()


def case_empty_home_page(args):
    """An empty HomePage: the message box first, then a window with an empty browser."""
    book = pack(args, "basic", "NoHome", home="")
    reader = Program(book, args.work)
    try:
        box = find_window("Error Loading Home Page")
        texts = dialog_text(reader.pid)
        check("Unable to locate the main main index page." in texts,
              "message box text: %r" % texts)
        check(not window_exists("Caf\u00e9 Test Book"),
              "the main window is shown before the message box is dismissed")
        press(box, "Return")
        check(window_gone(box), "the message box stays after Return")
        wid = find_window("Caf\u00e9 Test Book")
        wait_pixels([(*page_point(wid, 300, 60), WHITE)], 10, "empty browser",
                    os.path.join(args.work, "nohome.ppm"))

        def still_empty():
            seen = Shot().at(*page_point(wid, 300, 60))
            if not near(seen, WHITE):
                return "the browser is not empty: %s" % (seen,)
            return None if reader.alive() else "the reader ended"

        # Nothing is to be loaded: the browser stays empty while the reader runs on.
        holds(still_empty, 1.5)
    finally:
        reader.close()


def case_missing_home_page(args):
    """A HomePage naming no entry: the engine's error page, and the window stays."""
    book = pack(args, "basic", "Missing", home="nosuch.htm")
    reader = Program(book, args.work)
    try:
        wid = find_window("Caf\u00e9 Test Book")

        def no_page():
            shot = Shot()
            if near(shot.at(*page_point(wid, 300, 60)), HOME_BLUE):
                shot.save(os.path.join(args.work, "missing.ppm"))
                return "a page was shown for a missing entry"
            return None if reader.alive() else "the reader ended on a missing page"

        # While the engine fails the load and shows its error page, no page appears and
        # the reader carries on.
        holds(no_page, 3)
        check(find_window("Caf\u00e9 Test Book", 2) == wid, "the window went away")
    finally:
        reader.close()


def case_no_record(args):
    """No book record, or no package at all: a message box, stderr, exit status 1."""
    cases = [
        ("package without a record", pack(args, "basic", "NoRecord", with_record=False),
         "no book record"),
        ("reader without a package", args.reader, "no book package"),
    ]
    for what, program, message in cases:
        reader = Program(program, args.work)
        try:
            box = find_window("Vellumo Reader")
            press(box, "Return")
            status = reader.wait(15)
            check(status == 1, "%s: exit status %r" % (what, status))
            check(message in reader.stderr(), "%s: stderr %r" % (what, reader.stderr()))
        finally:
            reader.close()


def case_about(args):
    """The About window shows the record's texts, and Close (Alt+C) hides it."""
    book = pack(args, "basic", "About")
    reader = Program(book, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
    try:
        main_window = find_window("Caf\u00e9 Test Book")
        about = find_window("Vellumo Info...")
        expected = {
            "lbltitle": "Caf\u00e9 Test Book",
            "lblauhor": "Ann Author",
            "compdate": "2024-05-01",
            "lblEmail": "ann@example.org",
            "lblWeb": "https://example.org",
            "lblCopy(0)": "Copyright one",
            "lblCopy(1)": "Copyright two",
            "lblCopy(2)": "Copyright three",
            "Label2": "Compiled on:",
            "Label6": "Email:",
        }

        def texts_shown():
            texts = accessible_texts(reader.pid)
            wrong = {k: (v, texts.get(k)) for k, v in expected.items() if texts.get(k) != v}
            return "About texts differ (wanted, seen): %r" % wrong if wrong else None

        def placed():
            ax, ay, w, h = client_origin(about)
            if abs(w - 379) > 2 or abs(h - 339) > 2:
                return "About size %dx%d" % (w, h)
            mx, my, mw, mh = client_origin(main_window)
            gap = (abs(ax + w / 2 - (mx + mw / 2)), abs(ay + h / 2 - (my + mh / 2)))
            return "About is not centred on its owner: off by %s" % (gap,) if max(gap) > 30 else None

        eventually(texts_shown)
        eventually(placed)
        press(about, "alt+c")
        check(window_gone(about), "Alt+C did not close the About window")
        check(reader.alive(), "the reader ended with the About window")
    finally:
        reader.close()


def case_sample_book(args):
    """The sample book opens on its teal home page, with its logo in the strip."""
    sample = os.path.join(os.path.dirname(os.path.dirname(HERE)), "examples", "sample-book")
    if not os.path.exists(os.path.join(sample, "record.txt")):
        print("no sample book: skipped")
        sys.exit(SKIP)
    out = pack_book(args.bookpack, args.reader, os.path.join(args.work, "Lighthouses"),
                    os.path.join(sample, "record.txt"), os.path.join(sample, "pages"),
                    logo=os.path.join(sample, "art", "logo.bmp"),
                    icon=os.path.join(sample, "art", "icon.ico"))
    reader = Program(out, args.work)
    try:
        wid = find_window("A Little Guide to Lighthouses")
        ox, oy, w, h = client_origin(wid)
        shot = wait_pixels([(*page_point(wid, 10, 200), (0x1F, 0x6F, 0x8B))], 20, "sample home",
                           os.path.join(args.work, "sample.ppm"))
        # The logo sits at outer width - 2435 twips; it is no flat toolbar grey there.
        logo = [shot.at(ox + w - 162 + dx, oy + 26) for dx in range(0, 150, 10)]
        check(any(not near(p, STRIP_GREY) for p in logo), "no logo in the strip: %s" % logo)
    finally:
        reader.close()


def case_find_and_print(args):
    """Ctrl+F opens the find bar, which counts matches in any case; Escape closes it;
    Ctrl+P opens the print dialog."""
    book = pack(args, "basic", "FindBook", home="next.htm")
    reader = Program(book, args.work)
    try:
        wid = find_window("Caf\u00e9 Test Book")
        wait_pixels([(*page_point(wid, 700, 300), NEXT_GREEN)], 20, "find page",
                    os.path.join(args.work, "find.ppm"))
        x, y = page_point(wid, 700, 300)
        sh("xdotool", "mousemove", str(x), str(y), "click", "1")
        press(wid, "ctrl+f")
        # Typing starts once the find bar's entry has the keyboard.
        eventually(accessible_state(reader.pid, "find-entry", focused=True))
        sh("xdotool", "type", "--delay", "50", "needle")
        count = until(lambda: accessible_texts(reader.pid).get("find-count"), "3 matches")
        check(count == "3 matches", "find bar count: %r" % count)
        press(wid, "Escape")
        eventually(accessible_state(reader.pid, "find-entry", showing=False))
        press(wid, "ctrl+p")
        dialog = find_window("Print", 20)
        press(dialog, "Escape")
        check(window_gone(dialog), "the print dialog stays after Escape")
        check(reader.alive(), "the reader ended")
    finally:
        reader.close()


CASES = {
    "sample_book": case_sample_book,
    "find_and_print": case_find_and_print,
    "home_page": case_home_page,
    "empty_home_page": case_empty_home_page,
    "missing_home_page": case_missing_home_page,
    "no_record": case_no_record,
    "about": case_about,
}


if __name__ == "__main__":
    sys.exit(main(CASES))
