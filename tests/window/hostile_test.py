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

HERE = os.path.dirname(os.path.abspath(__file__))

import harness as wt
from harness import Shot, check, near, sh

TITLE = "Hostile Test Book"
HOME_BLUE = (0x33, 0x66, 0xCC)
GREEN = (0x33, 0xAA, 0x44)
RED = IMAGE_RED = (0xFF, 0x00, 0x00)
LINK_YELLOW = (0xFF, 0xCC, 0x00)
# The background of the reader's own pages (missing entry, stopped page).
OWN_PAGE = (0xFF, 0xF6, 0xD5)
# Toolbar buttons: 900-twip pitch, 795 twips high.
BUTTON_PITCH, BUTTON_H = 60, 53
RELOAD, HOME, PRINT, ABOUT = 2, 3, 6, 7
ABOUT_TITLE = "Vellumo Info..."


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


def no_window(title, seconds, what):
    """No window of that title shows up for the whole time."""
    wt.holds(lambda: what if wt.windows_titled(title) else None, seconds)


def dialogs_besides(wid):
    """The windows titled as the book (its dialogs) other than the main window."""
    return [w for w in wt.windows_titled(TITLE) if w != wid]


def save_name_shown(reader, dialog):
    """Waits until the save dialog is up with its file name in the focused entry."""
    def shown():
        return any(n.focused and n.text == "payload.bin" for n in wt.accessible_nodes(reader.pid))

    wt.eventually(lambda: None if shown() else "the save dialog shows no file name")


def printer_cell(reader):
    """The print dialog's Print to File printer, or None before it is listed."""
    cells = [n for n in wt.accessible_nodes(reader.pid)
             if n.role == "table cell" and n.name == "Print to File"]
    return cells[0] if cells else None


def notice(reader):
    """The line the reader shows over the bottom of the page, or None."""
    return wt.accessible_texts(reader.pid, timeout=0).get("page-notice")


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
    return wt.value(lambda: web_processes(reader), "no web process under the reader", timeout)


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

        def red():
            shot = Shot()
            for x, y in ((300, 200), (10, 10), (900, 500)):
                if near(shot.at(*wt.page_point(wid, x, y)), RED):
                    shot.save(os.path.join(args.work, "error.ppm"))
                    return "the markup in the name ran: red at %d,%d" % (x, y)
            return None

        # The markup's picture would fail to load, and its handler paint the page, as soon
        # as the page is shown: a second of the page staying clear covers that.
        wt.holds(red, 1)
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
        # The page's script clicks two download links of its own (at once and 300 ms
        # after loading), each refused with a line; after 600 ms it goes to the file.
        def refused():
            lines = [l for l in reader.stderr().splitlines() if "refused a download" in l]
            return None if len(lines) >= 2 else "downloads refused: %r" % lines

        wt.eventually(refused, 10)
        # The navigation leaves no line: a second and a half covers it and the dialog
        # it would open (the clicked one below opens within that).
        no_window("Save File", 1.5, "a save dialog opened without a click")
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
        # The answer is taken before the dialog goes; a second more covers a write that
        # the main loop might still make.
        wt.holds(lambda: None if files_under(downloads) == [] else
                 "cancelling saved %s" % files_under(downloads), 1)
        # Clicked again and saved: the file lands in Downloads under its own name.
        click_page(wid)
        dialog = wt.find_window("Save File", 15)
        save_name_shown(reader, dialog)
        wt.press(dialog, "Return")
        check(wt.window_gone(dialog), "the save dialog stays after Return")
        target = os.path.join(downloads, "payload.bin")
        wt.value(lambda: os.path.exists(target), "nothing saved: %s" % files_under(downloads))
        check(files_under(downloads) == [target], "saved: %s" % files_under(downloads))
        # Written whole, then renamed into place.
        with open(target, "rb") as f:
            check(f.read() == b"not yours\n", "saved file content")
        # Saved once more under the same name: the dialog asks before replacing it.
        with open(target, "wb") as f:
            f.write(b"the user's own\n")
        click_page(wid)
        dialog = wt.find_window("Save File", 15)
        save_name_shown(reader, dialog)
        wt.press(dialog, "Return")

        def asked():
            return any("already exists" in t for t in wt.dialog_text(reader.proc.pid))

        wt.eventually(lambda: None if asked() else
                      "no overwrite question: %r" % wt.dialog_text(reader.proc.pid))
        # The question is a window of its own over the save dialog, and has the keyboard.
        question = wt.value(lambda: (lambda w: w if w and w != dialog else None)(
            wt.active_window()), "the overwrite question is not the active window")
        wt.press(question, "Escape")  # keep the file
        wt.eventually(lambda: "the overwrite question stays after Escape" if asked() else None)
        if not wt.window_gone(dialog, 0):
            wt.press(dialog, "Escape")  # and the save dialog it came back to
        check(wt.window_gone(dialog), "the save dialog stays")

        def kept():
            with open(target, "rb") as f:
                return None if f.read() == b"the user's own\n" else \
                    "the file was replaced without asking"

        # As after the Cancel above.
        wt.holds(kept, 1)
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def dismiss_alerts(reader, wid):
    """Dismisses the page's alerts as they come until the reader says it refuses them;
    how many came."""
    shown = 0
    while True:
        # The next alert, or the line that says the reader refused it.
        dialogs = wt.value(lambda: dialogs_besides(wid) or
                           ([] if notice(reader) is None else ["refused"]),
                           "neither another alert nor the line refusing it", 15)
        if dialogs == ["refused"]:
            break
        shown += 1
        check(shown <= 5, "the alerts keep coming")
        wt.press(dialogs[-1], "Return")
        wt.window_gone(dialogs[-1], 5)
    # The page asks again 50 ms after each alert: none within a second shows they stay
    # refused.
    wt.holds(lambda: "an alert after the refusal" if dialogs_besides(wid) else None, 1)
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


