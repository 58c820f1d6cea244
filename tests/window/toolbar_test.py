#!/usr/bin/python3
"""Drives the reader's command toolbar under a real X display: where the buttons stand
for a record's flags, their colours, the hover look, and what each command does to the
page. One case per call: toolbar_test.py CASE --reader R --bookpack B --work DIR.
Exits 77 (skipped) without a display."""

import os
import sys

import harness as wt
from harness import Shot, check, eventually, holds, near, sh, wait_shot

HERE = os.path.dirname(os.path.abspath(__file__))
BOOK = os.path.join(HERE, "books", "nav")

TITLE = "Toolbar Test Book"
# Button geometry in pixels (15 twips each): 900-twip pitch, 915 x 795 twips per button.
BUTTON_W, BUTTON_H = 61, 53
PITCH_TWIPS, WIDTH_TWIPS = 900, 915
# Inside a button: the icon and the caption as the design places them, and a corner spot
# that neither covers nor any edge reaches.
ICON_BOX = (12, 10, 50, 38)     # left, top, right, bottom (exclusive)
CAPTION_BOX = (8, 38, 54, 49)
FACE_SPOT = (5, 6)
# Beyond the eighth button's designed right edge (6300 + 915 twips) the strip is bare.
ROW_END = 481
# Page colours of the fixture book.
HOME_BLUE = (0x20, 0x50, 0xA0)
MIDDLE_GREEN = (0x30, 0xA0, 0x40)
LAST_ORANGE = (0xC0, 0x60, 0x20)
LOGO_PURPLE = (0x80, 0x00, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)

LIGHT_GREY = 14737632    # &H00E0E0E0
BUTTON_TEXT = -2147483630  # system colour 18


def ole_rgb(value):
    """The screen colour of a plain OLE colour 00BBGGRR."""
    return value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF


# ---- books -----------------------------------------------------------------------------

def record_text(flags=("",) * 8, back=LIGHT_GREY, fore=BUTTON_TEXT,
                captions=("Back", "Forward", "Reload", "Home", "Stop", "Find", "Print", "About")):
    fields = wt.read_record(os.path.join(BOOK, "record.txt"))
    fields[9:17] = captions
    fields[17], fields[18] = str(back), str(fore)
    fields[19:27] = flags
    return fields


def logo_file(work):
    path = os.path.join(work, "logo.bmp")
    if not os.path.exists(path):
        r = sh("/usr/bin/convert", "-size", "154x53", "xc:#8000ff", "-type", "TrueColor",
               "BMP3:" + path)
        check(r.returncode == 0, "convert could not make the logo: %s" % r.stderr)
    return path


def pack(args, name, **record):
    rec = os.path.join(args.work, name + ".record")
    wt.write_record(rec, record_text(**record))
    return wt.pack_book(args.bookpack, args.reader, os.path.join(args.work, name), rec,
                        os.path.join(BOOK, "pages"), logo=logo_file(args.work))


