#!/usr/bin/env python3
"""Window test of the button gallery: real pointer, real screen.

Starts buttonex-gallery on $DISPLAY, drives the pointer with xdotool and reads the
screen with ImageMagick's import. Checks the flat button's Up, Over and Down looks,
that a click is reported only for a press and release on the button, that nothing
stays lit after the pointer leaves (to the window's background and, quickly, out of
the window altogether), that the skinned button's see-through corners show what lies
behind, that keys and access keys arrive, that a drag from one button to another reaches
the target's drag-over and drop and the source's events, and that the idle window with
the pointer outside uses well under 5 % CPU.

Usage: gallery_test.py <path to buttonex-gallery> [--cpu-seconds N]
Exit 0 pass, 1 fail, 77 skipped (no display).
"""

import os
import queue
import subprocess
import sys
import threading
import time

import harness as wt
from harness import SKIP, Shot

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
        screen = Shot()
        self.screen_size = screen.w, screen.h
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

    def events_for(self, seconds):
        """Every event within the next seconds: for checking that one does NOT come."""
        lines, end = [], time.time() + seconds
        while time.time() < end:
            try:
                lines.append(self.events.get(timeout=max(0.01, end - time.time())))
            except queue.Empty:
                break
        return lines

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
        x, y, w, h = self.rect(name)
        return Shot().region(x, y, x + w, y + h)

    def look_until(self, name, wanted, timeout=3):
        """The button's look once wanted(look) holds, else its last look when the time is
        up (for the caller's check to report)."""
        return wt.first(lambda: self.look(name), wanted, timeout, interval=0.05)

    def steady_look(self, name, timeout=3):
        """The button's look once two screenshots in a row agree: nothing left to draw."""
        previous = [None]

        def same(look):
            steady = look == previous[0]
            previous[0] = look
            return steady

        return self.look_until(name, same, timeout)

    def outside(self):
        """A screen point outside the gallery window."""
        ww, wh = self.layout["window"]
        x = self.origin[0] + ww + 40
        y = self.origin[1] + wh + 40
        if x >= self.screen_size[0] or y >= self.screen_size[1]:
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


def hover(g, name, lit=None):
    """Puts the pointer on the button and gives its look once lit(look) holds (by default:
    once it differs from the look before). The first move arms the exit poll without
    drawing and GTK merges motions close together, so the pointer is nudged until then."""
    before = g.look(name)
    lit = lit or (lambda look: look != before)
    x, y = g.centre(name)
    xdotool("mousemove", str(x - 3), str(y))
    nudge = [0]

    def nudged(look):
        if lit(look):
            return True
        nudge[0] ^= 1
        xdotool("mousemove", str(x + nudge[0]), str(y))
        return False

    return g.look_until(name, nudged)


def raised(look):
    top, bottom = edge_rows(look)
    return top > bottom + 150


