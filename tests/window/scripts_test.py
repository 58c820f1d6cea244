#!/usr/bin/python3
"""A book whose record is in Arabic and Japanese (UTF-8, with its byte-order mark), under a
real X display: the title bar, the toolbar's captions and the About window show the very
texts, drawn with the fonts that have them, each caption inside its own button. One case
per call: scripts_test.py CASE --reader R --bookpack B --work DIR. Exits 77 without a
display."""

import os
import subprocess
import sys

import harness as wt
from harness import check, wait_shot

HERE = os.path.dirname(os.path.abspath(__file__))
BOOK = os.path.join(HERE, "books", "nav")
HOME_BLUE = (0x20, 0x50, 0xA0)
PITCH, BUTTON_W = 60, 61           # pixels: 900 and 915 twips
CAPTION_TOP, CAPTION_BOTTOM = 36, 51  # the caption box's rows, two to spare on each side

TITLE = "\u0645\u0646\u0627\u0631\u0629 \u0627\u0644\u0625\u0633\u0643\u0646\u062f\u0631\u064a\u0629 \u706f\u53f0\u306e\u672c"
AUTHOR = "\u0645\u0624\u0644\u0641 \u0627\u0644\u0643\u062a\u0627\u0628"
COPYRIGHT = "\u8457\u4f5c\u6a29 \u00a9 2024 \u706f\u53f0\u793e"
CAPTIONS = ["\u0631\u062c\u0648\u0639", "\u9032\u3080", "\u518d\u8aad\u8fbc", "\u30db\u30fc\u30e0",
            "\u505c\u6b62", "\u691c\u7d22", "\u5370\u5237", "\u60c5\u5831"]
RED, CYAN = 255, 16776960  # the strip and the captions, as OLE colours


def pack(args):
    fields = wt.read_record(os.path.join(BOOK, "record.txt"))
    fields[0], fields[1], fields[6] = TITLE, AUTHOR, COPYRIGHT
    fields[9:17] = CAPTIONS
    fields[17], fields[18] = str(RED), str(CYAN)
    record = os.path.join(args.work, "record.txt")
    with open(record, "wb") as f:
        f.write(b"\xef\xbb\xbf" + ";".join(fields).encode("utf-8") + b"\n")
    out = os.path.join(args.work, "ScriptsBook")
    r = subprocess.run([args.bookpack, "-o", out, "--record", record, "--reader", args.reader,
                        "--force", os.path.join(BOOK, "pages")],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, "bookpack failed: %s" % r.stderr)
    check("record-encoding" not in r.stderr, "bookpack warned: %s" % r.stderr)
    return out


def unknown_glyphs(text):
    """How many characters of text no installed font has (Pango's own fallback), so that
    a failure below is the reader's and not the machine's."""
    import gi
    gi.require_version("Pango", "1.0")
    gi.require_version("PangoCairo", "1.0")
    from gi.repository import Pango, PangoCairo
    layout = Pango.Layout.new(PangoCairo.FontMap.get_default().create_context())
    layout.set_font_description(Pango.FontDescription.from_string("Sans 8"))
    layout.set_text(text, -1)
    return layout.get_unknown_glyphs_count()


def objects_of(pid):
    """accessible id -> AT-SPI object, once the toolbar's buttons are there."""
    found = {}

    def probe():
        found.clear()
        wt.walk_process(pid, lambda n: found.setdefault(n.get_accessible_id(), n)
                        if n.get_accessible_id() else None)
        return None if "ButtonEx1(7)" in found else "no accessible toolbar yet"

    wt.eventually(probe, timeout=10)
    return found


def case_arabic_japanese_record(args):
    for text in [TITLE, AUTHOR, COPYRIGHT] + CAPTIONS:
        check(unknown_glyphs(text) == 0,
              "no font on this machine draws %r (scripts/install-deps installs them)" % text)
    reader = wt.Program(pack(args), args.work)
    try:
        # The title bar: the title itself, not its bytes read as Windows-1252.
        wid = wt.find_window(TITLE)
        ox, oy, _, _ = wt.client_origin(wid)

        def ink(p):
            # Cyan smoothed over red: green = blue = 255 - red (the bare strip counts too).
            r, g, b = p
            return abs(g - b) <= 6 and abs(r + g - 255) <= 12 and r < 200

        def captions(shot):
            # Each caption drawn (enough ink for its glyphs) and within its own button.
            for i, caption in enumerate(CAPTIONS):
                left = i * PITCH
                xs = [x for y in range(CAPTION_TOP, CAPTION_BOTTOM)
                      for x in range(left, left + BUTTON_W) if ink(shot.at(ox + x, oy + y))]
                if len(xs) < 12 * len(caption):
                    return "caption %d (%s): %d ink pixels, too few for its glyphs" % (
                        i, caption, len(xs))
                if min(xs) <= left or max(xs) >= left + BUTTON_W - 1:
                    return "caption %d reaches its button's edge (%d to %d of %d to %d)" % (
                        i, min(xs), max(xs), left, left + BUTTON_W - 1)
            return None

        wait_shot(captions, 15, "the eight captions", os.path.join(args.work, "toolbar.ppm"))

        found = objects_of(reader.pid)
        names = [found["ButtonEx1(%d)" % i].get_name() for i in range(8)]
        check(names == CAPTIONS, "the buttons are named %r" % names)

        check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
        about = wt.find_window("Vellumo Info...", 10)
        for ident, text in (("lbltitle", TITLE), ("lblauhor", AUTHOR), ("lblCopy(0)", COPYRIGHT)):
            wt.until(lambda: wt.accessible_texts(reader.pid).get(ident), text)
            seen = wt.accessible_texts(reader.pid).get(ident)
            check(seen == text, "the About window's %s reads %r, not %r" % (ident, seen, text))
        # The title, right to left then Japanese, drawn inside the About window.
        Atspi = wt.atspi()
        objects = objects_of(reader.pid)
        ax, ay, aw, ah = wt.client_origin(about)
        box = objects["lbltitle"].get_extents(Atspi.CoordType.SCREEN)
        check(box.width > 0 and box.x >= ax and box.x + box.width <= ax + aw,
              "the title's label (%d, %d, %d x %d) leaves the About window (%d, %d, %d x %d)" % (
                  box.x, box.y, box.width, box.height, ax, ay, aw, ah))
        wt.Shot(os.path.join(args.work, "about.ppm"))
        wt.press(about, "Escape")
        check(wt.window_gone(about), "Escape did not close the About window")
        wt.press(wid, "ctrl+w")
        check(reader.wait(10) == 0, "the reader did not end with 0")
    finally:
        reader.close()


CASES = {"arabic_japanese_record": case_arabic_japanese_record}

if __name__ == "__main__":
    sys.exit(wt.main(CASES))
