#!/usr/bin/env bash
# Runs a command with a virtual screen of its own: starts Xvfb on a free display number, points
# DISPLAY at it, and stops it when the command ends. Exit status is the command's.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wait_for.sh"
command -v Xvfb >/dev/null 2>&1 || { echo "with_xvfb: Xvfb is not installed" >&2; exit 1; }
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# Until it gives its display number, or ends without one.
display_or_gone() { [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
wait_until 30 display_or_gone
[ -s "$work/display" ] || { echo "with_xvfb: Xvfb gave no display number within 30 s:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")" "$@"
