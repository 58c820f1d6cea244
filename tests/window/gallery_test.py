#!/usr/bin/env python3
"""Window test of the button gallery: real pointer, real screen.

Starts buttonex-gallery on $DISPLAY, drives the pointer with xdotool and reads the
screen with ImageMagick's import. Checks the flat button's Up, Over and Down looks,
that a click is reported only for a press and release on the button, that nothing
stays lit after the pointer leaves (to the window's background and, quickly, out of
the window altogether), that the skinned button's see-through corners show what lies
behind, that keys and access keys arrive, and that the idle window with the pointer outside uses well under 5 % CPU.

Usage: gallery_window_test.py <path to buttonex-gallery> [--cpu-seconds N]
Exit 0 pass, 1 fail, 77 skipped (no display).
"""

import os
import queue
import subprocess
import sys
import threading
import time

SKIP = 77
failures = []


def check(condition, message):
    if condition:
        print("ok   " + message)
    else:
        print("FAIL " + message)
        failures.append(message)
    return condition


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def xdotool(*args):
    subprocess.run(("xdotool",) + args, check=True, capture_output=True)


class Screen:
    """One screenshot of the whole root window, as raw RGB."""

    def __init__(self):
        size = run("xdpyinfo").split("dimensions:")[1].split()[0]
        self.width, self.height = (int(v) for v in size.split("x"))
        self.data = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                   check=True, capture_output=True).stdout
        if len(self.data) != self.width * self.height * 3:
            raise RuntimeError("unexpected screenshot size %d" % len(self.data))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        return [[self.pixel(x + i, y + j) for i in range(w)] for j in range(h)]


def brightness(p):
    return sum(p)


class Gallery:
    def __init__(self, exe):
        self.exe = exe
        self.layout = {}
        for line in run(exe, "--layout").splitlines():
            name, *numbers = line.split()
            self.layout[name] = tuple(int(n) for n in numbers)
        self.proc = subprocess.Popen([exe, "--events"], stdout=subprocess.PIPE, text=True,
                                     bufsize=1)
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_event("Ready", 20)
        out = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "ButtonEx gallery")
        self.window = out.split()[0]
        info = run("xwininfo", "-id", self.window)
        self.origin = (int(info.split("Absolute upper-left X:")[1].split()[0]),
                       int(info.split("Absolute upper-left Y:")[1].split()[0]))

    def _read(self):
        for line in self.proc.stdout:
            self.events.put(line.strip())

    def wait_event(self, wanted, timeout):
        end = time.time() + timeout
        while time.time() < end:
            try:
                line = self.events.get(timeout=max(0.01, end - time.time()))
            except queue.Empty:
                break
            if line == wanted:
                return True
        return False

    def drain(self):
        lines = []
        while True:
            try:
                lines.append(self.events.get_nowait())
            except queue.Empty:
                return lines

    def rect(self, name):
        x, y, w, h = self.layout[name]
        return self.origin[0] + x, self.origin[1] + y, w, h

    def centre(self, name):
        x, y, w, h = self.rect(name)
        return x + w // 2, y + h // 2

    def look(self, name):
        return Screen().crop(*self.rect(name))

    def outside(self):
        """A screen point outside the gallery window."""
        ww, wh = self.layout["window"]
        screen = Screen()
        x = self.origin[0] + ww + 40
        y = self.origin[1] + wh + 40
        if x >= screen.width or y >= screen.height:
            x, y = max(self.origin[0] - 40, 0), max(self.origin[1] - 40, 0)
        return x, y

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def settle():
    time.sleep(0.25)  # the exit poll, a redraw and a frame


def edge_rows(look):
    """Mean brightness of the top and bottom edge rows (middle half of the width)."""
    h, w = len(look), len(look[0])
    cols = range(w // 4, 3 * w // 4)
    top = sum(brightness(look[1][x]) for x in cols) / len(cols)
    bottom = sum(brightness(look[h - 2][x]) for x in cols) / len(cols)
    return top, bottom


def ink_box(look, face):
    """Bounding box (left, top, right, bottom) of the caption: pixels unlike the face."""
    h, w = len(look), len(look[0])
    xs, ys = [], []
    for y in range(6, h - 6):  # inside the edges and the focus rectangle
        for x in range(6, w - 6):
            if abs(brightness(look[y][x]) - brightness(face)) > 90:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def hover(g, name):
    x, y = g.centre(name)
    # The first move arms the exit poll without drawing; the next ones draw Over.
    xdotool("mousemove", str(x - 3), str(y))
    time.sleep(0.05)
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.05)
    xdotool("mousemove", str(x + 1), str(y))
    settle()


