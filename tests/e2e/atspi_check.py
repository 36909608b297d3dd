#!/usr/bin/python3
"""The running program as a screen reader sees it through AT-SPI.

Usage: atspi_check.py WINDOW_ID   (the X id of the main window, for xdotool)
       atspi_check.py --report-box (with a report box open)

Checks: the edit box's accessible name is its label's text, with the labelled-by relation; each
fixed label is the label of its value (label-for / labelled-by both ways); the controls are read
row by row (each fixed label, then its value; the amount label, the edit box, the button); the
edit box answers every text query a screen reader makes (at, before and after every offset, by
every boundary) at once, "1000" at its end by word and by sentence too (Qt 6.4's own line edit
never answers those); a
release changes the window's name twice, each time with a name-change event from the window that
carries the new name, the start caption's while the release still runs (the window's title, which
the X server holds, still the start caption when the event comes in).
With --report-box: the open report box is a modal alert with its text and an OK button.
Prints what it saw; exits 0 when all holds, 1 otherwise.
"""

import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_facts  # noqa: E402

FACTS = window_facts.load()
RELEASING = FACTS["releasingCaption"]
RELEASED = FACTS["releasedCaption"]
AMOUNT_LABEL = "欲釋放之memory(MB)"
ROWS = [  # fixed label, the pattern of its value
    ("總記憶體大小", r"^[0-9.,]+ Mbytes$"),
    ("可用記憶體大小", r"^[0-9.,]+ Mbytes$"),
    ("剩餘比率", r"^[0-9.,]+ %$"),
]
EDIT_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)

failures = []


def check(condition, what):
    print(("    ok: " if condition else "    FAIL: ") + what)
    if not condition:
        failures.append(what)


def find_frame(deadline):
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for child in app:
                if child is not None and child.getRole() in (pyatspi.ROLE_FRAME,
                                                             pyatspi.ROLE_WINDOW) and \
                        child.name == FACTS["caption"]:
                    return child
        time.sleep(0.2)
    return None


