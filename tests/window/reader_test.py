#!/usr/bin/python3
"""Runs the reader on small packed books under a real X display and checks what the
user sees: titles, painted pages and pictures, links, message boxes and the About
window. One case per call: reader_test.py CASE --reader R --bookpack B --work DIR.
Exits 77 (skipped) without a display."""

import os
import re
import sys

from harness import (SKIP, pack, page_point, Program, Shot, accessible_state, accessible_texts, check,
                     client_origin, dialog_text, eventually, find_window, holds, main, near,
                     pack_book, press, sh, until,
                     wait_pixels, wait_shot, window_exists, window_gone, )

HERE = os.path.dirname(os.path.abspath(__file__))

# Page colours of the basic book.
HOME_BLUE = (0x33, 0x66, 0xCC)
IMAGE_RED = (0xFF, 0x00, 0x00)
NEXT_GREEN = (0x33, 0xAA, 0x44)
STRIP_GREY = (0xE0, 0xE0, 0xE0)  # the record's toolbar colour 14737632
WHITE = (0xFF, 0xFF, 0xFF)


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


def case_no_engine(args):
    """When the web engine cannot start (turned off for a test, or its library found
    broken where the dynamic loader looks first), the window says why over the book's
    window, and the program ends with a failure once the message is dismissed: status 1,
    not an abort."""
    broken = os.path.join(args.work, "broken")
    os.makedirs(broken, exist_ok=True)
    # An empty file is no library: loading it fails as a damaged one would.
    open(os.path.join(broken, "libwebkit2gtk-4.1.so.0"), "w").close()
    ways = [("turned off", {"VELLUMO_TEST_NO_ENGINE": "1"}, "turned off for a test"),
            ("not loaded", {"LD_LIBRARY_PATH": broken},
             "Could not load libwebkit2gtk-4.1.so.0: %s/libwebkit2gtk-4.1.so.0: file too short."
             % broken)]
    book = pack(args, "basic", "NoEngine")
    for what, env, reason in ways:
        reader = Program(book, os.path.join(args.work, what.replace(" ", "_")), env=env)
        try:
            find_window("Caf\u00e9 Test Book")
            wanted = "The book's pages cannot be shown."

            def told():
                texts = " ".join(dialog_text(reader.pid))
                if wanted in texts and reason in texts:
                    return None
                return "%s: no message about the engine: %r" % (what, texts)

            eventually(told, 20)
            # The message box is modal over the window and has the keyboard.
            sh("xdotool", "key", "Return")
            status = reader.wait(10)
            check(status == 1, "%s: the reader ended with %r, not 1" % (what, status))
            check(reason in reader.stderr(),
                  "%s: the reason is not on stderr: %r" % (what, reader.stderr()))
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


