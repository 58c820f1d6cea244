#!/usr/bin/python3
"""Makes docs/screenshot.png: the reader on the sample book, maximised on a 1024 x 768
screen of its own (Xvfb with openbox and a session bus), taken once the home page shows
and nothing more is drawn.
Usage: make_screenshot.py --reader R --bookpack B [--out docs/screenshot.png]"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # run by hand: no compiled files in the source tree
import harness  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SAMPLE = os.path.join(TOP, "examples", "sample-book")
TITLE = "A Little Guide to Lighthouses"
SAMPLE_TEAL = (0x1F, 0x6F, 0x8B)


def start_display(started):
    """Starts Xvfb on a display number it picks itself and points DISPLAY at it."""
    read_end, write_end = os.pipe()
    started.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"],
                                    pass_fds=(write_end,), stderr=subprocess.DEVNULL))
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    harness.check(number.isdigit(), "Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    harness.eventually(lambda: None if harness.sh("xdpyinfo").returncode == 0 else
                       "the display does not answer")


def wm_running():
    out = harness.sh("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
    return None if "window id" in out else "no window manager yet"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reader", required=True)
    parser.add_argument("--bookpack", required=True)
    parser.add_argument("--out", default=os.path.join(TOP, "docs", "screenshot.png"))
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vellumo-shot-")
    book = harness.pack_book(args.bookpack, args.reader, os.path.join(work, "SampleBook"),
                             os.path.join(SAMPLE, "record.txt"), os.path.join(SAMPLE, "pages"),
                             logo=os.path.join(SAMPLE, "art", "logo.bmp"),
                             icon=os.path.join(SAMPLE, "art", "icon.ico"))
    started = []
    reader = None
    try:
        start_display(started)
        started.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        harness.eventually(wm_running)
        # The reader runs with a session bus of its own, in its own process group.
        reader = harness.Program(["dbus-run-session", "--", book], work)
        harness.find_window(TITLE, 30)
        # Pointer off the toolbar, so that no button shows its hover edge.
        harness.move(1000, 700)
        harness.wait_pixels([(20, 400, SAMPLE_TEAL)], 20, "the sample home page",
                            os.path.join(work, "home.ppm"))
        # The page's text and the toolbar's last redraws land: two shots in a row agree.
        last = [None]

        def steady():
            pixels = harness.Shot().pixels
            same, last[0] = pixels == last[0], pixels
            return None if same else "the screen keeps changing"

        harness.eventually(steady, 10, interval=0.3)
        subprocess.run(["import", "-window", "root", "-depth", "8",
                        "-define", "png:compression-level=9", args.out], check=True, timeout=20)
        print("wrote %s (%d bytes)" % (args.out, os.path.getsize(args.out)))
        return 0
    except harness.Failure as e:
        print("make_screenshot: %s" % e, file=sys.stderr)
        return 1
    finally:
        if reader:
            reader.close()
        for proc in reversed(started):
            proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()


if __name__ == "__main__":
    sys.exit(main())
