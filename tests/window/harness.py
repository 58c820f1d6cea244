"""What every window test needs to drive a real program under the X display that
scripts/with-display provides: processes, windows, the pointer and keys, screenshots,
accessible texts, packed books, and waiting for a condition instead of sleeping.

The CMake test definitions put this folder on PYTHONPATH, so a test says `import harness`.

Failures
    Failure                    the exception a failed check raises
    check(condition, message)  raises Failure(message) unless condition holds
    SKIP                       the exit status ctest counts as skipped (77)

Waiting: a probe is a function giving None when its condition holds, else what is wrong.
Every wait polls (the one sleep of the window tests is this polling); none sleeps a fixed
time in place of a condition.
    eventually(probe, timeout=10, interval=0.2)
                               polls until the probe holds; on timeout raises Failure with
                               its last word
    holds(probe, duration, interval=0.2)
                               checks the probe over the whole duration and fails at its
                               first word: for what must NOT happen (a page that must stay,
                               a dialog that must not close), where there is no event to
                               wait for. Say at each use why the duration is long enough.
    until(get, wanted, timeout=10)
                               polls get() until it equals wanted; returns the last value
                               (so that the caller's check reports what was seen).
    first(get, wanted, timeout=10)
                               the same with a predicate: the first value wanted(value)
                               accepts, else the last one
    value(get, what, timeout=10)
                               polls get() until it gives a true value and returns it; on
                               timeout raises Failure(what)
    steady(get, what, timeout=10)
                               a true value that two polls in a row agree on (a menu or a
                               list that has finished appearing)

Processes and windows
    sh(*argv, timeout=20)      runs a command, capturing its text output
    Program(command, work, env=None)
                               one program (a path or an argv list) in its own process
                               group, stderr kept in WORK/<name>.stderr; .proc, .pid,
                               .alive(), .wait(timeout) -> status or None, .stderr(),
                               .close() (also as a context manager) kills the whole group
    find_window(title, timeout=20)
                               the id of the visible window whose whole title is title
    window_gone(wid, timeout=10)
                               True once the window is unmapped or destroyed
    window_exists(title)       True while a visible window has that whole title
    windows_titled(title)      the ids of the visible windows with that whole title
    client_origin(wid)         (x, y, width, height) of the window's inner area on screen
    active_window()            the id of the window the window manager has made active
    activate(wid)              makes the window active and waits until it is
    press(wid, keys)           activates the window and sends real key presses (XTEST)
    move(x, y), click(x, y, button=1)
                               the real pointer

Screen
    Shot(keep_as=None)         a screenshot of the whole screen (kept as PPM if asked):
                               .w, .h, .at(x, y) -> (r, g, b), .region(x0, y0, x1, y1)
                               -> rows of pixels, .save(path)
    picture_file(path, background)
                               an image file's pixels (ImageMagick reads it), see-through
                               parts over background "#rrggbb": the same .w, .h, .at()
    screen_dpi(dpi)            a context manager: the X resources say Xft.dpi: dpi (as
                               HiDPI desktops set it) for the programs started inside it;
                               the resources are put back afterwards
    near(a, b, tolerance=8)    colours equal within tolerance per channel
    wait_pixels(points, timeout, what, keep_as)
                               waits until every (x, y, colour) of points shows; returns
                               the shot; on timeout keeps the screen in keep_as and fails
    wait_shot(predicate, timeout, what, keep_as)
                               the same for predicate(shot) -> None or what is wrong

Accessible texts (AT-SPI)
    accessible_objects(pid, timeout=10)
                               accessible id -> Accessible(name, showing, focused) of
                               every object of the process that has an id
    accessible_texts(pid, timeout=10)
                               accessible id -> name
    accessible_state(pid, ident, showing=..., focused=...)
                               a probe: that object has those states (absent: neither)
    extents(pid, ident)        (x, y, width, height) on screen of the object with that
                               accessible id, or None
    dialog_text(pid)           the texts of the process's labels (a message box's lines)
    accessible_nodes(pid, page=False)
                               every accessible object of the process (and of its page) as
                               Node(role, name, text, showing, focused, selected)

The reader's toolbar
    ToolbarButton(x0, y0, face, name)
                               one command button on the screen (its top left, the sum of
                               its face colour's channels): .edges(shot), .raised_problem,
                               .edged_problem, .sunken_problem (probes of a shot for the
                               Over and Down looks), .hover(), .click(park) (a real press
                               and release that waits for each look, then the pointer to
                               park)

Books
    read_record(path) / write_record(path, fields)
                               a record.txt as its list of ";"-separated fields (cp1252)
    pack_book(bookpack, reader, out, record, pages, logo=None, icon=None)
                               runs bookpack; returns out
    pack_without_record(reader, pages, out)
                               the reader with a package of the pages but no book record,
                               which bookpack refuses to make

Running
    main(cases)                parses CASE --reader R --bookpack B --work DIR, skips
                               without a display, runs cases[CASE](args) with args.work
                               set to DIR/CASE, and gives the exit status to sys.exit
"""

