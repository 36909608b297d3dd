#!/usr/bin/python3
"""Random AT-SPI queries on the real program, seeded and replayable from the seed.

Usage: random_atspi.py --seed N --seconds S --pid PID --captions FILE [--log FILE]

Walks the program's accessible tree (application, window, every descendant) and asks at random,
for S seconds, what assistive technology asks: text at, before and after an offset for every
boundary kind and granularity (offsets from -5 to the length + 5), the text itself and its
characters, attributes and attribute runs, character and range extents, offsets at points, caret
and selection (read and set), actions (count, names, descriptions, key bindings), component extents
and hit tests, states, relations, name, description, role, attributes, children and index in
parent; interleaved with keys sent to the window (Tab, Shift+Tab, digits, BackSpace, Home, End,
Ctrl+Left/Right), a new text in the edit box now and then, and rarely a small release by the
button's press action.

Invariants, each checked in one place:
  - every call answers within kAnswerSeconds (the bus timeout is set a little above it, so a call
    that never answers ends as a time-out and counts as too slow)            -> Driver.call
  - the program lives, and its value labels keep ticking (checked every kTickEvery seconds, with
    memory taken and given back here so that the available figure must move)  -> Driver.check_ticks
  - each release caused changes the caption twice, the last text the end caption; a 16 MB release
    at the end works                                                            -> Driver.release
  - no descriptors or threads leak: the program's counts at the end are within kFdSlack and
    kThreadSlack of those after the warm-up                                   -> Driver.check_leaks
An error answer (an interface the object lacks, an offset out of range) is an answer.
Every choice draws the same number of random numbers whatever the program answers, so a seed
replays the same sequence of queries and keys (the texts read, like the ticking figures, may
differ).
Prints a summary (calls, calls per kind, latencies, descriptor and thread counts); exits 0 when
every invariant held, 1 at the first that did not.
"""

import argparse
import os
import random
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
import pyatspi  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import window_facts  # noqa: E402

FACTS = window_facts.load()
RELEASED = FACTS["releasedCaption"]
VALUE_ROLES = (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC)
EDIT_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)

kAnswerSeconds = 1.0     # every call answers within this
kBusTimeoutMs = 2000     # the bus gives up on a call after this (a hang shows as a time-out)
kTickEvery = 5.0         # seconds between checks that the labels tick ...
kTickWithin = 6.0        # ... which must change within this once memory is stirred
kStirBytes = 32 << 20    # memory taken and given back here to move the available figure
kWarmUpSeconds = 5.0     # the descriptor and thread counts are taken after this
kFdSlack = 4             # descriptors more at the end than after the warm-up
kThreadSlack = 2         # threads more at the end than after the warm-up
kMaxEditLength = 6       # digits typed past this length are BackSpace instead
kFinalAmount = "16"      # the release at the end, in MB
kRandomAmounts = ["0", "1", "4", "16"]  # the only amounts a random release uses
# Texts put into the edit box: empty, digits, Latin, blank-separated, Chinese, mixed.
EDIT_TEXTS = ["", "0", "12", "1000", "abc", "abc def", "12 34", " 7", "記憶體", "記憶 體 16",
              "a.b. c! d?", "x\ty"]

BOUNDARIES = [Atspi.TextBoundaryType.CHAR, Atspi.TextBoundaryType.WORD_START,
              Atspi.TextBoundaryType.WORD_END, Atspi.TextBoundaryType.SENTENCE_START,
              Atspi.TextBoundaryType.SENTENCE_END, Atspi.TextBoundaryType.LINE_START,
              Atspi.TextBoundaryType.LINE_END]
GRANULARITIES = [Atspi.TextGranularity.CHAR, Atspi.TextGranularity.WORD,
                 Atspi.TextGranularity.SENTENCE, Atspi.TextGranularity.LINE,
                 Atspi.TextGranularity.PARAGRAPH]