def test_flat_button(g):
    name = "a0b1"  # flat toolbar look: no edge when Up, raised when Over, sunken when Down
    xdotool("mousemove", *map(str, g.outside()))
    settle()
    up = g.look(name)
    face = up[len(up) // 2][3]
    top, bottom = edge_rows(up)
    check(abs(top - brightness(face)) < 30 and abs(bottom - brightness(face)) < 30,
          "Up: flat button shows no edge (top %d, bottom %d, face %d)"
          % (top, bottom, brightness(face)))
    up_ink = ink_box(up, face)
    check(up_ink is not None, "Up: caption is drawn")

    g.drain()
    hover(g, name)
    over = g.look(name)
    top, bottom = edge_rows(over)
    check(top > bottom + 150, "Over: raised edge, light above and dark below (%d / %d)"
          % (top, bottom))
    events = g.drain()
    check(("MouseEnter " + name) in events, "Over: MouseEnter raised (%s)" % events[:4])

    xdotool("mousedown", "1")
    settle()
    down = g.look(name)
    # The press gives the button the focus, so the pressed look is the default one: a
    # black frame round a flat sunken edge, with the focus rectangle inside.
    frame = [down[0][len(down[0]) // 2], down[len(down) - 1][len(down[0]) // 2],
             down[len(down) // 2][0]]
    check(all(brightness(p) < brightness(face) - 300 for p in frame),
          "Down: dark default frame drawn (%s)" % frame)
    top, bottom = edge_rows(down)
    check(top < brightness(face) - 100, "Down: sunken edge below the frame (%d, face %d)"
          % (top, brightness(face)))
    over_ink, down_ink = ink_box(over, face), ink_box(down, face)
    check(over_ink is not None and down_ink is not None and down_ink[1] == over_ink[1] + 1,
          "Down: caption one pixel lower (over %s, down %s)" % (over_ink, down_ink))

    xdotool("mouseup", "1")
    check(g.wait_event("Click " + name, 3), "press and release on the button: Click")
    settle()
    released = g.look(name)
    check(released != down and edge_rows(released)[0] > top + 100,
          "after the release: no longer pressed")
    x, y = g.centre(name)
    xdotool("mousemove", str(x + 2), str(y))
    settle()
    top, bottom = edge_rows(g.look(name))
    check(top > bottom + 150, "next move under the pointer: Over again (%d / %d)" % (top, bottom))

    # Away onto the window's own background: the exit poll must put the button back.
    x, y, w, h = g.rect(name)
    xdotool("mousemove", str(x + w + 5), str(y + h + 5))
    settle()
    check(g.look(name) == up, "pointer moved off onto the window: back to Up exactly")
    check(("MouseExit " + name) in g.drain(), "pointer moved off: MouseExit raised")


def test_quick_exit(g):
    name = "a0b1"
    xdotool("mousemove", *map(str, g.outside()))
    settle()
    up = g.look(name)
    for attempt in range(3):
        hover(g, name)
        lit = g.look(name) != up
        # Straight out of the whole window, in one jump.
        xdotool("mousemove", *map(str, g.outside()))
        settle()
        check(lit and g.look(name) == up,
              "quick exit %d: lit while over, Up after leaving the window" % (attempt + 1))


def test_press_and_drag_out(g):
    name = "a0b1"
    xdotool("mousemove", *map(str, g.outside()))
    settle()
    up = g.look(name)
    hover(g, name)
    g.drain()
    xdotool("mousedown", "1")
    time.sleep(0.05)
    x, y, w, h = g.rect(name)
    xdotool("mousemove", str(x + w + 30), str(y + h + 30))
    time.sleep(0.05)
    xdotool("mousemove", str(x + w + 31), str(y + h + 31))
    settle()
    check(g.look(name) == up, "pressed and dragged off: Up while outside")
    xdotool("mouseup", "1")
    settle()
    events = g.drain()
    check(("Click " + name) not in events, "release off the button: no Click (%s)" % events)


def test_skinned(g):
    x, y, w, h = g.rect("skinned")
    xdotool("mousemove", *map(str, g.outside()))
    settle()
    screen = Screen()
    corner = screen.pixel(x + 1, y + 1)
    middle = screen.pixel(x + w // 2, y + h - 6)
    check(corner != (0, 0, 255) and corner != (0, 0, 0),
          "skinned: see-through corner shows what lies behind (%s)" % (corner,))
    # The checker board behind alternates; a see-through corner follows it.
    corner2 = screen.pixel(x + 1 + 4, y + 1)
    check(corner != corner2, "skinned: behind the corner the checker board alternates")
    check(middle[1] > middle[0] + 40 and middle[1] > middle[2] + 40,
          "skinned: the skin itself shows inside (%s)" % (middle,))
    hover(g, "skinned")
    over = Screen().pixel(x + w // 2, y + h - 6)
    check(over != middle and over[1] > middle[1], "skinned: Over skin is lighter (%s -> %s)"
          % (middle, over))
    xdotool("mousemove", *map(str, g.outside()))
    settle()


def test_keys(g):
    # The flat button has the focus from the earlier clicks.
    g.drain()
    xdotool("key", "space")
    check(g.wait_event("KeyDown a0b1 32 0", 3), "Space on the focused button: KeyDown 32")
    xdotool("key", "shift+q")
    check(g.wait_event("KeyDown a0b1 81 1", 3), "Shift+Q: KeyDown 81 with Shift 1")
    events = g.drain()
    check(not any(e.startswith("Click") for e in events), "keys alone click nothing (%s)"
          % events)
    xdotool("key", "alt+t")
    check(g.wait_event("Click toggle", 3), "Alt+T, the toggle's access key: Click toggle")
    xdotool("key", "alt+shift+p")
    check(g.wait_event("Click picture", 3), "Alt+Shift+P, any case: Click picture")
    xdotool("key", "alt+z")
    time.sleep(0.3)
    events = g.drain()
    check(not any(e.startswith("Click") for e in events), "Alt+Z, no one's key: no Click (%s)"
          % events)


def test_idle_cpu(g, seconds):
    xdotool("mousemove", *map(str, g.outside()))
    time.sleep(0.5)
    hz = os.sysconf("SC_CLK_TCK")
    t0, c0 = time.time(), g.cpu_ticks()
    time.sleep(seconds)
    t1, c1 = time.time(), g.cpu_ticks()
    percent = 100.0 * (c1 - c0) / hz / (t1 - t0)
    print("idle CPU with the pointer outside: %.2f %% over %.1f s" % (percent, t1 - t0))
    # Idle means no timer at all: a 1 ms exit poll left running costs about 3 %, so the
    # limit sits well below that rather than at 5 %.
    check(percent < 1.5, "idle gallery uses well under 5 %% CPU, below 1.5 %% (%.2f %%)"
          % percent)


def main():
    if not os.environ.get("DISPLAY"):
        print("no DISPLAY: skipped")
        return SKIP
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    cpu_seconds = 5.0
    if "--cpu-seconds" in sys.argv:
        cpu_seconds = float(sys.argv[sys.argv.index("--cpu-seconds") + 1])
    g = Gallery(sys.argv[1])
    try:
        test_flat_button(g)
        test_quick_exit(g)
        test_press_and_drag_out(g)
        test_skinned(g)
        test_keys(g)
        test_idle_cpu(g, cpu_seconds)
        check(g.proc.poll() is None, "gallery still running")
        # Closing the window takes every button and host down in order.
        xdotool("windowactivate", "--sync", g.window)
        xdotool("key", "alt+F4")
        try:
            code = g.proc.wait(timeout=10)
            check(code == 0, "closed by the window manager: exit code 0 (%d)" % code)
        except subprocess.TimeoutExpired:
            check(False, "closed by the window manager: the gallery ends")
    finally:
        g.close()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
