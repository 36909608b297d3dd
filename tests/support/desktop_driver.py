#!/usr/bin/python3
"""Drives a desktop through its compositor's own interfaces, one command a line on stdin, one
answer a line on stdout ("ok ..." or "error ...").

  desktop_driver.py gnome   GNOME Shell / Mutter: keys through Mutter's RemoteDesktop session,
                            screenshots through org.gnome.Shell.Screenshot, windows through
                            org.gnome.Shell.Introspect
  desktop_driver.py kwin    KWin: screenshots through org.kde.KWin.ScreenShot2 (KWin started
                            with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1), or of the X screen
                            KWIN_X_DISPLAY where KWin runs in a window, windows and window
                            actions through KWin's scripting; keys by the fake-input client given
                            in FAKE_INPUT (tests/support/kwin_fake_input.c)

Commands:
  keys KEY...      presses and releases each KEY in turn (a name: Tab, Return, space, Escape,
                   a letter or digit, or a chord such as Alt+F4 or Super+h)
  windows          the top-level windows as JSON: [{"title", "app_id", "focus", "hidden"}]
  click X Y        a click of the left button at X, Y on the screen
  close|minimize|activate PREFIX
                   (KWin) closes, minimises or activates the windows whose title begins so
  shot PATH        a screenshot of the whole screen, as PNG, to PATH
  scale FACTOR     (GNOME) the monitor at the supported scale nearest FACTOR, for the session;
                   answers the scale set
GNOME and KWin limit their screenshot and introspection interfaces to known callers: the driver
takes the bus names of those callers (GNOME) or is let in by the variable above (KWin), which is
what a private test session may do.
"""
import json
import os
import subprocess
import sys
import time

import dbus

KEYSYMS = {
    "Tab": 0xFF09, "Return": 0xFF0D, "Escape": 0xFF1B, "space": 0x20, "BackSpace": 0xFF08,
    "Alt": 0xFFE9, "Super": 0xFFEB, "Ctrl": 0xFFE3, "Shift": 0xFFE1, "F4": 0xFFC1,
}


BTN_LEFT = 0x110


def keysym(name):
    if name in KEYSYMS:
        return KEYSYMS[name]
    if len(name) == 1 and name.isascii():
        return ord(name)
    raise ValueError("unknown key " + name)


class Gnome:
    def __init__(self):
        self.bus = dbus.SessionBus()
        # The names that GNOME Shell 43 lets use its screenshot and introspection interfaces.
        for name in ("org.gnome.Screenshot", "org.freedesktop.impl.portal.desktop.gnome"):
            self.bus.request_name(name)
        rd = dbus.Interface(
            self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
            "org.gnome.Mutter.RemoteDesktop")
        self.session = dbus.Interface(
            self.bus.get_object("org.gnome.Mutter.RemoteDesktop", rd.CreateSession()),
            "org.gnome.Mutter.RemoteDesktop.Session")
        self.session.Start()
        # Mutter makes the virtual keyboard at its first event, and that event is lost.
        self.key(KEYSYMS["Shift"], True)
        self.key(KEYSYMS["Shift"], False)
        time.sleep(0.2)
        self.shooter = dbus.Interface(
            self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot"),
            "org.gnome.Shell.Screenshot")
        self.introspect = dbus.Interface(
            self.bus.get_object("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect"),
            "org.gnome.Shell.Introspect")

    def key(self, sym, pressed):
        self.session.NotifyKeyboardKeysym(dbus.UInt32(sym), pressed)

    def click(self, x, y):
        # Absolute motion needs a screen-cast stream; relative motion from the bottom-right
        # corner (where a move far down and right ends; the top-left one opens the overview)
        # reaches the same point.
        width, height = (int(n) for n in os.environ.get("DESKTOP_SIZE", "1280x800").split("x"))
        self.session.NotifyPointerMotionRelative(10000.0, 10000.0)
        self.session.NotifyPointerMotionRelative(float(x - width + 1), float(y - height + 1))
        time.sleep(0.05)
        for pressed in (True, False):
            self.session.NotifyPointerButton(BTN_LEFT, pressed)
            time.sleep(0.05)

    def windows(self):
        result = []
        for _, props in self.introspect.GetWindows().items():
            result.append({"title": str(props.get("title", "")), "app_id": str(props.get("app-id", "")),
                           "focus": bool(props.get("has-focus", False)),
                           "hidden": bool(props.get("is-hidden", False))})
        return result

    def scale(self, factor):
        """Sets the one monitor to the supported scale nearest FACTOR, for the session only, in
        the logical layout (layout mode 1, which fractional scales need)."""
        config = dbus.Interface(
            self.bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
            "org.gnome.Mutter.DisplayConfig")
        serial, monitors, _, _ = config.GetCurrentState()
        monitor_id, modes = monitors[0][0], monitors[0][1]  # (connector, vendor, product, serial)
        mode = next((m for m in modes if m[6].get("is-current")), modes[0])
        nearest = min(mode[5], key=lambda s: abs(float(s) - factor))
        config.ApplyMonitorsConfig(serial, dbus.UInt32(1), [
            (0, 0, dbus.Double(nearest), dbus.UInt32(0), True, [(monitor_id[0], mode[0], {})])],
            {"layout-mode": dbus.UInt32(1)}, signature="uua(iiduba(ssa{sv}))a{sv}")
        return float(nearest)

    def shot(self, path):
        ok, _ = self.shooter.Screenshot(False, False, path)
        if not ok:
            raise RuntimeError("the screenshot failed")


