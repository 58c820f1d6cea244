#!/usr/bin/python3
"""The reader as a native Wayland client, on weston's headless backend: the window comes
up maximised with its toolbar, logo and home page (checked on weston's own screenshot),
the toolbar's commands run, and the About window opens as a dialog with its links.
Skipped (77) where weston is not installed.
wayland_test.py CASE --reader R --bookpack B --work DIR."""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

import harness as wt
from harness import check, eventually

HERE = os.path.dirname(os.path.abspath(__file__))
BOOK = os.path.join(HERE, "books", "nav")
TITLE = "Toolbar Test Book"
ABOUT_TITLE = "Vellumo Info..."
HOME_BLUE = (0x20, 0x50, 0xA0)
MIDDLE_GREEN = (0x30, 0xA0, 0x40)
LOGO_PURPLE = (0x80, 0x00, 0xFF)
WIDTH, HEIGHT = 1024, 768


class Weston:
    """A headless weston of its own, on a socket in a runtime folder of its own."""

    def __init__(self, work):
        self.runtime = tempfile.mkdtemp(prefix="xdg-", dir=work)
        os.chmod(self.runtime, 0o700)
        self.socket = "vellumo-wayland"
        self.log = open(os.path.join(work, "weston.log"), "w")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        # The pixman renderer draws what the clients show, and --debug lets
        # weston-screenshooter take it.
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=" + self.socket,
             "--width=%d" % WIDTH, "--height=%d" % HEIGHT, "--idle-time=0", "--debug"],
            stdout=self.log, stderr=subprocess.STDOUT, env=env, start_new_session=True)
        path = os.path.join(self.runtime, self.socket)
        eventually(lambda: None if os.path.exists(path) else
                   "weston made no socket (%s)" % self.tail(), 20)

    def tail(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()[-400:]

    def env(self):
        """What a client of this weston runs with: Wayland alone, no X display."""
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket,
                "GDK_BACKEND": "wayland", "DISPLAY": ""}

    def screenshot(self, work):
        """weston's own screenshot of its output, as a harness-style shot."""
        for old in glob.glob(os.path.join(work, "wayland-screenshot*.png")):
            os.remove(old)
        env = dict(os.environ, **self.env())
        env.pop("DISPLAY")
        r = subprocess.run(["weston-screenshooter"], cwd=work, env=env, capture_output=True,
                           text=True, timeout=20)
        shots = glob.glob(os.path.join(work, "wayland-screenshot*.png"))
        if r.returncode != 0 or not shots:
            return None
        ppm = os.path.join(work, "wayland.ppm")
        subprocess.run(["/usr/bin/convert", shots[0], "-depth", "8", "ppm:" + ppm], check=True,
                       timeout=20)
        return PpmShot(ppm)

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, 9)
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class PpmShot:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        self.w, self.h = int(m.group(1)), int(m.group(2))
        self.pixels = data[m.end():]

    def at(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.pixels[i:i + 3])

    def count(self, colour, tolerance=12):
        return sum(1 for y in range(0, self.h, 2) for x in range(0, self.w, 2)
                   if wt.near(self.at(x, y), colour, tolerance))


def pack(args):
    logo = os.path.join(args.work, "logo.bmp")
    r = wt.sh("/usr/bin/convert", "-size", "154x53", "xc:#8000ff", "-type", "TrueColor",
              "BMP3:" + logo)
    check(r.returncode == 0, "convert could not make the logo: %s" % r.stderr)
    return wt.pack_book(args.bookpack, args.reader, os.path.join(args.work, "Wayland"),
                        os.path.join(BOOK, "record.txt"), os.path.join(BOOK, "pages"), logo=logo)


def frame(pid, title, role):
    for n in wt.accessible_nodes(pid):
        if n.name == title and n.role == role and n.showing:
            return n
    return None


def page_title(pid):
    titles = [n.name for n in wt.accessible_nodes(pid, page=True) if n.role == "document web"]
    return titles[0] if titles else None


def accessibles(pid):
    found = {}

    def visit(node):
        if node.get_accessible_id():
            found[node.get_accessible_id()] = node

    wt.walk_process(pid, visit)
    return found, wt.atspi()


def case_toolbar(args):
    """Start-up, the page, the toolbar's commands and the About window, on Wayland."""
    book = pack(args)
    weston = Weston(args.work)
    try:
        with wt.Program(book, args.work, env=weston.env()) as reader:
            wt.value(lambda: frame(reader.pid, TITLE, "frame"), "no main window on Wayland", 30)
            got = wt.until(lambda: page_title(reader.pid), "Home", 30)
            check(got == "Home", "the home page did not load: %r" % got)
            check(reader.alive(), "the reader ended: %s" % reader.stderr())

            def drawn():
                shot = weston.screenshot(args.work)
                if shot is None:
                    return "weston-screenshooter took no screenshot"
                logo, page = shot.count(LOGO_PURPLE), shot.count(HOME_BLUE)
                # The logo is 154 x 53 (a quarter of its pixels sampled), the page most
                # of the screen.
                if logo < 1500 or page < 40000:
                    return "logo %d, page %d sampled pixels" % (logo, page)
                return None

            eventually(drawn, 20, interval=1)
            # The page's link by its own action, then the toolbar's commands through
            # their accessible click: each leads to the page it should.
            Atspi = wt.atspi()
            links = []
            wt.walk_process(reader.pid, lambda n: links.append(n) if n.get_role() ==
                            Atspi.Role.LINK else None, page=True)
            check(links, "the page's link is not in the tree")
            links[0].get_action_iface().do_action(0)
            got = wt.until(lambda: page_title(reader.pid), "Middle", 20)
            check(got == "Middle", "the link led to %r" % got)
            found, _ = accessibles(reader.pid)
            for index, name, title in ((0, "Back", "Home"), (1, "Forward", "Middle"),
                                       (3, "Home", "Home")):
                check(found["ButtonEx1(%d)" % index].get_action_iface().do_action(0),
                      "%s's click refused" % name)
                got = wt.until(lambda: page_title(reader.pid), title, 20)
                check(got == title, "%s led to %r" % (name, got))
            check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
            about = wt.value(lambda: frame(reader.pid, ABOUT_TITLE, "dialog"),
                             "no About dialog on Wayland", 10)
            check(about.showing, "the About window does not show")
            found, Atspi = accessibles(reader.pid)
            check(found["lblWeb"].get_role() == Atspi.Role.LINK, "the web site is no link")
            # Close, by its button's own accessible click.
            check(found["cmdclose"].get_action_iface().do_action(0), "Close's click refused")
            eventually(lambda: None if frame(reader.pid, ABOUT_TITLE, "dialog") is None else
                       "Close did not hide the About window", 10)
            check(reader.alive(), "the reader ended: %s" % reader.stderr())
    finally:
        weston.close()


CASES = {"toolbar": case_toolbar}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--reader", required=True)
    parser.add_argument("--bookpack", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if not shutil.which("weston") or not shutil.which("weston-screenshooter"):
        print("weston is not installed: skipped (scripts/install-deps installs it)")
        return wt.SKIP
    args.work = os.path.join(args.work, args.case)
    os.makedirs(args.work, exist_ok=True)
    try:
        CASES[args.case](args)
    except wt.Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
