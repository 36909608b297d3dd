#!/usr/bin/python3
"""Drives a desktop through its compositor's own interfaces, one command a line on stdin, one
answer a line on stdout ("ok ..." or "error ...").

  desktop_driver.py gnome   GNOME Shell / Mutter: keys through Mutter's RemoteDesktop session,
                            screenshots through org.gnome.Shell.Screenshot, windows through
                            org.gnome.Shell.Introspect
  desktop_driver.py kwin    KWin: screenshots through org.kde.KWin.ScreenShot2 (KWin started
                            with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1), windows and window
                            actions through KWin's scripting; keys by the fake-input client given
                            in FAKE_INPUT (tests/support/kwin_fake_input.c)

Commands:
  keys KEY...      presses and releases each KEY in turn (a name: Tab, Return, space, Escape,
                   a letter or digit, or a chord such as Alt+F4 or Super+h)
  windows          the top-level windows as JSON: [{"title", "app_id", "focus", "hidden"}]
  click X Y        a click of the left button at X, Y on the screen
  shot PATH        a screenshot of the whole screen, as PNG, to PATH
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

    def shot(self, path):
        ok, _ = self.shooter.Screenshot(False, False, path)
        if not ok:
            raise RuntimeError("the screenshot failed")


def main():
    desktop = {"gnome": Gnome}[sys.argv[1]]()
    print("ok ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "keys":
                for chord in words[1:]:
                    syms = [keysym(part) for part in chord.split("+")] if chord != "+" else [ord("+")]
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
            elif words[0] == "windows":
                print("ok " + json.dumps(desktop.windows(), ensure_ascii=False), flush=True)
            elif words[0] == "shot":
                desktop.shot(words[1])
                print("ok", flush=True)
            else:
                print("error unknown command " + words[0], flush=True)
        except Exception as error:  # the caller reads the reason
            print("error " + str(error).replace("\n", " "), flush=True)


if __name__ == "__main__":
    main()
