#!/usr/bin/python3
"""Random input for the real program's window, seeded and reproducible from its seed.

Usage: random_input.py --seed N --seconds S --window XID --pid PID --captions FILE [--wm none|openbox]
       [--backend qt|win32 [--probe COMMAND]] [--log FILE]

Sends for S seconds a random mix of what a person does (Tab, Shift+Tab, arrows, Enter, Space taps
and holds, digits, letters, a lone space, Backspace, Delete, Home/End, Ctrl+A, Escape, clicks on the
controls and on the empty ground, keys on the report box, resizing, maximising and restoring under a
window manager or, for the Windows program under wine, by its own title bar, clicks on the scroll
bars, and for that program WM_DPICHANGED to another resolution and back) and checks as it goes:
  - the process lives; with no box open and the focus on the button, the window's picture (the
    value labels) changes within kTickSeconds;
  - the caption changes exactly twice per release the driver caused and at no other time, the
    second text of each pair being the end text (releases are predicted from a model of the
    window's keyboard rules: focus, and the edit box's text, caret and selection);
  - every report box the driver caused opens, is the only one, closes on its OK (Enter, Space or
    Escape) and gives the X focus back to the main window, and no box opens uncaused;
  - at the end: resident memory, open descriptors and child processes where they were after the
    warm-up, within kRssSlackKb, 0 and 0; for the Windows program also its windows (exactly) and
    the GDI objects in its handle table (within kGdiSlack), read by the probe.
Backends: qt, the Linux program, whose X window is its client area; win32, the Windows program
under wine without a window manager, whose X window carries the frame wine draws (the client area
is found by the probe, memrelease_probe.exe, run by COMMAND in the same wine prefix). The model
differs where the system's edit box does: an arrow on a selection moves the caret one step from
the selection's end (Qt: not modelled).
The edit box's text is only converted when the model knows it and it reads a number from 0 to 16
or fails the conversion: a random amount never passes 16 MB. Every choice depends on the seed and
the model only, never on timing, so a seed replays the same sequence.
Prints one summary line; exits 0 when every check held, 1 at the first that did not.
"""

import argparse
import os
import random
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_facts  # noqa: E402

REPORT_TITLE = "Memrelease"

# The release's captions, and the controls in tab order with their places in the client area
# (left, top, width, height): read from the program's own description (window-facts.json, see
# tests/support/window_facts.py) by main().
RELEASING = RELEASED = None
STATICS = 0  # tab orders 0..STATICS-1 are static texts
BUTTON, EDIT = -1, -1
RECTS = {}
GROUND = []  # points on the empty ground of the client area (the labels take no focus either)


def load_description(description):
    """Takes the captions and the controls' tab orders and places from the window's facts."""
    global STATICS, BUTTON, EDIT, RELEASING, RELEASED
    RELEASING = description["releasingCaption"]
    RELEASED = description["releasedCaption"]
    RECTS.clear()
    for control in description["controls"]:
        RECTS[control["tabOrder"]] = tuple(control["bounds"])
        if control["kind"] == "button":
            BUTTON = control["tabOrder"]
        elif control["kind"] == "edit":
            EDIT = control["tabOrder"]
    labels = sorted(c["tabOrder"] for c in description["controls"] if c["kind"] == "label")
    if labels != list(range(len(labels))):
        raise SystemExit("the window's facts: the labels do not come first in the tab order")
    STATICS = len(labels)
    # A grid over the controls' extent and a strip below it, 4 px or more from every control.
    right = max(x + w for x, y, w, h in RECTS.values())
    bottom = max(y + h for x, y, w, h in RECTS.values())
    GROUND[:] = [(px, py) for px in range(8, right + 8, 24) for py in range(8, bottom + 24, 16)
                 if all(not (x - 4 <= px < x + w + 4 and y - 4 <= py < y + h + 4)
                        for x, y, w, h in RECTS.values())]


SAFE_AMOUNTS = [str(n) for n in range(0, 17)] + [" ", "abc", " 7", "007", "x10", "$F", "", "  ",
                                                 "1 ", "-"]
