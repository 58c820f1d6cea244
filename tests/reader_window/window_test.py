#!/usr/bin/python3
"""Runs the reader on small packed books under a real X display and checks what the
user sees: titles, painted pages and pictures, links, message boxes and the About
window. One case per call: window_test.py CASE --reader R --bookpack B --work DIR.
Exits 77 (skipped) without a display."""

import argparse
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BOOKS = os.path.join(HERE, "books")
SKIP = 77

# The browser's top-left in the main window's inner area: 15 x 870 twips.
BROWSER_X, BROWSER_Y = 1, 58
# Page colours of the basic book.
HOME_BLUE = (0x33, 0x66, 0xCC)
IMAGE_RED = (0xFF, 0x00, 0x00)
NEXT_GREEN = (0x33, 0xAA, 0x44)
STRIP_GREY = (0xE0, 0xE0, 0xE0)  # the record's toolbar colour 14737632


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def eventually(probe, timeout=10):
    """Polls probe() (None when satisfied, else what is wrong) until it is satisfied; a
    window that has just appeared may still be placed or filled by then."""
    deadline = time.monotonic() + timeout
    while True:
        problem = probe()
        if problem is None:
            return
        if time.monotonic() >= deadline:
            raise Failure(problem)
        time.sleep(0.2)


def sh(*args, timeout=20):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)


class Reader:
    """One reader process; killed (with its helper processes) when the case ends."""

    def __init__(self, program, work, env=None):
        os.makedirs(work, exist_ok=True)
        self.err_path = os.path.join(work, os.path.basename(program) + ".stderr")
        self.err = open(self.err_path, "w")
        full_env = dict(os.environ)
        # Each reader starts without a remembered reading state, as on a first start.
        full_env["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="state-", dir=work)
        full_env.update(env or {})
        self.proc = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=self.err,
                                     env=full_env, start_new_session=True)

    def stderr(self):
        self.err.flush()
        with open(self.err_path) as f:
            return f.read()

    def alive(self):
        return self.proc.poll() is None

    def wait(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.alive():
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            if self.wait(5) is None:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.err.close()


def find_window(name, timeout=20):
    """The id of the visible window whose whole title is name."""
    deadline = time.monotonic() + timeout
    pattern = "^" + re.escape(name) + "$"
    while time.monotonic() < deadline:
        out = sh("xdotool", "search", "--onlyvisible", "--name", pattern).stdout.split()
        if out:
            return out[-1]
        time.sleep(0.2)
    raise Failure("no window titled %r within %d s" % (name, timeout))


def window_gone(wid, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        r = sh("xwininfo", "-id", wid)
        if r.returncode != 0 or "IsViewable" not in r.stdout:
            return True
        time.sleep(0.2)
    return False


def client_origin(wid):
    info = sh("xwininfo", "-id", wid).stdout
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    w = int(re.search(r"Width:\s+(\d+)", info).group(1))
    h = int(re.search(r"Height:\s+(\d+)", info).group(1))
    return x, y, w, h


class Shot:
    """A screenshot of the whole screen, read as PPM."""

    def __init__(self, keep_as=None):
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=20).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        check(m is not None, "screenshot failed")
        self.w, self.h = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():]
        if keep_as:
            with open(keep_as, "wb") as f:
                f.write(data)

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.pixels[i:i + 3])


