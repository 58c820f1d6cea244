#!/usr/bin/python3
"""The reader on the desktops its readers have: the keyboard alone (Tab through the page
and the toolbar, Space and Enter on a button, the About window and its links), what a
screen reader is shown (roles and names, no unnamed decoration), the desktop's handler
opening the About window's links, and the desktop's dark style. One case per call:
desktop_test.py CASE --reader R --bookpack B --work DIR. Exits 77 without a display."""

import os
import subprocess
import sys

import harness as wt
from harness import Shot, check, eventually, holds, near, sh

HERE = os.path.dirname(os.path.abspath(__file__))
BOOK = os.path.join(HERE, "books", "nav")
TITLE = "Toolbar Test Book"
ABOUT_TITLE = "Vellumo Info..."
HOME_BLUE = (0x20, 0x50, 0xA0)
MIDDLE_GREEN = (0x30, 0xA0, 0x40)
LOGO_PURPLE = (0x80, 0x00, 0xFF)
PITCH = 60  # the toolbar's pitch in pixels (900 twips)
CAPTIONS = ["Back", "Forward", "Reload", "Home", "Stop", "Find", "Print", "About"]


def logo_file(work):
    path = os.path.join(work, "logo.bmp")
    if not os.path.exists(path):
        r = sh("/usr/bin/convert", "-size", "154x53", "xc:#8000ff", "-type", "TrueColor",
               "BMP3:" + path)
        check(r.returncode == 0, "convert could not make the logo: %s" % r.stderr)
    return path


def pack(args, name, email=None, web_site=None):
    """The nav book, its e-mail and web-site fields replaced where given."""
    fields = wt.read_record(os.path.join(BOOK, "record.txt"))
    if email is not None:
        fields[4] = email
    if web_site is not None:
        fields[5] = web_site
    record = os.path.join(args.work, name + ".record")
    wt.write_record(record, fields)
    return wt.pack_book(args.bookpack, args.reader, os.path.join(args.work, name), record,
                        os.path.join(BOOK, "pages"), logo=logo_file(args.work))


class Session:
    """One reader on a packed book, its main window found and its home page shown."""

    def __init__(self, args, name, env=None, **fields):
        self.args, self.name = args, name
        self.reader = wt.Program(pack(args, name, **fields), args.work, env=env)
        try:
            self.wid = wt.find_window(TITLE)
            self.ox, self.oy, self.w, self.h = wt.client_origin(self.wid)
            # The pointer away from the toolbar and the page's link.
            sh("xdotool", "mousemove", str(self.ox + 700), str(self.oy + 450))
            self.wait_page(HOME_BLUE, "home page at start")
        except BaseException:
            self.reader.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.reader.close()

    def keep(self, what):
        return os.path.join(self.args.work, "%s-%s.ppm" % (self.name, what.replace(" ", "_")))

    def wait_page(self, colour, what, timeout=20):
        return wt.wait_pixels([(self.ox + 700, self.oy + 400, colour)], timeout, what,
                              self.keep(what))

    def key(self, keys, wid=None):
        wt.press(wid or self.wid, keys)


def focused(pid):
    """(role, name) of the reader's objects, the page's among them, that have the focus."""
    return [(n.role, n.name) for n in wt.accessible_nodes(pid, page=True) if n.focused]


def focus_problem(pid, role, name, what=""):
    """A probe: the focused object with that role (the page's own link among the others
    the page reports focused, its frame and document) has that name."""
    def probe():
        now = focused(pid)
        return None if (role, name) in now else "%s: focus on %r, wanted %s %r" % (
            what, now, role, name)
    return probe


def ring_buttons(s, shot):
    """The toolbar buttons that show a dotted focus ring (3 pixels in from their edges)."""
    rung = []
    for i in range(8):
        x0 = s.ox + PITCH * i
        dark = sum(1 for x in range(x0 + 6, x0 + 55) if sum(shot.at(x, s.oy + 3)) < 150)
        if dark >= 15:
            rung.append(i)
    return rung


