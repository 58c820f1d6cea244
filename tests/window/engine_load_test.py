#!/usr/bin/python3
"""The reader while the web engine's libraries are still loading, under a real X display:
the window is up and answers its keys, none of which reaches into the engine; what they
asked of the page is done once the engine is in. One case per call:
engine_load_test.py CASE --reader R --bookpack B --work DIR. Exits 77 without a display."""

import os
import sys

import harness as wt
from harness import check
import comfort_test as comfort

# What a call into the engine before its load says on stderr (function_table.h).
TOO_EARLY = "was called before its library was loaded"


def case_keys_while_loading(args):
    """With the engine's load held back, the shortcuts that start-up keeps for the page
    (zoom, reload, back, forward, home) and full screen all answer at once; no key calls
    into the engine. Once the load is let go, the page comes with the zoom asked for."""
    gate = os.path.join(args.work, "let-the-engine-load")
    if os.path.exists(gate):
        os.remove(gate)
    env = {"VELLUMO_TEST_HOLD_ENGINE": gate, "VELLUMO_BENCH": "1"}
    with comfort.Session(args, "held", env=env, first=None) as s:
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

        open(gate, "w").close()
        s.wait(comfort.TOP, "the page once the engine is loaded", timeout=30)
        s.wait_zoom(125, "the zoom asked for while the engine loaded")
        said = reader.stderr()
        check(TOO_EARLY not in said, "a call into the engine before its load: %r" % said)


CASES = {
    "keys_while_loading": case_keys_while_loading,
}

if __name__ == "__main__":
    sys.exit(wt.main(CASES))
