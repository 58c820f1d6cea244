#!/usr/bin/python3
"""The reader's keyboard and the comfort around it, under a real X display: where the
keyboard is after start and after each toolbar command, every shortcut, zoom, and what
the book remembers between launches. One case per call:
comfort_test.py CASE --reader R --bookpack B --work DIR. Exits 77 without a display."""

import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BOOK = os.path.join(HERE, "books", "comfort")

import harness as wt
from harness import Shot, check, near, sh

TITLE = "Comfort Test Book"
# The long home page: eight bands of 900 CSS pixels, top to bottom.
BANDS = [(0x20, 0x50, 0xA0), (0xC0, 0x30, 0x30), (0x30, 0xA0, 0x40), (0xA0, 0x30, 0xC0),
         (0xC0, 0xA0, 0x20), (0x20, 0x80, 0x80), (0x80, 0x80, 0x20), (0xC0, 0x60, 0x20)]
TOP, BOTTOM = BANDS[0], BANDS[-1]
SECOND = (0x30, 0xA0, 0x40)         # the second page, first load of the session
SECOND_AGAIN = (0xA0, 0xF0, 0xA0)   # ... and every other load after it
SECOND_DEEP = (0x20, 0x30, 0x60)    # the second page from 1500 pixels down
GRAB = (0x20, 0x80, 0x80)           # the page that keeps its keys ...
GRABBED = (0xE0, 0x20, 0xE0)        # ... once it had one
BROWSER_X, BROWSER_Y = 1, 58
PITCH = 60  # toolbar pitch in pixels (900 twips)
BACK, FORWARD, RELOAD, HOME, STOP, FIND, PRINT, ABOUT = range(8)
FACE = 3 * 0xE0  # the record's light grey button face, as the sum of its channels


def state_dir(work):
    return os.path.join(work, "state", "vellumo-reader")


class Reader(wt.Program):
    """A reader with arguments, its reading state kept under the case's own folder: the
    first reader of a case starts without one, later ones find what earlier ones kept."""
    cleaned = set()

    def __init__(self, program, work, args=(), env=None):
        if work not in Reader.cleaned:
            shutil.rmtree(os.path.join(work, "state"), ignore_errors=True)
            Reader.cleaned.add(work)
        os.makedirs(work, exist_ok=True)
        self.err_path = os.path.join(work, os.path.basename(program) + ".stderr")
        self.err = open(self.err_path, "w")
        full_env = dict(os.environ)
        full_env["XDG_STATE_HOME"] = os.path.join(work, "state")
        full_env.pop("VELLUMO_NO_REMEMBER", None)
        full_env.update(env or {})
        self.proc = subprocess.Popen([program, *args], stdout=subprocess.DEVNULL,
                                     stderr=self.err, env=full_env, start_new_session=True)
        self.pid = self.proc.pid