def case_keyboard(args):
    """The keyboard alone: Tab goes page, Back ... About, page, each Tab to one stop that
    screen readers see focused (Back is not skipped, nothing stops on nothing), and
    Shift+Tab the other way; Space on a focused button runs its command; Enter on About
    opens the About window with Close focused, Tab reaches its links, and Enter on Close
    shuts it."""
    with Session(args, "Keyboard") as s:
        wt.activate(s.wid)
        pid = s.reader.pid
        link = ("link", "To the middle page")
        order = [link] + [("push button", c) for c in CAPTIONS] + [link, ("push button", "Back")]
        for i, (role, name) in enumerate(order):
            s.key("Tab")
            eventually(focus_problem(pid, role, name, "Tab %d" % (i + 1)), 5)
            if i == 1:
                # Back, reached from the page: its ring, and no other.
                shot = wt.wait_shot(lambda sh_: None if ring_buttons(s, sh_) == [0] else
                                    "rings on %r" % ring_buttons(s, sh_), 5, "ring on Back",
                                    s.keep("ring_back"))
                shot.save(s.keep("ring_back"))
        for role, name in [link, ("push button", "About"), ("push button", "Print")]:
            s.key("shift+Tab")
            eventually(focus_problem(pid, role, name, "Shift+Tab to %s" % name), 5)
        # Into the page by its link (Print, About, the page), then Back with Space.
        for _ in range(2):
            s.key("Tab")
        eventually(focus_problem(pid, *link, "Tab from Print twice"), 5)
        s.key("Return")
        s.wait_page(MIDDLE_GREEN, "Enter on the page's link")
        s.key("Tab")
        eventually(focus_problem(pid, "link", "To the last page", "Tab on the middle page"), 5)
        s.key("Tab")
        eventually(focus_problem(pid, "push button", "Back", "Tab out of the middle page"), 5)
        s.key("space")
        s.wait_page(HOME_BLUE, "Space on Back", 10)
        # The command leaves the keyboard in the page, as a click does.
        s.key("Tab")
        eventually(focus_problem(pid, *link, "Tab after Space on Back"), 5)
        # Shift+Tab from the page's first stop is About; Enter opens the About window.
        s.key("shift+Tab")
        eventually(focus_problem(pid, "push button", "About"), 5)
        s.key("Return")
        about = wt.find_window(ABOUT_TITLE, 10)
        eventually(focus_problem(pid, "push button", "Close"), 5)
        Shot(s.keep("about"))
        for role, name in [("link", "tess@example.org"), ("link", "https://example.org/toolbar"),
                           ("push button", "Close")]:
            s.key("Tab", about)
            eventually(focus_problem(pid, role, name, "Tab in the About window"), 5)
            if role == "link" and name.startswith("tess"):
                Shot(s.keep("about_email_focused"))
        s.key("Return", about)
        check(wt.window_gone(about), "Enter on Close did not hide the About window")
        # The keyboard is back in the page: its first stop is the next.
        wt.activate(s.wid)
        s.key("Tab")
        eventually(focus_problem(pid, *link, "Tab after the About window"), 5)
        check(s.reader.alive(), "the reader ended")


def accessibles(pid):
    """accessible id -> AT-SPI object of every object of the process."""
    found = {}

    def visit(node):
        ident = node.get_accessible_id()
        if ident:
            found[ident] = node

    wt.walk_process(pid, visit)
    return found, wt.atspi()