LETTERS = "abcdefghkqxz"
kTickSeconds = 2.0   # a figure changes within this once no box is open ...
kTickGrace = 4.0     # ... checked with this much more on a machine that other jobs load
kRssSlackKb = 16 * 1024
kMaxKnownLength = 8  # a click at the box's right end puts the caret at the end of such a text
kGdiSlack = 8        # GDI objects more at the end than after the warm-up (wine's caches)
DPI_MOVES = [120, 144]


class Outcomes:
    """What a click does with a text, as the program's own rule says: the exporter in its
    --outcomes mode (tests/support/memrelease_describe), asked a line at a time and remembered."""

    def __init__(self, command):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")
        self.known = {}

    def __call__(self, text):
        """'nothing', 'report', or the amount of the release (an int)."""
        if text not in self.known:
            assert "\n" not in text, "a text of the one-line box"
            self.process.stdin.write(text + "\n")
            self.process.stdin.flush()
            answer = self.process.stdout.readline().strip()
            if answer.startswith("release "):
                self.known[text] = int(answer.split()[1])
            elif answer in ("nothing", "report"):
                self.known[text] = answer
            else:
                raise SystemExit(f"the exporter's outcome of {text!r}: {answer!r}")
        return self.known[text]


OUTCOMES = None  # an Outcomes, made by main()


def outcome(text):
    """What Button1Click does with TEXT: 'nothing', 'report' or 'release'."""
    result = OUTCOMES(text)
    return result if isinstance(result, str) else "release"


def safe(text):
    result = OUTCOMES(text)
    return isinstance(result, str) or 0 <= result <= 16


class Failure(Exception):
    pass


