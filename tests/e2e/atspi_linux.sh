#!/usr/bin/env bash
# The real program as a screen reader meets it: on a virtual X display, with a private session
# bus and its own accessibility bus, atspi_check.py reads the names, relations and order of the
# controls over AT-SPI, asks the edit box's text items, watches the window's name change during a
# release and reads the report box (a modal alert).
# Usage: atspi_linux.sh PATH/TO/Memrelease
set -euo pipefail
here=$(dirname "$(realpath "$0")")

source "$here/../support/private_bus.sh"
on_private_bus "$0" "$@"

source "$here/../support/window.sh"
PROG=$(realpath -e "$1")
need_atspi

open_display
enable_accessibility_bus
start_program "$PROG"
/usr/bin/python3 "$here/atspi_check.py" "$MAIN_WIN" || fail "the program as AT-SPI shows it"
xdotool key Tab a b c Tab Return
wait_for 10 eval '[[ -n $(report_boxes) ]]' || fail "no report box for abc"
/usr/bin/python3 "$here/atspi_check.py" --report-box || fail "the report box as AT-SPI shows it"
close_report
python3 "$here/x11_close.py" "$MAIN_WIN"
check_clean_exit
echo "PASS"