import argparse
import collections
import os
import re
import signal
import struct
import subprocess
import tempfile
import time

SKIP = 77


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


# ---- waiting ---------------------------------------------------------------------------

def _poll(attempt, timeout, interval):
    """Calls attempt() -> (done, value) until done or the time is up; (done, last value)."""
    deadline = time.monotonic() + timeout
    while True:
        done, value = attempt()
        if done or time.monotonic() >= deadline:
            return done, value
        time.sleep(interval)


def eventually(probe, timeout=10, interval=0.2):
    """Polls probe() until it gives None; a window that has just appeared may still be
    placed or filled, a page still loading."""
    def attempt():
        problem = probe()
        return problem is None, problem

    done, problem = _poll(attempt, timeout, interval)
    if not done:
        raise Failure(problem)


def holds(probe, duration, interval=0.2):
    """Fails as soon as probe() gives a problem within duration seconds."""
    def attempt():
        problem = probe()
        return problem is not None, problem

    failed, problem = _poll(attempt, max(duration, 0), interval)
    if failed:
        raise Failure(problem)


def first(get, wanted, timeout=10, interval=0.2):
    def attempt():
        seen = get()
        return bool(wanted(seen)), seen

    return _poll(attempt, timeout, interval)[1]


def until(get, wanted, timeout=10, interval=0.2):
    return first(get, lambda seen: seen == wanted, timeout, interval)


def value(get, what, timeout=10, interval=0.2):
    seen = first(get, bool, timeout, interval)
    check(seen, what)
    return seen


def steady(get, what, timeout=10, interval=0.2):
    last = [None]

    def attempt():
        seen = get()
        agreed = bool(seen) and seen == last[0]
        last[0] = seen
        return agreed, seen

    agreed, seen = _poll(attempt, timeout, interval)
    check(agreed, "%s (last seen %r)" % (what, seen))
    return seen


# ---- processes and windows ----------------------------------------------------------------

def sh(*args, timeout=20):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout)


class Program:
    """One program in a process group of its own, so that close() also ends its helper
    processes (the web engine's)."""

    def __init__(self, command, work, env=None):
        argv = [command] if isinstance(command, str) else list(command)
        os.makedirs(work, exist_ok=True)
        self.err_path = os.path.join(work, os.path.basename(argv[0]) + ".stderr")
        self.err = open(self.err_path, "w")
        full_env = dict(os.environ)
        # Each program starts without a remembered reading state, as on a first start.
        full_env["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="state-", dir=work)
        full_env.update(env or {})
        self.proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=self.err,
                                     env=full_env, start_new_session=True)
        self.pid = self.proc.pid

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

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


def _title_pattern(name):
    return "^" + re.escape(name) + "$"


def windows_titled(name):
    return sh("xdotool", "search", "--onlyvisible", "--name", _title_pattern(name)).stdout.split()


def window_exists(name):
    return bool(windows_titled(name))


