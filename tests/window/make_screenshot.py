#!/usr/bin/python3
"""Makes docs/screenshot.png: the reader on the sample book, maximised on a 1024 x 768
screen of its own (Xvfb with openbox and a session bus), taken once the home page shows.
Usage: make_screenshot.py --reader R --bookpack B [--out docs/screenshot.png]"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
SAMPLE = os.path.join(TOP, "examples", "sample-book")
TITLE = "A Little Guide to Lighthouses"
SAMPLE_TEAL = (0x1F, 0x6F, 0x8B)


def free_display():
    num = 120
    while os.path.exists("/tmp/.X%d-lock" % num) or os.path.exists("/tmp/.X11-unix/X%d" % num):
        num += 1
    return ":%d" % num


def pixel(display, x, y):
    out = subprocess.run(["import", "-display", display, "-window", "root", "-crop",
                          "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         capture_output=True, text=True, timeout=20).stdout
    # "0,0: (31,111,139)  #1F6F8B  srgb(31,111,139)"
    digits = out.splitlines()[-1].split("(")[1].split(")")[0].split(",")
    return tuple(int(float(d)) for d in digits[:3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reader", required=True)
    parser.add_argument("--bookpack", required=True)
    parser.add_argument("--out", default=os.path.join(TOP, "docs", "screenshot.png"))
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vellumo-shot-")
    book = os.path.join(work, "SampleBook")
    subprocess.run([args.bookpack, "-o", book, "--record", os.path.join(SAMPLE, "record.txt"),
                    "--logo", os.path.join(SAMPLE, "art", "logo.bmp"),
                    "--icon", os.path.join(SAMPLE, "art", "icon.ico"), "--reader", args.reader,
                    os.path.join(SAMPLE, "pages")], check=True, timeout=30)

    display = free_display()
    env = dict(os.environ, DISPLAY=display)
    started = []
    try:
        started.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"], stderr=subprocess.DEVNULL))
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        started.append(subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        reader = subprocess.Popen(["dbus-run-session", "--", book], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        started.append(reader)
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                        "^%s$" % TITLE], env=env, capture_output=True, timeout=30)
        # Pointer off the toolbar, so that no button shows its hover edge.
        subprocess.run(["xdotool", "mousemove", "1000", "700"], env=env)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and pixel(display, 20, 400) != SAMPLE_TEAL:
            time.sleep(0.3)
        if pixel(display, 20, 400) != SAMPLE_TEAL:
            print("the sample home page did not show", file=sys.stderr)
            return 1
        time.sleep(1)  # let the page's text and the toolbar's last redraws land
        subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8",
                        "-define", "png:compression-level=9", args.out], check=True, timeout=20)
        print("wrote %s (%d bytes)" % (args.out, os.path.getsize(args.out)))
        return 0
    finally:
        for proc in reversed(started):
            if proc.poll() is not None:
                continue
            # The reader runs in its own session with its bus; the servers are single.
            if proc is started[-1] and proc.args[0] == "dbus-run-session":
                os.killpg(proc.pid, 15)
            else:
                proc.terminate()
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()

if __name__ == "__main__":
    sys.exit(main())