# evdev key codes of a US keyboard, for KWin's fake input.
KEYCODES = {
    "Escape": 1, "Tab": 15, "Return": 28, "space": 57, "BackSpace": 14, "Ctrl": 29, "Shift": 42,
    "Alt": 56, "Super": 125, "F4": 62,
    **{d: 2 + i for i, d in enumerate("123456789")}, "0": 11,
    **{c: code for c, code in zip("qwertyuiop", range(16, 26))},
    **{c: code for c, code in zip("asdfghjkl", range(30, 39))},
    **{c: code for c, code in zip("zxcvbnm", range(44, 51))},
}

# The windows: workspace.windowList() in KWin 6, workspace.clientList() in KWin 5.
WINDOW_LIST = "(workspace.windowList ? workspace.windowList() : workspace.clientList())"

WINDOWS_SCRIPT = """
var out = [];
var list = @LIST@;
for (var i = 0; i < list.length; i++) {
    var c = list[i];
    if (!c.normalWindow && !c.dialog) continue;
    out.push({title: c.caption, app_id: c.desktopFileName, focus: c.active, hidden: c.minimized,
              x: c.x, y: c.y, width: c.width, height: c.height});
}
print("MEMRELEASE-WINDOWS @TAG@ " + JSON.stringify(out));
"""

ACTION_SCRIPT = """
var list = @LIST@;
for (var i = 0; i < list.length; i++) {
    var c = list[i];
    if (c.caption.indexOf(@PREFIX@) == 0) { @ACTION@; }
}
print("MEMRELEASE-DONE @TAG@ ");
"""