def test_flat_button(g):
    name = "a0b1"  # flat toolbar look: no edge when Up, raised when Over, sunken when Down
    xdotool("mousemove", *map(str, g.outside()))
    up = g.steady_look(name)
    face = up[len(up) // 2][3]
    top, bottom = edge_rows(up)
    check(abs(top - brightness(face)) < 30 and abs(bottom - brightness(face)) < 30,
          "Up: flat button shows no edge (top %d, bottom %d, face %d)"
          % (top, bottom, brightness(face)))
    up_ink = ink_box(up, face)
    check(up_ink is not None, "Up: caption is drawn")

    g.drain()
    over = hover(g, name, raised)
    top, bottom = edge_rows(over)
    check(top > bottom + 150, "Over: raised edge, light above and dark below (%d / %d)"
          % (top, bottom))
    check(g.wait_event("MouseEnter " + name, 3), "Over: MouseEnter raised")

    xdotool("mousedown", "1")

    def frame(look):
        return [look[0][len(look[0]) // 2], look[len(look) - 1][len(look[0]) // 2],
                look[len(look) // 2][0]]

    def dark_frame(look):
        return all(brightness(p) < brightness(face) - 300 for p in frame(look))

    # The press gives the button the focus, so the pressed look is the default one: a
    # black frame round a flat sunken edge, with the focus rectangle inside.
    down = g.look_until(name, dark_frame)
    check(dark_frame(down), "Down: dark default frame drawn (%s)" % frame(down))
    top, bottom = edge_rows(down)
    check(top < brightness(face) - 100, "Down: sunken edge below the frame (%d, face %d)"
          % (top, brightness(face)))
    over_ink, down_ink = ink_box(over, face), ink_box(down, face)
    check(over_ink is not None and down_ink is not None and down_ink[1] == over_ink[1] + 1,
          "Down: caption one pixel lower (over %s, down %s)" % (over_ink, down_ink))

    xdotool("mouseup", "1")
    check(g.wait_event("Click " + name, 3), "press and release on the button: Click")

    def not_pressed(look):
        return look != down and edge_rows(look)[0] > top + 100

    check(not_pressed(g.look_until(name, not_pressed)), "after the release: no longer pressed")
    x, y = g.centre(name)
    xdotool("mousemove", str(x + 2), str(y))
    top, bottom = edge_rows(g.look_until(name, raised))
    check(top > bottom + 150, "next move under the pointer: Over again (%d / %d)" % (top, bottom))

    # Away onto the window's own background: the exit poll must put the button back.
    x, y, w, h = g.rect(name)
    xdotool("mousemove", str(x + w + 5), str(y + h + 5))
    check(g.look_until(name, lambda look: look == up) == up,
          "pointer moved off onto the window: back to Up exactly")
    check(g.wait_event("MouseExit " + name, 3), "pointer moved off: MouseExit raised")


def test_quick_exit(g):
    name = "a0b1"
    xdotool("mousemove", *map(str, g.outside()))
    up = g.steady_look(name)
    for attempt in range(3):
        lit = hover(g, name) != up
        # Straight out of the whole window, in one jump.
        xdotool("mousemove", *map(str, g.outside()))
        check(lit and g.look_until(name, lambda look: look == up) == up,
              "quick exit %d: lit while over, Up after leaving the window" % (attempt + 1))


def test_press_and_drag_out(g):
    name = "a0b1"
    xdotool("mousemove", *map(str, g.outside()))
    up = g.steady_look(name)
    over = hover(g, name)
    g.drain()
    xdotool("mousedown", "1")
    g.look_until(name, lambda look: look != over)  # pressed
    x, y, w, h = g.rect(name)
    nudge = [0]

    def dragged_off(look):
        if look == up:
            return True
        xdotool("mousemove", str(x + w + 30 + nudge[0]), str(y + h + 30 + nudge[0]))
        nudge[0] ^= 1
        return False

    check(g.look_until(name, dragged_off) == up, "pressed and dragged off: Up while outside")
    xdotool("mouseup", "1")
    events = g.events_for(1.0)
    check(("Click " + name) not in events, "release off the button: no Click (%s)" % events)


def test_skinned(g):
    x, y, w, h = g.rect("skinned")
    xdotool("mousemove", *map(str, g.outside()))
    up = g.steady_look("skinned")
    corner = up[1][1]
    middle = up[h - 6][w // 2]
    check(corner != (0, 0, 255) and corner != (0, 0, 0),
          "skinned: see-through corner shows what lies behind (%s)" % (corner,))
    # The checker board behind alternates; a see-through corner follows it.
    corner2 = up[1][1 + 4]
    check(corner != corner2, "skinned: behind the corner the checker board alternates")
    check(middle[1] > middle[0] + 40 and middle[1] > middle[2] + 40,
          "skinned: the skin itself shows inside (%s)" % (middle,))
    over = hover(g, "skinned", lambda look: look[h - 6][w // 2] != middle)[h - 6][w // 2]
    check(over != middle and over[1] > middle[1], "skinned: Over skin is lighter (%s -> %s)"
          % (middle, over))
    xdotool("mousemove", *map(str, g.outside()))
    g.look_until("skinned", lambda look: look == up)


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
    events = g.events_for(1.0)
    check(not any(e.startswith("Click") for e in events), "Alt+Z, no one's key: no Click (%s)"
          % events)


def collect(g, prefix, timeout):
    """The events up to and with the first one that starts with prefix (or all that came
    before the timeout)."""
    lines = []
    end = time.time() + timeout
    while time.time() < end:
        try:
            line = g.events.get(timeout=max(0.01, end - time.time()))
        except queue.Empty:
            break
        lines.append(line)
        if line.startswith(prefix):
            break
    return lines


def drag_to(g, name, points):
    """Presses in the middle of the button and moves through points with the left button
    held, each step once the one before has shown in the events; the events up to the
    drag's start, which the caller checks."""
    start = g.centre(name)
    xdotool("mousemove", str(start[0] - 2), str(start[1]))
    xdotool("mousemove", *map(str, start))
    seen = collect(g, "MouseEnter " + name, 3)
    xdotool("mousedown", "1")
    seen += collect(g, "MouseDown %s 1" % name, 3)
    # A few pixels on the source first: the drag starts from a move over it, and the
    # moves after it go to the drag.
    for dx in (3, 6, 9):
        xdotool("mousemove", str(start[0] + dx), str(start[1]))
    seen += collect(g, "OLEStartDrag " + name, 3)
    for x, y in points:
        xdotool("mousemove", str(x), str(y))
    return seen


def steps(a, b, n=8):
    return [(a[0] + (b[0] - a[0]) * i // n, a[1] + (b[1] - a[1]) * i // n) for i in range(1, n + 1)]


def test_drag_and_drop(g):
    source, target = "dragsource", "droptarget"
    # A click gives the source the focus it takes again when the drag is pressed.
    xdotool("mousemove", *map(str, g.centre(source)))
    check(g.wait_event("MouseEnter " + source, 3), "the pointer on the drag source")
    xdotool("click", "1")
    check(g.wait_event("Click " + source, 3), "a click on the drag source")
    xdotool("mousemove", *map(str, g.outside()))
    target_up = g.steady_look(target)
    source_up = g.steady_look(source)
    tx, ty, tw, th = g.rect(target)
    into = (tx + 20, ty + th // 2)
    g.drain()

    # Onto the drop target: the source starts the drag, the target sees it enter.
    events = drag_to(g, source, steps(g.centre(source), into))
    events += collect(g, "OLEDragOver %s 0 " % target, 5)
    check("OLEStartDrag %s 3" % source in events,
          "drag: OLEDrag starts it, offering copy and move (%s)" % events)
    enter = [e for e in events if e.startswith("OLEDragOver %s 0 " % target)]
    if check(len(enter) == 1, "drag: the target sees the drag enter, State 0 (%s)" % events):
        effect, button, shift, x, y = map(int, enter[0].split()[3:])
        check(effect == 1, "drag over: Effect is what the source allows, copy (%d)" % effect)
        check(button == 1 and shift == 0, "drag over: left button held, no shift (%d %d)"
              % (button, shift))
        first = steps(g.centre(source), into)
        inside = [(px - tx, py - ty) for px, py in first if tx <= px < tx + tw]
        check((x, y) in inside, "drag over: X and Y in the target's pixels (%d, %d in %s)"
              % (x, y, inside))
    xdotool("mousemove", str(into[0] + 5), str(into[1]))
    seen = events + collect(g, "OLEDragOver %s 2 " % target, 3)
    check(any(e.startswith("OLEDragOver %s 2 " % target) for e in seen),
          "drag over: a move over the target is State 2")
    if not any(e.startswith("OLEGiveFeedback") for e in seen):
        seen += collect(g, "OLEGiveFeedback", 2)
    check("OLEGiveFeedback %s 1 -1" % source in seen,
          "drag over: the source hears the target's answer, copy, default cursors (%s)" % seen)
    over = g.look_until(target, lambda look: look != target_up)
    check(over != target_up, "drag over: the target draws its Over look")

    # Off the target and back: State 1 and the Up look, then State 0 again.
    away = (tx + tw + 40, ty + th // 2)
    xdotool("mousemove", *map(str, away))
    check(any(e.startswith("OLEDragOver %s 1 " % target)
              for e in collect(g, "OLEDragOver %s 1 " % target, 3)),
          "drag leaves the target: State 1")
    check(g.look_until(target, lambda look: look == target_up) == target_up,
          "drag left the target: Up look exactly")
    for point in steps(away, into, 4):
        xdotool("mousemove", *map(str, point))
    check(any(e.startswith("OLEDragOver %s 0 " % target)
              for e in collect(g, "OLEDragOver %s 0 " % target, 3)),
          "drag back onto the target: State 0 again")
    g.steady_look(target)
    g.drain()

    # The drop: the data is asked of the source, the target gets it, the source hears
    # what became of it. A drop is no leave.
    xdotool("mouseup", "1")
    events = collect(g, "OLECompleteDrag", 5)
    drop = [e for e in events if e.startswith("OLEDragDrop %s " % target)]
    check("OLESetData %s 1" % source in events, "drop: the source is asked for text (%s)"
          % events)
    if check(len(drop) == 1, "drop: OLEDragDrop on the target (%s)" % events):
        fields = drop[0].split()
        check(fields[-1] == source, "drop: the target gets the source's text (%s)" % fields[-1])
        check(fields[2] == "1", "drop: Effect copy offered (%s)" % fields[2])
        check((int(fields[4]), int(fields[5])) == (into[0] - tx, into[1] - ty),
              "drop: X and Y in the target's pixels (%s)" % drop[0])
    check("OLECompleteDrag %s 1" % source in events, "drop: the source completes with copy")
    check(not any(e.startswith("OLEDragOver %s 1 " % target) for e in events),
          "drop: no leave before the drop (%s)" % events)
    # A move over the target, then out of the window: the X server delivers the two in
    # that order, so the target sees the pointer before it leaves.
    xdotool("mousemove", str(into[0] + 1), str(into[1]))
    xdotool("mousemove", *map(str, g.outside()))
    check(g.look_until(target, lambda look: look == target_up) == target_up,
          "after the drop, the pointer gone: target Up exactly")
    check(g.look_until(source, lambda look: look == source_up) == source_up,
          "after the drag, the pointer gone: source Up exactly")

    # A button whose OLEDropMode is 0 takes no drop: the drag ends with no effect.
    g.drain()
    other = g.centre("picture")
    events = drag_to(g, source, steps(g.centre(source), other))
    xdotool("mouseup", "1")
    events += collect(g, "OLECompleteDrag", 5)
    check("OLECompleteDrag %s 0" % source in events,
          "drop on a button without drop mode: completes with no effect (%s)" % events)
    check(not any(e.startswith("OLEDrag") and " picture " in e for e in events),
          "a button without drop mode sees no drag (%s)" % events)
    xdotool("mousemove", *map(str, g.outside()))
    g.look_until(source, lambda look: look == source_up)


def test_idle_cpu(g, seconds):
    xdotool("mousemove", *map(str, g.outside()))
    g.steady_look("a0b1")
    hz = os.sysconf("SC_CLK_TCK")
    t0, c0 = time.time(), g.cpu_ticks()
    # The CPU the idle gallery uses over the whole span (the kernel counts it in ticks of
    # 10 ms: the span is what makes the measure fine enough), while it keeps running.
    wt.holds(lambda: None if g.proc.poll() is None else "the gallery ended", seconds)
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
        test_drag_and_drop(g)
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