def descendants(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def targets(node, relation_type):
    found = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == relation_type:
            found += [relation.getTarget(i) for i in range(relation.getNTargets())]
    return found


BOUNDARIES = [
    ("char", pyatspi.TEXT_BOUNDARY_CHAR), ("word-start", pyatspi.TEXT_BOUNDARY_WORD_START),
    ("word-end", pyatspi.TEXT_BOUNDARY_WORD_END),
    ("sentence-start", pyatspi.TEXT_BOUNDARY_SENTENCE_START),
    ("sentence-end", pyatspi.TEXT_BOUNDARY_SENTENCE_END),
    ("line-start", pyatspi.TEXT_BOUNDARY_LINE_START),
    ("line-end", pyatspi.TEXT_BOUNDARY_LINE_END),
]


def check_text_items(edit):
    """Every text item query on "1000", each answered within a second."""
    edit.queryEditableText().setTextContents("1000")
    text = edit.queryText()
    check(text.getText(0, -1) == "1000", "the edit box took \"1000\" over AT-SPI")
    slowest = (0.0, None)
    count = 0
    for name, boundary in BOUNDARIES:
        for offset in [-1] + list(range(0, 6)):
            for side, ask in (("before", text.getTextBeforeOffset),
                              ("at", text.getTextAtOffset), ("after", text.getTextAfterOffset)):
                started = time.monotonic()
                try:
                    answer = list(ask(offset, boundary))
                except Exception as error:  # a time-out of the call, the program gone
                    check(False, "%s %d by %s: %s" % (side, offset, name, error))
                    return
                took = time.monotonic() - started
                count += 1
                if took > slowest[0]:
                    slowest = (took, "%s %d by %s" % (side, offset, name))
                if offset == 4 and side == "at" and name != "char":
                    check(answer == ["1000", 0, 4],
                          "text at the end by %s: %r" % (name, answer))
    print("text queries: %d, the slowest %.1f ms (%s)" % (count, slowest[0] * 1000, slowest[1]))
    check(slowest[0] < 1.0, "every text query answered within a second")
    edit.queryEditableText().setTextContents("0")


def check_report_box():
    """The open report box: an alert of the program, modal, with its text and OK."""
    deadline = time.time() + 10
    alert = None
    while alert is None and time.time() < deadline:
        for app in pyatspi.Registry.getDesktop(0):
            windows = [c for c in app if c is not None] if app is not None else []
            # The program's frame, named by its caption (the last release's, as it stays).
            if not any(w.getRole() == pyatspi.ROLE_FRAME for w in windows):
                continue
            alerts = [w for w in windows if w.getRole() in (pyatspi.ROLE_ALERT,
                                                            pyatspi.ROLE_DIALOG)]
            if alerts:
                alert = alerts[0]
                break
        if alert is None:
            time.sleep(0.2)
    if alert is None:
        print("    FAIL: no report box on the accessibility bus")
        return 1
    states = alert.getState()
    print("report box: %r, %s, description %r" % (alert.name, alert.getRoleName(),
                                                 alert.description or ""))
    check(alert.getRole() == pyatspi.ROLE_ALERT, "the report box is an alert")
    check(states.contains(pyatspi.STATE_MODAL), "the report box is modal (STATE_MODAL)")
    buttons = [n for n in descendants(alert) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    names = [b.name for b in buttons]
    check(names == ["OK"], "its one button is OK: %r" % names)
    texts = [n.name for n in descendants(alert) if n.getRole() == pyatspi.ROLE_LABEL and n.name]
    check(any("abc" in t for t in texts), "its text is there: %r" % texts)
    return 1 if failures else 0


def release_amounts():
    """512 MB, then larger releases: up to a quarter of the available memory, at most 8000 MB."""
    with open("/proc/meminfo") as f:
        available = next(int(line.split()[1]) // 1024 for line in f
                         if line.startswith("MemAvailable:"))
    largest = max(512, min(available // 4, 8000))
    return sorted({512, (512 + largest) // 2, largest})


def release_events(frame, window_id, amount):
    """Releases AMOUNT MB by the keys (from the button: Tab, the amount, Tab, Return) and returns
    the window's name changes meanwhile: (the name the event carries, the title as it came)."""
    window_events = []

    def on_name_change(event):
        # Told apart without asking the program (busy during the release): the same object.
        if event.source is not None and event.source == frame:
            title = subprocess.run(["xdotool", "getwindowname", window_id], check=False,
                                   capture_output=True, text=True).stdout.strip()
            window_events.append((event.any_data, title))

    pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")

    def act():
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=False)
        subprocess.run(["xdotool", "key", "Tab", *str(amount), "Tab", "Return"], check=True)
        return False

    deadline = time.time() + 60

    def done():
        if any(name == RELEASED for name, _ in window_events) or time.time() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    GLib.timeout_add(300, act)
    GLib.timeout_add(100, done)
    pyatspi.Registry.start()
    # Let the last events in.
    end = time.time() + 1.0
    while time.time() < end:
        GLib.MainContext.default().iteration(False)
        time.sleep(0.02)
    pyatspi.Registry.deregisterEventListener(on_name_change,
                                             "object:property-change:accessible-name")
    return window_events


def main():
    if sys.argv[1] == "--report-box":
        return check_report_box()
    window_id = sys.argv[1]
    frame = find_frame(time.time() + 20)
    if frame is None:
        seen = [(app.name, [(c.getRoleName(), c.name) for c in app])
                for app in pyatspi.Registry.getDesktop(0) if app is not None]
        print("    FAIL: no window of the program on the accessibility bus; seen: %r" % seen)
        return 1
    print("window: %r" % frame.name)
    nodes = list(descendants(frame))
    edits = [n for n in nodes if n.getRole() in EDIT_ROLES]
    labels = [n for n in nodes if n.getRole() == pyatspi.ROLE_LABEL]
    buttons = [n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check(len(edits) == 1 and len(buttons) == 1 and len(labels) == 7,
          "one edit box, one button, seven labels (%d, %d, %d)" % (len(edits), len(buttons),
                                                                  len(labels)))
    if failures:
        return 1
    edit = edits[0]
    check(edit.name == AMOUNT_LABEL, "the edit box's name: %r" % edit.name)
    labelled_by = targets(edit, pyatspi.RELATION_LABELLED_BY)
    check([t.name for t in labelled_by] == [AMOUNT_LABEL],
          "the edit box is labelled by %r" % [t.name for t in labelled_by])

    check_text_items(edit)

    by_name = {label.name: label for label in labels}
    for fixed, value_pattern in ROWS:
        label = by_name.get(fixed)
        check(label is not None, "the label %r is there" % fixed)
        if label is None:
            continue
        values = targets(label, pyatspi.RELATION_LABEL_FOR)
        check(len(values) == 1 and re.match(value_pattern, values[0].name or "") is not None,
              "%r is the label for %r" % (fixed, [v.name for v in values]))
        if len(values) == 1:
            back = targets(values[0], pyatspi.RELATION_LABELLED_BY)
            check([b.name for b in back] == [fixed],
                  "%r is labelled by %r" % (values[0].name, [b.name for b in back]))

    # The reading order: the children of the panel that holds the controls.
    panel = edit.parent
    order = [(child.getRole(), child.name) for child in panel]
    print("reading order: %s" % ", ".join(name for _, name in order))
    expected = []
    for fixed, value_pattern in ROWS:
        expected += [("label", "^" + re.escape(fixed) + "$"), ("label", value_pattern)]
    expected += [("label", "^" + re.escape(AMOUNT_LABEL) + "$"), ("edit", ".*"), ("button", ".*")]
    role_names = {pyatspi.ROLE_LABEL: "label", pyatspi.ROLE_PUSH_BUTTON: "button",
                  pyatspi.ROLE_TEXT: "edit", pyatspi.ROLE_ENTRY: "edit"}
    in_order = len(order) == len(expected) and all(
        role_names.get(role) == want_role and re.match(pattern, name or "")
        for (role, name), (want_role, pattern) in zip(order, expected))
    check(in_order, "read row by row: each fixed label, its value; amount label, edit, button")

    # A release: the window's name changes twice, each change an event from the window with the
    # new name in it, which a reader can speak without asking the program (busy with the release).
    # That the start caption's event is sent while the release runs shows in the window's title
    # as the event comes in; a release of warm memory can be over before a loaded machine hands
    # the event on, so a release that was over first is tried again, larger (up to a quarter of
    # the available memory). One whose event came after it would come after it at any size.
    for amount in release_amounts():
        window_events = release_events(frame, window_id, amount)
        print("release of %d MB: window name changes (the name carried, the title as it came): %r"
              % (amount, window_events))
        check([name for name, _ in window_events] == [RELEASING, RELEASED],
              "a name-change event from the window with each caption of the release as its text")
        if failures or window_events[0][1] == RELEASING:
            break
    check(len(window_events) == 2 and window_events[0][1] == RELEASING,
          "the start caption's event came in while the release ran")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
