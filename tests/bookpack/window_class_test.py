#!/usr/bin/python3
"""Packs the sample book with its desktop files, runs it under the X display and checks
that its window's WM_CLASS is the book's id, the StartupWMClass of its .desktop file, so
the desktop matches the two. window_class_test.py --reader R --bookpack B --sample DIR
--work DIR. Exits 77 (skipped) without a display."""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys

import harness  # tests/window, on PYTHONPATH

SKIP = harness.SKIP


def main():
    ap = argparse.ArgumentParser()
    for name in ("--reader", "--bookpack", "--sample", "--work"):
        ap.add_argument(name, required=True)
    args = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        print("no X display; run under scripts/with-display")
        return SKIP
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    book = os.path.join(args.work, "Lighthouses")
    share = os.path.join(args.work, "share")
    s = args.sample
    subprocess.run([args.bookpack, "-o", book, "--record", os.path.join(s, "record.txt"),
                    "--logo", os.path.join(s, "art", "logo.bmp"), "--icon",
                    os.path.join(s, "art", "icon.ico"), "--reader", args.reader,
                    "--desktop", share, os.path.join(s, "pages")],
                   check=True, stdout=subprocess.DEVNULL)
    entries = glob.glob(os.path.join(share, "applications", "*.desktop"))
    if len(entries) != 1:
        raise SystemExit("expected one .desktop file, found %r" % entries)
    with open(entries[0]) as f:
        wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
    if os.path.basename(entries[0]) != wm_class + ".desktop":
        raise SystemExit("the .desktop file %s is not named after %s" % (entries[0], wm_class))

    proc = subprocess.Popen([book], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        try:
            wid = harness.find_window("A Little Guide to Lighthouses")
        except harness.Failure:
            raise SystemExit("the book's window did not appear")
        prop = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True,
                              text=True, check=True).stdout.strip()
        expected = 'WM_CLASS(STRING) = "%s", "%s"' % (wm_class, wm_class)
        if prop != expected:
            raise SystemExit("WM_CLASS is %r, expected %r" % (prop, expected))
        print("ok:", prop)
        return 0
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