def find_window(name, timeout=20):
    """The id of the visible window whose whole title is name."""
    found = value(lambda: windows_titled(name), "no window titled %r within %d s" % (name, timeout),
                  timeout)
    return found[-1]


def window_gone(wid, timeout=10):
    def gone():
        r = sh("xwininfo", "-id", wid)
        return r.returncode != 0 or "IsViewable" not in r.stdout

    return first(gone, bool, timeout)


def client_origin(wid):
    info = sh("xwininfo", "-id", wid).stdout
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    w = int(re.search(r"Width:\s+(\d+)", info).group(1))
    h = int(re.search(r"Height:\s+(\d+)", info).group(1))
    return x, y, w, h


def active_window():
    return sh("xdotool", "getactivewindow").stdout.strip()


def activate(wid, timeout=5):
    sh("xdotool", "windowactivate", "--sync", wid)
    eventually(lambda: None if active_window() == wid else
               "window %s not active (%r is)" % (wid, active_window()), timeout)


def press(wid, keys):
    """Real key presses (XTEST) into the window, which must be active for them."""
    sh("xdotool", "windowactivate", "--sync", wid)
    sh("xdotool", "key", "--clearmodifiers", keys)


def move(x, y):
    sh("xdotool", "mousemove", str(x), str(y))


def click(x, y, button=1):
    sh("xdotool", "mousemove", str(x), str(y), "click", str(button))


# ---- screen ------------------------------------------------------------------------------

class Shot:
    """A screenshot of the whole screen, read as PPM."""

    def __init__(self, keep_as=None, data=None):
        if data is None:
            data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                  capture_output=True, timeout=20).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        check(m is not None, "screenshot failed")
        self.w, self.h = int(m.group(1)), int(m.group(2))
        self.data = data
        self.pixels = data[m.end():]
        if keep_as:
            self.save(keep_as)

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.data)

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.pixels[i:i + 3])

    def region(self, x0, y0, x1, y1):
        return [[self.at(x, y) for x in range(max(x0, 0), x1)] for y in range(y0, y1)]


def picture_file(path, background):
    """The pixels of an image file, see-through parts over background."""
    r = subprocess.run(["convert", path, "-background", background, "-flatten", "-depth", "8",
                        "ppm:-"], capture_output=True, timeout=20)
    check(r.returncode == 0, "cannot read %s: %s" % (path, r.stderr))
    return Shot(data=r.stdout)


class screen_dpi:
    """Xft.dpi in the X resources (the root window's RESOURCE_MANAGER) while inside: GTK
    reads it when a program opens the display."""

    def __init__(self, dpi):
        self.dpi = dpi
        self.before = None

    def __enter__(self):
        seen = sh("xprop", "-root", "-notype", "RESOURCE_MANAGER").stdout
        m = re.search(r'= "(.*)"\s*$', seen, re.S)
        self.before = m.group(1).encode().decode("unicode_escape") if m else None
        kept = [line for line in (self.before or "").split("\n")
                if line and not line.startswith("Xft.dpi:")]
        self._set("\n".join(kept + ["Xft.dpi:\t%d" % self.dpi]) + "\n")
        return self

    def __exit__(self, *exc):
        if self.before is None:
            sh("xprop", "-root", "-remove", "RESOURCE_MANAGER")
        else:
            self._set(self.before)

    @staticmethod
    def _set(text):
        r = sh("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", text)
        check(r.returncode == 0, "cannot set the X resources: %s" % r.stderr)


