#!/usr/bin/python3
"""Start-up figures, as a user sees them: the time from the fork to pixels on the screen,
and the PSS of the whole process tree at that moment, for

  floor   a plain maximised GTK 3 window painted with the page's colour (floor-window),
  engine  a bare WebKitGTK window set up as the reader's engine is (bare-webview), on the
          home page as a file,
  reader  the reader on the sample book (one or more builds of it, --reader NAME=EXE),

run alternately (the order turns every round) after one warm-up round. screen-watch copies
the screen every few milliseconds: the window is shown when the toolbar's strip colour
fills the top right of the screen (the window laid out at its full size), or the floor's
colour its lower right; the page is shown when the page's colour fills the lower right.
A white browser area before the page is counted as a flash.

    scripts/with-display /usr/bin/python3 bench/startup/run.py --build build [-n 10]
        [--reader before=/path/to/old/vellumo-reader --reader after=build/vellumo-reader]
"""

import argparse
import os
import re
import statistics
import shutil
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Areas in fractions of the screen (x0, y0, x1, y1).
TOP_RIGHT = "0.72,0,1,0.1"  # the strip right of the buttons, the logo within it
LOWER_RIGHT = "0.55,0.55,0.95,0.9"  # page text stays top left; the status bar is below
BROWSER = "0.1,0.2,0.9,0.9"


def ole_to_rgb(value):
    value = int(value)
    if value < 0 or value & 0x80000000:
        return None  # a system colour: give --strip-colour
    return "%02x%02x%02x" % (value & 0xFF, value >> 8 & 0xFF, value >> 16 & 0xFF)