class Driver:
    def __init__(self, args):
        self.rng = random.Random(args.seed)
        self.win = args.window
        self.pid = args.pid
        self.captions = args.captions
        self.wm = args.wm
        self.backend = args.backend
        self.probe_command = shlex.split(args.probe) if args.probe else None
        self.offset = (0, 0)        # the client area's place in the X window
        self.insets = (0, 0)        # the frame's width and height around the client area
        self.screen = (0, 0)
        self.dpi_moves = 0
        self.edit_checks = 0
        self.probe_retries = 0
        self.log = open(args.log, "w", encoding="utf-8") if args.log else None
        self.seconds = args.seconds
        # The model: focus (tab order), the edit box's text (None: not known), caret, selection.
        self.focus = BUTTON
        self.text, self.caret, self.selected = "0", 1, False
        self.small = False       # the client area is smaller than the controls: they may scroll
        self.maximised = False
        self.full_size = None
        self.expected_releases = 0
        self.events = 0
        self.boxes = 0
        self.ticks_checked = 0
        self.start_changes = 0
        self.last_tick_check = 0.0
        self.last_click = 0.0

    # ---- output and outside tools

    def note(self, what):
        if self.log:
            self.log.write(f"{time.monotonic():.2f} {self.events:6d} {what}\n")
            self.log.flush()

    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)

    def out(self, *args):
        r = subprocess.run(list(args), capture_output=True, text=True, timeout=30)
        return r.stdout if r.returncode == 0 else ""

    def fail(self, what):
        raise Failure(what)

    def alive(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def caption_lines(self):
        with open(self.captions, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f][1:]

    def changes(self):
        return len(self.caption_lines()) - self.start_changes

    def geometry(self, xid):
        """The size of window xid, or of the screen for "root"."""
        w = h = 0
        which = ["-root"] if xid == "root" else ["-id", str(xid)]
        for line in self.out("xwininfo", *which).splitlines():
            line = line.strip()
            if line.startswith("Width:"):
                w = int(line.split()[1])
            elif line.startswith("Height:"):
                h = int(line.split()[1])
        return w, h

    def client_size(self):
        w, h = self.geometry(self.win)
        return w - self.insets[0], h - self.insets[1]

    def probe(self, *args):
        """The probe's answer (win32): one line of text; fails the run when it fails. A reading
        that ends without a word from the probe (a failed exit, nothing on stderr: the probe
        itself always says why it fails) is taken once more, and counted; "dpi" acts, so it is
        never repeated."""
        command = [*self.probe_command, *map(str, args)]
        while True:
            r = subprocess.run(command, capture_output=True, text=True, timeout=60)
            if r.returncode == 0:
                return r.stdout.rstrip("\n")
            said = r.stderr.strip()
            if said or args[0] == "dpi" or self.probe_retries > 0:
                self.fail(f"the probe failed ({' '.join(map(str, args))}): exit {r.returncode}, "
                          f"stderr {said!r}, stdout {r.stdout.strip()!r}")
            self.probe_retries += 1
            self.note(f"probe {args[0]}: exit {r.returncode} without a word; once more")

    def probe_figures(self):
        return {k: int(v) for k, v in (f.split("=") for f in self.probe("figures").split())}

    def check_edit(self):
        """Win32: the edit box's text and caret as the model has them (the probe reads them)."""
        if self.backend != "win32" or self.text is None:
            return
        start, end, text = (self.probe("edit").split(" ", 2) + [""])[:3]
        self.edit_checks += 1
        if text != self.text:
            self.fail(f"the edit box reads {text!r}, the model {self.text!r}")
        if not self.selected and (int(start), int(end)) != (self.caret, self.caret):
            self.fail(f"the edit box's caret is at {start}-{end}, the model's at {self.caret}")
        if self.selected and (int(start), int(end)) != (0, len(text)):
            self.fail(f"the edit box's selection is {start}-{end}, the model's all of {text!r}")

    def report_boxes(self):
        ids = self.out("xdotool", "search", "--onlyvisible", "--name", f"^{REPORT_TITLE}$").split()
        return [i for i in ids if self.geometry(i)[0] > 50]

    def gone(self, xid):
        """Window xid is no longer on screen: destroyed or unmapped."""
        return "Map State: IsViewable" not in self.out("xwininfo", "-id", str(xid))

    def wait(self, seconds, condition):
        deadline = time.monotonic() + seconds
        while True:
            if condition():
                return True
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)

    # ---- checks

    def check_releases(self, settle=False):
        """Waits for the caption to have changed twice per expected release, no more."""
        want = 2 * self.expected_releases
        if not self.wait(15, lambda: self.changes() >= want):
            self.fail(f"{self.changes() // 2} releases shown, {self.expected_releases} caused "
                      f"(a release lost or stuck; caption now {self.caption_lines()[-1:]}, "
                      f"{len(self.report_boxes())} report boxes open)")
        if settle:
            time.sleep(1.5)
        got = self.changes()
        if got > want:
            self.fail(f"caption changed {got} times for {self.expected_releases} releases caused: "
                      "a release nobody caused, or one caused twice")
        lines = self.caption_lines()[self.start_changes:]
        # xprop reads the caption after each change: the first of a pair may already read the end
        # text under load, the second always does.
        for i in range(1, len(lines), 2):
            if f'"{RELEASED}"' not in lines[i] or not (
                    f'"{RELEASING}"' in lines[i - 1] or f'"{RELEASED}"' in lines[i - 1]):
                self.fail(f"release {i // 2 + 1} showed {lines[i - 1]!r}, {lines[i]!r}")
        if [] != self.report_boxes():
            self.fail("a report box is open that nothing caused")
        if not self.alive():
            self.fail("the program ended")

    def picture(self):
        r = subprocess.run(["import", "-window", str(self.win), "rgb:-"], capture_output=True,
                           timeout=30)
        return r.stdout if r.returncode == 0 else None

    def check_ticking(self):
        """With the focus on the button (no caret blinks), the value labels change within
        kTickSeconds: memory taken and given back here makes sure the available figure moves."""
        if self.focus != BUTTON or self.small or self.maximised:
            return
        before = self.picture()
        if before is None:
            self.fail("cannot take the window's picture")
        start = time.monotonic()
        stir = b"\1" * (32 << 20)
        changed = self.wait(kTickSeconds + kTickGrace, lambda: self.picture() != before)
        del stir
        took = time.monotonic() - start
        if not changed:
            self.fail(f"the labels did not change within {kTickSeconds + kTickGrace} s")
        self.ticks_checked += 1
        self.note(f"labels ticked after {took:.2f} s")
        self.check_edit()
        if self.backend == "win32" and self.ticks_checked % 6 == 0:
            # About once a minute, for the log: how the figures compared at the end went.
            with open(f"/proc/{self.pid}/status") as f:
                rss = next(line.split()[1] for line in f if line.startswith("VmRSS:"))
            self.note(f"figures: rss={rss}kB {self.probe('figures')}")
        self.last_tick_check = time.monotonic()

    # ---- the model

    def set_text(self, text, caret, selected=False):
        self.text, self.caret, self.selected = text, caret, selected
        if text is not None and len(text) > kMaxKnownLength:
            self.text = None

    def focus_by_keyboard(self, target):
        self.focus = target
        if target == EDIT and self.text is not None:
            self.selected, self.caret = True, len(self.text)

    def edited(self, key):
        """The text after KEY in the edit box (model), or False when the model cannot tell."""
        t, c, sel = self.text, self.caret, self.selected
        if t is None:
            return None
        if sel:
            before, after = "", ""
        else:
            before, after = t[:c], t[c:]
        if len(key) == 1:
            return before + key + after, len(before) + 1
        if key == "BackSpace":
            return (before, len(before)) if sel else (before[:-1] + after, max(0, c - 1))
        if key == "Delete":
            return (before, len(before)) if sel else (before + after[1:], c)
        raise ValueError(key)

    # ---- actions

    def key(self, *keys):
        self.xdo("key", "--delay", "30", *keys)

    def hold_space(self, seconds):
        self.xdo("keydown", "space")
        time.sleep(seconds)
        self.xdo("keyup", "space")

    def click(self, x, y):
        """A click; True when it may make a double click with the one before (within 1 s, more
        than Qt's double-click interval), which selects a word in the edit box."""
        self.xdo("mousemove", "--window", self.win, x + self.offset[0], y + self.offset[1])
        self.xdo("click", 1)
        now = time.monotonic()
        double = now - self.last_click < 1.0
        self.last_click = now
        return double

    def activation(self, how):
        """Enter, a Space tap or hold, or a click on Button1 with the known text."""
        result = outcome(self.text)
        self.note(f"{how} on Button1 with {self.text!r}: {result}")
        if how == "click":
            x, y, w, h = RECTS[BUTTON]
            self.click(x + w // 2, y + h // 2)
            self.focus = BUTTON
        elif how == "Return":
            self.key("Return")
        elif how == "space":
            self.key("space")
        else:  # a hold
            self.hold_space(self.rng.choice([0.3, 0.6, 1.0, 1.5]))
        if result == "release":
            self.expected_releases += 1
            self.check_releases()
        elif result == "report":
            self.report_box()
        # nothing: a release that came anyway shows at the next check

    def report_box(self):
        if not self.wait(15, lambda: len(self.report_boxes()) >= 1):
            self.fail(f"no report box for {self.text!r}")
        boxes = self.report_boxes()
        if len(boxes) != 1:
            self.fail(f"{len(boxes)} report boxes open")
        self.boxes += 1
        box = boxes[0]
        # What a person does while the box is open: clicks on the window behind it (blocked), keys
        # that do not close it, then Enter, Space or Escape on its OK.
        for _ in range(self.rng.randint(0, 3)):
            what = self.rng.choice(["click-button", "click-ground", "Tab", "Return-main"])
            self.note(f"  box open: {what}")
            if what == "click-button" and not self.small:
                x, y, w, h = RECTS[BUTTON]
                self.click_behind(box, x + w // 2, y + h // 2)
            elif what == "click-ground" and not self.small:
                self.click_behind(box, *self.rng.choice(GROUND))
            elif what == "Tab":
                self.xdo("windowfocus", box)
                self.key("Tab")
            time.sleep(0.1)
            if len(self.report_boxes()) != 1:
                self.fail(f"after {what} with the box open: {len(self.report_boxes())} boxes")
        closer = self.rng.choice(["Return", "space", "Escape"])
        self.note(f"  box closed by {closer}")
        subprocess.run(["xdotool", "windowfocus", "--sync", box], timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.key(closer)
        # That box going is the event; "no box at all" would also wait out a box opened after it.
        if not self.wait(10, lambda: self.gone(box)):
            self.fail(f"the report box did not close on {closer}")
        if not self.wait(5, lambda: self.out("xdotool", "getwindowfocus").strip() == str(self.win)):
            self.fail("the report box did not give the focus back to the window")
        self.focus = BUTTON  # where it was when the box opened
        self.check_releases()

    def origin(self, xid):
        x = y = 0
        for line in self.out("xwininfo", "-id", str(xid)).splitlines():
            line = line.strip()
            if line.startswith("Absolute upper-left X:"):
                x = int(line.split()[-1])
            elif line.startswith("Absolute upper-left Y:"):
                y = int(line.split()[-1])
        return x, y

    def click_behind(self, box, x, y):
        """A click on the main window at X, Y while BOX is open, unless the box covers the point
        (then the click would be one on the box, not behind it)."""
        wx, wy = self.origin(self.win)
        bx, by = self.origin(box)
        bw, bh = self.geometry(box)
        margin = 40  # the window manager's frame around the box
        x0, y0 = wx + self.offset[0] + x, wy + self.offset[1] + y
        if bx - margin <= x0 < bx + bw + margin and by - margin <= y0 < by + bh + margin:
            self.note("    (the box covers that point: no click)")
            return
        self.click(x, y)

    def resync(self):
        """Puts a known safe text in the edit box and the focus on Button1, as a person would: a
        click into the box, Tab away, Tab back (selecting all), a new amount, Tab."""
        self.restore()
        amount = self.rng.choice(SAFE_AMOUNTS)
        self.note(f"resync with {amount!r}")
        x, y, w, h = RECTS[EDIT]
        self.click(x + w - 6, y + h // 2)
        self.key("Tab", "Tab")
        if amount:
            self.xdo("type", "--delay", "30", "--", amount)
        else:
            self.key("BackSpace")
        self.key("Tab")
        self.focus = BUTTON
        self.set_text(amount, len(amount))

    def restore(self):
        if self.maximised:
            self.toggle_maximise()
        if self.small:
            self.resize_to(*self.full_size)
            if not self.wait(5, lambda: self.geometry(self.win) == self.full_size):
                self.fail(f"the window did not return to its size {self.full_size}: "
                          f"{self.geometry(self.win)}")
            self.small = False

    def resize_to(self, w, h):
        """Qt: the X window's size, as a window manager sets it. Win32 (wine draws the frame):
        a drag of the frame's bottom-right corner, as a person does."""
        if self.backend != "win32":
            self.xdo("windowsize", self.win, w, h)
            return
        cw, ch = self.geometry(self.win)
        self.xdo("mousemove", "--window", self.win, cw - 2, ch - 2)
        self.xdo("mousedown", 1)
        self.xdo("mousemove", "--window", self.win, (cw + w) // 2 - 2, (ch + h) // 2 - 2)
        time.sleep(0.1)
        self.xdo("mousemove", "--window", self.win, w - 2, h - 2)
        time.sleep(0.1)
        self.xdo("mouseup", 1)
        self.last_click = time.monotonic()

    def toggle_maximise(self):
        """openbox, and wine where it draws the frame, maximise and restore on a double click on
        the title bar."""
        if self.backend == "win32":
            w = self.geometry(self.win)[0]
            self.xdo("mousemove", "--window", self.win, w // 2, self.offset[1] // 2)
            self.xdo("click", "--repeat", 2, "--delay", 80, 1)
            self.last_click = time.monotonic()
            # The new size when it comes; a double click that did not take leaves the old one.
            was = self.maximised
            self.wait(3, lambda: (self.geometry(self.win)[0] >= self.screen[0]) != was)
            self.maximised = self.geometry(self.win)[0] >= self.screen[0]
            self.note(f"maximised: {self.maximised}")
            return
        extents = self.out("xprop", "-id", str(self.win), "_NET_FRAME_EXTENTS")
        try:
            top = int(extents.split("=")[1].split(",")[2])
        except (IndexError, ValueError):
            return
        self.xdo("mousemove", "--window", self.win, self.geometry(self.win)[0] // 2, -top // 2)
        self.xdo("click", "--repeat", 2, "--delay", 80, 1)
        was = self.maximised

        def maximised():
            return "MAXIMIZED" in self.out("xprop", "-id", str(self.win), "_NET_WM_STATE")
        self.wait(3, lambda: maximised() != was)
        self.maximised = maximised()
        self.note(f"maximised: {self.maximised}")

    def step(self):
        rng = self.rng
        choice = rng.choices(
            ["tab", "arrow", "enter", "space", "hold", "type", "edit-key", "escape", "ctrl+a",
             "click-button", "click-edit", "click-ground", "resize", "maximise", "scrollbar", "dpi"],
            weights=[8, 10, 6, 5, 2, 10, 6, 2, 2, 3, 3, 3, 2,
                     1 if self.wm == "openbox" or self.backend == "win32" else 0, 3,
                     1 if self.backend == "win32" else 0])[0]
        self.events += 1
        t = self.text
        if choice == "tab":
            back = rng.random() < 0.4
            self.note(f"{'shift+Tab' if back else 'Tab'} from {self.focus}")
            self.key("shift+Tab" if back else "Tab")
            if self.focus == EDIT:
                self.focus = BUTTON
            elif self.focus == BUTTON or not back:
                self.focus_by_keyboard(EDIT if self.focus == BUTTON else BUTTON)
            else:
                self.focus_by_keyboard(EDIT)
        elif choice == "arrow":
            k = rng.choice(["Left", "Right", "Up", "Down"])
            self.note(f"{k} from {self.focus}")
            self.key(k)
            forward = k in ("Right", "Down")
            if self.focus != EDIT:
                self.focus_by_keyboard((self.focus + (1 if forward else -1)) % 9)
            elif t is not None:
                if self.backend == "win32":
                    # The system's edit box moves the caret from where it is (a selection's end)
                    # and drops the selection.
                    self.set_text(t, min(len(t), self.caret + 1) if forward else max(0, self.caret - 1))
                elif self.selected and len(t) > 1:
                    self.text = None  # where a collapsed selection leaves the caret: not modelled
                elif self.selected:
                    self.set_text(t, len(t) if forward else 0)
                else:
                    self.set_text(t, min(len(t), self.caret + 1) if forward else max(0, self.caret - 1))
        elif choice in ("enter", "space", "hold"):
            how = {"enter": "Return", "space": "space", "hold": "hold"}[choice]
            if self.focus == BUTTON:
                if t is None or not safe(t):
                    self.resync()
                self.activation(how)
            elif self.focus == EDIT and choice != "enter":
                if choice == "hold" or t is None:
                    self.note(f"{how} in the edit box")
                    if choice == "hold":
                        self.hold_space(0.4)
                    else:
                        self.key("space")
                    self.text = None  # spaces, how many the repeat gave
                else:
                    new, caret = self.edited(" ")
                    if not safe(new):
                        return
                    self.note(f"space in the edit box: {new!r}")
                    self.key("space")
                    self.set_text(new, caret)
            else:
                self.note(f"{how} on control {self.focus}: no action")
                if choice == "hold":
                    self.hold_space(0.5)
                else:
                    self.key(how)
        elif choice in ("type", "edit-key"):
            if choice == "type":
                k = rng.choice("0123456789" * 2 + LETTERS)
            else:
                k = rng.choice(["BackSpace", "Delete", "Home", "End"])
            if self.focus != EDIT:
                self.note(f"{k} on control {self.focus}: no action")
                self.key(k)
                return
            if k in ("Home", "End"):
                self.note(k)
                self.key(k)
                if t is not None:
                    self.set_text(t, 0 if k == "Home" else len(t))
                return
            if t is None:
                self.note(f"{k} in the edit box (text not known)")
                self.key(k)
                return
            new, caret = self.edited(k)
            if not safe(new):
                return  # a person's amount stays small
            self.note(f"{k} in the edit box: {new!r}")
            self.key(k)
            self.set_text(new, caret)
        elif choice == "escape":
            self.note(f"Escape on {self.focus}")
            self.key("Escape")
        elif choice == "ctrl+a":
            self.note(f"ctrl+a on {self.focus}")
            self.key("ctrl+a")
            if self.focus == EDIT and t is not None:
                self.selected, self.caret = True, len(t)
        elif choice in ("click-button", "click-edit", "click-ground"):
            if self.small or self.maximised:
                self.restore()
            if choice == "click-button":
                if t is None or not safe(t):
                    self.resync()
                self.activation("click")
            elif choice == "click-edit":
                x, y, w, h = RECTS[EDIT]
                self.note("click at the end of the edit box")
                double = self.click(x + w - 6, y + h // 2)
                self.focus = EDIT
                if double:
                    self.text = None  # a double click selects the word at the click
                elif t is not None:
                    self.set_text(t, len(t))
            else:
                x, y = rng.choice(GROUND + [(r[0] + 5, r[1] + 5) for r in
                                            (RECTS[i] for i in range(STATICS))])
                self.note(f"click on the ground or a label at {x},{y}")
                self.click(x, y)
        elif choice == "resize":
            if self.maximised:
                self.toggle_maximise()
            w = rng.choice([120, 200, 300, self.full_size[0], 600])
            h = rng.choice([80, 120, self.full_size[1], 400])
            self.note(f"resize to {w}x{h}")
            was = self.geometry(self.win)
            self.resize_to(w, h)
            # The new size when it comes (a size under the window's least one gives another).
            if (w, h) != was:
                self.wait(3, lambda: self.geometry(self.win) != was)
            self.small = self.geometry(self.win) != self.full_size
        elif choice == "maximise":
            self.toggle_maximise()
        elif choice == "scrollbar":
            if not self.small:
                return
            w, h = self.client_size()
            # Only where a bar is sure to be: the vertical one when the height is below the
            # controls' extent, the horizontal one when the width is (elsewhere in those strips a
            # scrolled control could be hit).
            vertical = h < 185
            horizontal = w < 371
            if vertical and (not horizontal or rng.random() < 0.5):
                x, y = w - rng.randint(3, 10), rng.randint(3, max(4, h - 20))
            elif horizontal:
                x, y = rng.randint(3, max(4, w - 20)), h - rng.randint(3, 10)
            else:
                return
            self.note(f"click on the scroll bars at {x},{y} of {w}x{h}")
            self.click(x, y)
        elif choice == "dpi":
            self.dpi_round_trip(rng.choice(DPI_MOVES))

    def dpi_round_trip(self, dpi):
        """Win32: the window moves to a display of DPI pixels per inch (WM_DPICHANGED with the
        place Windows suggests) and back to 96: it takes each suggested size, keeps the edit
        box's text and caret (read back) and ends at its built size."""
        self.restore()
        self.note(f"WM_DPICHANGED to {dpi} and back")
        w, h = self.full_size
        self.probe("dpi", dpi, 96)
        scaled = (w * dpi + 48) // 96, (h * dpi + 48) // 96
        if not self.wait(5, lambda: self.geometry(self.win) == scaled):
            self.fail(f"at {dpi} dpi the window is {self.geometry(self.win)}, not {scaled}")
        if not self.alive():
            self.fail("the program ended")
        self.probe("dpi", 96, dpi)
        if not self.wait(5, lambda: self.geometry(self.win) == self.full_size):
            self.fail(f"back at 96 dpi the window is {self.geometry(self.win)}, "
                      f"not {self.full_size}")
        self.dpi_moves += 1
        self.check_edit()

    def figures(self):
        with open(f"/proc/{self.pid}/status") as f:
            rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
        targets = {}
        for fd in os.listdir(f"/proc/{self.pid}/fd"):
            try:
                targets[fd] = os.readlink(f"/proc/{self.pid}/fd/{fd}")
            except OSError:
                pass
        fds = len(targets)
        children = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            try:
                with open(f"/proc/{self.pid}/task/{task}/children") as f:
                    children += len(f.read().split())
            except OSError:
                pass
        threads = pooled = 0
        for task in os.listdir(f"/proc/{self.pid}/task"):
            threads += 1
            try:
                with open(f"/proc/{self.pid}/task/{task}/comm") as f:
                    pooled += f.read().strip() == "Thread (pooled)"
            except OSError:
                pass
        figures = {"rss_kb": rss, "fds": fds, "children": children, "fd_targets": targets,
                   "threads": threads, "pooled": pooled}
        if self.backend == "win32":
            figures.update(self.probe_figures())
        return figures

    def run(self):
        self.full_size = self.geometry(self.win)
        self.start_changes = len(self.caption_lines())
        if self.backend == "win32":
            left, top, right, bottom = map(int, self.probe("frame").split()[:4])
            self.offset, self.insets = (left, top), (left + right, top + bottom)
            self.screen = self.root_size()
        # Warm-up: one release and one report box load what the program keeps for later.
        self.set_text("0", 1)
        self.note("warm-up")
        self.resync_to("1")
        self.activation("Return")
        self.resync_to("abc")
        self.activation("Return")
        if self.backend == "win32":
            # What wine makes once and keeps: the fonts for other resolutions, the maximised and
            # scrolled window's drawing.
            for dpi in DPI_MOVES:
                self.dpi_round_trip(dpi)
            self.toggle_maximise()
            self.restore()
            self.resize_to(200, 120)
            self.small = True
            self.restore()
        self.check_ticking()
        before = self.figures()
        end = time.monotonic() + self.seconds
        while time.monotonic() < end:
            self.step()
            if not self.alive():
                self.fail("the program ended")
            if time.monotonic() - self.last_tick_check > 10:
                self.check_ticking()
        self.restore()
        if self.focus != BUTTON:
            self.resync()
        self.check_releases(settle=True)
        self.check_ticking()
        time.sleep(1)
        after = self.figures()
        def shown(f):
            text = (f"rss={f['rss_kb']}kB fds={f['fds']} children={f['children']} "
                    f"threads={f['threads']} pooled={f['pooled']}")
            if self.backend == "win32":
                text += (f" windows={f['windows']} gdi_table={f['gdi_table']} "
                         f"GetGuiResources(gdi,user)={f['gui_gdi']},{f['gui_user']}")
            return text
        summary = (f"events={self.events} releases={self.expected_releases} boxes={self.boxes} "
                   f"tick_checks={self.ticks_checked}")
        if self.backend == "win32":
            summary += f" dpi_round_trips={self.dpi_moves} edit_checks={self.edit_checks}"
            if self.probe_retries:
                summary += f" probe_retries={self.probe_retries}"
        summary += f" before: {shown(before)} after: {shown(after)}"
        # Qt's global thread pool (image conversions for a large window) starts threads when it
        # needs them and ends them after 30 s idle; each has one eventfd for its event loop. Those
        # come and go with the pool, so the descriptors are compared without them.
        if after["fds"] - after["pooled"] != before["fds"] - before["pooled"]:
            self.fail(f"open descriptors {before['fds']} -> {after['fds']}: "
                      f"{sorted(after['fd_targets'].items() - before['fd_targets'].items())} "
                      f"opened, {sorted(before['fd_targets'].items() - after['fd_targets'].items())}"
                      f" closed; {summary}")
        if after["children"] != before["children"]:
            self.fail(f"child processes {before['children']} -> {after['children']}; {summary}")
        if after["rss_kb"] - before["rss_kb"] > kRssSlackKb:
            self.fail(f"resident memory grew by more than {kRssSlackKb} kB; {summary}")
        if self.backend == "win32":
            if after["windows"] != before["windows"]:
                self.fail(f"the program's windows {before['windows']} -> {after['windows']}; "
                          f"{summary}")
            if after["gdi_table"] - before["gdi_table"] > kGdiSlack:
                self.fail(f"GDI objects grew by more than {kGdiSlack}; {summary}")
        return summary

    def root_size(self):
        return self.geometry("root")

    def resync_to(self, amount):
        x, y, w, h = RECTS[EDIT]
        self.click(x + w - 6, y + h // 2)
        self.key("Tab", "Tab")
        self.xdo("type", "--delay", "30", "--", amount)
        self.key("Tab")
        self.focus = BUTTON
        self.set_text(amount, len(amount))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--window", required=True)
    p.add_argument("--pid", type=int, required=True)
    p.add_argument("--captions", required=True)
    p.add_argument("--wm", default="none")
    p.add_argument("--backend", choices=["qt", "win32"], default="qt")
    p.add_argument("--probe", help="win32: the command that runs memrelease_probe.exe")
    p.add_argument("--log")
    p.add_argument("--facts", help="the window's facts (default: $MEMRELEASE_WINDOW_FACTS)")
    p.add_argument("--outcomes", required=True,
                   help="the command that runs memrelease_describe --outcomes")
    args = p.parse_args()
    load_description(window_facts.load(args.facts))
    global OUTCOMES
    OUTCOMES = Outcomes(shlex.split(args.outcomes))
    if args.backend == "win32" and not args.probe:
        p.error("--backend win32 needs --probe")
    driver = Driver(args)
    try:
        summary = driver.run()
    except Failure as failure:
        print(f"random input: seed {args.seed}: FAIL after {driver.events} events: {failure}")
        return 1
    print(f"random input: seed {args.seed}: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
