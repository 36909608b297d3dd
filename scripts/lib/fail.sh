# The one way a script stops on a failed check. Source it; it defines functions only.
# shellcheck shell=bash

# fail MESSAGE...: prints "FAIL: MESSAGE" on stderr (after FAIL_INDENT, where a script indents its
# lines), then what the script's own fail_context prints there (the end of a program's log, say),
# and exits 1.
fail() {
  printf '%sFAIL: %s\n' "${FAIL_INDENT:-}" "$*" >&2
  if declare -F fail_context >/dev/null; then fail_context >&2 || true; fi
  exit 1
}
