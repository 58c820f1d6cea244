#!/usr/bin/python3
"""Runs the reader on a small hostile book (and on books in awkward folders) under a real
X display: each case shows an attack or a fault failing, and the window still working and
closing afterwards. One case per call: hostile_test.py CASE --reader R --bookpack B
--work DIR. Exits 77 (skipped) without a display."""

import atexit
import ctypes
import os
import re
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

import harness as wt
from harness import Failure, Shot, check, near, sh

TITLE = "Hostile Test Book"
HOME_BLUE = (0x33, 0x66, 0xCC)
GREEN = (0x33, 0xAA, 0x44)
RED = IMAGE_RED = (0xFF, 0x00, 0x00)
LINK_YELLOW = (0xFF, 0xCC, 0x00)
# The background of the reader's own pages (missing entry, stopped page).
OWN_PAGE = (0xFF, 0xF6, 0xD5)
# Toolbar buttons: 900-twip pitch, 795 twips high.
BUTTON_PITCH, BUTTON_H = 60, 53
RELOAD, HOME, PRINT = 2, 3, 6


def start(args, page, name=None, env=None):
    """The hostile book, its home page linking to page; the link is clicked when the home
    page shows. So Home always leads back to a harmless page."""
    program = wt.pack(args, "hostile", name or page.split(".")[0], home="index.htm#" + page)
    reader = wt.Program(program, args.work, env)
    try:
        wid = wt.find_window(TITLE)
        page_is(wid, HOME_BLUE, 20, "home page", args)
        click_page(wid, 300, 400)
    except BaseException:
        reader.close()
        raise
    return reader, wid


def page_is(wid, colour, timeout, what, args, x=300, y=200):
    return wt.wait_pixels([(*wt.page_point(wid, x, y), colour)], timeout, what,
                          os.path.join(args.work, what.replace(" ", "_") + ".ppm"))


def click_page(wid, x=300, y=200):
    px, py = wt.page_point(wid, x, y)
    sh("xdotool", "mousemove", str(px), str(py), "click", "1")


