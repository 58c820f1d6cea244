#!/usr/bin/python3
"""The reader on dense screens: at the window scale factor 2 (GDK_SCALE=2) and with the
desktop's Xft.dpi at 192, each beside the same book at scale 1 and 96 dpi. The toolbar
and the About window come out twice the size in device pixels, drawn at that density:
the icons and the About logo from their artwork at twice the size, pixel for pixel, the
captions drawn afresh at the finer size rather than doubled, and the pointer finding the
buttons where they are shown. One case per call: hidpi_test.py CASE --reader R
--bookpack B --work DIR. Exits 77 (skipped) without a display."""

import contextlib
import os
import sys

import harness as wt
from harness import Shot, check, eventually, near, sh, wait_shot

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.normpath(os.path.join(HERE, "..", "..", "app", "artwork"))
BOOK = os.path.join(HERE, "books", "nav")
TITLE = "Toolbar Test Book"
ABOUT_TITLE = "Vellumo Info..."

FACE = (0xE0, 0xE0, 0xE0)  # the book's toolbar colour, &H00E0E0E0
FACE_HEX = "#e0e0e0"
HOME_BLUE = (0x20, 0x50, 0xA0)
GREY_LINE = (0x80, 0x80, 0x80)
WHITE = (0xFF, 0xFF, 0xFF)
# In the toolbar's own pixels, those of 96 dpi (15 twips): buttons at a 900-twip pitch, each
# 915 x 795 twips; the 32-pixel icon at (6 + 9, 53 \ 2 - 32 \ 2); the caption's line.
PITCH, BUTTON_W, BUTTON_H = 60, 61, 53
# The icon's art keeps to its top 26 rows; below, the caption's line may reach into it.
ICON_AT, ICON_ART_ROWS = (15, 10), 26
CAPTION_BOX = (8, 38, 54, 49)
ICONS = ("back", "forward", "reload", "home", "stop", "find", "print", "about")
# The About window's inner size (5685 x 5085 twips), its logo Image2 (1680, 60, 2310 x 795)
# and its Close button (4620, 4620, 885 x 350), in the same pixels.
ABOUT_W, ABOUT_H = 379, 339
LOGO_AT, LOGO = (112, 4), (154, 53)
CLOSE_AT, CLOSE = (308, 308), (59, 23)

DENSE = {
    # name: (environment, Xft.dpi) of the dense screen
    "scale_2": ({"GDK_SCALE": "2"}, None),
    "dpi_192": ({}, 192),
}


class Session:
    """One reader on the toolbar book, its window found and its home page shown; k device
    pixels to each of the toolbar's pixels."""

    def __init__(self, args, name, k, env=None, dpi=None):
        self.args, self.name, self.k = args, name, k
        self.stack = contextlib.ExitStack()
        try:
            if dpi:
                self.stack.enter_context(wt.screen_dpi(dpi))
            book = wt.pack_book(args.bookpack, args.reader, os.path.join(args.work, name),
                                os.path.join(BOOK, "record.txt"), os.path.join(BOOK, "pages"))
            self.reader = self.stack.enter_context(wt.Program(book, args.work, env))
            self.wid = wt.find_window(TITLE)
            self.ox, self.oy, self.w, self.h = wt.client_origin(self.wid)
            self.park()
            wt.wait_pixels([(*self.page_point(), HOME_BLUE)], 20, "%s: home page" % name,
                           self.keep("home"))
        except BaseException:
            self.stack.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stack.close()

    def keep(self, what):
        return os.path.join(self.args.work, "%s-%s.ppm" % (self.name, what))

    def page_point(self):
        """A spot of the page's own background, right of its link (which grows with the
        density) and clear of the find bar."""
        return self.ox + self.w - 60, self.oy + 300

    def park(self):
        x, y = self.page_point()
        wt.move(x, y + 100)

    def button_origin(self, j):
        return self.ox + PITCH * self.k * j, self.oy


def region(shot, x0, y0, w, h):
    return shot.region(x0, y0, x0 + w, y0 + h)