def case_about_dotted_line(args):
    """The About window's dotted line, from 1320 to 4530 twips at 930 on the white panel:
    one pixel of ink, one of white, from end to end, and white on either side of it."""
    book = pack(args, "basic", "AboutLine")
    reader = Program(book, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
    x0, x1, y = 88, 302, 62

    def dark(p):
        return sum(p) < 300

    def white(p):
        return near(p, (255, 255, 255), 12)

    try:
        about = find_window("Vellumo Info...")
        ax, ay, _, _ = client_origin(about)

        def problem(shot):
            wrong = []
            for x in range(x0 - 1, x1 + 2):
                p = shot.at(ax + x, ay + y)
                ink = x0 <= x <= x1 and (x - x0) % 2 == 0
                if not (dark(p) if ink else white(p)):
                    wrong.append((x, "ink" if ink else "white", p))
                for dy in (-1, 1):
                    q = shot.at(ax + x, ay + y + dy)
                    if not white(q):
                        wrong.append((x, "white at %+d" % dy, q))
            return ("%d pixels wrong along the line, first %s" % (len(wrong), wrong[:4])
                    if wrong else None)

        wait_shot(problem, 10, "dotted line", os.path.join(args.work, "line.ppm"))
    finally:
        reader.close()


def case_empty_home_page_icon(args):
    """The message box for an empty HomePage carries the theme's error icon (a red disc
    with a white bar in the icon themes here) beside its text."""
    book = pack(args, "basic", "NoHomeIcon", home="")
    reader = Program(book, args.work)

    def is_red(p):
        return p[0] >= 150 and p[1] <= 90 and p[2] <= 90

    try:
        box = find_window("Error Loading Home Page")

        def problem(shot):
            bx, by, bw, bh = client_origin(box)
            red = [(x, y) for y in range(by, by + bh) for x in range(bx, bx + bw)
                   if is_red(shot.at(x, y))]
            if len(red) < 500:
                return "%d red pixels in the %dx%d message box" % (len(red), bw, bh)
            xs, ys = [x for x, _ in red], [y for _, y in red]
            w, h = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
            if not (30 <= w <= 64 and 30 <= h <= 64):
                return "the red pixels span %dx%d, not an icon's square" % (w, h)
            return None

        wait_shot(problem, 10, "error icon", os.path.join(args.work, "icon.ppm"))
        texts = dialog_text(reader.proc.pid)
        check("Unable to locate the main main index page." in texts,
              "message box text: %r" % texts)
        press(box, "Return")
        check(window_gone(box), "the message box stays after Return")
        find_window("Caf\u00e9 Test Book")
    finally:
        reader.close()


def viewable(wid):
    """Whether the window is mapped and in the normal (not iconic) state."""
    info = sh("xwininfo", "-id", wid).stdout
    state = sh("xprop", "-id", wid, "WM_STATE").stdout
    return "IsViewable" in info and "Iconic" not in state


def case_about_minimise(args):
    """The About window is a modal dialog of the main window that asks the window manager
    for moving and closing only; a minimise that the window manager carries out anyway
    (openbox takes the main window along) brings both windows back, and the dialog
    works on."""
    book = pack(args, "basic", "AboutMinimise")
    reader = Program(book, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
    try:
        main_window = find_window("Caf\u00e9 Test Book")
        about = find_window("Vellumo Info...")
        props = sh("xprop", "-id", about).stdout
        transient = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
        check(transient and int(transient.group(1), 16) == int(main_window),
              "the About window is not transient for the main window")
        check("_NET_WM_STATE_MODAL" in props, "the About window is not modal")
        hints = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)", props)
        check(hints is not None, "no Motif hints on the About window")
        flags, functions, decorations = (int(v, 16) for v in hints.group(1).split(",")[:3])
        # Functions: move 0x4 and close 0x20; decorations: border 0x2 and title 0x8.
        check(flags & 3 == 3 and functions == 0x24 and decorations == 0xA,
              "Motif hints %s, wanted functions 0x24 and decorations 0xa" % hints.group(1))

        sh("xdotool", "windowminimize", about)

        def both_back():
            hidden = [n for n, w in (("main", main_window), ("About", about)) if not viewable(w)]
            return "not brought back: %s" % hidden if hidden else None

        eventually(both_back, 6)
        holds(both_back, 1)
        check(reader.alive(), "the reader ended")
        press(about, "alt+c")
        check(window_gone(about), "Alt+C did not close the About window after the minimise")
        check(viewable(main_window), "the main window is not shown after the About window")
        check(reader.alive(), "the reader ended with the About window")
    finally:
        reader.close()


def gl_libraries(pid):
    """The GL drivers mapped in a process: the reader's own draws with none."""
    with open("/proc/%d/maps" % pid) as maps:
        return sorted({line.split()[-1] for line in maps
                       if re.search(r"(_dri\.so|libLLVM|libGLX_mesa|libEGL_mesa)", line)})


def case_sample_book(args):
    """The sample book opens on its teal home page, with its logo in the strip; the
    reader's own process loads no GL driver (its pages are drawn on the CPU)."""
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
        loaded = gl_libraries(reader.pid)
        check(not loaded, "the reader's process loaded GL drivers: %s" % loaded)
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
        count = until(lambda: accessible_texts(reader.pid).get("find-count"), "1 of 3")
        check(count == "1 of 3", "find bar count: %r" % count)
        # The bar's rows, left of the bar, show the window's face, not an unpainted white.
        band = page_point(wid, 20, 10)
        wait_shot(lambda shot: None if not near(shot.at(*band), WHITE) and
                  not near(shot.at(*band), NEXT_GREEN) else "the row beside the find bar is %s"
                  % (shot.at(*band),), 5, "find bar row", os.path.join(args.work, "band.ppm"))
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
    "no_engine": case_no_engine,
    "about": case_about,
    "about_dotted_line": case_about_dotted_line,
    "about_minimise": case_about_minimise,
    "empty_home_page_icon": case_empty_home_page_icon,
}


if __name__ == "__main__":
    sys.exit(main(CASES))