def case_print_loop(args):
    """setInterval(print): no dialog without a click; after one click one dialog, not
    back once cancelled; and with a print dialog open, the window manager's close of the
    main window still ends the program."""
    reader, wid = start(args, "print.htm")
    try:
        page_is(wid, GREEN, 20, "print page", args)
        # The page calls print() every 200 ms; the first refused one puts up the line.
        wt.eventually(lambda: None if "print without a click" in (notice(reader) or "") else
                      "no line about the refused print: %r" % notice(reader))
        # Five more calls, and time for a dialog one of them opened to show.
        no_window("Print", 1, "a script printed without a click")
        click_page(wid)
        dialog = wt.find_window("Print", 15)
        wt.press(dialog, "Escape")
        check(wt.window_gone(dialog), "the print dialog stays after Escape")
        # The same, after the one print the click allowed.
        no_window("Print", 1, "the print dialog came back without a click")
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
        # The printers are listed as their back-ends answer.
        wt.eventually(lambda: None if printer_cell(reader) else "no Print to File printer", 10)
        ox, oy, _, _ = wt.client_origin(dialog)
        sh("xdotool", "mousemove", str(ox + 40), str(oy + 75), "click", "1")  # Print to File
        wt.eventually(lambda: None if printer_cell(reader).selected else
                      "Print to File not selected", 5)
        wt.press(dialog, "alt+p")
        check(wt.window_gone(dialog, 15), "the print dialog stays after Print")

        def printed():
            if not os.path.exists(output):
                return None
            with open(output, "rb") as f:
                return f.read()

        data = wt.first(printed, lambda d: d and d.rstrip().endswith(b"%%EOF"), 20) or b""
        check(data.startswith(b"%PDF"), "no PDF printed (%d bytes)" % len(data))
        check(b"/FontName" in data, "the printed page has no text")
        works_and_closes(args, reader, wid)
    finally:
        reader.close()