COORDS = [Atspi.CoordType.SCREEN, Atspi.CoordType.WINDOW, Atspi.CoordType.PARENT]
# Keys sent to the window, with weights; "digit" types one digit (BackSpace on a long text).
KEYS = [(3, "Tab"), (2, "shift+Tab"), (4, "digit"), (2, "BackSpace"), (1, "Home"), (1, "End"),
        (2, "ctrl+Left"), (2, "ctrl+Right")]
# Actions that may run at random (by name); the button's press only through Driver.release.
HARMLESS_ACTIONS = {"SetFocus", "setFocus"}


class Failure(Exception):
    pass


class Unanswered(Exception):
    """A question a query needs was answered with an error: the query ends there."""


class Driver:
    def __init__(self, args):
        self.rng = random.Random(args.seed)
        self.seed = args.seed
        self.pid = args.pid
        self.captions = args.captions
        self.log = open(args.log, "w", encoding="utf-8") if args.log else None
        self.start = time.monotonic()
        self.latencies = []               # seconds, every call
        self.per_kind = {}                # kind -> [calls, error answers]
        self.slowest = (0.0, "")
        self.keys = 0
        self.releases = 0
        self.walks = 0
        self.tick_checks = 0
        self.warm = None                  # (descriptors, threads) after the warm-up
        self.last_tick_check = time.monotonic()
        self.app = None
        self.nodes = []

    # ---- output

    def note(self, what):
        if self.log:
            self.log.write("%8.2f %s\n" % (time.monotonic() - self.start, what))
            self.log.flush()

    def elapsed(self):
        return time.monotonic() - self.start

    # ---- the one place where the program is asked: every call is timed here

    def call(self, kind, what, function, *args):
        """Runs one AT-SPI call; its answer, or None for an error answer. Fails when it is slow."""
        counts = self.per_kind.setdefault(kind, [0, 0])
        counts[0] += 1
        began = time.monotonic()
        error = None
        try:
            result = function(*args)
        except (GLib.Error, NotImplementedError) as e:  # an error answer, a missing interface
            result, error = None, e
        took = time.monotonic() - began
        self.latencies.append(took)
        if took > self.slowest[0]:
            self.slowest = (took, "%s %s" % (kind, what))
        self.note("%-12s %-60s %6.1f ms%s" % (kind, what, took * 1000,
                                              " error: %s" % error if error else ""))
        if took > kAnswerSeconds or (isinstance(error, GLib.Error) and is_timeout(error)):
            raise Failure("%s %s answered after %.2f s (limit %.1f s)%s, %.1f s into the run"
                          % (kind, what, took, kAnswerSeconds,
                             ": %s" % error if error else "", self.elapsed()))
        if error is not None:
            counts[1] += 1
            if not self.alive():
                raise Failure("the program died (%s) at %s %s, %.1f s into the run"
                              % (self.exit_status(), kind, what, self.elapsed()))
        return result

    # ---- the tree

    def find_frame(self, deadline):
        while time.monotonic() < deadline:
            for app in pyatspi.Registry.getDesktop(0):
                if app is None:
                    continue
                try:
                    if app.get_process_id() != self.pid:
                        continue
                except GLib.Error:
                    continue
                for child in app:
                    if child is not None and child.name == FACTS["caption"]:
                        return app, child
            time.sleep(0.2)
        raise Failure("no window of the program on the accessibility bus")

    def walk(self):
        """Every object of the program: the application, its windows and their descendants."""
        self.walks += 1
        nodes = [self.app]
        queue = [self.app]
        while queue:
            node = queue.pop(0)
            count = self.call("tree", "childCount", lambda: node.childCount) or 0
            for i in range(count):
                child = self.call("tree", "child %d" % i, node.getChildAtIndex, i)
                if child is not None:
                    nodes.append(child)
                    queue.append(child)
        self.nodes = [Node(n) for n in nodes]
        self.note("walk: %d objects" % len(self.nodes))

    def node_with(self, interface, choice):
        """The node with INTERFACE that the random number CHOICE picks; None if none has it."""
        having = [n for n in self.nodes if interface is None or interface in n.interfaces]
        return having[int(choice * len(having))] if having else None

    def edit_box(self):
        edits = [n for n in self.nodes if n.role in EDIT_ROLES]
        return edits[0] if edits else None

    # ---- the invariants besides the answer time

    def alive(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def exit_status(self):
        """How the program ended, as far as /proc tells (it may be gone already)."""
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            status = int(fields[49]) if len(fields) > 49 else 0
            return "killed by signal %d" % (status & 0x7F) if status & 0x7F else \
                "exit code %d" % (status >> 8)
        except OSError:
            return "gone: see its exit status below"

    def counts(self):
        return (len(os.listdir("/proc/%d/fd" % self.pid)),
                len(os.listdir("/proc/%d/task" % self.pid)))

    def value_texts(self):
        labels = [n for n in self.nodes if n.role in VALUE_ROLES]
        return tuple(self.call("ticks", "name", lambda n=n: n.obj.name) for n in labels)

    def check_ticks(self):
        """The value labels change within kTickWithin while memory is taken and given back."""
        if not self.alive():
            raise Failure("the program is gone, %.1f s into the run" % self.elapsed())
        self.tick_checks += 1
        before = self.value_texts()
        deadline = time.monotonic() + kTickWithin
        while time.monotonic() < deadline:
            block = bytearray(kStirBytes)
            for i in range(0, kStirBytes, 4096):
                block[i] = 1
            time.sleep(0.6)
            del block
            time.sleep(0.1)
            if self.value_texts() != before:
                self.last_tick_check = time.monotonic()
                return
        raise Failure("the value labels did not change within %.0f s (still %r), %.1f s into "
                      "the run" % (kTickWithin, before, self.elapsed()))

    def caption_changes(self):
        with open(self.captions, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f][1:]

    def release(self, amount):
        """Puts AMOUNT into the edit box and presses the button through its action; the caption
        changes twice, to the end text at last."""
        edit = self.edit_box()
        button = next((n for n in self.nodes if n.role == pyatspi.ROLE_PUSH_BUTTON), None)
        if edit is None or button is None:
            raise Failure("no edit box or button to release with")
        seen = len(self.caption_changes())
        self.call("release", "set text %r" % amount,
                  lambda: edit.obj.queryEditableText().setTextContents(amount))
        action = self.call("release", "Action", button.obj.queryAction)
        names = [self.call("release", "action name %d" % i, action.getName, i)
                 for i in range(self.call("release", "nActions", lambda: action.nActions) or 0)]
        if "Press" not in names:
            raise Failure("the button has no press action: %r" % names)
        self.call("release", "Press", action.doAction, names.index("Press"))
        self.releases += 1
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            changes = self.caption_changes()[seen:]
            if len(changes) >= 2 and RELEASED in changes[-1]:
                break
            time.sleep(0.05)
        changes = self.caption_changes()[seen:]
        if len(changes) != 2 or RELEASED not in changes[-1]:
            raise Failure("a release of %s MB changed the caption so: %r, %.1f s into the run"
                          % (amount, changes, self.elapsed()))
        self.note("release %s MB: %r" % (amount, changes))

    def check_leaks(self):
        fds, threads = self.counts()
        self.end_counts = (fds, threads)
        if fds > self.warm[0] + kFdSlack or threads > self.warm[1] + kThreadSlack:
            raise Failure("descriptors %d -> %d, threads %d -> %d (slack %d, %d)"
                          % (self.warm[0], fds, self.warm[1], threads, kFdSlack, kThreadSlack))

    # ---- keys

    def key(self):
        pick = weighted(KEYS, self.rng.random())
        digit = str(self.rng.randrange(10))
        if pick == "digit":
            edit = self.edit_box()
            length = self.call("key", "edit length",
                               lambda: edit.obj.queryText().characterCount) if edit else 0
            pick = "BackSpace" if (length or 0) >= kMaxEditLength else digit
        self.keys += 1
        self.note("key %s" % pick)
        subprocess.run(["xdotool", "key", pick], check=True)

    # ---- the run

    def run(self, seconds):
        Atspi.set_timeout(kBusTimeoutMs, kBusTimeoutMs)
        self.app, _ = self.find_frame(time.monotonic() + 20)
        # No cached names, states or children: every read is a question to the program.
        self.app.set_cache_mask(Atspi.Cache.NONE)
        self.app.clear_cache()
        self.walk()
        if self.edit_box() is None:
            raise Failure("no edit box in the tree")
        self.check_ticks()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.warm is None and self.elapsed() >= kWarmUpSeconds:
                self.warm = self.counts()
            if time.monotonic() - self.last_tick_check >= kTickEvery:
                self.check_ticks()
            kind = weighted([(w, k) for w, k, _, _ in QUERIES], self.rng.random())
            _, _, interface, query = next(q for q in QUERIES if q[1] == kind)
            choice = self.rng.random()
            args = [self.rng.random() for _ in range(4)]
            node = self.node_with(interface, choice)
            if node is not None:
                try:
                    query(self, node, *args)
                except Unanswered:
                    pass
        if self.warm is None:
            self.warm = self.counts()
        self.walk()
        self.release(kFinalAmount)
        self.check_ticks()
        self.check_leaks()

    def summary(self, verdict):
        lat = sorted(self.latencies) or [0.0]

        def pct(p):
            return lat[min(len(lat) - 1, int(p / 100 * len(lat)))] * 1000

        kinds = ", ".join("%s %d%s" % (k, c, " (%d err)" % e if e else "")
                          for k, (c, e) in sorted(self.per_kind.items()))
        end = getattr(self, "end_counts", None)
        print("random AT-SPI, seed %d: %s after %.1f s" % (self.seed, verdict, self.elapsed()))
        print("  calls %d (%.0f/s), keys %d, releases %d, tree walks %d, tick checks %d, objects %d"
              % (len(self.latencies), len(self.latencies) / max(self.elapsed(), 1e-9), self.keys,
                 self.releases, self.walks, self.tick_checks, len(self.nodes)))
        print("  latency ms: median %.2f, p99 %.2f, p99.9 %.2f, max %.2f (%s)"
              % (pct(50), pct(99), pct(99.9), lat[-1] * 1000, self.slowest[1]))
        print("  per kind: %s" % kinds)
        print("  descriptors, threads: after warm-up %s, at the end %s"
              % ("%d, %d" % self.warm if self.warm else "-", "%d, %d" % end if end else "-"))


class Node:
    """An accessible object with what the walk learnt of it."""

    def __init__(self, obj):
        self.obj = obj
        try:
            self.role = obj.getRole()
            self.interfaces = set(obj.get_interfaces())
            self.label = "%s:%s" % (obj.getRoleName().replace(" ", "_"), (obj.name or "")[:12])
        except GLib.Error:
            self.role, self.interfaces, self.label = None, set(), "?"


def is_timeout(error):
    text = str(error)
    return "Timeout" in text or "NoReply" in text or "timed out" in text


def weighted(table, u):
    """The item of a table of (weight, item) that the random number U (0..1) lands on."""
    total = sum(w for w, _ in table)
    x = u * total
    for w, item in table:
        if x < w:
            return item
        x -= w
    return table[-1][1]


def offset_in(length, u):
    """An offset from -5 to LENGTH + 5, from the random number U."""
    return -5 + int(u * (length + 11))


def iface(d, node, name):
    """The object's interface NAME, asked of the program; a query without it ends (Unanswered)."""
    found = d.call("interface", "%s %s" % (node.label, name), getattr(node.obj, "query" + name))
    if found is None:
        raise Unanswered()
    return found


def text_length(d, node):
    return d.call("text", "%s characterCount" % node.label,
                  lambda: iface(d, node, "Text").characterCount) or 0


# ---- the queries: each draws its randoms from the four it is given (a, b, c, e)

def q_text_boundary(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    offset = offset_in(text_length(d, node), a)
    boundary = BOUNDARIES[int(b * len(BOUNDARIES))]
    where = ["at", "before", "after"][int(c * 3)]
    method = {"at": text.getTextAtOffset, "before": text.getTextBeforeOffset,
              "after": text.getTextAfterOffset}[where]
    d.call("text_" + where, "%s %d %s" % (node.label, offset, boundary.value_nick), method, offset,
           boundary)


def q_text_granularity(d, node, a, b, c, e):
    offset = offset_in(text_length(d, node), a)
    granularity = GRANULARITIES[int(b * len(GRANULARITIES))]
    d.call("text_string", "%s %d %s" % (node.label, offset, granularity.value_nick),
           node.obj.get_string_at_offset, offset, granularity)


def q_text_read(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    length = text_length(d, node)
    start, stop = offset_in(length, a), offset_in(length, b)
    if c < 0.5:
        d.call("text_get", "%s %d..%d" % (node.label, start, stop), text.getText, start, stop)
    else:
        d.call("text_char", "%s %d" % (node.label, start), text.getCharacterAtOffset, start)


def q_attributes(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    offset = offset_in(text_length(d, node), a)
    pick = int(b * 4)
    if pick == 0:
        d.call("attributes", "%s at %d" % (node.label, offset), text.getAttributes, offset)
    elif pick == 1:
        d.call("attributes", "%s run %d %s" % (node.label, offset, c < 0.5),
               text.getAttributeRun, offset, c < 0.5)
    elif pick == 2:
        d.call("attributes", "%s default" % node.label, text.getDefaultAttributeSet)
    else:
        d.call("attributes", "%s value %d" % (node.label, offset), text.getAttributeValue, offset,
               ["family-name", "size", "weight", "invisible"][int(c * 4)])


def q_extents(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    length = text_length(d, node)
    start, stop = offset_in(length, a), offset_in(length, b)
    coords = COORDS[int(c * len(COORDS))]
    if e < 0.5:
        d.call("char_extents", "%s %d %s" % (node.label, start, coords.value_nick),
               text.getCharacterExtents, start, coords)
    else:
        d.call("range_extents", "%s %d..%d" % (node.label, start, stop), text.getRangeExtents,
               start, stop, coords)


def q_offset_at_point(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    x, y = int(a * 1100) - 50, int(b * 850) - 50
    d.call("offset_at", "%s %d,%d" % (node.label, x, y), text.getOffsetAtPoint, x, y,
           COORDS[int(c * 2)])


def q_caret(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    offset = offset_in(text_length(d, node), a)
    if b < 0.5:
        d.call("caret_get", node.label, lambda: text.caretOffset)
    else:
        d.call("caret_set", "%s %d" % (node.label, offset), text.setCaretOffset, offset)


def q_selection(d, node, a, b, c, e):
    text = iface(d, node, "Text")
    length = text_length(d, node)
    start, stop = offset_in(length, a), offset_in(length, b)
    index = int(c * 3) - 1  # -1, 0 or 1
    pick = int(e * 5)
    if pick == 0:
        d.call("sel_count", node.label, text.getNSelections)
    elif pick == 1:
        d.call("sel_get", "%s %d" % (node.label, index), text.getSelection, index)
    elif pick == 2:
        d.call("sel_set", "%s %d %d..%d" % (node.label, index, start, stop), text.setSelection,
               index, start, stop)
    elif pick == 3:
        d.call("sel_add", "%s %d..%d" % (node.label, start, stop), text.addSelection, start, stop)
    else:
        d.call("sel_remove", "%s %d" % (node.label, index), text.removeSelection, index)


def q_actions(d, node, a, b, c, e):
    action = iface(d, node, "Action")
    count = d.call("actions", "%s nActions" % node.label, lambda: action.nActions) or 0
    index = int(a * (count + 2)) - 1  # -1 .. count
    what = ["name", "description", "keybinding", "localized"][int(b * 4)]
    method = {"name": action.getName, "description": action.getDescription,
              "keybinding": action.getKeyBinding, "localized": action.getLocalizedName}[what]
    name = d.call("actions", "%s %s %d" % (node.label, what, index), method, index)
    if what == "name" and name in HARMLESS_ACTIONS and c < 0.3:
        d.call("actions", "%s do %s" % (node.label, name), action.doAction, index)


def q_component(d, node, a, b, c, e):
    component = iface(d, node, "Component")
    coords = COORDS[int(c * 2)]  # screen or window
    x, y = int(a * 1100) - 50, int(b * 850) - 50
    pick = int(e * 6)
    if pick == 0:
        d.call("extents", "%s %s" % (node.label, coords.value_nick), component.getExtents, coords)
    elif pick == 1:
        d.call("hit_test", "%s %d,%d" % (node.label, x, y), component.getAccessibleAtPoint, x, y,
               coords)
    elif pick == 2:
        d.call("contains", "%s %d,%d" % (node.label, x, y), component.contains, x, y, coords)
    elif pick == 3:
        d.call("extents", "%s position" % node.label, component.getPosition, coords)
    elif pick == 4:
        d.call("extents", "%s size/layer" % node.label,
               lambda: (component.getSize(), component.getLayer(), component.getAlpha()))
    else:
        d.call("grab_focus", node.label, component.grabFocus)


def q_object(d, node, a, b, c, e):
    obj = node.obj
    pick = int(a * 9)
    question, function = [
        ("name", lambda: obj.name), ("description", lambda: obj.description),
        ("role", obj.getRole),
        ("role_name", lambda: (obj.getRoleName(), obj.getLocalizedRoleName())),
        ("states", lambda: obj.getState().getStates()),
        ("relations", lambda: [(r.getRelationType(),
                                [r.getTarget(i) for i in range(r.getNTargets())])
                               for r in obj.getRelationSet()]),
        ("attributes", obj.get_attributes), ("index", obj.getIndexInParent),
        ("parent", lambda: obj.parent),
    ][pick]
    d.call("object", "%s %s" % (node.label, question), function)


def q_children(d, node, a, b, c, e):
    count = d.call("children", "%s childCount" % node.label, lambda: node.obj.childCount) or 0
    index = int(a * (count + 3)) - 1  # -1 .. count + 1
    child = d.call("children", "%s child %d" % (node.label, index), node.obj.getChildAtIndex, index)
    if child is not None and b < 0.5:
        d.call("children", "%s child %d index" % (node.label, index), child.getIndexInParent)


def q_set_text(d, node, a, b, c, e):
    text = EDIT_TEXTS[int(a * len(EDIT_TEXTS))]
    d.call("set_text", "%s %r" % (node.label, text),
           lambda: iface(d, node, "EditableText").setTextContents(text))


def q_key(d, node, a, b, c, e):
    d.key()


def q_walk(d, node, a, b, c, e):
    d.walk()


def q_release(d, node, a, b, c, e):
    d.release(kRandomAmounts[int(a * len(kRandomAmounts))])


# The queries, with their weights and the interface the object asked must have (None: any).
QUERIES = [
    # weight, kind, interface, query
    (24, "text boundary", "Text", q_text_boundary),
    (6, "text granularity", "Text", q_text_granularity),
    (6, "text read", "Text", q_text_read),
    (5, "attributes", "Text", q_attributes),
    (5, "extents", "Text", q_extents),
    (2, "offset at point", "Text", q_offset_at_point),
    (5, "caret", "Text", q_caret),
    (5, "selection", "Text", q_selection),
    (5, "actions", "Action", q_actions),
    (8, "component", "Component", q_component),
    (10, "object", None, q_object),
    (4, "children", None, q_children),
    (2, "set text", "EditableText", q_set_text),
    (12, "key", None, q_key),
    (1, "walk", None, q_walk),
    (0.05, "release", None, q_release),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--captions", required=True)
    parser.add_argument("--log")
    args = parser.parse_args()
    driver = Driver(args)
    try:
        driver.run(args.seconds)
    except Failure as failure:
        driver.summary("FAILED")
        print("  FAIL: %s" % failure)
        return 1
    driver.summary("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