def ink_box(rows, background, tolerance=60):
    """(left, top, right, bottom) of the pixels unlike background, exclusive; None if none."""
    points = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row)
              if not near(p, background, tolerance)]
    if not points:
        return None
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def edge_blocks(rows, background):
    """The 2 x 2 blocks (on the even grid of rows) at the edges of the ink: those with ink
    beside a block of bare background. (uniform, all): how many of them are one colour, as
    every block of a doubled drawing is, and how many there are."""
    bw, bh = len(rows[0]) // 2, len(rows) // 2

    def block(bx, by):
        return [rows[2 * by + j][2 * bx + i] for j in (0, 1) for i in (0, 1)]

    def bare(bx, by):
        if not (0 <= bx < bw and 0 <= by < bh):
            return True
        return all(near(p, background, 12) for p in block(bx, by))

    uniform = total = 0
    for by in range(bh):
        for bx in range(bw):
            if bare(bx, by):
                continue
            if not any(bare(bx + dx, by + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                continue
            pixels = block(bx, by)
            total += 1
            uniform += all(p == pixels[0] for p in pixels)
    return uniform, total


def picture_problem(shot, x0, y0, picture, what, rows=None):
    """None when the screen shows picture pixel for pixel with its top left at (x0, y0) (its
    first rows only, when given)."""
    for y in range(picture.h if rows is None else rows):
        for x in range(picture.w):
            seen, wanted = shot.at(x0 + x, y0 + y), picture.at(x, y)
            if not near(seen, wanted, 10):
                return "%s: pixel %d,%d is %s, the artwork's %s" % (what, x, y, seen, wanted)
    return None


def artwork(name, k, background):
    suffix = "@2x" if k == 2 else ""
    path = (os.path.join(ART, "toolbar", name + suffix + ".ico") if name in ICONS else
            os.path.join(ART, name + suffix + ".png"))
    return wt.picture_file(path, background)


# ---- the toolbar ------------------------------------------------------------------------

def toolbar_problem(s, shot):
    """None when the strip is 53 x k device pixels high with its separator under it and
    every button shows its icon from the artwork for k, pixel for pixel."""
    k = s.k
    x = s.ox + PITCH * k * 8 + 20
    if not near(shot.at(x, s.oy + BUTTON_H * k - 1), FACE):
        return "the strip ends above row %d" % (BUTTON_H * k)
    if not near(shot.at(x, s.oy + BUTTON_H * k), GREY_LINE):
        return "no separator at row %d: %s" % (BUTTON_H * k, shot.at(x, s.oy + BUTTON_H * k))
    for j, name in enumerate(ICONS):
        x0, y0 = s.button_origin(j)
        problem = picture_problem(shot, x0 + ICON_AT[0] * k, y0 + ICON_AT[1] * k,
                                  artwork(name, k, FACE_HEX), "%s icon" % name,
                                  ICON_ART_ROWS * k)
        if problem:
            return problem
    return None


def captions(s, shot):
    """Each button's caption line as rows of device pixels."""
    k, (l, t, r, b) = s.k, CAPTION_BOX
    return [region(shot, x0 + l * k, y0 + t * k, (r - l) * k, (b - t) * k)
            for x0, y0 in map(s.button_origin, range(8))]


def raised_problem(s, shot, j):
    """None when button j shows its Over edge: its lit inner top row (the edge's second
    pixel row) and its dark bottom row, between the corners."""
    k = s.k
    x0, y0 = s.button_origin(j)
    cols = range(x0 + 8 * k, x0 + (BUTTON_W - 8) * k)
    top = sum(sum(shot.at(x, y0 + k)) for x in cols) / len(cols)
    bottom = sum(sum(shot.at(x, y0 + BUTTON_H * k - 1)) for x in cols) / len(cols)
    face = sum(FACE)
    if top > face + 40 and bottom < face - 150:
        return None
    return "button %d not raised (top %d, bottom %d)" % (j, top, bottom)


def hover(s, j):
    """The pointer on button j, once it shows Over (nudged: the first move only arms the
    button's exit poll, and GTK merges moves that come close together)."""
    x0, y0 = s.button_origin(j)
    x, y = x0 + 30 * s.k, y0 + 20 * s.k
    wt.move(x - 3, y)
    nudge = [0]

    def over():
        nudge[0] ^= 1
        wt.move(x + nudge[0], y)
        return raised_problem(s, Shot(), j)

    eventually(over, 5, interval=0.05)


def case_toolbar(args, dense):
    env, dpi = DENSE[dense]
    with Session(args, "plain", 1) as s:
        shot = wait_shot(lambda sh_: toolbar_problem(s, sh_), 10, "toolbar at scale 1",
                         s.keep("toolbar"))
        plain = [ink_box(rows, FACE) for rows in captions(s, shot)]
    check(all(plain), "a caption without ink at scale 1: %s" % plain)
    with Session(args, dense, 2, env, dpi) as s:
        shot = wait_shot(lambda sh_: toolbar_problem(s, sh_), 10, "toolbar, %s" % dense,
                         s.keep("toolbar"))
        lines = captions(s, shot)
        for j, (rows, small) in enumerate(zip(lines, plain)):
            big = ink_box(rows, FACE)
            check(big is not None, "%s: caption %d shows no ink" % (dense, j))
            # The caption at twice the size: its ink twice as wide and high (hinted at
            # each size, so within a few device pixels), where the rules place it.
            for what, a, b, slack in (("height", big[3] - big[1], small[3] - small[1], 2),
                                      ("width", big[2] - big[0], small[2] - small[0], 4),
                                      ("left", big[0], small[0], 3), ("top", big[1], small[1], 2)):
                check(abs(a - 2 * b) <= slack, "%s: caption %d %s %d device pixels, at scale "
                      "1 %d" % (dense, j, what, a, b))
            # Drawn, not doubled: a doubled caption has every block at its edges in one
            # colour; text drawn at the device's pixels has few such.
            uniform, total = edge_blocks(rows, FACE)
            check(total >= 20 and uniform * 20 <= total,
                  "%s: caption %d: %d of its %d edge blocks are 2 x 2 of one colour"
                  % (dense, j, uniform, total))
            print("%s: caption %d ink %dx%d (scale 1: %dx%d), edge blocks of one colour %d of %d"
                  % (dense, j, big[2] - big[0], big[3] - big[1], small[2] - small[0],
                     small[3] - small[1], uniform, total))
        # The pointer finds the buttons where they are shown, and their looks follow it.
        hover(s, 3)
        hover(s, 6)
        check(raised_problem(s, Shot(), 3) is not None, "%s: Home stays lit" % dense)
        s.park()
        check(s.reader.alive(), "%s: the reader ended" % dense)


# ---- the About window ---------------------------------------------------------------------

def about_shown(s):
    """Clicks About and gives the About window's id and inner area, once shown."""
    x0, y0 = s.button_origin(7)
    hover(s, 7)
    sh("xdotool", "click", "1")
    about = wt.find_window(ABOUT_TITLE, 10)
    return about, wt.client_origin(about)


def about_look(s, about_area, shot):
    """The Close label's ink and the title's, as boxes inside their places."""
    k = s.k
    ax, ay, _, _ = about_area
    close = region(shot, ax + CLOSE_AT[0] * k, ay + CLOSE_AT[1] * k, CLOSE[0] * k, CLOSE[1] * k)
    # The label's ink is the dark text; the button's face and frame are light.
    text = [[p if sum(p) < 330 else (255, 255, 255) for p in row] for row in close]
    title = region(shot, ax, ay + 1020 // 15 * k, ABOUT_W * k, 16 * k)
    return ink_box(text, WHITE, 40), ink_box(title, WHITE, 60)


def case_about(args, dense):
    env, dpi = DENSE[dense]
    with Session(args, "plain", 1) as s:
        about, area = about_shown(s)
        shot = Shot(s.keep("about"))
        plain_close, plain_title = about_look(s, area, shot)
        check(plain_close and plain_title, "the About window at scale 1 shows no Close label "
              "or no title: %s, %s" % (plain_close, plain_title))
    with Session(args, dense, 2, env, dpi) as s:
        about, area = about_shown(s)
        ax, ay, aw, ah = area
        check((aw, ah) == (ABOUT_W * 2, ABOUT_H * 2), "%s: the About window is %dx%d device "
              "pixels, wanted %dx%d" % (dense, aw, ah, ABOUT_W * 2, ABOUT_H * 2))
        logo = artwork("about-logo", 2, "#ffffff")
        shot = wait_shot(lambda sh_: picture_problem(sh_, ax + LOGO_AT[0] * 2, ay + LOGO_AT[1] * 2,
                                                     logo, "About logo"),
                         5, "%s: About logo" % dense, s.keep("about"))
        close, title = about_look(s, area, shot)
        check(close is not None, "%s: the Close button shows no label" % dense)
        # The label grows with the text and stays clear of the button's edges.
        w, h = CLOSE[0] * 2, CLOSE[1] * 2
        margin = min(close[0], close[1], w - close[2], h - close[3])
        check(margin >= 4, "%s: the Close label %s comes within %d device pixels of its "
              "%dx%d button" % (dense, close, margin, w, h))
        for what, big, small in (("Close", close, plain_close), ("title", title, plain_title)):
            check(abs((big[3] - big[1]) - 2 * (small[3] - small[1])) <= 3,
                  "%s: the %s's text is %d device pixels high, at scale 1 %d"
                  % (dense, what, big[3] - big[1], small[3] - small[1]))
        print("%s: About %dx%d, Close label %s in %dx%d (scale 1: %s), title %s (scale 1: %s)"
              % (dense, aw, ah, close, w, h, plain_close, title, plain_title))
        # Close, pressed where it is shown.
        wt.click(ax + (CLOSE_AT[0] + CLOSE[0] // 2) * 2, ay + (CLOSE_AT[1] + CLOSE[1] // 2) * 2)
        check(wt.window_gone(about), "%s: a click on Close left the About window" % dense)
        check(s.reader.alive(), "%s: the reader ended" % dense)


CASES = {}
for _dense in DENSE:
    CASES["toolbar_" + _dense] = lambda args, d=_dense: case_toolbar(args, d)
    CASES["about_" + _dense] = lambda args, d=_dense: case_about(args, d)


if __name__ == "__main__":
    sys.exit(wt.main(CASES))