class Session:
    """One reader on one packed book, with its main window found and its home page shown."""

    def __init__(self, args, name, **record):
        self.args = args
        self.name = name
        self.reader = wt.Program(pack(args, name, **record), args.work)
        try:
            self.wid = wt.find_window(TITLE)
            self.ox, self.oy, self.w, self.h = wt.client_origin(self.wid)
            self.park()
            self.wait_page(HOME_BLUE, "home page at start")
        except BaseException:
            self.reader.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.reader.close()

    def keep(self, what):
        return os.path.join(self.args.work, "%s-%s.ppm" % (self.name, what.replace(" ", "_")))

    def page_point(self):
        """A spot of the page's own background, clear of text, links and the find bar."""
        return self.ox + 700, self.oy + 480

    def wait_page(self, colour, what, timeout=20):
        return wt.wait_pixels([(*self.page_point(), colour)], timeout, what, self.keep(what))

    def park(self):
        """The pointer away from the toolbar, over the browser's empty page area."""
        x, y = self.page_point()
        sh("xdotool", "mousemove", str(x), str(y + 100))

    def button_left(self, left_twips):
        return self.ox + round(left_twips / 15)

    def button(self, left_twips):
        return wt.ToolbarButton(self.button_left(left_twips), self.oy, FACE,
                                "button %d" % (left_twips // PITCH_TWIPS))

    def hover(self, left_twips):
        """The pointer on the button at that left edge, once the button shows Over."""
        self.button(left_twips).hover()

    def click_button(self, left_twips, what):
        """A real press and release in the middle of the button at that left edge."""
        x, y = self.page_point()
        self.button(left_twips).click(park=(x, y + 100))
        check(self.reader.alive(), "the reader ended after %s" % what)

    def click_link(self, what):
        sh("xdotool", "mousemove", str(self.ox + 200), str(self.oy + 58 + 200), "click", "1")
        self.park()
        check(self.reader.alive(), "the reader ended after %s" % what)

    def stays_on(self, colour, what, duration):
        """The page keeps showing that colour for the whole duration."""
        def problem():
            seen = Shot().at(*self.page_point())
            return None if near(seen, colour) else "%s: page shows %s" % (what, seen)

        holds(problem, duration)


def designed_lefts(flags):
    """Each shown button's left edge in twips: 900 x j less 915 per hidden one before it."""
    lefts, hidden = {}, 0
    for j, flag in enumerate(flags):
        if flag == "false":
            hidden += 1
        else:
            lefts[j] = PITCH_TWIPS * j - WIDTH_TWIPS * hidden
    return lefts


def differing(shot, x0, y0, x1, y1, colour, tolerance=40):
    return sum(1 for row in shot.region(x0, y0, x1, y1) for p in row
               if not near(p, colour, tolerance))


# ---- layout ------------------------------------------------------------------------------

def toolbar_problem(s, shot, lefts, back, fore):
    """None when the strip shows exactly the buttons at lefts, in the record's colours."""
    bg = ole_rgb(back)
    strip = shot.at(s.ox + ROW_END + 40, s.oy + 5)  # short of a restored window's logo
    if not near(strip, bg):
        return "strip colour %s, wanted %s" % (strip, bg)
    for j, left in sorted(lefts.items()):
        x0 = s.button_left(left)
        # A button pushed past the strip's left edge shows its face at the edge instead.
        face = shot.at(max(x0 + FACE_SPOT[0], s.ox), s.oy + FACE_SPOT[1])
        if not near(face, bg):
            return "button %d at x %d: face %s, wanted %s" % (j, x0, face, bg)
        l, t, r, b = ICON_BOX
        if differing(shot, x0 + l, s.oy + t, x0 + r, s.oy + b, bg) < 80:
            return "button %d at x %d: no icon" % (j, x0)
        l, t, r, b = CAPTION_BOX
        ink = [p for row in shot.region(x0 + l, s.oy + t, x0 + r, s.oy + b) for p in row
               if near(p, ole_rgb(fore) if fore >= 0 else (0, 0, 0), 60)]
        if len(ink) < 15:
            return "button %d at x %d: no caption in %s" % (j, x0, ole_rgb(fore))
    # Columns that no shown button covers are bare strip, top to bottom.
    covered = set()
    for left in lefts.values():
        x0 = s.button_left(left)
        covered.update(range(x0, x0 + BUTTON_W))
    for x in range(s.ox, s.ox + ROW_END):
        if x in covered:
            continue
        for y in range(s.oy, s.oy + BUTTON_H):
            if not near(shot.at(x, y), bg):
                return "pixel %d,%d is %s where no button stands" % (x, y, shot.at(x, y))
    logo = shot.at(s.ox + s.w - 162 + 77, s.oy + 26)
    if not near(logo, LOGO_PURPLE, 24):
        return "logo pixel %s, wanted %s" % (logo, LOGO_PURPLE)
    return None


def icon_block(s, shot, left):
    x0 = s.button_left(left)
    l, t, r, b = ICON_BOX
    return shot.region(x0 + l, s.oy + t, x0 + r, s.oy + b)


def reference_icons(args):
    """Every button's icon as it stands unmoved: the block a moved button must show."""
    flags = ("",) * 8
    with Session(args, "Reference", flags=flags) as s:
        lefts = designed_lefts(flags)
        shot = wait_shot(lambda sh_: toolbar_problem(s, sh_, lefts, LIGHT_GREY, BUTTON_TEXT),
                         10, "reference toolbar", s.keep("toolbar"))
        return {j: icon_block(s, shot, left) for j, left in lefts.items()}


LAYOUTS = {
    # name: (flags, back colour, fore colour)
    "no_flags": (("",) * 8, LIGHT_GREY, BUTTON_TEXT),
    # Only the exact lower-case text hides; other spellings start no shift.
    "near_false_flags": (("False", "FALSE", "false ", " false", "no", "0", "true", ""),
                         LIGHT_GREY, BUTTON_TEXT),
    # Reload lands at 885 twips (59 px), overlapping Back.
    "forward_hidden": (("", "false", "", "", "", "", "", ""), LIGHT_GREY, BUTTON_TEXT),
    # Home at -45 twips (-3 px), About at 810 twips (54 px).
    "six_hidden": (("false", "false", "false", "", "false", "false", "false", ""),
                   LIGHT_GREY, BUTTON_TEXT),
    "all_hidden": (("false",) * 8, LIGHT_GREY, BUTTON_TEXT),
    # Pure red strip and buttons (255 = &H000000FF), cyan captions (&H00FFFF00).
    "red_and_cyan": (("",) * 8, 255, 16776960),
}


def case_layout(args, name):
    flags, back, fore = LAYOUTS[name]
    lefts = designed_lefts(flags)
    moved = [j for j, left in lefts.items() if left != PITCH_TWIPS * j]
    icons = reference_icons(args) if moved and back == LIGHT_GREY else {}
    with Session(args, name, flags=flags, back=back, fore=fore) as s:
        shot = wait_shot(lambda sh_: toolbar_problem(s, sh_, lefts, back, fore), 10,
                         "toolbar of %s" % name, s.keep("toolbar"))
        Shot(s.keep("toolbar"))
        for j in moved:
            check(icon_block(s, shot, lefts[j]) == icons[j],
                  "button %d at %d twips does not show its own icon" % (j, lefts[j]))
        if back == 255:
            # Smoothed text over red in cyan: its pixels lie on the line from red to cyan
            # (green = blue = 255 - red), most of the way to cyan. Black text would not.
            def cyan_ink(p):
                r, g, b = p
                return g > 150 and abs(g - b) <= 6 and abs(r + g - 255) <= 12

            l, t, r, b = CAPTION_BOX
            for j, left in lefts.items():
                x0 = s.button_left(left)
                ink = [p for row in shot.region(x0 + l, s.oy + t, x0 + r, s.oy + b)
                       for p in row if cyan_ink(p)]
                check(len(ink) >= 10, "caption of button %d has %d cyan pixels" % (j, len(ink)))


def case_layout_across_restore(args):
    """Restoring the window from maximised and maximising it again moves only the logo:
    the repacked buttons keep their places in the strip."""
    flags = LAYOUTS["forward_hidden"][0]
    lefts = designed_lefts(flags)
    with Session(args, "Restore", flags=flags) as s:
        sizes = []
        for step in ("maximised", "restored", "maximised again"):
            if step != "maximised":
                # The window manager toggles maximising on a double click in the title bar.
                before = (s.w, s.h)
                sh("xdotool", "mousemove", str(s.ox + s.w // 2), str(max(s.oy - 8, 0)),
                   "click", "--repeat", "2", "--delay", "80", "1")

                def resized():
                    s.ox, s.oy, s.w, s.h = wt.client_origin(s.wid)
                    return None if (s.w, s.h) != before else "%s: size stays %dx%d" % (
                        step, s.w, s.h)

                eventually(resized, 5)
                s.park()
            sizes.append((s.w, s.h))
            wait_shot(lambda sh_: toolbar_problem(s, sh_, lefts, LIGHT_GREY, BUTTON_TEXT), 10,
                      "toolbar %s at %dx%d" % (step, s.w, s.h), s.keep(step))
        # Restored, the inner area is the designed 10980 x 4365 twips.
        check(sizes[1] == (732, 291), "restored window is %dx%d, wanted 732x291" % sizes[1])
        check(sizes[2] == sizes[0], "maximised again: %s, first %s" % (sizes[2], sizes[0]))



def case_captions_clear(args):
    """The icons keep off their captions: on a red strip with cyan captions, the rows that
    the eight captions are drawn in (and the two above, so that nothing touches the
    letters) show only the strip and the captions' own smoothed ink."""
    red = (255, 0, 0)

    def ink(p):
        # Cyan smoothed over red: green = blue = 255 - red. The bare strip counts too.
        r, g, b = p
        return abs(g - b) <= 6 and abs(r + g - 255) <= 12

    def problem(shot):
        top, bottom = s.oy, s.oy + BUTTON_H
        counts = {y: sum(1 for x in range(s.ox, s.ox + ROW_END)
                         if ink(shot.at(x, y)) and not near(shot.at(x, y), red))
                  for y in range(top, bottom)}
        # The captions' ink: the lowest block of rows that holds any.
        last = max((y for y, n in counts.items() if n), default=None)
        if last is None:
            return "no caption ink in the strip"
        first = last
        while first - 1 >= top and counts[first - 1]:
            first -= 1
        if last - first < 6:
            return "caption rows %d to %d: too few for a caption" % (first - s.oy, last - s.oy)
        stray = {}
        for y in range(first - 2, last + 1):
            for x in range(s.ox, s.ox + ROW_END):
                if not ink(shot.at(x, y)):
                    j = min((x - s.ox) // (PITCH_TWIPS // 15), 7)
                    stray.setdefault(j, []).append((x - s.ox, y - s.oy))
        if stray:
            return "icon pixels in the caption rows %d to %d: %s" % (
                first - 2 - s.oy, last - s.oy,
                {j: "%d, first %s" % (len(v), v[0]) for j, v in sorted(stray.items())})
        return None

    with Session(args, "CaptionsClear", back=255, fore=16776960) as s:
        wait_shot(problem, 10, "captions clear of the icons", s.keep("toolbar"))

# ---- hover -------------------------------------------------------------------------------

# The face of a light grey button, as the sum of its channels.
FACE = sum(ole_rgb(LIGHT_GREY))


def edge_rows(s, shot, left):
    return s.button(left).edges(shot)


def raised_problem(s, shot, left):
    return s.button(left).raised_problem(shot)


def edged_problem(s, shot, left):
    return s.button(left).edged_problem(shot)


def sunken_problem(s, shot, left):
    return s.button(left).sunken_problem(shot)


def case_hover(args):
    """Over raises an edge; moving to the next button, and out of the window, brings every
    button back to its flat rest look exactly."""
    with Session(args, "Hover") as s:
        strip = (s.ox, s.oy, s.ox + ROW_END, s.oy + BUTTON_H)
        rest = Shot().region(*strip)
        for j in (0, 3):
            top, bottom = edge_rows(s, Shot(), PITCH_TWIPS * j)
            check(abs(top - FACE) < 30 and abs(bottom - FACE) < 30,
                  "button %d at rest shows an edge (%d / %d)" % (j, top, bottom))

        def raised(j):
            return lambda shot: raised_problem(s, shot, PITCH_TWIPS * j)

        s.hover(PITCH_TWIPS * 3)
        wait_shot(raised(3), 5, "hover on Home", s.keep("hover_home"))
        # Straight onto the neighbour: Home goes flat, Stop lights up.
        s.hover(PITCH_TWIPS * 4)
        shot = wait_shot(raised(4), 5, "hover on Stop", s.keep("hover_stop"))
        top, bottom = edge_rows(s, shot, PITCH_TWIPS * 3)
        check(abs(top - FACE) < 30, "Home stays lit after the pointer moved to Stop (%d)" % top)
        # One jump from the button into the title bar, out of the window's client area.
        sh("xdotool", "mousemove", str(s.ox + 300), str(max(s.oy - 10, 0)))
        wait_shot(lambda shot: None if shot.region(*strip) == rest else "a button stays lit",
                  5, "pointer out of the window", s.keep("left_window"))
        # And a jump from a button down into the page: the browser, not the strip.
        s.hover(PITCH_TWIPS * 1)
        wait_shot(raised(1), 5, "hover on Forward", s.keep("hover_forward"))
        s.park()
        wait_shot(lambda shot: None if shot.region(*strip) == rest else "a button stays lit",
                  5, "pointer onto the page", s.keep("left_to_page"))
        # Held down: sunken, dark above; released off the button: flat again.
        s.hover(PITCH_TWIPS * 2)
        wait_shot(raised(2), 5, "hover on Reload", s.keep("hover_reload"))
        sh("xdotool", "mousedown", "1")

        def sunken(shot):
            return sunken_problem(s, shot, PITCH_TWIPS * 2)

        wait_shot(sunken, 5, "Reload held down", s.keep("pressed_reload"))
        x, y = s.page_point()
        sh("xdotool", "mousemove", str(x), str(y + 100))
        # Dragged off, the button lets go of its sunken look before the release comes.
        wait_shot(lambda shot: None if sunken(shot) else "Reload stays sunken off the button",
                  5, "Reload dragged off", s.keep("dragged_off"))
        sh("xdotool", "mouseup", "1")
        s.park()
        wait_shot(lambda shot: None if shot.region(*strip) == rest else "a button stays down",
                  5, "released off the button", s.keep("released_off"))
        check(s.reader.alive(), "the reader ended")


# ---- commands ----------------------------------------------------------------------------

BACK, FORWARD, RELOAD, HOME, STOP, FIND, PRINT, ABOUT = (PITCH_TWIPS * j for j in range(8))


def case_navigation(args):
    """Links, then Back, Forward and Home move through the browser's history."""
    with Session(args, "Navigation") as s:
        s.click_button(BACK, "Back with no history")
        s.stays_on(HOME_BLUE, "Back with no history keeps the home page", 1.5)
        s.click_link("the home page's link")
        s.wait_page(MIDDLE_GREEN, "link to the middle page")
        s.click_link("the middle page's link")
        s.wait_page(LAST_ORANGE, "link to the last page")
        steps = [
            (BACK, "Back", MIDDLE_GREEN),
            (BACK, "Back again", HOME_BLUE),
            (FORWARD, "Forward", MIDDLE_GREEN),
            (FORWARD, "Forward again", LAST_ORANGE),
            (HOME, "Home", HOME_BLUE),
            # Home was a new navigation: the page before it is one step back.
            (BACK, "Back after Home", LAST_ORANGE),
        ]
        for left, what, colour in steps:
            s.click_button(left, what)
            s.wait_page(colour, what, 10)


def case_reload_stop(args):
    """Reload and Stop leave the shown page, and its history, as they were."""
    with Session(args, "ReloadStop") as s:
        s.click_link("the home page's link")
        s.wait_page(MIDDLE_GREEN, "link to the middle page")
        for left, what in ((RELOAD, "Reload"), (STOP, "Stop"), (RELOAD, "Reload again")):
            s.click_button(left, what)
            s.wait_page(MIDDLE_GREEN, "page after %s" % what, 5)
            s.stays_on(MIDDLE_GREEN, "page after %s" % what, 1)
        s.click_button(BACK, "Back after Reload")
        s.wait_page(HOME_BLUE, "Back after Reload and Stop", 10)


def case_find(args):
    """Find puts the keyboard in the browser's find bar: typed text finds the page's word."""
    with Session(args, "Find") as s:
        s.click_link("the home page's link")
        s.wait_page(MIDDLE_GREEN, "link to the middle page")
        # The find bar sits at the top right of the browser.
        bar = (s.ox + s.w - 420, s.oy + 58, s.ox + s.w - 2, s.oy + 58 + 40)
        before = differing(Shot(), *bar, MIDDLE_GREEN)
        s.click_button(FIND, "Find")
        # No click into the window first: the keystrokes must go where Find put the focus.
        eventually(wt.accessible_state(s.reader.pid, "find-entry", focused=True))
        sh("xdotool", "type", "--delay", "60", "lantern")
        count = wt.until(lambda: wt.accessible_texts(s.reader.pid).get("find-count"),
                         "1 of 3")
        check(count == "1 of 3", "find count after typing 'lantern': %r" % count)
        after = differing(Shot(s.keep("find_bar")), *bar, MIDDLE_GREEN)
        check(after > before + 500, "no find bar drawn at the top right (%d -> %d pixels)"
              % (before, after))
        # Enter steps to the next match; the bar stays and so does the page.
        sh("xdotool", "key", "Return")
        count = wt.until(lambda: wt.accessible_texts(s.reader.pid).get("find-count"),
                         "2 of 3")
        check(count == "2 of 3", "Enter lost the matches, or did not step to the second: %r"
              % count)
        s.wait_page(MIDDLE_GREEN, "page after Enter in the find bar", 5)
        check(s.reader.alive(), "the reader ended")


def case_print(args):
    """Print opens the print dialog, which Escape closes; the reader carries on."""
    with Session(args, "Print") as s:
        s.click_button(PRINT, "Print")
        dialog = wt.find_window("Print", 20)
        sh("xdotool", "windowactivate", "--sync", dialog)
        sh("xdotool", "key", "Escape")
        check(wt.window_gone(dialog), "the print dialog stays after Escape")
        s.click_link("the home page's link")
        s.wait_page(MIDDLE_GREEN, "link after the print dialog")
        s.click_button(HOME, "Home after printing")
        s.wait_page(HOME_BLUE, "Home after the print dialog", 10)


ABOUT_TEXTS = {
    "lbltitle": TITLE,
    "lblauhor": "Tess Tester",
    "compdate": "2024-07-02",
    "lblEmail": "tess@example.org",
    "lblWeb": "https://example.org/toolbar",
    "lblCopy(0)": "Line of copyright one",
    "lblCopy(1)": "Line of copyright two",
    "lblCopy(2)": "Line of copyright three",
}


def about_problem(pid):
    texts = wt.accessible_texts(pid)
    wrong = {k: (v, texts.get(k)) for k, v in ABOUT_TEXTS.items() if texts.get(k) != v}
    return wrong or None


def case_about(args):
    """About shows the record's texts modally; Close hides it, About shows it again the
    same, and closing the main window afterwards ends the program with status 0."""
    with Session(args, "About") as s:
        s.click_link("the home page's link")
        s.wait_page(MIDDLE_GREEN, "link to the middle page")
        for showing, close_with in ((1, "alt+c"), (2, "click")):
            s.click_button(ABOUT, "About (%d)" % showing)
            about = wt.find_window("Vellumo Info...", 10)
            wrong = about_problem(s.reader.pid)
            check(wrong is None, "About texts, showing %d (wanted, seen): %r" % (showing, wrong))
            ax, ay, aw, ah = wt.client_origin(about)
            # The white top panel (379 x 238 px): its corners, clear of every label.
            wt.wait_pixels([(ax + 4, ay + 4, WHITE), (ax + aw - 5, ay + 200, WHITE),
                            (ax + 4, ay + 230, WHITE)], 5, "About panel",
                           s.keep("about_%d" % showing))
            if showing == 1:
                # Modal: a click on the main window's Home button does nothing meanwhile.
                sh("xdotool", "mousemove", str(s.button_left(HOME) + 30), str(s.oy + 20),
                   "click", "1")
                holds(lambda: None if wt.window_exists("Vellumo Info...") else
                      "the About window went away on a click in the main window", 1)
                check(wt.find_window("Vellumo Info...", 2) == about,
                      "the About window went away on a click in the main window")
                sh("xdotool", "windowactivate", "--sync", about)
                sh("xdotool", "key", "--clearmodifiers", "alt+c")
            else:
                # The Close button: 4620, 4620 twips, 885 x 350.
                sh("xdotool", "mousemove", str(ax + 308 + 29), str(ay + 308 + 11), "click", "1")
            check(wt.window_gone(about), "%s did not hide the About window" % close_with)
            check(s.reader.alive(), "the reader ended when the About window closed")
            s.park()
            s.wait_page(MIDDLE_GREEN, "page after About (%d)" % showing, 5)
        wt.press(s.wid, "alt+F4")
        status = s.reader.wait(5)
        check(status == 0, "closing the main window: exit status %r, wanted 0" % status)


# ---- narrow windows ----------------------------------------------------------------------

def frame_width(wid, inner_width):
    """The window's outer width in pixels: its inner width and the frame's sides."""
    extents = sh("xprop", "-id", wid, "_NET_FRAME_EXTENTS").stdout
    sides = [int(v) for v in extents.split("=")[-1].split(",")] if "=" in extents else [0, 0]
    return inner_width + sides[0] + sides[1]


def resize(s, width, height):
    sh("xdotool", "windowsize", s.wid, str(width), str(height))

    def sized():
        s.ox, s.oy, s.w, s.h = wt.client_origin(s.wid)
        return None if (s.w, s.h) == (width, height) else "window %dx%d" % (s.w, s.h)

    eventually(sized, 5)


def narrow_problem(s, shot, buttons):
    """None when the strip of a window s.w wide shows every button whole (where the window
    reaches) and the logo only where no button stands: from its designed left edge (the
    outer width less 2435 twips), cut at the buttons' right edge, hidden once covered."""
    row_end = min(ROW_END, s.w)
    logo_left = frame_width(s.wid, s.w) - round(2435 / 15)
    logo_right = logo_left + 154
    purple = [x for x in range(s.ox, s.ox + s.w) if near(shot.at(x, s.oy + 26), LOGO_PURPLE, 24)]
    if logo_right <= ROW_END:
        if purple:
            return "logo pixels at x %d..%d, where the buttons cover it all" % (
                purple[0] - s.ox, purple[-1] - s.ox)
    else:
        want = list(range(s.ox + max(logo_left, ROW_END), s.ox + min(logo_right, s.w)))
        if purple != want:
            return "logo at x %s, wanted %d..%d" % (
                "%d..%d" % (purple[0] - s.ox, purple[-1] - s.ox) if purple else "nowhere",
                want[0] - s.ox, want[-1] - s.ox)
    bg = ole_rgb(LIGHT_GREY)
    for j in buttons:
        x0 = s.button_left(PITCH_TWIPS * j)
        l, t, r, b = ICON_BOX
        if x0 + r > s.ox + row_end:
            continue
        if differing(shot, x0 + l, s.oy + t, x0 + r, s.oy + b, bg) < 80:
            return "button %d at x %d: no icon" % (j, x0 - s.ox)
        l, t, r, b = CAPTION_BOX
        ink = [p for row in shot.region(x0 + l, s.oy + t, x0 + r, s.oy + b) for p in row
               if near(p, (0, 0, 0), 60)]
        if len(ink) < 15:
            return "button %d at x %d: no caption" % (j, x0 - s.ox)
    return None


def bar_problem(s, idents):
    """None when each control of the find bar lies wholly inside the window."""
    found = {}

    def visit(node):
        if node.get_accessible_id() in idents:
            found[node.get_accessible_id()] = node

    wt.walk_process(s.reader.pid, visit)
    Atspi = wt.atspi()
    for ident in idents:
        if ident not in found:
            return "no %s" % ident
        ext = found[ident].get_extents(Atspi.CoordType.SCREEN)
        if ext.width <= 0 or ext.x < s.ox or ext.x + ext.width > s.ox + s.w:
            return "%s at x %d..%d, the window %d..%d" % (
                ident, ext.x - s.ox, ext.x + ext.width - s.ox, 0, s.w)
    return None


def case_narrow(args):
    """Narrow windows: the logo, anchored at the right, yields to the buttons it would cover
    (cut at their right edge, then hidden), and the buttons under its place stay whole and
    answer clicks; the find bar fits in both its modes; maximised again, the strip is the
    same as before to the pixel."""
    with Session(args, "Narrow") as s:
        strip = (s.ox, s.oy, s.ox + s.w, s.oy + BUTTON_H)
        before = wt.wait_shot(lambda shot: toolbar_problem(s, shot, designed_lefts(("",) * 8),
                                                           LIGHT_GREY, BUTTON_TEXT),
                              10, "maximised toolbar", s.keep("maximised")).region(*strip)
        maximised = (s.w, s.h)
        sh("xdotool", "mousemove", str(s.ox + s.w // 2), str(max(s.oy - 8, 0)),
           "click", "--repeat", "2", "--delay", "80", "1")
        eventually(lambda: None if wt.client_origin(s.wid)[2:] != maximised else
                   "the window stays maximised", 5)
        for width in (700, 640, 600, 512, 480, 400, 360):
            resize(s, width, 420)
            s.park()
            wait_shot(lambda shot: narrow_problem(s, shot, range(8)), 10,
                      "toolbar %d px wide" % width, s.keep("narrow_%d" % width))
            Shot(s.keep("narrow_%d" % width))
        # 512 px: the logo's place covers Print and About, which still take a click.
        resize(s, 512, 420)
        wait_shot(lambda shot: narrow_problem(s, shot, range(8)), 10, "toolbar 512 px wide",
                  s.keep("narrow_512_again"))
        s.click_button(ABOUT, "About in a narrow window")
        about = wt.find_window("Vellumo Info...", 10)
        sh("xdotool", "windowactivate", "--sync", about)
        sh("xdotool", "key", "--clearmodifiers", "alt+c")
        check(wt.window_gone(about), "Close did not hide the About window")
        # 400 px: Find, under the logo's place, opens the bar, which fits in both modes.
        resize(s, 400, 420)
        s.park()
        wait_shot(lambda shot: narrow_problem(s, shot, range(8)), 10, "toolbar 400 px wide",
                  s.keep("narrow_400_again"))
        s.click_button(FIND, "Find in a narrow window")
        eventually(wt.accessible_state(s.reader.pid, "find-entry", focused=True))
        bar = ("find-mode", "find-entry", "find-count", "find-close")
        Shot(s.keep("find_bar_400"))
        eventually(lambda: bar_problem(s, bar), 5)
        sh("xdotool", "key", "--clearmodifiers", "ctrl+shift+f")
        sh("xdotool", "type", "--delay", "60", "page")
        eventually(lambda: bar_problem(s, bar[:2] + ("find-close", "book-search-results")), 10)
        Shot(s.keep("book_search_400"))
        sh("xdotool", "key", "Escape")
        # Maximised again: the strip as it was, pixel for pixel.
        sh("xdotool", "mousemove", str(s.ox + s.w // 2), str(max(s.oy - 8, 0)),
           "click", "--repeat", "2", "--delay", "80", "1")
        eventually(lambda: None if wt.client_origin(s.wid)[2:] == maximised else
                   "the window is not maximised again", 5)
        s.ox, s.oy, s.w, s.h = wt.client_origin(s.wid)
        s.park()
        wait_shot(lambda shot: None if shot.region(*strip) == before else
                  "the strip differs from the first one", 10, "maximised again",
                  s.keep("maximised_again"))
        check(s.reader.alive(), "the reader ended")


CASES = {"layout_" + name: (lambda args, n=name: case_layout(args, n)) for name in LAYOUTS}
CASES.update({
    "layout_across_restore": case_layout_across_restore,
    "captions_clear": case_captions_clear,
    "hover": case_hover,
    "navigation": case_navigation,
    "reload_stop": case_reload_stop,
    "find": case_find,
    "print": case_print,
    "about": case_about,
    "narrow": case_narrow,
})


if __name__ == "__main__":
    sys.exit(wt.main(CASES))