class Kwin:
    """KWin 5.27 and 6: windows and window actions through its scripting (a script's print() lands in
    KWin's log, KWIN_LOG, with the kwin_scripting debug category on), screenshots through
    ScreenShot2, input through the fake-input client."""

    def __init__(self):
        self.bus = dbus.SessionBus()
        self.scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"),
                                        "org.kde.kwin.Scripting")
        self.shooter = dbus.Interface(self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                      "org.kde.KWin.ScreenShot2")
        self.log = os.environ["KWIN_LOG"]
        self.serial = 0
        self.input = subprocess.Popen([os.environ["FAKE_INPUT"]], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)

    def send(self, request):
        self.input.stdin.write(request + "\n")
        self.input.stdin.flush()
        reply = self.input.stdout.readline().strip()
        if reply != "ok":
            raise RuntimeError("fake input: " + (reply or "ended"))

    def key(self, name, pressed):
        self.send("key %d %d" % (KEYCODES[name], 1 if pressed else 0))

    def click(self, x, y):
        self.send("move %d %d" % (x, y))
        time.sleep(0.05)
        for pressed in (1, 0):
            self.send("button %d %d" % (BTN_LEFT, pressed))
            time.sleep(0.05)

    def run_script(self, text, marker):
        self.serial += 1
        tag = "%d-%d" % (os.getpid(), self.serial)
        path = os.path.join(os.environ.get("TMPDIR", "/tmp"), "kwin-script-%s.js" % tag)
        with open(path, "w") as script:
            script.write(text.replace("@TAG@", tag).replace("@LIST@", WINDOW_LIST))
        plugin = "memrelease-" + tag
        number = self.scripting.loadScript(path, plugin, signature="ss")
        # KWin 6 puts a loaded script at /Scripting/ScriptN, KWin 5 at /N.
        for object_path in ("/Scripting/Script%d" % number, "/%d" % number):
            script = dbus.Interface(self.bus.get_object("org.kde.KWin", object_path),
                                    "org.kde.kwin.Script")
            try:
                script.run()
                break
            except dbus.exceptions.DBusException as error:
                if error.get_dbus_name() != "org.freedesktop.DBus.Error.UnknownObject":
                    raise
        else:
            raise RuntimeError("KWin has no object for the loaded script %d" % number)
        try:
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                with open(self.log, errors="replace") as log:
                    for line in log:
                        at = line.find("%s %s " % (marker, tag))
                        if at >= 0:
                            return line[at + len(marker) + len(tag) + 2:].strip().rstrip('"')
                time.sleep(0.05)
            raise RuntimeError("KWin ran no script (is kwin_scripting's debug output in KWIN_LOG?)")
        finally:
            self.scripting.unloadScript(plugin)
            os.unlink(path)

    def windows(self):
        return json.loads(self.run_script(WINDOWS_SCRIPT, "MEMRELEASE-WINDOWS").replace('\\"', '"'))

    def act(self, action, prefix):
        statement = {"close": "c.closeWindow()", "minimize": "c.minimized = true",
                     "activate": "if ('activeWindow' in workspace) workspace.activeWindow = c;"
                                 " else workspace.activeClient = c"}[action]
        text = ACTION_SCRIPT.replace("@PREFIX@", json.dumps(prefix)).replace("@ACTION@", statement)
        self.run_script(text, "MEMRELEASE-DONE")

    def shot(self, path):
        if os.environ.get("KWIN_X_DISPLAY"):  # KWin in a window filling that X screen
            subprocess.run(["import", "-display", os.environ["KWIN_X_DISPLAY"], "-window", "root",
                            path], check=True)
            return
        # KWin loads its screenshot effect after it has taken its bus name: until then the
        # interface is missing.
        deadline = time.monotonic() + 10
        while True:
            read, write = os.pipe()
            try:
                meta = self.shooter.CaptureScreen(
                    "Virtual-0", dbus.Dictionary({"native-resolution": True}, signature="sv"),
                    dbus.types.UnixFd(write))
                break
            except dbus.exceptions.DBusException as error:
                os.close(read)
                if (error.get_dbus_name() not in ("org.freedesktop.DBus.Error.UnknownMethod",
                                                  "org.freedesktop.DBus.Error.UnknownObject")
                        or time.monotonic() > deadline):
                    raise
                time.sleep(0.1)
            finally:
                os.close(write)
        data = bytearray()
        while True:
            chunk = os.read(read, 1 << 20)
            if not chunk:
                break
            data += chunk
        os.close(read)
        width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        rows = b"".join(bytes(data[y * stride:y * stride + width * 4]) for y in range(height))
        # Format 5 is QImage's premultiplied ARGB32: B, G, R, A in memory; the screen is opaque.
        subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8", "bgra:-",
                        "-alpha", "off", path], input=rows, check=True)


def main():
    desktop = {"gnome": Gnome, "kwin": Kwin}[sys.argv[1]]()
    print("ok ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "keys":
                for chord in words[1:]:
                    syms = chord.split("+")
                    if isinstance(desktop, Gnome):
                        syms = [keysym(part) for part in syms]
                    for sym in syms:
                        desktop.key(sym, True)
                        time.sleep(0.02)
                    for sym in reversed(syms):
                        desktop.key(sym, False)
                        time.sleep(0.02)
                    time.sleep(0.05)
                print("ok", flush=True)
            elif words[0] == "click":
                desktop.click(int(words[1]), int(words[2]))
                print("ok", flush=True)
            elif words[0] in ("close", "minimize", "activate"):
                desktop.act(words[0], " ".join(words[1:]))
                print("ok", flush=True)
            elif words[0] == "windows":
                print("ok " + json.dumps(desktop.windows(), ensure_ascii=False), flush=True)
            elif words[0] == "scale":
                print("ok %g" % desktop.scale(float(words[1])), flush=True)
            elif words[0] == "shot":
                desktop.shot(words[1])
                print("ok", flush=True)
            else:
                print("error unknown command " + words[0], flush=True)
        except Exception as error:  # the caller reads the reason
            print("error " + str(error).replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()
