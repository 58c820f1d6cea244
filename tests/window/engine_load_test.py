#!/usr/bin/python3
"""The reader while the web engine's libraries are still loading, under a real X display:
the window is up and answers its keys, none of which reaches into the engine; what they
asked of the page is done once the engine is in, and a load that fails after them ends the
program with its message, not an abort. One case per call:
engine_load_test.py CASE --reader R --bookpack B --work DIR. Exits 77 without a display."""

import os
import sys

import harness as wt
from harness import check, sh
import comfort_test as comfort

# What a call into the engine before its load says on stderr (function_table.h).
TOO_EARLY = "was called before its library was loaded"


def held_session(args, what, env=None):
    """The reader on the comfort book with its engine's load held back; returns the
    session and the file whose making lets the load go."""
    gate = os.path.join(args.work, what + "-let-the-engine-load")
    if os.path.exists(gate):
        os.remove(gate)
    env = dict(env or {}, VELLUMO_TEST_HOLD_ENGINE=gate, VELLUMO_BENCH="1")
    return comfort.Session(args, what, env=env, first=None), gate


def press_while_held(s):
    """The shortcuts that start-up keeps for the page (zoom, reload, back, forward, home)
    and full screen, pressed while the engine loads: each answers at once, and none calls
    into the engine."""
    reader = s.reader
    wt.eventually(lambda: None if "VELLUMO_RUN" in reader.stderr() else "no main loop", 20)
    comfort.activate(s)
    for key in ("ctrl+plus", "F5", "alt+Left", "alt+Right", "alt+Home", "ctrl+plus"):
        s.key(key)
    # Full screen comes after every key before it: the window has taken them all.
    s.key("F11")
    s.wait_full_screen(True, "F11 while the engine loads")
    s.key("F11")
    s.wait_full_screen(False, "F11 again while the engine loads")
    said = reader.stderr()
    check(reader.alive(), "the reader ended while its engine loaded: %r" % said)
    check("VELLUMO_NAVIGATE" not in said, "the engine was not held back: %r" % said)
    check(TOO_EARLY not in said, "a key called into the engine before its load: %r" % said)


def case_keys_while_loading(args):
    """Keys pressed while the engine loads answer at once; once the load is let go, the
    page comes with the zoom they asked for."""
    s, gate = held_session(args, "held")
    with s:
        press_while_held(s)
        open(gate, "w").close()
        s.wait(comfort.TOP, "the page once the engine is loaded", timeout=30)
        s.wait_zoom(125, "the zoom asked for while the engine loaded")
        said = s.reader.stderr()
        check(TOO_EARLY not in said, "a call into the engine before its load: %r" % said)


def case_keys_then_no_engine(args):
    """Keys pressed while the engine loads, and then the load fails (its library found
    broken): the window says why, and the program ends with status 1, not an abort."""
    broken = os.path.join(args.work, "broken")
    os.makedirs(broken, exist_ok=True)
    open(os.path.join(broken, "libwebkit2gtk-4.1.so.0"), "w").close()
    s, gate = held_session(args, "failing", {"LD_LIBRARY_PATH": broken})
    with s:
        press_while_held(s)
        open(gate, "w").close()
        wanted = "The book's pages cannot be shown."

        def told():
            texts = " ".join(wt.dialog_text(s.reader.pid))
            if wanted in texts and "file too short" in texts:
                return None
            return "no message about the engine: %r" % texts

        wt.eventually(told, 20)
        sh("xdotool", "key", "Return")
        status = s.reader.wait(10)
        said = s.reader.stderr()
        check(status == 1, "the reader ended with %r, not 1: %r" % (status, said))
        check(TOO_EARLY not in said, "a call into the engine before its load: %r" % said)


CASES = {
    "keys_while_loading": case_keys_while_loading,
    "keys_then_no_engine": case_keys_then_no_engine,
}

if __name__ == "__main__":
    sys.exit(wt.main(CASES))