def click_button(wid, index):
    ox, oy, _, _ = wt.client_origin(wid)
    sh("xdotool", "mousemove", str(ox + index * BUTTON_PITCH + 30), str(oy + BUTTON_H // 2),
       "click", "1")


def windows_titled(title):
    out = sh("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$")
    return out.stdout.split()


def no_window(title, seconds):
    """True when no window of that title shows up for the whole time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if windows_titled(title):
            return False
        time.sleep(0.2)
    return True


def wm_delete(wid):
    """What a window manager's close button sends: WM_DELETE_WINDOW to the window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]

    display = x11.XOpenDisplay(None)
    check(display, "cannot open the display")
    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.window = int(wid)
        event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, int(wid), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def descendants(pid):
    """Every process below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def web_processes(reader):
    found = []
    for pid in descendants(reader.proc.pid):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv0 = f.read().split(b"\0")[0]
        except OSError:
            continue
        if os.path.basename(argv0) == b"WebKitWebProcess":
            found.append(pid)
    return found


def wait_web_process(reader, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = web_processes(reader)
        if found:
            return found
        time.sleep(0.2)
    raise Failure("no web process under the reader")


def closes(reader, wid, how="alt+F4"):
    if how == "wm":
        wm_delete(wid)
    else:
        wt.press(wid, how)
    status = reader.wait(10)
    check(status == 0, "closing the window (%s) should end the reader with 0, got %r" %
          (how, status))


def works_and_closes(args, reader, wid, home=HOME_BLUE):
    """The Home button brings the home page back, and the window closes."""
    click_button(wid, HOME)
    page_is(wid, home, 20, "home again", args)
    check(reader.alive(), "the reader ended")
    closes(reader, wid)


# ---- cases ----------------------------------------------------------------------------

def case_awkward_folder(args):
    """A book in a folder whose names hold #, ?, % and non-ASCII letters, under a file
    name with #, opens on its home page."""
    folder = os.path.join(args.work, "d#x", "a?b", "100%", "\u00e9 \u00fc")
    os.makedirs(folder, exist_ok=True)
    program = wt.pack(args, "basic", os.path.join(folder, "Book#1"))
    reader = wt.Program(program, args.work)
    try:
        wid = wt.find_window("Caf\u00e9 Test Book")
        wt.wait_pixels([(*wt.page_point(wid, 300, 60), HOME_BLUE),
                        (*wt.page_point(wid, 540, 60), IMAGE_RED)], 20, "home page",
                       os.path.join(args.work, "awkward.ppm"))
        closes(reader, wid)
    finally:
        reader.close()


def case_charset(args):
    """Pages without a declared charset show UTF-8 and Windows-1252 text right; a page
    that declares one keeps it. Each page paints itself green when its text decodes as
    expected, red otherwise."""
    for page in ("utf8.htm", "cp1252.htm", "declared.htm"):
        reader, wid = start(args, page)
        try:
            page_is(wid, GREEN, 20, "text of " + page, args)
            closes(reader, wid)
        finally:
            reader.close()


def case_sandbox(args):
    """The web process runs under a system-call filter and in namespaces of its own, and
    the page (from the package, with its fonts and picture) still shows."""
    program = wt.pack(args, "basic", "Sandboxed")
    reader = wt.Program(program, args.work)
    try:
        wid = wt.find_window("Caf\u00e9 Test Book")
        wt.wait_pixels([(*wt.page_point(wid, 300, 60), HOME_BLUE),
                        (*wt.page_point(wid, 540, 60), IMAGE_RED)], 20, "home page",
                       os.path.join(args.work, "sandbox.ppm"))
        shot = Shot()
        # Text was drawn: the caption's white glyphs on the blue page.
        text = [shot.at(*wt.page_point(wid, x, 12)) for x in range(0, 260, 2)]
        check(any(near(p, (255, 255, 255), 40) for p in text), "no text on the page")
        for pid in wait_web_process(reader):
            with open("/proc/%d/status" % pid) as f:
                status = f.read()
            seccomp = re.search(r"^Seccomp:\s*(\d+)", status, re.M)
            check(seccomp and seccomp.group(1) == "2",
                  "web process %d: Seccomp %s" % (pid, seccomp and seccomp.group(1)))
            # The engine unshares these; the user namespace too, except for root, who
            # needs none to build the others (the engine shares the IPC one for X).
            spaces = ["mnt", "pid", "net", "uts"] + (["user"] if os.getuid() != 0 else [])
            for ns in spaces:
                mine = os.readlink("/proc/%d/ns/%s" % (reader.proc.pid, ns))
                theirs = os.readlink("/proc/%d/ns/%s" % (pid, ns))
                check(mine != theirs, "web process %d shares the %s namespace" % (pid, ns))
        closes(reader, wid)
    finally:
        reader.close()


def case_error_page(args):
    """A link to a name that is markup (an <img onerror> that paints the page red) gets
    the reader's own page, with the name as text and no script run."""
    reader, wid = start(args, "attack.htm")
    try:
        page_is(wid, LINK_YELLOW, 20, "attack page", args)
        click_page(wid)
        page_is(wid, OWN_PAGE, 15, "own error page", args)
        time.sleep(1)
        shot = Shot(os.path.join(args.work, "error.ppm"))
        for x, y in ((300, 200), (10, 10), (900, 500)):
            check(not near(shot.at(*wt.page_point(wid, x, y)), RED),
                  "the markup in the name ran: red at %d,%d" % (x, y))
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def download_env(args):
    home = os.path.join(args.work, "home")
    shutil.rmtree(home, ignore_errors=True)
    downloads = os.path.join(home, "Downloads")
    os.makedirs(os.path.join(home, ".config"))
    os.makedirs(downloads)
    with open(os.path.join(home, ".config", "user-dirs.dirs"), "w") as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    # The engine's sandbox puts its bus sockets in the runtime folder (else under the home
    # folder's cache, where a deep test folder passes the socket path's length limit).
    runtime = tempfile.mkdtemp(prefix="vellumo-run-")
    atexit.register(shutil.rmtree, runtime, True)
    env = {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
           "XDG_DATA_HOME": os.path.join(home, ".local", "share"), "XDG_RUNTIME_DIR": runtime}
    return env, home, downloads


def files_under(folder):
    out = []
    for root, _, names in os.walk(folder):
        out += [os.path.join(root, n) for n in names]
    return sorted(out)


def case_download(args):
    """A page's own downloads (a script's click, a navigation to a file) are refused and
    write nothing; a click on the link opens a save dialog in the Downloads folder, whose
    Cancel writes nothing and whose Save writes the file."""
    env, home, downloads = download_env(args)
    reader, wid = start(args, "download.htm", env=env)
    try:
        page_is(wid, LINK_YELLOW, 20, "download page", args)
        check(no_window("Save File", 4), "a save dialog opened without a click")
        check(files_under(downloads) == [], "the page saved %s" % files_under(downloads))
        home_files = [f for f in files_under(home) if "/.config/" not in f
                      and "/.local/" not in f and "/.cache/" not in f]
        check(home_files == [], "the page saved into the home folder: %s" % home_files)
        check(reader.alive(), "the reader ended")
        # The user's click: the dialog, cancelled.
        click_page(wid)
        dialog = wt.find_window("Save File", 15)
        wt.press(dialog, "Escape")
        check(wt.window_gone(dialog), "the save dialog stays after Escape")
        time.sleep(1)
        check(files_under(downloads) == [], "cancelling saved %s" % files_under(downloads))
        # Clicked again and saved: the file lands in Downloads under its own name.
        click_page(wid)
        dialog = wt.find_window("Save File", 15)
        time.sleep(0.5)
        wt.press(dialog, "Return")
        check(wt.window_gone(dialog), "the save dialog stays after Return")
        target = os.path.join(downloads, "payload.bin")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not os.path.exists(target):
            time.sleep(0.2)
        check(files_under(downloads) == [target], "saved: %s" % files_under(downloads))
        time.sleep(0.5)
        with open(target, "rb") as f:
            check(f.read() == b"not yours\n", "saved file content")
        # Saved once more under the same name: the dialog asks before replacing it.
        with open(target, "wb") as f:
            f.write(b"the user's own\n")
        click_page(wid)
        dialog = wt.find_window("Save File", 15)
        time.sleep(0.5)
        wt.press(dialog, "Return")
        time.sleep(1.5)
        texts = wt.dialog_text(reader.proc.pid)
        check(any("already exists" in t for t in texts), "no overwrite question: %r" % texts)
        wt.press(dialog, "Escape")  # keep the file
        time.sleep(0.5)
        if wt.window_gone(dialog, 2) is False:
            wt.press(dialog, "Escape")
        check(wt.window_gone(dialog), "the save dialog stays")
        time.sleep(1)
        with open(target, "rb") as f:
            check(f.read() == b"the user's own\n", "the file was replaced without asking")
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def dismiss_alerts(reader, wid):
    """Dismisses the page's alerts as they come until none comes for 3 s; how many."""
    shown = 0
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        dialogs = [w for w in windows_titled(TITLE) if w != wid]
        if not dialogs:
            if no_window_besides(wid, 3):
                break
            continue
        shown += 1
        check(shown <= 5, "the alerts keep coming")
        wt.press(dialogs[-1], "Return")
        wt.window_gone(dialogs[-1], 5)
    return shown


def case_alert_spin(args):
    """for (;;) alert(): once the alerts are refused the loop only spins, and the reader
    ends the page as hung; the window works and closes."""
    reader, wid = start(args, "alertspin.htm")
    try:
        shown = dismiss_alerts(reader, wid)
        check(2 <= shown <= 4, "alerts shown before they were refused: %d" % shown)
        page_is(wid, OWN_PAGE, 15, "stopped page", args)
        check("stopped responding" in reader.stderr(), "stderr: %r" % reader.stderr())
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def case_alert_loop(args):
    """alert() in a loop: titled with the book's title, shown a few times, then refused
    with one line saying so; the window works and closes."""
    reader, wid = start(args, "alerts.htm")
    try:
        shown = dismiss_alerts(reader, wid)
        check(2 <= shown <= 4, "alerts shown before they were refused: %d" % shown)
        notice = wt.accessible_texts(reader.proc.pid).get("page-notice")
        check(notice and "dialogs" in notice, "no line about the refused dialogs: %r" % notice)
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def no_window_besides(wid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if [w for w in windows_titled(TITLE) if w != wid]:
            return False
        time.sleep(0.2)
    return True


def case_print_loop(args):
    """setInterval(print): no dialog without a click; after one click one dialog, not
    back once cancelled; and with a print dialog open, the window manager's close of the
    main window still ends the program."""
    reader, wid = start(args, "print.htm")
    try:
        page_is(wid, GREEN, 20, "print page", args)
        check(no_window("Print", 3), "a script printed without a click")
        click_page(wid)
        dialog = wt.find_window("Print", 15)
        wt.press(dialog, "Escape")
        check(wt.window_gone(dialog), "the print dialog stays after Escape")
        check(no_window("Print", 3), "the print dialog came back without a click")
        # Open it once more, with the Print button, and close the main window under it.
        click_button(wid, PRINT)
        dialog = wt.find_window("Print", 15)
        wm_delete(wid)
        status = reader.wait(10)
        check(status == 0, "closing the main window under the print dialog: %r" % status)
    finally:
        reader.close()


def case_print_to_file(args):
    """Printing works inside the sandbox: the print dialog's file printer writes a PDF of
    the page, its text set in an embedded font."""
    env, home, _ = download_env(args)
    printed = os.path.join(args.work, "printed")
    os.makedirs(printed, exist_ok=True)
    output = os.path.join(printed, "output.pdf")
    if os.path.exists(output):
        os.remove(output)
    cwd = os.getcwd()
    os.chdir(printed)  # the file printer writes into the current folder
    try:
        reader, wid = start(args, "plain.htm", name="PrintFile", env=env)
    finally:
        os.chdir(cwd)
    try:
        page_is(wid, GREEN, 20, "plain page", args)
        click_button(wid, PRINT)
        dialog = wt.find_window("Print", 15)
        time.sleep(1)
        ox, oy, _, _ = wt.client_origin(dialog)
        sh("xdotool", "mousemove", str(ox + 40), str(oy + 75), "click", "1")  # Print to File
        time.sleep(0.5)
        wt.press(dialog, "alt+p")
        check(wt.window_gone(dialog, 15), "the print dialog stays after Print")
        deadline = time.monotonic() + 20
        data = b""
        while time.monotonic() < deadline:
            if os.path.exists(output):
                with open(output, "rb") as f:
                    data = f.read()
                if data.rstrip().endswith(b"%%EOF"):
                    break
            time.sleep(0.3)
        check(data.startswith(b"%PDF"), "no PDF printed (%d bytes)" % len(data))
        check(b"/FontName" in data, "the printed page has no text")
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def case_about_close(args):
    """Closing the main window under the modal About window ends the program."""
    program = wt.pack(args, "hostile", "AboutClose")
    reader = wt.Program(program, args.work, {"VELLUMO_TEST_SHOW_ABOUT": "1"})
    try:
        wid = wt.find_window(TITLE)
        wt.find_window("Vellumo Info...")
        wm_delete(wid)
        status = reader.wait(10)
        check(status == 0, "closing the main window under the About window: %r" % status)
    finally:
        reader.close()


def case_dialog_quit(args):
    """An alert left open is no hang; Ctrl+Q in it ends the program."""
    reader, wid = start(args, "alerts.htm")
    try:
        deadline = time.monotonic() + 15
        dialogs = []
        while time.monotonic() < deadline and not dialogs:
            dialogs = [w for w in windows_titled(TITLE) if w != wid]
            time.sleep(0.2)
        check(dialogs, "no alert")
        # The page waits for the alert: not hung, however long the user takes.
        time.sleep(8)
        check(not wt.window_gone(dialogs[-1], 0.5), "the alert went away by itself")
        check("stopped" not in reader.stderr(), "the page was ended: %r" % reader.stderr())
        wt.press(dialogs[-1], "ctrl+q")
        status = reader.wait(10)
        check(status == 0, "Ctrl+Q under an alert: %r" % status)
    finally:
        reader.close()


def case_killed(args):
    """A killed web process: the reader's own page in its place; Reload brings the page
    back."""
    reader, wid = start(args, "plain.htm", name="Killed")
    try:
        page_is(wid, GREEN, 20, "page", args)
        for pid in wait_web_process(reader):
            os.kill(pid, signal.SIGKILL)
        page_is(wid, OWN_PAGE, 15, "stopped page", args)
        click_button(wid, RELOAD)
        page_is(wid, GREEN, 20, "reloaded page", args)
        closes(reader, wid, "wm")
    finally:
        reader.close()


def case_hang(args):
    """An endless script: after some seconds the reader ends the web process and shows
    its own page; the toolbar works and the window closes."""
    reader, wid = start(args, "hang.htm")
    try:
        page_is(wid, GREEN, 20, "hang page", args)
        time.sleep(1)
        began = time.monotonic()
        deadline = began + 30
        while time.monotonic() < deadline:
            click_page(wid)  # input the hung process never answers
            if near(Shot().at(*wt.page_point(wid, 300, 200)), OWN_PAGE):
                break
            time.sleep(1)
        page_is(wid, OWN_PAGE, 1, "stopped page", args)
        check("stopped responding" in reader.stderr(), "stderr: %r" % reader.stderr())
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def case_memory(args):
    """A page that keeps allocating is ended at the memory limit; the toolbar works and
    the window closes."""
    reader, wid = start(args, "memory.htm")
    try:
        page_is(wid, OWN_PAGE, 40, "stopped page", args)
        check("more memory" in reader.stderr(), "stderr: %r" % reader.stderr())
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def case_context_menu(args):
    """The page's context menu offers only what works."""
    reader, wid = start(args, "attack.htm", name="Menu")
    try:
        page_is(wid, LINK_YELLOW, 20, "link page", args)
        px, py = wt.page_point(wid, 300, 200)
        sh("xdotool", "mousemove", str(px), str(py), "click", "3")
        time.sleep(1.5)
        items = menu_items(reader.proc.pid)
        check(items, "no context menu")
        allowed = {"Copy Link Location", "Copy Link", "Copy", "Select All", "Back", "Forward",
                   "Reload", "_Back", "_Forward", "_Reload", "Copy Link _Location",
                   "_Copy", "Select _All"}
        extra = [i for i in items if i not in allowed]
        check(not extra, "menu items that do nothing in the reader: %r" % extra)
        check(any("Link" in i for i in items), "no Copy Link: %r" % items)
        wt.press(wid, "Escape")
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def menu_items(pid):
    """The names of the menu items of the process that are on the screen."""
    Atspi = wt.atspi()
    names = []

    def visit(node):
        if node.get_role() == Atspi.Role.MENU_ITEM and node.get_name():
            if node.get_state_set().contains(Atspi.StateType.SHOWING):
                names.append(node.get_name())

    wt.walk_process(pid, visit)
    return names


CASES = {
    "awkward_folder": case_awkward_folder,
    "charset": case_charset,
    "sandbox": case_sandbox,
    "error_page": case_error_page,
    "download": case_download,
    "alert_loop": case_alert_loop,
    "alert_spin": case_alert_spin,
    "print_loop": case_print_loop,
    "dialog_quit": case_dialog_quit,
    "print_to_file": case_print_to_file,
    "about_close": case_about_close,
    "killed": case_killed,
    "hang": case_hang,
    "memory": case_memory,
    "context_menu": case_context_menu,
}

if __name__ == "__main__":
    sys.exit(wt.main(CASES))