def case_about_close(args):
    """The modal About window holds its owner open: the window manager's close of the main
    window, or Ctrl+Q in About, leaves both windows up and the program running. Once About
    is closed, closing the main window ends the program."""
    reader, wid = start(args, "plain.htm", name="AboutClose")
    try:
        page_is(wid, GREEN, 20, "plain page", args)
        click_button(wid, ABOUT)
        about = wt.find_window(ABOUT_TITLE, 15)

        def both_up():
            if not reader.alive():
                return "the reader ended (status %r)" % reader.proc.returncode
            if not wt.window_exists(TITLE):
                return "the main window went"
            if not wt.window_exists(ABOUT_TITLE):
                return "the About window went"
            return None

        wm_delete(wid)
        wt.holds(both_up, 3)
        wt.press(about, "ctrl+q")
        wt.holds(both_up, 3)
        wt.press(about, "Escape")
        check(wt.window_gone(about), "the About window stays after Escape")
        check(reader.alive(), "the reader ended")
        closes(reader, wid, "wm")
    finally:
        reader.close()


def case_dialog_quit(args):
    """An alert left open is no hang; Ctrl+Q in it ends the program."""
    reader, wid = start(args, "alerts.htm")
    try:
        dialogs = wt.value(lambda: dialogs_besides(wid), "no alert", 15)

        # The page waits for the alert: not hung, however long the user takes. The hang
        # check ends a page that has not answered for 5 s, asking each second (a GLib
        # timer in whole seconds): with the page blocked from its first unanswered
        # question on, it would act within 5 + 2 s of the alert. There is nothing to
        # see when it rightly does not, so the alert has to stay that long.
        def waiting():
            if "stopped" in reader.stderr():
                return "the page was ended: %r" % reader.stderr()
            if wt.window_gone(dialogs[-1], 0):
                return "the alert went away by itself"
            return None if reader.alive() else "the reader ended"

        wt.holds(waiting, 7)
        wt.press(dialogs[-1], "ctrl+q")
        status = reader.wait(10)
        check(status == 0, "Ctrl+Q under an alert: %r" % status)
    finally:
        reader.close()


STRIP_H = 53  # the browser ends 795 twips above the window's bottom


