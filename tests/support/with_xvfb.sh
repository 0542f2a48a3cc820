#!/usr/bin/env bash
# Runs a command with a virtual screen of its own: starts Xvfb on a free display number, points
# DISPLAY at it, and stops it when the command ends. Exit status is the command's.
set -uo pipefail
command -v Xvfb >/dev/null 2>&1 || { echo "with_xvfb: Xvfb is not installed" >&2; exit 1; }
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "with_xvfb: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.05
done
[ -s "$work/display" ] || { echo "with_xvfb: Xvfb gave no display number" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")" "$@"