def case_accessible_tree(args):
    """What screen readers are shown: no unnamed drawing area (the separators and the
    empty status bar are left out), the logo as an image named with the book's title;
    the About window as a dialog whose e-mail and web site are links, each with a click
    action and focusable, and no unnamed picture either."""
    with Session(args, "Tree") as s:
        pid = s.reader.pid

        def drawing_areas():
            return [(n.role, n.name) for n in wt.accessible_nodes(pid)
                    if n.role == "drawing area"]

        check(drawing_areas() == [], "drawing areas in the tree: %r" % drawing_areas())
        found, Atspi = accessibles(pid)
        check("imglogo" in found, "the logo is not in the tree")
        logo = found["imglogo"]
        check((logo.get_role(), logo.get_name()) == (Atspi.Role.IMAGE, TITLE),
              "the logo is %s %r" % (logo.get_role_name(), logo.get_name()))
        for ident in ("Line1(0)", "Line1(1)", "Stb"):
            check(ident not in found, "%s is in the tree" % ident)
        check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
        wt.find_window(ABOUT_TITLE, 10)

        def about_frame():
            for n in wt.accessible_nodes(pid):
                if n.name == ABOUT_TITLE and n.showing:
                    return n
            return None

        frame = wt.value(about_frame, "no About window in the tree")
        check(frame.role == "dialog", "the About window's role is %r" % frame.role)
        check(drawing_areas() == [], "drawing areas with the About window: %r" % drawing_areas())
        found, Atspi = accessibles(pid)
        for ident, name in (("lblEmail", "tess@example.org"),
                            ("lblWeb", "https://example.org/toolbar")):
            node = found[ident]
            check((node.get_role(), node.get_name()) == (Atspi.Role.LINK, name),
                  "%s is %s %r" % (ident, node.get_role_name(), node.get_name()))
            check(node.get_state_set().contains(Atspi.StateType.FOCUSABLE),
                  "%s cannot take the focus" % ident)
            action = node.get_action_iface()
            check(action is not None and action.get_n_actions() == 1 and
                  action.get_action_name(0) == "click", "%s has no click action" % ident)
        for ident in ("Line1", "Image1", "Image2"):
            check(ident not in found, "%s of the About window is in the tree" % ident)


OPENER = """#!/bin/sh
printf '%s\\n' "$1" >> "{log}"
"""


def desktop_handler(work):
    """An environment whose desktop opens mailto:, http: and https: addresses with a
    script that writes each one down; and the file it writes."""
    data = os.path.join(work, "data")
    config = os.path.join(work, "config")
    log = os.path.join(work, "opened.txt")
    os.makedirs(os.path.join(data, "applications"), exist_ok=True)
    os.makedirs(config, exist_ok=True)
    script = os.path.join(work, "opener.sh")
    with open(script, "w") as f:
        f.write(OPENER.format(log=log))
    os.chmod(script, 0o755)
    schemes = ["x-scheme-handler/mailto", "x-scheme-handler/http", "x-scheme-handler/https"]
    with open(os.path.join(data, "applications", "vellumo-test-opener.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test opener\nExec=%s %%u\n"
                "MimeType=%s;\nNoDisplay=true\n" % (script, ";".join(schemes)))
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" +
                "".join("%s=vellumo-test-opener.desktop\n" % s for s in schemes))
    if os.path.exists(log):
        os.remove(log)
    env = {"XDG_DATA_HOME": data, "XDG_CONFIG_HOME": config, "XDG_DATA_DIRS": data,
           "GTK_USE_PORTAL": "0"}
    return env, log