def link_line(reader):
    """The line that says where a link leads: (text, showing, extents), or None."""
    obj = wt.accessible_objects(reader.pid, timeout=0).get("link-target")
    if obj is None:
        return None
    return obj.name, obj.showing, wt.extents(reader.pid, "link-target")


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def pixels(shot, box, step=7):
    x0, y0, x1, y1 = box
    return [shot.at(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]


def case_link_target(args):
    """Pointing at a link shows where it leads in a line at the bottom left of the page's
    place: the book's page name, a web address elided, a mailto: address as it is, what
    a page hides in a name as escapes. Nothing moves and the status bar stays as it was;
    the line goes when the pointer leaves the link, moves aside from a link under it, and
    covers none of the find bar."""
    reader, wid = start(args, "links.htm")
    try:
        page_is(wid, LINK_YELLOW, 20, "links page", args, x=100, y=40)
        ox, oy, w, h = wt.client_origin(wid)
        left, top, right, bottom = ox + wt.BROWSER_X, oy + wt.BROWSER_Y, ox + w, oy + h - STRIP_H
        wt.move(*wt.page_point(wid, 700, 400))
        check(not (link_line(reader) or ("", False))[1], "a line shows with no link pointed at")
        before = Shot()
        page = (left, top, right, bottom - 60)
        status_bar = (ox, oy + h - 25, ox + w, oy + h)

        def web(text):
            return (text.startswith("https://example.org/xxxx") and text.endswith("/end") and
                    "\u2026" in text and len(text) <= 241)

        def hidden(text):
            return ("%E2%80%AE" in text and "%0A" in text and "\u202e" not in text and
                    "\n" not in text)

        links = [(45, lambda t: t == "plain.htm#part"), (115, web),
                 (185, lambda t: t == "mailto:eve@example.org?subject=Hi"), (255, hidden)]
        for y, wanted in links:
            wt.move(*wt.page_point(wid, 100, y))

            def shown():
                line = link_line(reader)
                if not line or not line[1] or not wanted(line[0]) or not line[2]:
                    return "link at %d: the line is %r" % (y, line)
                x, ly, lw, lh = line[2]
                if abs(x - left) > 3 or abs(ly + lh - bottom) > 6 or x + lw > right:
                    return "link at %d: the line at %r, the page's place %r" % (
                        y, line[2], (left, top, right, bottom))
                return None
            wt.eventually(shown, 5)
            now = Shot()
            check(pixels(now, page) == pixels(before, page), "link at %d: the page moved" % y)
            check(pixels(now, status_bar, 3) == pixels(before, status_bar, 3),
                  "link at %d: the status bar changed" % y)
        # Off the link, the line goes.
        wt.move(*wt.page_point(wid, 700, 400))
        wt.eventually(lambda: None if not link_line(reader)[1] else "the line stays", 5)
        # The pointer on a link where the line would go: the line moves to the bottom right.
        wt.move(*wt.page_point(wid, 30, bottom - top - 8))

        def aside():
            line = link_line(reader)
            if not line[1] or line[0] != "low.htm":
                return "the low link: the line is %r" % (line,)
            x, _, lw, _ = line[2]
            return None if abs(x + lw - right) <= 3 else "the line at %r, not at the right" % (
                line[2],)
        wt.eventually(aside, 5)

        # A small window with the whole book's results down over the page: the line
        # covers none of them.
        sh("xdotool", "mousemove", str(ox + w // 2), str(max(oy - 8, 0)),
           "click", "--repeat", "2", "--delay", "80", "1")
        wt.eventually(lambda: None if wt.client_origin(wid)[2] < w else "still maximised", 5)
        sh("xdotool", "windowsize", wid, "700", "420")
        wt.eventually(lambda: None if wt.client_origin(wid)[2:] == (700, 420) else
                      "window %r" % (wt.client_origin(wid),), 5)
        wt.press(wid, "ctrl+shift+f")
        wt.eventually(wt.accessible_state(reader.pid, "find-entry", focused=True))
        sh("xdotool", "type", "--delay", "60", "lead")
        wt.eventually(wt.accessible_state(reader.pid, "book-search-result-0", showing=True), 15)
        results = wt.extents(reader.pid, "book-search-results")
        bar = [wt.extents(reader.pid, i) for i in ("find-mode", "find-entry", "find-close")]
        # The page starts under the bar's row: its first link is the first yellow there.
        ox, oy, _, _ = wt.client_origin(wid)
        shot = Shot()
        first = next((y for y in range(oy + wt.BROWSER_Y, oy + 420)
                      if near(shot.at(ox + 60, y), LINK_YELLOW)), None)
        check(first is not None, "no link on the page beside the results")
        for dy, wanted in ((20, "plain.htm#part"), (90, None)):
            wt.move(ox + 60, first + dy)

            def clear():
                line = link_line(reader)
                if not line or (wanted and line[0] != wanted) or (not wanted and not web(line[0])):
                    return "beside the results: the line is %r" % (line,)
                if line[1] and any(overlaps(line[2], b) for b in [results] + bar):
                    return "the line %r covers the find bar %r" % (line[2], [results] + bar)
                return None
            wt.eventually(clear, 5)
            wt.holds(clear, 1)
            # The short name fits beside the results.
            check(wanted is None or link_line(reader)[1], "the page's name does not show")
        check(reader.alive(), "the reader ended")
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

        def stopped():
            click_page(wid)  # input the hung process never answers, one click a second
            return near(Shot().at(*wt.page_point(wid, 300, 200)), OWN_PAGE)

        wt.first(stopped, bool, 30, interval=1)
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
        items = wt.steady(lambda: menu_items(reader.proc.pid), "no context menu")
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
    "link_target": case_link_target,
    "killed": case_killed,
    "hang": case_hang,
    "memory": case_memory,
    "context_menu": case_context_menu,
}

if __name__ == "__main__":
    sys.exit(wt.main(CASES))