def pack(args, name="Comfort"):
    out = os.path.join(args.work, name)
    os.makedirs(args.work, exist_ok=True)
    r = subprocess.run([args.bookpack, "-o", out, "--record", os.path.join(BOOK, "record.txt"),
                        "--reader", args.reader, os.path.join(BOOK, "pages")],
                       capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    return out


class Session:
    """One reader on the comfort book, its main window found and its home page shown
    (unless first is None)."""

    def __init__(self, args, what, program=None, reader_args=(), env=None, first=TOP):
        self.args, self.what = args, what
        self.reader = Reader(program or pack(args), args.work, reader_args, env)
        try:
            self.wid = wt.find_window(TITLE)
            self.locate()
            if first is not None:
                self.wait(first, "first page")
        except BaseException:
            self.reader.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.reader.close()

    def locate(self):
        self.ox, self.oy, self.w, self.h = wt.client_origin(self.wid)

    def keep(self, what):
        return os.path.join(self.args.work, "%s-%s.ppm" % (self.what, what.replace(" ", "_")))

    def point(self):
        """A spot of the page clear of its texts, its link and the find bar."""
        return self.ox + BROWSER_X + min(900, self.w - 60), self.oy + BROWSER_Y + 300

    def wait(self, colour, what, timeout=10):
        return wt.wait_pixels([(*self.point(), colour)], timeout, what, self.keep(what))

    def key(self, keys):
        """Real key presses into whatever holds the keyboard now; nothing is clicked."""
        sh("xdotool", "key", "--clearmodifiers", keys)

    def click_button(self, index):
        x, y = self.point()
        wt.ToolbarButton(self.ox + PITCH * index, self.oy, FACE, "button %d" % index).click(
            park=(x, y + 150))

    def click_link(self):
        sh("xdotool", "mousemove", str(self.ox + BROWSER_X + 200),
           str(self.oy + BROWSER_Y + 200), "click", "1")
        self.park()

    def park(self):
        x, y = self.point()
        sh("xdotool", "mousemove", str(x), str(y + 150))

    def zoom_width(self, shot=None):
        """The width in pixels of the page's 100-pixel white marker (row 30 at 100 %)."""
        shot = shot or Shot()
        best = 0
        for y in range(20, 130, 4):
            row = [near(shot.at(self.ox + BROWSER_X + x, self.oy + BROWSER_Y + y),
                        (255, 255, 255), 20) for x in range(300, 1100)]
            run = n = 0
            for white in row:
                n = n + 1 if white else 0
                run = max(run, n)
            best = max(best, run)
        return best

    def zoom_problem(self, percent, shot):
        seen = self.zoom_width(shot)  # the marker is 100 CSS pixels wide
        return None if abs(seen - percent) <= 2 else "marker %s px wide, wanted %d" % (
            seen, percent)

    def wait_zoom(self, percent, what, timeout=5):
        wt.wait_shot(lambda shot: self.zoom_problem(percent, shot), timeout, what,
                     self.keep(what))

    def full_screen(self):
        return "_NET_WM_STATE_FULLSCREEN" in sh("xprop", "-id", self.wid, "_NET_WM_STATE").stdout

    def wait_full_screen(self, on, what):
        """The window's state, then its place: the whole screen, or no longer all of it."""
        wt.eventually(lambda: None if self.full_screen() == on else
                      "%s: full screen is %s" % (what, not on), 5)
        screen = Shot()

        def placed():
            self.locate()
            whole = (self.ox, self.oy, self.w, self.h) == (0, 0, screen.w, screen.h)
            return None if whole == on else "%s: the window at %d,%d %dx%d" % (
                what, self.ox, self.oy, self.w, self.h)

        wt.eventually(placed, 5)


def activate(s):
    wt.activate(s.wid)


def keyboard_back(s, what):
    """The main window has the keyboard again once a window over it closed."""
    wt.eventually(lambda: None if wt.active_window() == s.wid else
                  "%s: the main window is not active" % what)


def find_typing(s):
    """The find bar's entry has the keyboard, so typing goes into it."""
    wt.eventually(wt.accessible_state(s.reader.pid, "find-entry", focused=True))


def scrolls(s, what):
    """End and Home reach the page: the bottom band, then the top band again."""
    s.key("End")
    s.wait(BOTTOM, "End after %s" % what)
    s.key("Home")
    s.wait(TOP, "Home after %s" % what)


# ---- cases -------------------------------------------------------------------------------

def case_keys_after_start(args):
    """Right after start, with nothing clicked, the page's keys scroll it."""
    with Session(args, "start") as s:
        activate(s)
        s.key("Next")

        def scrolled(shot):
            seen = shot.at(*s.point())
            return "Page Down right after start did not scroll (%s)" % (seen,) \
                if near(seen, TOP) else None

        wt.wait_shot(scrolled, 5, "Page Down", s.keep("page_down"))
        scrolls(s, "start")


def case_keys_after_buttons(args):
    """After every toolbar command the page's keys work at once; Find takes them into
    its bar, and the About window and the print dialog give them back when they close."""
    with Session(args, "buttons") as s:
        activate(s)
        for index, name in ((BACK, "Back"), (FORWARD, "Forward"), (RELOAD, "Reload"),
                            (HOME, "Home"), (STOP, "Stop")):
            s.click_button(index)
            s.wait(TOP, "page after %s" % name)
            scrolls(s, name)
        s.click_button(ABOUT)
        about = wt.find_window("Vellumo Info...", 10)
        # The About window takes the keyboard itself.
        wt.eventually(lambda: None if wt.active_window() == about else
                      "the About window is not active")
        s.key("Escape")
        check(wt.window_gone(about), "Escape did not close the About window")
        keyboard_back(s, "About")
        scrolls(s, "About")
        s.click_button(PRINT)
        dialog = wt.find_window("Print", 20)
        wt.activate(dialog)
        s.key("Escape")
        check(wt.window_gone(dialog), "the print dialog stays after Escape")
        keyboard_back(s, "Print")
        scrolls(s, "Print")
        s.click_button(FIND)
        find_typing(s)
        sh("xdotool", "type", "--delay", "60", "lantern")
        count = wt.first(lambda: wt.accessible_texts(s.reader.proc.pid).get("find-count"),
                         lambda seen: "2" in (seen or ""))
        check(count is not None and "2" in count, "typing after Find: count %r" % count)
        s.key("Escape")
        scrolls(s, "Find and Escape")
        check(s.reader.alive(), "the reader ended")


def wheel(s, button):
    x, y = s.point()
    sh("xdotool", "mousemove", str(x), str(y), "keydown", "ctrl", "click", str(button),
       "keyup", "ctrl")


def mouse(s, button):
    x, y = s.point()
    sh("xdotool", "mousemove", str(x), str(y), "click", str(button))


# One table: what to do (a key, or a function of the session), then what must hold.
# Expectations: ("page", colour), ("stays", colour: the step changes nothing), ("zoom",
# percent), ("full", bool), ("find", bar shown), ("typing", None: the find bar has the
# keyboard), ("window", None: gone).
SHORTCUTS = [
    ("End", ("page", BOTTOM)),
    ("Home", ("page", TOP)),
    ("ctrl+End", ("page", BOTTOM)),
    ("ctrl+Home", ("page", TOP)),
    ("ctrl+plus", ("zoom", 110)),
    ("ctrl+minus", ("zoom", 100)),
    ("ctrl+minus", ("zoom", 90)),
    ("ctrl+0", ("zoom", 100)),
    ("wheel:4", ("zoom", 110)),
    ("wheel:5", ("zoom", 100)),
    # Find: the first match lies in band 3, the next in band 6; the steps wrap around.
    ("ctrl+f", ("typing", None)),
    ("type:lantern", ("page", BANDS[3])),
    ("Return", ("page", BANDS[6])),
    ("Escape", ("find", False)),
    ("ctrl+g", ("page", BANDS[3])),
    ("ctrl+g", ("page", BANDS[6])),
    ("shift+ctrl+g", ("page", BANDS[3])),
    ("F3", ("page", BANDS[6])),
    ("shift+F3", ("page", BANDS[3])),
    ("Escape", ("find", False)),
    ("Home", ("page", TOP)),
    # Caret browsing: End moves the caret (put into the top band by a click) along its
    # line instead of scrolling.
    ("F7", None),
    ("click", None),
    ("End", ("stays", TOP)),
    ("F7", None),
    ("End", ("page", BOTTOM)),
    ("Home", ("page", TOP)),
    ("F11", ("full", True)),
    ("F11", ("full", False)),
    ("link", ("page", SECOND)),
    ("alt+Left", ("page", TOP)),
    ("alt+Right", ("page", SECOND_AGAIN)),
    ("F5", ("page", SECOND)),
    ("ctrl+r", ("page", SECOND_AGAIN)),
    ("alt+Home", ("page", TOP)),
    ("mouse:8", ("page", SECOND)),
    ("mouse:9", ("page", TOP)),
    ("mouse:8", ("page", SECOND_AGAIN)),
    # The page's own script keeps F5, Ctrl+R and Alt+Left: no reload, no step back.
    ("link", ("page", GRAB)),
    ("F5", ("page", GRABBED)),
    ("ctrl+r", ("stays", GRABBED)),
    ("alt+Left", ("stays", GRABBED)),
    # ... and Ctrl+End: it does not scroll down to the page's bottom band.
    ("ctrl+End", ("stays", GRABBED)),
    ("mouse:8", ("page", SECOND)),
    ("ctrl+w", ("window", None)),
]


def run_table(s, table):
    slowest = 0  # the longest a step of the table took to show on the page
    for step, (action, expect) in enumerate(table):
        what = "step %d: %s" % (step, action)
        began = time.monotonic()
        if action == "link":
            s.click_link()
        elif action == "click":
            mouse(s, 1)
        elif action.startswith("type:"):
            sh("xdotool", "type", "--delay", "60", action[5:])
        elif action.startswith("mouse:"):
            mouse(s, int(action[6:]))
        elif action.startswith("wheel:"):
            wheel(s, int(action[6:]))
        else:
            s.key(action)
        if expect is None:
            continue
        kind, value = expect
        if kind == "page":
            s.wait(value, what)
            slowest = max(slowest, time.monotonic() - began)
        elif kind == "stays":
            # What the step must not do (scroll, reload, go back) the steps before did
            # within `slowest`: twice that, and no less than half a second, shows it
            # did not happen.
            def kept():
                seen = Shot().at(*s.point())
                return None if near(seen, value) else "%s: the page shows %s, wanted %s" % (
                    what, seen, value)

            wt.holds(kept, max(0.5, 2 * slowest))
        elif kind == "typing":
            find_typing(s)
        elif kind == "zoom":
            s.wait_zoom(value, what)
            notice = wt.accessible_texts(s.reader.proc.pid).get("notice")
            check(notice == "%d %%" % value, "%s: zoom shown as %r" % (what, notice))
        elif kind == "full":
            s.wait_full_screen(value, what)
        elif kind == "find":
            def bar():
                return None if find_showing(s) == value else "%s: find bar shown %s" % (
                    what, not value)
            wt.eventually(bar, 5)
        elif kind == "window":
            status = s.reader.wait(10)
            check(status == 0, "%s: exit status %r, wanted 0" % (what, status))


def find_showing(s):
    """Whether the find bar's entry is on the screen, through AT-SPI."""
    Atspi = wt.atspi()
    found = []

    def visit(node):
        if node.get_accessible_id() == "find-entry":
            found.append(node.get_state_set().contains(Atspi.StateType.SHOWING))

    wt.walk_process(s.reader.proc.pid, visit)
    return bool(found and found[0])


def case_shortcuts(args):
    """Every shortcut, one after another, from the keyboard alone (and the mouse's back
    and forward buttons)."""
    with Session(args, "shortcuts") as s:
        activate(s)
        run_table(s, SHORTCUTS)


def accessibles(pid):
    """accessible id -> AT-SPI object of every object of the process."""
    found = {}

    def visit(node):
        ident = node.get_accessible_id()
        if ident:
            found[ident] = node

    wt.walk_process(pid, visit)
    return found, wt.atspi()


def case_accessible(args):
    """The toolbar through the accessibility interface: eight push buttons named by their
    captions, enabled, each with a "click" action; pressing Home and About by their
    actions runs their commands. The find bar's controls and the About window's values
    carry their labels."""
    with Session(args, "accessible") as s:
        s.click_link()
        s.wait(SECOND, "second page")
        found, Atspi = accessibles(s.reader.proc.pid)
        names = []
        for i in range(8):
            node = found.get("ButtonEx1(%d)" % i)
            check(node is not None, "no accessible for button %d" % i)
            names.append(node.get_name())
            check(node.get_role() == Atspi.Role.PUSH_BUTTON,
                  "button %d has role %s" % (i, node.get_role_name()))
            states = node.get_state_set()
            check(states.contains(Atspi.StateType.ENABLED) and
                  states.contains(Atspi.StateType.SENSITIVE), "button %d is not enabled" % i)
            action = node.get_action_iface()
            check(action is not None and action.get_n_actions() == 1 and
                  action.get_action_name(0) == "click",
                  "button %d: no click action" % i)
        check(names == ["Back", "Forward", "Reload", "Home", "Stop", "Find", "Print", "About"],
              "toolbar names %r" % names)
        check(found["ButtonEx1(3)"].get_action_iface().do_action(0), "Home's click refused")
        s.wait(TOP, "Home pressed through its action")
        check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
        about = wt.find_window("Vellumo Info...", 10)
        found, Atspi = accessibles(s.reader.proc.pid)
        for value, caption in (("lblEmail", "Email:"), ("lblWeb", "Website:"),
                               ("compdate", "Compiled on:"),
                               ("lblCopy(1)", "Copyright Information:")):
            node = found.get(value)
            check(node is not None, "no accessible for %s" % value)
            labels = [r.get_target(0).get_name() for r in node.get_relation_set()
                      if r.get_relation_type() == Atspi.RelationType.LABELLED_BY]
            check(labels == [caption], "%s is labelled by %r" % (value, labels))
        sh("xdotool", "windowactivate", "--sync", about)
        s.key("Escape")
        check(wt.window_gone(about), "Escape did not close the About window")
        activate(s)
        s.key("ctrl+f")
        find_typing(s)
        found, Atspi = accessibles(s.reader.proc.pid)
        for ident, name in (("find-entry", "Find in page"), ("find-close", "Close the find bar")):
            check(ident in found and found[ident].get_name() == name,
                  "%s is named %r" % (ident, found[ident].get_name() if ident in found else None))


def state_files(args):
    folder = state_dir(args.work)
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def saved_state(args):
    """The values of the one state file (the reader writes it every few seconds while
    something changed, and on closing), with its modification time as "mtime"; {} while
    there is none."""
    files = state_files(args)
    if len(files) != 1:
        return {}
    path = os.path.join(state_dir(args.work), files[0])
    values = {"mtime": os.stat(path).st_mtime_ns}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            key, sep, val = line.strip().partition("=")
            if sep:
                values[key] = val
    return values


def wait_saved(args, what, wanted, newer_than=0, timeout=10):
    """Waits until the reader has saved a state for which wanted(values) holds."""
    def probe():
        values = saved_state(args)
        ok = values and values["mtime"] > newer_than and wanted(values)
        return None if ok else "%s: the saved state is %r" % (what, values)

    wt.eventually(probe, timeout)


def close(s, what):
    s.key("ctrl+w")
    status = s.reader.wait(10)
    check(status == 0, "%s: exit status %r" % (what, status))


def showing(s, ident):
    found, Atspi = accessibles(s.reader.proc.pid)
    node = found.get(ident)
    return node is not None and node.get_state_set().contains(Atspi.StateType.SHOWING), node


def case_remember_zoom(args):
    """The zoom comes back at the next launch, and 100 % after it was reset."""
    with Session(args, "zoom1") as s:
        activate(s)
        s.key("ctrl+plus")
        s.key("ctrl+plus")
        s.wait_zoom(125, "zoomed in")
        close(s, "first launch")
    check(len(state_files(args)) == 1, "state files %r" % state_files(args))
    with Session(args, "zoom2") as s:
        s.wait_zoom(125, "zoom at the second launch")
        activate(s)
        s.key("ctrl+0")
        s.wait_zoom(100, "zoom reset")
        close(s, "second launch")
    with Session(args, "zoom3") as s:
        s.wait_zoom(100, "zoom at the third launch")


def case_continue(args):
    """After reading elsewhere, the next launch shows the home page with the continue bar;
    its button opens that page at its scroll position. At the launch after that, a link
    dismisses the bar."""
    with Session(args, "read") as s:
        s.click_link()
        s.wait(SECOND, "second page")
        check(not showing(s, "continue-bar")[0], "a continue bar at the first launch")
        activate(s)
        s.key("End")
        s.wait(SECOND_DEEP, "second page scrolled down")
        # The position is read from the page once a second, and saved with the page.
        wait_saved(args, "reading the second page", lambda v: v.get("page") == "second.htm"
                   and float(v.get("scroll-y", 0)) > 0)
        close(s, "reading")
    # The timing marks say when the home page has loaded.
    with Session(args, "continue", env={"VELLUMO_BENCH": "1"}) as s:
        wt.eventually(lambda: None if showing(s, "continue-bar")[0] else "no continue bar", 10)
        found, _ = accessibles(s.reader.proc.pid)
        text = found["continue-text"].get_name()
        check(text == "Continue where you left off: Second Page", "the bar says %r" % text)
        wt.eventually(lambda: None if "VELLUMO_LOADED" in s.reader.stderr() else
                      "the home page did not finish loading")
        check(showing(s, "continue-bar")[0], "the home page's own load dismissed the bar")
        s.wait(TOP, "the home page still comes first")
        before = saved_state(args)["mtime"]
        check(found["continue-button"].get_action_iface().do_action(0), "button refused")
        s.wait(SECOND_DEEP, "the page at its scroll position")
        check(not showing(s, "continue-bar")[0], "the bar stays after continuing")
        # Continuing was reading there: it is remembered still, at its position.
        wait_saved(args, "continued", lambda v: v.get("page") == "second.htm"
                   and float(v.get("scroll-y", 0)) > 0, newer_than=before, timeout=15)
        close(s, "continued")
    with Session(args, "dismiss") as s:
        wt.eventually(lambda: None if showing(s, "continue-bar")[0] else "no continue bar", 10)
        s.click_link()
        s.wait(SECOND, "a link instead of the bar")
        wt.eventually(lambda: "the bar stays after a link" if showing(s, "continue-bar")[0]
                      else None, 5)


def case_remember_window(args):
    """The first launch opens maximised; a restored window comes back restored at its
    size, a maximised one maximised, a full-screen one full screen."""
    def size_is(s, wanted, what):
        def probe():
            s.locate()
            return None if wanted(s.w, s.h) else "%s: %dx%d" % (what, s.w, s.h)
        return probe

    with Session(args, "window1") as s:
        check(s.w > 1000 and s.h > 700, "first launch not maximised: %dx%d" % (s.w, s.h))
        toggle_maximised(s)
        wt.eventually(size_is(s, lambda w, h: (w, h) == (732, 291), "restored to"), 5)
        sh("xdotool", "windowsize", s.wid, "800", "500")
        wt.eventually(size_is(s, lambda w, h: (w, h) == (800, 500), "not resized"), 5)
        # The reader has taken the new size (800 x 500 pixels in twips) once it saves it.
        wait_saved(args, "resized", lambda v: (v.get("width"), v.get("height"),
                                               v.get("maximized")) == ("12000", "7500", "false"))
        close(s, "restored")
    with Session(args, "window2") as s:
        wt.eventually(size_is(s, lambda w, h: (w, h) == (800, 500),
                              "second launch at, wanted 800x500"), 5)
        toggle_maximised(s)
        wt.eventually(size_is(s, lambda w, h: w > 1000, "not maximised again"), 5)
        close(s, "maximised")
    with Session(args, "window3") as s:
        check(s.w > 1000 and s.h > 700, "third launch not maximised: %dx%d" % (s.w, s.h))
        activate(s)
        s.key("F11")
        s.wait_full_screen(True, "F11")
        close(s, "full screen")
    with Session(args, "window4") as s:
        s.wait_full_screen(True, "fourth launch")


def toggle_maximised(s):
    """A double click in the title bar, where the window manager toggles maximising."""
    sh("xdotool", "mousemove", str(s.ox + s.w // 2), str(max(s.oy - 8, 0)),
       "click", "--repeat", "2", "--delay", "80", "1")


def case_no_remember(args):
    """--no-remember and VELLUMO_NO_REMEMBER=1 write nothing, and read nothing either."""
    for how, reader_args, env in (("--no-remember", ["--no-remember"], None),
                                  ("VELLUMO_NO_REMEMBER=1", [], {"VELLUMO_NO_REMEMBER": "1"})):
        with Session(args, "off", reader_args=reader_args, env=env) as s:
            activate(s)
            s.key("ctrl+plus")
            s.wait_zoom(110, "zoom with %s" % how)
            s.click_link()
            s.wait(SECOND, "link with %s" % how)
            changed = time.monotonic()  # by when the reader took the last change
            # The reader saves a changed state every 3 s: half a second more than that
            # since the change shows it saves none.
            wt.holds(lambda: "%s wrote %r" % (how, state_files(args)) if state_files(args)
                     else None, changed + 3.5 - time.monotonic())
            close(s, how)
        check(not os.path.exists(os.path.join(args.work, "state")) or not state_files(args),
              "%s wrote %r" % (how, state_files(args)))
    # A state kept without the switch is not used with it.
    with Session(args, "kept") as s:
        activate(s)
        s.key("ctrl+plus")
        s.wait_zoom(110, "zoom to keep")
        close(s, "kept")
    check(len(state_files(args)) == 1, "no state kept: %r" % state_files(args))
    with Session(args, "unused", reader_args=["--no-remember"]) as s:
        # A kept zoom shows with the first page (remember_zoom): a second more of 100 %
        # shows none came.
        wt.holds(lambda: s.zoom_problem(100, Shot()), 1)


def case_corrupt_state(args):
    """A damaged state file is ignored with one line on stderr; the book opens as at its
    first start, and the next close writes a good file again."""
    with Session(args, "make") as s:
        close(s, "first launch")
    files = state_files(args)
    check(len(files) == 1, "state files %r" % files)
    path = os.path.join(state_dir(args.work), files[0])
    for damage in (b"\xff\xfe garbage\nzoom=2\n", b"[book]\nzoom\n", b""):
        with open(path, "wb") as f:
            f.write(damage)
        with Session(args, "damaged") as s:
            check(s.w > 1000 and s.h > 700, "not maximised after damage: %dx%d" % (s.w, s.h))
            s.wait_zoom(100, "zoom after damage")
            lines = [l for l in s.reader.stderr().splitlines() if "reading state" in l]
            check(len(lines) == 1 and "ignored" in lines[0], "stderr: %r" % s.reader.stderr())
            close(s, "damaged")
        with open(path, "rb") as f:
            check(f.read().startswith(b"# Vellumo Reader reading state\n[book]\n"),
                  "the state was not written again")


def orange(p):
    """The current match's mark (#f5a400, which the engine lays over the page a little
    translucent): no band of the page comes near it."""
    r, g, b = p
    return r >= 210 and 90 <= g <= 190 and b <= 90


def orange_pixels(s, shot):
    return sum(1 for y in range(s.oy + BROWSER_Y, s.oy + s.h - 60, 2)
               for x in range(s.ox, s.ox + s.w, 2) if orange(shot.at(x, y)))


def find_count(s, wanted, what):
    """Waits for the bar's count to match wanted, a regular expression."""
    def probe():
        count = wt.accessible_texts(s.reader.proc.pid).get("find-count")
        return None if count is not None and re.fullmatch(wanted, count) else \
            "%s: count %r, wanted %r" % (what, count, wanted)
    wt.eventually(probe, 10)


def case_find_bar(args):
    """The find bar counts "n of N" as it steps, marks the current match in a strong
    colour, reopens with its text selected, and fits a narrow window without covering
    the page."""
    with Session(args, "find") as s:
        activate(s)
        s.key("ctrl+f")
        sh("xdotool", "type", "--delay", "60", "lantern")
        find_count(s, "1 of 2", "typed")
        s.wait(BANDS[3], "first match")
        shot = Shot(s.keep("mark"))
        check(orange_pixels(s, shot) > 40, "the current match is not marked (%d pixels)"
              % orange_pixels(s, shot))
        for key, wanted in (("Return", "2 of 2"), ("Return", "1 of 2"), ("shift+Return", "2 of 2"),
                            ("ctrl+g", "1 of 2"), ("shift+ctrl+g", "2 of 2")):
            s.key(key)
            find_count(s, wanted, key)
        s.key("Escape")
        wt.wait_shot(lambda shot: None if orange_pixels(s, shot) == 0 else
                     "%d pixels still marked" % orange_pixels(s, shot), 5,
                     "the mark stays after the bar closed", s.keep("mark_gone"))
        # Reopened, the old text is selected: typing replaces it.
        s.key("ctrl+f")

        def selected():
            found, _ = accessibles(s.reader.proc.pid)
            text = found["find-entry"].get_text_iface()
            spans = [(text.get_selection(i).start_offset, text.get_selection(i).end_offset)
                     for i in range(text.get_n_selections())]
            return None if spans == [(0, 7)] else "reopened bar's selection %r" % spans

        wt.eventually(selected, 5)
        sh("xdotool", "type", "--delay", "60", "band")
        find_count(s, "[1-8] of 8", "typing over the old text")
        s.key("Escape")
        # A narrow window: the whole bar stays inside it, under it the page starts.
        maximised = (s.w, s.h)
        toggle_maximised(s)

        def restored():
            s.locate()
            return "still maximised" if (s.w, s.h) == maximised else None

        wt.eventually(restored, 5)
        sh("xdotool", "windowsize", s.wid, "360", "400")

        def narrow():
            s.locate()
            return None if s.w == 360 else "window %dx%d" % (s.w, s.h)

        wt.eventually(narrow, 5)
        activate(s)
        s.key("Home")
        s.key("ctrl+f")
        find_count(s, "[1-8] of 8", "narrow window")

        def inside():
            found, Atspi = accessibles(s.reader.proc.pid)
            for ident in ("find-entry", "find-count", "find-close"):
                ext = found[ident].get_extents(Atspi.CoordType.SCREEN)
                if not (ext.x >= s.ox and ext.x + ext.width <= s.ox + s.w and ext.width > 0):
                    return "%s at %d..%d outside the window %d..%d" % (
                        ident, ext.x, ext.x + ext.width, s.ox, s.ox + s.w)
            return None

        # The bar is laid out anew for the narrow window.
        wt.eventually(inside, 5)
        found, Atspi = accessibles(s.reader.proc.pid)
        bottom = max(found[i].get_extents(Atspi.CoordType.SCREEN).y +
                     found[i].get_extents(Atspi.CoordType.SCREEN).height
                     for i in ("find-entry", "find-close"))
        shot = Shot(s.keep("narrow"))
        count = found["find-count"].get_name()
        check(re.fullmatch("[1-8] of 8", count), "the count reads %r" % count)
        # The page starts under the bar, not behind it: none of its bands above the
        # bar's bottom, and one right below it.
        def band(p):
            return any(near(p, b, 12) for b in BANDS)

        above = [y for y in range(s.oy + BROWSER_Y, bottom) if band(shot.at(s.ox + 20, y))]
        check(not above, "page rows behind the bar: %s" % above[:5])
        # The bar's own padding and frame lie between its controls and the page.
        first = next((y for y in range(bottom, s.oy + s.h) if band(shot.at(s.ox + 20, y))), None)
        check(first is not None and first <= bottom + 20,
              "the page starts at %r, the bar's controls end at %d" % (first, bottom))


def ring_buttons(s, shot):
    """The toolbar buttons that show a dotted focus ring (3 pixels in from their edges)."""
    rung = []
    for i in range(8):
        x0 = s.ox + PITCH * i
        dark = sum(1 for x in range(x0 + 6, x0 + 55) if sum(shot.at(x, s.oy + 3)) < 150)
        if dark >= 15:
            rung.append(i)
    return rung


def case_focus_cue(args):
    """A click shows no focus ring; Tab reaches the toolbar's buttons, the focused one
    shows its ring, and the next Tab moves it on."""
    with Session(args, "cue") as s:
        s.click_button(RELOAD)
        s.wait(TOP, "page after Reload")
        check(ring_buttons(s, Shot()) == [], "a clicked button shows a focus ring")
        activate(s)
        rung = []
        for _ in range(8):
            before = focused(s)
            s.key("Tab")
            # Each Tab moves the focus on (through the page's link, then the buttons that
            # are enabled); where a button took it, its ring shows.
            now = wt.first(lambda: focused(s), lambda f: f != before, 5)
            check(now != before, "Tab did not move the focus from %r" % before)
            if any(role == "push button" for role, _ in now):
                rung = wt.first(lambda: ring_buttons(s, Shot()), bool, 5)
                break
        check(len(rung) == 1, "focus rings after Tab: %r" % rung)
        Shot(s.keep("ring"))
        first = rung[0]
        s.key("Tab")
        ring = wt.first(lambda: ring_buttons(s, Shot()), lambda r: r and r != rung, 5)
        check(ring == [first + 1], "the ring did not move on with Tab: %r" % ring)


def focused(s):
    """The reader's objects, the page's among them, that have the keyboard focus."""
    return [(n.role, n.name) for n in wt.accessible_nodes(s.reader.pid, page=True) if n.focused]


def case_quit_shortcut(args):
    """Ctrl+Q closes the reader as its close box does."""
    with Session(args, "quit") as s:
        activate(s)
        s.key("ctrl+q")
        status = s.reader.wait(10)
        check(status == 0, "Ctrl+Q: exit status %r, wanted 0" % status)


CASES = {
    "keys_after_start": case_keys_after_start,
    "keys_after_buttons": case_keys_after_buttons,
    "shortcuts": case_shortcuts,
    "quit_shortcut": case_quit_shortcut,
    "accessible": case_accessible,
    "remember_zoom": case_remember_zoom,
    "continue": case_continue,
    "remember_window": case_remember_window,
    "no_remember": case_no_remember,
    "corrupt_state": case_corrupt_state,
    "find_bar": case_find_bar,
    "focus_cue": case_focus_cue,
}


if __name__ == "__main__":
    sys.exit(wt.main(CASES))
