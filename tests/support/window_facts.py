"""The main window's facts for the Python drivers, from the program's own description: the file
window-facts.json that a native build writes (tests/support/memrelease_describe) and that
tests/support/window.sh names in MEMRELEASE_WINDOW_FACTS. Its keys: caption, bounds (the outer
place and size), tickMilliseconds, releasingCaption, releasedCaption and the controls."""

import json
import os


def load(path=None):
    """The facts as a dict; exits with the reason when there are none."""
    path = path or os.environ.get("MEMRELEASE_WINDOW_FACTS")
    if not path:
        raise SystemExit("MEMRELEASE_WINDOW_FACTS is not set (tests/support/window.sh sets it)")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise SystemExit(f"no window facts in {path}: {e}")
