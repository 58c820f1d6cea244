#!/usr/bin/python3
"""Whole-book search in the reader, on the generated book of search_bench: pack time with
and without the index, the index's size, time from a keystroke to its results drawn in
the find bar, the reader's memory before and after 100 searches, and the reader's own
index build for the book packed without one.

    scripts/with-display bench/search/reader_bench.py --build build [--pages 20000] [-n 3]

The keystroke figure runs from the find bar's entry changing (the VELLUMO_SEARCH_TYPED
mark) to the first frame drawn with that query's results (VELLUMO_SEARCH_DRAWN); a
keystroke overtaken by the next one before its results were drawn is not counted. The
queries are search_bench's 100, typed a key at a time.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "window"))
from harness import (Program, accessible_state, client_origin, eventually,  # noqa: E402
                     find_window, press, sh)

KEY_DELAY_MS = 120


def uptime():
    return subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()


def pack(build, work, name, *options):
    out = os.path.join(work, name)
    start = time.monotonic()
    r = subprocess.run([os.path.join(build, "bookpack"), "-o", out, "--record",
                        os.path.join(work, "book", "record.txt"), "--reader",
                        os.path.join(build, "vellumo-reader"), *options,
                        os.path.join(work, "book", "pages")], capture_output=True, text=True)
    elapsed = time.monotonic() - start
    if r.returncode != 0:
        sys.exit("bookpack failed: " + r.stderr)
    return out, elapsed


def memory_kb(pid):
    """VmRSS, RssAnon (the process's own heap) and RssFile (pages of mapped files, the
    book's among them, which the kernel can take back) of the process, in kB."""
    found = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile"):
                found[key] = int(rest.split()[0])
    return found


def describe(mem):
    return "%.1f MB (heap %.1f MB, mapped files %.1f MB)" % (
        mem["VmRSS"] / 1024, mem["RssAnon"] / 1024, mem["RssFile"] / 1024)


def marks(program):
    """(stage, seconds) of every VELLUMO_ mark the reader wrote so far."""
    out = []
    for line in program.stderr().splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0].startswith("VELLUMO_SEARCH_"):
            out.append((parts[0][len("VELLUMO_SEARCH_"):], float(parts[1])))
    return out


def wait_mark(program, stage, after, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = [t for s, t in marks(program) if s == stage and t > after]
        if found:
            return found[0]
        time.sleep(0.05)
    sys.exit("no %s mark within %d s" % (stage, timeout))


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * (len(values) - 1) + 0.5))]


