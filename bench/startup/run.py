#!/usr/bin/python3
"""Start-up figures: time from process start to the home page painted, for the reader on
a packed book and for bare-webview on the same page as a file, run alternately N times
each, with hardware acceleration on and off; medians, their ratio, and the PSS of each
process tree (the program and WebKit's helper processes).

    scripts/with-display bench/startup/run.py --build build [--book examples/sample-book] [-n 10]
"""

import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def tree_pids(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, ValueError):
            pass
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def run_once(cmd, accel, settle):
    env = dict(os.environ, VELLUMO_BENCH="1", VELLUMO_BENCH_ACCEL="on" if accel else "off")
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    painted = None
    buf = b""
    deadline = start + 30
    try:
        while painted is None and time.monotonic() < deadline:
            ready, _, _ = select.select([proc.stderr], [], [], 0.5)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            chunk = os.read(proc.stderr.fileno(), 65536)
            if not chunk:
                break
            buf += chunk
            for line in buf.split(b"\n"):
                if line.startswith(b"VELLUMO_PAINTED "):
                    painted = float(line.split()[1])
        if painted is None:
            raise RuntimeError("%s never reported its first paint: %s" % (cmd[0], buf[-500:]))
        time.sleep(settle)
        memory = pss_kib(tree_pids(proc.pid))
        return painted - start, memory
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(TOP, "build"))
    parser.add_argument("--book", default=os.path.join(TOP, "examples", "sample-book"))
    parser.add_argument("-n", type=int, default=10)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the paint before memory is read")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("run under scripts/with-display")

    work = os.path.join(args.build, "bench-startup")
    os.makedirs(work, exist_ok=True)
    book = os.path.join(work, "BenchBook")
    pack = [os.path.join(args.build, "bookpack"), "-o", book,
            "--record", os.path.join(args.book, "record.txt"),
            "--reader", os.path.join(args.build, "vellumo-reader")]
    for flag, name in (("--logo", "logo.bmp"), ("--icon", "icon.ico")):
        if os.path.exists(os.path.join(args.book, "art", name)):
            pack += [flag, os.path.join(args.book, "art", name)]
    subprocess.run(pack + [os.path.join(args.book, "pages")], check=True)
    with open(os.path.join(args.book, "record.txt"), "rb") as f:
        home = f.read().split(b";")[2].decode("cp1252")
    pages = os.path.join(args.book, "pages")
    page = next(os.path.join(pages, n) for n in os.listdir(pages) if n.lower() == home.lower())
    bare = [os.path.join(args.build, "bare-webview"), page]

    print("book %s, home page %s, %d runs each" % (args.book, home, args.n))
    print("%-14s %-8s %10s %10s %12s" % ("acceleration", "program", "median s", "min s", "PSS MiB"))
    for accel in (False, True):
        times = {"reader": [], "bare": []}
        memory = {"reader": [], "bare": []}
        # Alternating runs, so that a change of machine load hits both alike.
        for _ in range(args.n):
            for name, cmd in (("bare", bare), ("reader", [book])):
                t, m = run_once(cmd, accel, args.settle)
                times[name].append(t)
                memory[name].append(m)
        label = "on" if accel else "off (NEVER)"
        for name in ("bare", "reader"):
            print("%-14s %-8s %10.3f %10.3f %12.1f" % (
                label, name, statistics.median(times[name]), min(times[name]),
                statistics.median(memory[name]) / 1024))
        ratio = statistics.median(times["reader"]) / statistics.median(times["bare"])
        print("%-14s reader / bare = %.3f" % (label, ratio))


if __name__ == "__main__":
    main()