def near(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def wait_shot(predicate, timeout, what, keep_as):
    """Polls screenshots until predicate(shot) gives None; else fails with its last word."""
    def attempt():
        shot = Shot()
        problem = predicate(shot)
        return problem is None, (shot, problem)

    done, (shot, problem) = _poll(attempt, timeout, 0.3)
    if not done:
        shot.save(keep_as)
        raise Failure("%s: %s (screen kept in %s)" % (what, problem, keep_as))
    return shot


def wait_pixels(points, timeout, what, keep_as):
    """Waits until every (x, y, colour) holds on the screen."""
    def problem(shot):
        seen = [shot.at(x, y) for x, y, _ in points]
        if all(near(s, c) for s, (_, _, c) in zip(seen, points)):
            return None
        return "wanted %s, saw %s" % ([c for _, _, c in points], seen)

    return wait_shot(problem, timeout, what, keep_as)


# ---- the reader's toolbar ---------------------------------------------------------------

class ToolbarButton:
    """One command button of the reader's toolbar on the screen: 61 x 53 pixels (915 x 795
    twips) with its top left at (x0, y0); face is the sum of its face colour's channels."""
    W, H = 61, 53

    def __init__(self, x0, y0, face, name):
        self.x0, self.y0, self.face, self.name = x0, y0, face, name

    def edges(self, shot):
        """Mean brightness of the edge's lit inner top row and of its dark outer bottom
        row, between the corners."""
        cols = range(self.x0 + 8, self.x0 + self.W - 8)
        top = sum(sum(shot.at(x, self.y0 + 1)) for x in cols) / len(cols)
        bottom = sum(sum(shot.at(x, self.y0 + self.H - 1)) for x in cols) / len(cols)
        return top, bottom

    def raised_problem(self, shot):
        """None when the button shows its Over look: lit above, dark below."""
        top, bottom = self.edges(shot)
        if top > self.face + 40 and bottom < self.face - 150:
            return None
        return "%s not raised (top %d, bottom %d, face %d)" % (self.name, top, bottom, self.face)

    def edged_problem(self, shot):
        """None when the button shows an Over edge, dark below and not sunken above (the
        first button's top row, at the strip's edge, does not light up)."""
        top, bottom = self.edges(shot)
        if bottom < self.face - 150 and top > self.face - 150:
            return None
        return "%s shows no edge (top %d, bottom %d, face %d)" % (self.name, top, bottom,
                                                                 self.face)

    def sunken_problem(self, shot):
        """None when the button shows its Down look: dark above."""
        top, _ = self.edges(shot)
        return None if top < self.face - 150 else "%s not sunken (top %d)" % (self.name, top)

    def hover(self):
        """The pointer on the button, once the button shows Over. The first move into a
        button only arms its exit poll, and GTK merges motions that come close together,
        so the pointer is nudged until the edge shows."""
        x, y = self.x0 + self.W // 2, self.y0 + 20
        move(x - 3, y)
        nudge = [0]

        def over():
            nudge[0] ^= 1
            move(x + nudge[0], y)
            return self.edged_problem(Shot())

        eventually(over, 5, interval=0.05)

    def click(self, park):
        """A real press and release in the middle of the button, then the pointer to park
        (x, y). The pointer leaves only once the button has taken the release: else its
        exit poll could see the pointer gone first and let the button up without a click."""
        self.hover()
        sh("xdotool", "mousedown", "1")
        eventually(lambda: self.sunken_problem(Shot()), 5)
        sh("xdotool", "mouseup", "1")
        eventually(lambda: None if self.sunken_problem(Shot()) else
                   "%s stays down after the release" % self.name, 5)
        move(*park)


# ---- accessible texts ----------------------------------------------------------------------

Accessible = collections.namedtuple("Accessible", "name showing focused")


def atspi():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    return Atspi


def walk_process(pid, visit, page=False):
    """Calls visit(node) on every accessible object of the process, depth first. The
    page's own objects, in the engine's web processes, only with page=True: a page that
    waits on a dialog answers nothing, and each question to it times out."""
    Atspi = atspi()

    def walk(node, depth=0):
        if node is None or depth > 40:
            return
        try:
            if not page and node.get_process_id() != pid:
                return
            visit(node)
            for i in range(node.get_child_count()):
                walk(node.get_child_at_index(i), depth + 1)
        except Exception:
            pass

    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                walk(app)
        except Exception:
            pass


def accessible_objects(pid, timeout=10):
    """accessible id -> Accessible(name, showing, focused), once the process has any."""
    Atspi = atspi()

    def visit_into(found):
        def visit(node):
            ident = node.get_accessible_id()
            if ident:
                states = node.get_state_set()
                found[ident] = Accessible(node.get_name(),
                                          states.contains(Atspi.StateType.SHOWING),
                                          states.contains(Atspi.StateType.FOCUSED))
        return visit

    def walked():
        found = {}
        walk_process(pid, visit_into(found))
        return found

    return first(walked, bool, timeout, 0.5)


def accessible_texts(pid, timeout=10):
    """accessible id -> name of every object of the process, through AT-SPI."""
    return {k: v.name for k, v in accessible_objects(pid, timeout).items()}


def accessible_state(pid, ident, **wanted):
    """A probe for eventually(): the object with that accessible id has the wanted
    states (showing=..., focused=...); an absent object is neither."""
    def probe():
        obj = accessible_objects(pid, timeout=0).get(ident)
        seen = {k: bool(obj and getattr(obj, k)) for k in wanted}
        return None if seen == wanted else "%s: wanted %r, seen %r" % (ident, wanted, seen)
    return probe


def extents(pid, ident):
    """(x, y, width, height) on screen of the object with that accessible id, or None."""
    Atspi = atspi()
    found = []

    def visit(node):
        if node.get_accessible_id() == ident:
            e = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
            found.append((e.x, e.y, e.width, e.height))
    walk_process(pid, visit)
    return found[0] if found else None


def dialog_text(pid):
    """Names of the labels of the process's message box, through AT-SPI."""
    Atspi = atspi()
    texts = []

    def visit(node):
        if node.get_role() == Atspi.Role.LABEL and node.get_name():
            texts.append(node.get_name())

    walk_process(pid, visit)
    return texts


Node = collections.namedtuple("Node", "role name text showing focused selected")


def accessible_nodes(pid, page=False):
    """Every accessible object of the process (with page=True, of its page too), its role
    name, name, text (None for one without text) and states."""
    Atspi = atspi()
    nodes = []

    def visit(node):
        states = node.get_state_set()
        text = None
        try:
            text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
        except Exception:
            pass  # no text of its own
        nodes.append(Node(node.get_role_name(), node.get_name(), text,
                          states.contains(Atspi.StateType.SHOWING),
                          states.contains(Atspi.StateType.FOCUSED),
                          states.contains(Atspi.StateType.SELECTED)))

    walk_process(pid, visit, page)
    return nodes


# ---- books -------------------------------------------------------------------------------

def read_record(path):
    with open(path, "rb") as f:
        return f.read().decode("cp1252").split(";")


def write_record(path, fields):
    with open(path, "wb") as f:
        f.write(";".join(fields).encode("cp1252"))


def pack_book(bookpack, reader, out, record, pages, logo=None, icon=None):
    # Forced: window tests make books with faults (no home page, stray files) on purpose.
    cmd = [bookpack, "-o", out, "--record", record, "--force"]
    if logo:
        cmd += ["--logo", logo]
    if icon:
        cmd += ["--icon", icon]
    cmd += ["--reader", reader, pages]
    os.makedirs(os.path.dirname(out), exist_ok=True)
    r = subprocess.run(cmd, capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    return out


def pack_without_record(reader, pages, out):
    """bookpack refuses such a package, so it is appended here the same way: reader, .res
    bytes, then the trailer (offset, size, magic)."""
    with open(reader, "rb") as f:
        program = f.read()
    res = _res_without_record(pages)
    with open(out, "wb") as f:
        f.write(program + res + struct.pack("<QQ", len(program), len(res)) + b"VLMOBOOK")
    os.chmod(out, 0o755)
    return out


def _res_without_record(pages):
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


# ---- running -----------------------------------------------------------------------------

# The books the window tests pack, each a folder with record.txt and pages/.
BOOKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "books")
# The browser's top-left in the main window's inner area: 15 x 870 twips.
BROWSER_X, BROWSER_Y = 1, 58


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


def main(cases):
    """Runs the case named on the command line; the exit status for sys.exit."""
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
    os.makedirs(args.work, exist_ok=True)
    try:
        cases[args.case](args)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0