def page_colour(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    m = re.search(r"background(?:-color)?\s*:\s*#([0-9a-fA-F]{6})", text)
    return m.group(1).lower() if m else None


def watch(args, cmd, cues, env, shots=None):
    watcher = [os.path.join(args.build, "screen-watch"), "--interval-ms", str(args.interval_ms),
               "--settle", str(args.settle)]
    for cue in cues:
        watcher += ["--cue", cue]
    watcher += ["--flash", "white=ffffff:5%@" + BROWSER]
    if shots:
        os.makedirs(shots, exist_ok=True)
        watcher += ["--shots", shots]
        if args.frames:
            watcher += ["--frames", shots]
    proc = subprocess.run(watcher + ["--"] + cmd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    out = {"cue": {}, "pss": {}, "uss": {}, "marks": {}}
    start = None
    for line in proc.stdout.decode().splitlines():
        f = line.split()
        if f[0] == "start":
            start = float(f[1])
        elif f[0] == "cue":
            out["cue"][f[1]] = float(f[2])
            out["pss"][f[1]] = int(f[3])
            out["uss"][f[1]] = int(f[4])
        elif f[0] == "flash":
            out["flash"] = float(f[2])
        elif f[0] == "settled":
            out["settled"] = int(f[1])
            out["settled_uss"] = int(f[2])
    if proc.returncode != 0:
        raise RuntimeError("%s: %s" % (cmd[0], proc.stderr.decode()[-800:]))
    for line in proc.stderr.decode(errors="replace").splitlines():
        m = re.match(r"VELLUMO_([A-Z]+) ([0-9.]+)$", line)
        if m and start is not None and m.group(1) not in out["marks"]:
            out["marks"][m.group(1)] = float(m.group(2)) - start
    return out


def summary(values, scale=1.0, fmt="%.3f"):
    if not values:
        return "-"
    v = [x * scale for x in values]
    return (fmt + " (" + fmt + "-" + fmt + ")") % (statistics.median(v), min(v), max(v))


def uptime():
    return subprocess.run(["uptime"], stdout=subprocess.PIPE).stdout.decode().strip()


def grow_book(pages, out, mib):
    """A copy of the book's pages with about mib MiB more: 2,000 pages of text, and the
    rest as 32 large pictures (random bytes), in subfolders that nothing links to."""
    if os.path.isdir(out):
        shutil.rmtree(out)
    shutil.copytree(pages, out)
    os.makedirs(os.path.join(out, "more"))
    os.makedirs(os.path.join(out, "pictures"))
    paragraph = "<p>%s</p>\n" % ("The keeper trims the wick and fills the lamp with oil. " * 8)
    page = "<html><head><title>Page %%d</title></head><body>%s</body></html>" % (paragraph * 40)
    written = 0
    for i in range(2000):
        text = (page % i).encode()
        with open(os.path.join(out, "more", "page-%04d.htm" % i), "wb") as f:
            f.write(text)
        written += len(text)
    piece = max(0, mib * (1 << 20) - written) // 32
    block = os.urandom(1 << 20)
    for i in range(32):
        with open(os.path.join(out, "pictures", "picture-%02d.jpg" % i), "wb") as f:
            for _ in range(piece >> 20):
                f.write(block)
            f.write(block[:piece & ((1 << 20) - 1)])
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--book", default=os.path.join(TOP, "examples", "sample-book"))
    parser.add_argument("--reader", action="append", default=[],
                        help="NAME=PATH of a vellumo-reader to pack the book with (repeatable);"
                        " default reader=BUILD/vellumo-reader")
    parser.add_argument("-n", type=int, default=10, help="counted runs of each program")
    parser.add_argument("--big-mib", type=int, default=0,
                        help="also run each reader on the book grown to about this many MiB"
                        " (2,000 pages and large pictures added, none of them on the home page),"
                        " to see whether start-up grows with the book")
    parser.add_argument("--interval-ms", type=float, default=3)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the page before the PSS is read again")
    parser.add_argument("--strip-colour", help="RRGGBB of the toolbar (default: the record's)")
    parser.add_argument("--page-colour", help="RRGGBB of the home page (default: its CSS)")
    parser.add_argument("--accel", action="store_true", help="accelerated compositing")
    parser.add_argument("--sandbox", action="store_true",
                        help="the engine window with WebKit's sandbox on, as the reader has it")
    parser.add_argument("--marks", action="store_true",
                        help="also the programs' own VELLUMO_* marks (VELLUMO_BENCH=1)")
    parser.add_argument("--shots", help="directory for screenshots of the last round")
    parser.add_argument("--frames", action="store_true",
                        help="with --shots: every change of the screen in the last round too")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("run under scripts/with-display")

    with open(os.path.join(args.book, "record.txt"), "rb") as f:
        record = f.read().decode("cp1252").split(";")
    home = record[2]
    strip = args.strip_colour or ole_to_rgb(record[17])
    pages = os.path.join(args.book, "pages")
    page = next(os.path.join(pages, n) for n in os.listdir(pages) if n.lower() == home.lower())
    colour = args.page_colour or page_colour(page)
    if not strip or not colour:
        sys.exit("give --strip-colour and --page-colour")

    work = os.path.join(args.build, "bench-startup")
    os.makedirs(work, exist_ok=True)
    readers = args.reader or ["reader=" + os.path.join(args.build, "vellumo-reader")]
    programs = [("floor", [os.path.join(args.build, "floor-window"), colour],
                 ["window=%s:80%%@%s" % (colour, LOWER_RIGHT)]),
                ("engine", [os.path.join(args.build, "bare-webview"), page],
                 ["page=%s:80%%@%s" % (colour, LOWER_RIGHT)])]
    books = [("", pages)]
    if args.big_mib:
        books.append(("-big", grow_book(pages, os.path.join(work, "big-pages"), args.big_mib)))
    for spec in readers:
        name, exe = spec.split("=", 1)
        for suffix, folder in books:
            book = os.path.join(work, "Book-" + name + suffix)
            pack = [os.path.join(args.build, "bookpack"), "-o", book, "--record",
                    os.path.join(args.book, "record.txt"), "--reader", exe]
            for flag, art in (("--logo", "logo.bmp"), ("--icon", "icon.ico")):
                if os.path.exists(os.path.join(args.book, "art", art)):
                    pack += [flag, os.path.join(args.book, "art", art)]
            # The grown book's added files draw warnings (nothing links to them).
            subprocess.run(pack + [folder], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL if suffix else None)
            programs.append((name + suffix, [book],
                             ["window=%s:15%%@%s" % (strip, TOP_RIGHT),
                              "page=%s:80%%@%s" % (colour, LOWER_RIGHT)]))

    # The readers keep their reading state in a folder of the run's own.
    env = dict(os.environ, VELLUMO_BENCH_ACCEL="on" if args.accel else "off",
               VELLUMO_BENCH_SANDBOX="on" if args.sandbox else "off",
               XDG_STATE_HOME=os.path.join(work, "state"))
    if args.marks or args.accel:
        env["VELLUMO_BENCH"] = "1"
    load_before = uptime()
    results = {name: [] for name, _, _ in programs}
    for round_ in range(args.n + 1):
        k = round_ % len(programs)
        for name, cmd, cues in programs[k:] + programs[:k]:
            shots = os.path.join(args.shots, name) if args.shots and round_ == args.n else None
            r = watch(args, cmd, cues, env, shots)
            if round_ > 0:  # the first round warms the caches and the session's services
                results[name].append(r)
            time.sleep(0.2)
    load_after = uptime()

    print("book %s, home page %s (#%s), strip #%s; %d runs each after a warm-up, alternating;"
          " acceleration %s, engine sandbox %s" % (args.book, home, colour, strip, args.n,
                                                    "on" if args.accel else "off",
                                                    "on" if args.sandbox else "off"))
    print("load before: %s" % load_before)
    print("load after:  %s" % load_after)
    print("seconds from fork; median (min-max); MiB of the process tree: PSS, and USS (its"
          " private pages, which other programs do not move)")
    print("%-8s %-22s %-22s %-15s %-15s %-15s %s" % (
        "program", "window shown", "page shown", "PSS at page", "PSS %g s later" % args.settle,
        "USS then", "white flashes"))
    med = {}
    for name, _, _ in programs:
        rs = results[name]
        window = [r["cue"]["window"] for r in rs if "window" in r["cue"]]
        shown = [r["cue"].get("page", r["cue"].get("window")) for r in rs]
        pss = [r["pss"].get("page", r["pss"].get("window")) for r in rs]
        settled = [r["settled"] for r in rs if "settled" in r]
        uss = [r["settled_uss"] for r in rs if "settled_uss" in r]
        flashes = [r["flash"] for r in rs if "flash" in r]
        med[name] = {"window": statistics.median(window) if window else None,
                     "page": statistics.median(shown), "pss": statistics.median(pss),
                     "settled": statistics.median(settled) if settled else None,
                     "uss": statistics.median(uss) if uss else None}
        print("%-8s %-22s %-22s %-15s %-15s %-15s %d of %d%s" % (
            name, summary(window), summary(shown), summary(pss, 1 / 1024, "%.0f"),
            summary(settled, 1 / 1024, "%.0f"), summary(uss, 1 / 1024, "%.0f"), len(flashes),
            len(rs),
            (" (median %.3f)" % statistics.median(flashes)) if flashes else ""))
    for name, _, _ in programs[2:]:
        m = med[name]
        print("%s: window / floor %.2f, page / engine %.2f, PSS / engine %.2f at the page and"
              " %.2f settled, USS / engine %.2f" % (
                  name, m["window"] / med["floor"]["window"], m["page"] / med["engine"]["page"],
                  m["pss"] / med["engine"]["pss"], m["settled"] / med["engine"]["settled"],
                  m["uss"] / med["engine"]["uss"]))
    for name, _, _ in programs:
        if name.endswith("-big") and name[:-4] in med:
            big, small = med[name], med[name[:-4]]
            print("%s / %s: window %.2f, page %.2f, PSS at the page %.2f, PSS settled %.2f,"
                  " USS %.2f" % (name, name[:-4], big["window"] / small["window"],
                                 big["page"] / small["page"], big["pss"] / small["pss"],
                                 big["settled"] / small["settled"], big["uss"] / small["uss"]))
    # Memory moves with whatever else maps the engine's libraries, within a run too: the
    # ratio of one round's neighbouring runs is steadier than the ratio of medians.
    for name, _, _ in programs[2:]:
        ratios = [r["settled"] / e["settled"] for r, e in zip(results[name], results["engine"])
                  if "settled" in r and "settled" in e]
        if ratios:
            print("%s: PSS / engine 1 s after the page, per round: median %.2f (%.2f-%.2f)" % (
                name, statistics.median(ratios), min(ratios), max(ratios)))
    if args.marks:
        print("the programs' own marks, seconds from fork (medians):")
        for name, _, _ in programs:
            marks = {}
            for r in results[name]:
                for k, v in r["marks"].items():
                    marks.setdefault(k, []).append(v)
            print("  %-8s %s" % (name, "  ".join(
                "%s %.3f" % (k, statistics.median(v))
                for k, v in sorted(marks.items(), key=lambda kv: statistics.median(kv[1])))))


if __name__ == "__main__":
    main()