def opened(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return f.read().split()


def label_point(pid, ident):
    found, Atspi = accessibles(pid)
    ext = found[ident].get_extents(Atspi.CoordType.SCREEN)
    return ext.x + ext.width // 2, ext.y + ext.height // 2


def case_links(args):
    """The About window's e-mail and web site open through the desktop's own handler, on
    a click or on Enter; values that are no address of theirs stay text: a click on them
    opens nothing."""
    env, log = desktop_handler(args.work)
    with Session(args, "Links", env=env) as s:
        found, _ = accessibles(s.reader.pid)
        check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
        about = wt.find_window(ABOUT_TITLE, 10)
        wt.activate(about)
        wt.click(*label_point(s.reader.pid, "lblEmail"))
        got = wt.until(lambda: opened(log), ["mailto:tess@example.org"])
        check(got == ["mailto:tess@example.org"], "a click on the e-mail opened %r" % got)
        s.key("Tab", about)
        s.key("Tab", about)
        eventually(focus_problem(s.reader.pid, "link", "https://example.org/toolbar"), 5)
        s.key("Return", about)
        want = ["mailto:tess@example.org", "https://example.org/toolbar"]
        got = wt.until(lambda: opened(log), want)
        check(got == want, "Enter on the web site opened %r" % got)
        check(wt.window_exists(ABOUT_TITLE), "opening a link closed the About window")
    os.remove(log)
    with Session(args, "NoLinks", env=env, email="tess@example.org?attach=/etc/passwd",
                 web_site="javascript:alert(1)") as s:
        found, Atspi = accessibles(s.reader.pid)
        check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
        about = wt.find_window(ABOUT_TITLE, 10)
        found, Atspi = accessibles(s.reader.pid)
        for ident in ("lblEmail", "lblWeb"):
            node = found[ident]
            check(node.get_role() == Atspi.Role.LABEL, "%s is a %s" % (ident, node.get_role_name()))
            check(not node.get_state_set().contains(Atspi.StateType.FOCUSABLE),
                  "%s takes the focus" % ident)
        wt.activate(about)
        for ident in ("lblEmail", "lblWeb"):
            wt.click(*label_point(s.reader.pid, ident))
        s.key("Tab", about)
        s.key("Return", about)
        # The opener writes within a few hundred milliseconds of a launch (the links above);
        # two seconds without a line show that nothing was launched.
        holds(lambda: "opened %r" % opened(log) if opened(log) else None, 2)
        check(wt.window_gone(about), "Enter after Tab did not land on Close")


SCHEMA = """<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <enum id="org.gnome.desktop.GDesktopColorScheme">
    <value nick="default" value="0"/>
    <value nick="prefer-dark" value="1"/>
    <value nick="prefer-light" value="2"/>
  </enum>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="color-scheme" enum="org.gnome.desktop.GDesktopColorScheme">
      <default>'default'</default>
    </key>
  </schema>
</schemalist>
"""
LIGHT_PAGE = (0xE0, 0xF0, 0xFF)
DARK_PAGE = (0x10, 0x20, 0x30)
STYLED_PAGE = """<html><head><title>Styled</title><style>
body { margin: 0; background: #e0f0ff; }
@media (prefers-color-scheme: dark) { body { background: #102030; } }
</style></head><body><p>The page follows the desktop.</p></body></html>
"""


def desktop_settings(work, scheme):
    """GNOME's interface settings in a key file of the case's own, holding color-scheme
    (the desktop's "Dark style"); the environment that reads them."""
    schemas = os.path.join(work, "schemas")
    os.makedirs(schemas, exist_ok=True)
    with open(os.path.join(schemas, "org.gnome.desktop.interface.gschema.xml"), "w") as f:
        f.write(SCHEMA)
    r = sh("glib-compile-schemas", schemas)
    check(r.returncode == 0, "glib-compile-schemas: %s" % r.stderr)
    config = os.path.join(work, "config")
    set_scheme(config, scheme)
    return config, {"GSETTINGS_BACKEND": "keyfile", "GSETTINGS_SCHEMA_DIR": schemas,
                    "XDG_CONFIG_HOME": config}


def set_scheme(config, scheme):
    folder = os.path.join(config, "glib-2.0", "settings")
    os.makedirs(folder, exist_ok=True)
    # Written aside and renamed, as settings daemons write: the backend sees one change.
    path = os.path.join(folder, "keyfile")
    with open(path + ".new", "w") as f:
        f.write("[org/gnome/desktop/interface]\ncolor-scheme='%s'\n" % scheme)
    os.replace(path + ".new", path)


def styled_book(args):
    pages = os.path.join(args.work, "pages")
    os.makedirs(pages, exist_ok=True)
    with open(os.path.join(pages, "index.htm"), "w") as f:
        f.write(STYLED_PAGE)
    return pages


def case_dark_style(args):
    """The desktop's dark style: the page is told prefers-color-scheme: dark and the
    window's own widgets (the About window's Close) turn dark, while the toolbar keeps
    the record's colours; switched back and forth while the reader runs, both follow."""
    config, env = desktop_settings(args.work, "prefer-dark")
    record = os.path.join(BOOK, "record.txt")
    book = wt.pack_book(args.bookpack, args.reader, os.path.join(args.work, "Dark"), record,
                        styled_book(args), logo=logo_file(args.work))
    with wt.Program(book, args.work, env=env) as reader:
        wid = wt.find_window(TITLE)
        ox, oy, w, h = wt.client_origin(wid)
        page = (ox + 100, oy + 300)  # clear of the About window, which stands centred
        strip = (ox + 500, oy + 5)  # between the buttons and the logo
        keep = lambda what: os.path.join(args.work, "dark-%s.ppm" % what)
        found, _ = accessibles(reader.pid)
        check(found["ButtonEx1(7)"].get_action_iface().do_action(0), "About's click refused")
        about = wt.find_window(ABOUT_TITLE, 10)
        ax, ay, _, _ = wt.client_origin(about)
        # Inside the Close button (4620, 4620 twips, 885 x 350), left of its caption.
        close = (ax + 308 + 6, ay + 308 + 12)

        def looks(dark):
            def problem(shot):
                seen = {"page": shot.at(*page), "strip": shot.at(*strip),
                        "Close": shot.at(*close)}
                bright = sum(seen["Close"]) / 3
                if not near(seen["page"], DARK_PAGE if dark else LIGHT_PAGE, 12):
                    return "page %s" % (seen,)
                if not near(seen["strip"], (0xE0, 0xE0, 0xE0)):
                    return "the toolbar's colour changed: %s" % (seen,)
                if (bright > 110) if dark else (bright < 170):
                    return "Close is %s" % (seen["Close"],)
                return None
            return problem

        wt.wait_shot(looks(True), 20, "dark at start", keep("start"))
        Shot(keep("start"))
        set_scheme(config, "default")
        wt.wait_shot(looks(False), 10, "back to the default style", keep("default"))
        Shot(keep("default"))
        set_scheme(config, "prefer-dark")
        wt.wait_shot(looks(True), 10, "dark again", keep("again"))
        check(reader.alive(), "the reader ended")


PORTAL = r"""
import sys
from gi.repository import Gio, GLib

XML = '''<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>'''
scheme = [int(sys.argv[1])]
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(connection, sender, path, interface, method, params, invocation):
    if tuple(params) == ("org.freedesktop.appearance", "color-scheme"):
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("u", scheme[0]),)))
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such key")


bus.register_object("/org/freedesktop/portal/desktop",
                    Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0], call)


def command(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    scheme[0] = int(line)
    bus.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                    "SettingChanged", GLib.Variant("(ssv)", ("org.freedesktop.appearance",
                    "color-scheme", GLib.Variant("u", scheme[0]))))
    bus.flush_sync(None)
    print("sent", flush=True)
    return True


def owned(connection, name):
    print("ready", flush=True)


Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop",
                               Gio.BusNameOwnerFlags.NONE, owned, None)
GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, command)
loop = GLib.MainLoop()
loop.run()
"""


def case_dark_style_portal(args):
    """Through the desktop's settings portal (a stand-in of the test's own on the session
    bus): its dark scheme wins over GSettings' light one, and its SettingChanged signal
    switches the page to light and back while the reader runs."""
    config, env = desktop_settings(args.work, "prefer-light")
    portal = subprocess.Popen(["/usr/bin/python3", "-c", PORTAL, "1"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        check(portal.stdout.readline().strip() == "ready", "the stand-in portal did not start")
        book = wt.pack_book(args.bookpack, args.reader, os.path.join(args.work, "Portal"),
                            os.path.join(BOOK, "record.txt"), styled_book(args),
                            logo=logo_file(args.work))
        with wt.Program(book, args.work, env=env) as reader:
            wid = wt.find_window(TITLE)
            ox, oy, w, h = wt.client_origin(wid)
            point = (ox + 100, oy + 300)

            def keep(what):
                return os.path.join(args.work, "portal-%s.ppm" % what.replace(" ", "_"))

            wt.wait_pixels([(*point, DARK_PAGE)], 20, "dark from the portal", keep("dark"))
            for scheme, colour, what in ((2, LIGHT_PAGE, "light"), (0, LIGHT_PAGE, "default"),
                                         (1, DARK_PAGE, "dark again")):
                portal.stdin.write("%d\n" % scheme)
                portal.stdin.flush()
                check(portal.stdout.readline().strip() == "sent", "the portal sent nothing")
                wt.wait_pixels([(*point, colour)], 10, what, keep(what))
            check(reader.alive(), "the reader ended")
    finally:
        portal.stdin.close()
        try:
            portal.wait(5)
        except subprocess.TimeoutExpired:
            portal.kill()
            portal.wait()


CASES = {
    "keyboard": case_keyboard,
    "accessible_tree": case_accessible_tree,
    "links": case_links,
    "dark_style": case_dark_style,
    "dark_style_portal": case_dark_style_portal,
}


if __name__ == "__main__":
    sys.exit(wt.main(CASES))