def open_bar(book, work):
    env = dict(os.environ, VELLUMO_BENCH="1")
    reader = Program(book, work, env=env)
    wid = find_window("Generated book", 60)
    time.sleep(2)  # the home page and the engine's processes settle
    ox, oy, w, h = client_origin(wid)
    sh("xdotool", "mousemove", str(ox + w // 3), str(oy + h // 2), "click", "1")
    press(wid, "ctrl+shift+f")
    eventually(accessible_state(reader.pid, "find-entry", focused=True), timeout=30)
    return reader, wid


def search_in_reader(book, work, queries):
    reader, wid = open_bar(book, work)
    try:
        # One search to start with, so that "before" holds the bar and the open index.
        sh("xdotool", "type", "--delay", str(KEY_DELAY_MS), "warm")
        wait_mark(reader, "DRAWN", 0)
        time.sleep(0.5)
        before = memory_kb(reader.pid)
        for q in queries:
            start = marks(reader)[-1][1]
            press(wid, "ctrl+a")
            sh("xdotool", "type", "--delay", str(KEY_DELAY_MS), q, timeout=120)
            # The query's last keystroke answered.
            typed = wait_mark(reader, "TYPED", start)
            last_typed = max(t for s, t in marks(reader) if s == "TYPED")
            wait_mark(reader, "DRAWN", last_typed)
            del typed
        time.sleep(0.5)
        after = memory_kb(reader.pid)
        seen = marks(reader)
        # Per keystroke: to its results reaching the bar, and to them drawn.
        latencies, to_results = [], []
        for i, (stage, t) in enumerate(seen):
            if stage != "TYPED":
                continue
            arrived = None
            for later_stage, later in seen[i + 1:]:
                if later_stage == "TYPED":
                    break
                if later_stage == "RESULTS" and arrived is None:
                    arrived = later
                if later_stage == "DRAWN":
                    # A drawing without this keystroke's results is the last one's.
                    if arrived is not None:
                        latencies.append((later - t) * 1000)
                        to_results.append((arrived - t) * 1000)
                    break
        return before, after, latencies, to_results
    finally:
        reader.close()


def build_in_reader(book, work):
    reader, wid = open_bar(book, work)
    try:
        sh("xdotool", "type", "--delay", str(KEY_DELAY_MS), "the")
        first = wait_mark(reader, "TYPED", 0)
        ready = wait_mark(reader, "READY", 0, timeout=300)
        last_typed = max(t for s, t in marks(reader) if s == "TYPED")
        drawn = wait_mark(reader, "DRAWN", last_typed, timeout=60)
        return ready - first, drawn - first, memory_kb(reader.pid)
    finally:
        reader.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--pages", type=int, default=20000)
    parser.add_argument("-n", type=int, default=3, help="pack runs of each kind")
    parser.add_argument("--keep", help="work folder to keep (default: a temporary one)")
    parser.add_argument("--queries", type=int, default=100,
                        help="how many of the 100 queries to type (a quicker look)")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="reader-bench-")
    os.makedirs(work, exist_ok=True)
    print("uptime at start: " + uptime())
    try:
        queries_file = os.path.join(work, "queries.txt")
        if not os.path.exists(os.path.join(work, "book", "record.txt")):
            subprocess.run([os.path.join(build, "search_bench"), str(args.pages), "--write-book",
                            os.path.join(work, "book"), "--write-queries", queries_file,
                            "--no-bench"], check=True, stdout=subprocess.DEVNULL)
        with open(queries_file) as f:
            queries = [line.rstrip("\n") for line in f if line.strip()]
        queries = queries[:args.queries]
        html = sum(os.path.getsize(os.path.join(d, n))
                   for d, _, names in os.walk(os.path.join(work, "book", "pages")) for n in names)
        print("book: %d pages, %.1f MB of HTML, %d queries" % (args.pages, html / 1e6,
                                                               len(queries)))

        with_index, without = [], []
        for _ in range(args.n):
            book, t = pack(build, work, "Indexed")
            with_index.append(t)
            bare, t = pack(build, work, "NoIndex", "--no-index")
            without.append(t)
        listing = subprocess.run([os.path.join(build, "bookpack"), "--list", book],
                                 capture_output=True, text=True).stdout
        index_size = int([line for line in listing.splitlines()
                          if line.startswith("2111\t1\t")][0].split("\t")[2])
        print("pack with the index:    median %.2f s (runs: %s)" % (
            statistics.median(with_index), ", ".join("%.2f" % t for t in with_index)))
        print("pack without the index: median %.2f s (runs: %s)" % (
            statistics.median(without), ", ".join("%.2f" % t for t in without)))
        print("index entry: %.2f MB, %.3f of the HTML (search_bench gives it against the text)"
              % (index_size / 1e6, index_size / html))

        before, after, latencies, to_results = search_in_reader(book, work, queries)
        for what, values in (("keystroke to results drawn", latencies),
                             ("  of which to the results reaching the bar", to_results)):
            print("%s, %d keystrokes: median %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms"
                  % (what, len(values), statistics.median(values), percentile(values, 0.9),
                     percentile(values, 0.99), max(values)))
        print("reader process memory before the searches: " + describe(before))
        print("reader process memory after %d searches:  %s" % (len(queries), describe(after)))

        ready, drawn, mem = build_in_reader(bare, work)
        print("book without an index: indexed by the reader in %.2f s, first results drawn %.2f"
              " s after the first keystroke; memory then %s" % (ready, drawn, describe(mem)))
        print("uptime at end: " + uptime())
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