def near(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def wait_pixels(points, timeout, what, keep_as):
    """Waits until every (x, y, colour) holds on the screen."""
    deadline = time.monotonic() + timeout
    seen = None
    while time.monotonic() < deadline:
        shot = Shot()
        seen = [shot.at(x, y) for x, y, _ in points]
        if all(near(s, c) for s, (_, _, c) in zip(seen, points)):
            return shot
        time.sleep(0.3)
    Shot(keep_as)
    raise Failure("%s: wanted %s, saw %s (screen kept in %s)" %
                  (what, [c for _, _, c in points], seen, keep_as))


def pack(args, book, name, with_record=True, home=None):
    """Packs tests/reader_window/books/BOOK into work/NAME; home replaces the home page."""
    src = os.path.join(BOOKS, book)
    out = os.path.join(args.work, name)
    os.makedirs(args.work, exist_ok=True)
    if with_record:
        record = os.path.join(src, "record.txt")
        if home is not None:
            with open(record, "rb") as f:
                fields = f.read().split(b";")
            fields[2] = home.encode("cp1252")
            record = os.path.join(args.work, name + ".record")
            with open(record, "wb") as f:
                f.write(b";".join(fields))
        cmd = [args.bookpack, "-o", out, "--record", record, "--reader", args.reader,
               os.path.join(src, "pages")]
    else:
        # The book tool refuses such a package, so it is appended here the same way:
        # reader, .res bytes, then the trailer (offset, size, magic).
        with open(args.reader, "rb") as f:
            program = f.read()
        res = res_without_record(os.path.join(src, "pages"))
        with open(out, "wb") as f:
            f.write(program + res + struct.pack("<QQ", len(program), len(res)) + b"VLMOBOOK")
        os.chmod(out, 0o755)
        return out
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    return out


def res_without_record(pages):
    """A .res file holding the pages (type 2110) but no book record."""

    def name_bytes(text):
        return text.encode("utf-16-le") + b"\0\0"

    def entry(type_id, name, data):
        header = b"\xff\xff" + struct.pack("<H", type_id) + name_bytes(name)
        if len(header) % 4:
            header += b"\0" * (4 - len(header) % 4)
        header += struct.pack("<IHHII", 0, 0x30, 0x0409, 0, 0)
        blob = struct.pack("<II", len(data), 8 + len(header)) + header + data
        if len(blob) % 4:
            blob += b"\0" * (4 - len(blob) % 4)
        return blob

    out = struct.pack("<II", 0, 32) + b"\xff\xff\0\0\xff\xff\0\0" + b"\0" * 16
    for file_name in sorted(os.listdir(pages)):
        with open(os.path.join(pages, file_name), "rb") as f:
            out += entry(2110, file_name.upper(), f.read())
    return out


def accessible_texts(pid, timeout=10):
    """accessible id -> name of every object of the process, through AT-SPI."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def walk(node, out, depth=0):
        if node is None or depth > 40:
            return
        try:
            ident = node.get_accessible_id()
            if ident:
                out[ident] = node.get_name()
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), out, depth + 1)
        except Exception:
            pass

    deadline = time.monotonic() + timeout
    found = {}
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    walk(app, found)
            except Exception:
                pass
        if found:
            return found
        time.sleep(0.5)
    return found


def dialog_text(pid):
    """Names of the labels of the process's message box, through AT-SPI."""
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    texts = []

    def walk(node, depth=0):
        if node is None or depth > 40:
            return
        try:
            if node.get_role() == Atspi.Role.LABEL and node.get_name():
                texts.append(node.get_name())
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except Exception:
            pass

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            walk(app)
    return texts


def press(wid, keys):
    """Real key presses (XTEST) into the window, which must be active for them."""
    sh("xdotool", "windowactivate", "--sync", wid)
    sh("xdotool", "key", "--clearmodifiers", keys)


def page_point(wid, x, y):
    ox, oy, _, _ = client_origin(wid)
    return ox + BROWSER_X + x, oy + BROWSER_Y + y


# ---- cases ----------------------------------------------------------------------------

def case_home_page(args):
    """Title from the record (with its accented byte), page colours, the image, the
    toolbar strip's colour, and a relative link to the next page."""
    book = pack(args, "basic", "CafeBook")
    reader = Reader(book, args.work)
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
    reader = Reader(book, args.work)
    try:
        box = find_window("Error Loading Home Page")
        texts = dialog_text(reader.proc.pid)
        check("Unable to locate the main main index page." in texts,
              "message box text: %r" % texts)
        check(not sh("xdotool", "search", "--onlyvisible", "--name",
                     "^Caf\u00e9 Test Book$").stdout.strip(),
              "the main window is shown before the message box is dismissed")
        press(box, "Return")
        check(window_gone(box), "the message box stays after Return")
        wid = find_window("Caf\u00e9 Test Book")
        time.sleep(1.5)
        shot = Shot(os.path.join(args.work, "nohome.ppm"))
        seen = shot.at(*page_point(wid, 300, 60))
        check(near(seen, (255, 255, 255)), "the browser is not empty: %s" % (seen,))
        check(reader.alive(), "the reader ended")
    finally:
        reader.close()


def case_missing_home_page(args):
    """A HomePage naming no entry: the engine's error page, and the window stays."""
    book = pack(args, "basic", "Missing", home="nosuch.htm")
    reader = Reader(book, args.work)
    try:
        wid = find_window("Caf\u00e9 Test Book")
        time.sleep(3)
        shot = Shot(os.path.join(args.work, "missing.ppm"))
        seen = shot.at(*page_point(wid, 300, 60))
        check(not near(seen, HOME_BLUE), "a page was shown for a missing entry")
        check(reader.alive(), "the reader ended on a missing page")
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
        reader = Reader(program, args.work)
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
    reader = Reader(book, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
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
            texts = accessible_texts(reader.proc.pid)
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



def wait_shot(probe, timeout, what, keep_as):
    """Polls screenshots until probe(shot) gives None; else fails with its last word."""
    deadline = time.monotonic() + timeout
    problem = "no screenshot taken"
    while time.monotonic() < deadline:
        shot = Shot()
        problem = probe(shot)
        if problem is None:
            return shot
        time.sleep(0.3)
    Shot(keep_as)
    raise Failure("%s: %s (screen kept in %s)" % (what, problem, keep_as))


def case_about_dotted_line(args):
    """The About window's dotted line, from 1320 to 4530 twips at 930 on the white panel:
    one pixel of ink, one of white, from end to end, and white on either side of it."""
    book = pack(args, "basic", "AboutLine")
    reader = Reader(book, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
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
    reader = Reader(book, args.work)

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
    reader = Reader(book, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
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
        time.sleep(1.5)

        def both_back():
            hidden = [n for n, w in (("main", main_window), ("About", about)) if not viewable(w)]
            return "not brought back: %s" % hidden if hidden else None

        eventually(both_back, 5)
        time.sleep(1)
        check(both_back() is None, "a window went away again after coming back")
        check(reader.alive(), "the reader ended")
        press(about, "alt+c")
        check(window_gone(about), "Alt+C did not close the About window after the minimise")
        check(viewable(main_window), "the main window is not shown after the About window")
        check(reader.alive(), "the reader ended with the About window")
    finally:
        reader.close()

def case_sample_book(args):
    """The sample book opens on its teal home page, with its logo in the strip."""
    sample = os.path.join(os.path.dirname(os.path.dirname(HERE)), "examples", "sample-book")
    if not os.path.exists(os.path.join(sample, "record.txt")):
        print("no sample book: skipped")
        sys.exit(SKIP)
    out = os.path.join(args.work, "Lighthouses")
    os.makedirs(args.work, exist_ok=True)
    r = subprocess.run([args.bookpack, "-o", out, "--record", os.path.join(sample, "record.txt"),
                        "--logo", os.path.join(sample, "art", "logo.bmp"),
                        "--icon", os.path.join(sample, "art", "icon.ico"),
                        "--reader", args.reader, os.path.join(sample, "pages")],
                       capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    reader = Reader(out, args.work)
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
    reader = Reader(book, args.work)
    try:
        wid = find_window("Caf\u00e9 Test Book")
        wait_pixels([(*page_point(wid, 700, 300), NEXT_GREEN)], 20, "find page",
                    os.path.join(args.work, "find.ppm"))
        x, y = page_point(wid, 700, 300)
        sh("xdotool", "mousemove", str(x), str(y), "click", "1")
        press(wid, "ctrl+f")
        time.sleep(0.5)
        sh("xdotool", "type", "--delay", "50", "needle")
        deadline = time.monotonic() + 10
        count = None
        while time.monotonic() < deadline and count != "1 of 3":
            time.sleep(0.5)
            count = accessible_texts(reader.proc.pid).get("find-count")
        check(count == "1 of 3", "find bar count: %r" % count)
        press(wid, "Escape")
        time.sleep(0.5)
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
    "about_dotted_line": case_about_dotted_line,
    "about_minimise": case_about_minimise,
    "empty_home_page_icon": case_empty_home_page_icon,
}


def main(cases=None):
    """Runs one named case; the toolbar tests pass their own table of cases."""
    cases = CASES if cases is None else cases
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    parser.add_argument("--reader", required=True)
    parser.add_argument("--bookpack", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: skipped (scripts/test runs window tests under Xvfb)")
        return SKIP
    args.work = os.path.join(args.work, args.case)
    try:
        cases[args.case](args)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
