#!/usr/bin/env bash
# Makes docs/screenshot.png: the server list dialog of a real lumora run in the demo lab, on a
# virtual X server, with the second station selected. Needs root (network namespaces).
# LUMORA_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/deps.sh
source scripts/wait_for.sh
source scripts/find_window.sh
lumora_install_deps xvfb xdotool imagemagick twm x11-utils xfonts-base xfonts-75dpi
build="${LUMORA_BUILD_DIR:-build}"
cmake --preset linux -B "$build" >/dev/null
cmake --build "$build" -j"${LUMORA_JOBS:-2}" --target lumora lumora-station

app="$(cd "$build/bin" && pwd)"
lab="$root/tests/e2e/lab.sh"
export LUMORA_LAB="lmshot$$"
work=$(mktemp -d)
pids=()
teardown() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    "$lab" down >/dev/null 2>&1 || echo "screenshot.sh: lab $LUMORA_LAB was not removed cleanly" >&2
    rm -rf "$work"
}
trap teardown EXIT

"$lab" up >/dev/null
"$lab" host alfa a 10.201.1.10
"$lab" host delta a 10.201.1.12
"$lab" host beta b 172.22.3.20
"$lab" host mps a 10.201.1.11
for s in "alfa ALFA" "delta DELTA" "beta BETA" "mps MARLOW --brand MPS --udp-port 3600"; do
    set -- $s
    where=$1 name=$2
    shift 2
    rc=0
    start_ready /dev/null "$work/$where.err" "$lab" exec "$where" "$app/lumora-station" --name "$name" "$@" || rc=$?
    pids+=("$ready_pid")
    [ "$rc" -eq 0 ] || { echo "screenshot.sh: the station on $where did not start: $(cat "$work/$where.err")" >&2; exit 1; }
done

# A private copy of the program, so that the demo's Lumora.sel is not the build's.
cp "$app/lumora" "$app/Lumora.keys" "$work/"
"$lab" exec client Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=("$!")
wait_until 30 test -s "$work/display" || { echo "screenshot.sh: Xvfb gave no display within 30 s" >&2; exit 1; }
display=":$(cat "$work/display")"
x() { "$lab" exec client env DISPLAY="$display" "$@"; }
# A plain window manager, so that the frame shows the title.
"$lab" exec client env DISPLAY="$display" twm >/dev/null 2>&1 &
pids+=("$!")

"$lab" exec client env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$work/lumora" </dev/null &
pids+=("$!")
win=""
# The list dialog: the progress window, of the same title, comes and goes before it.
dialog() { win=$(find_window large x); }
wait_until 30 dialog || { echo "screenshot.sh: the dialog did not appear within 30 s" >&2; exit 1; }
# The frame is the window manager's window around the dialog: the top-level child of the root.
# The manager may frame the dialog after it is shown.
framed() {
    local parent root_id
    root_id=$(x xwininfo -root | awk '/Window id:/ {print $4}')
    frame=$(printf '0x%x' "$win")
    while :; do
        parent=$(x xwininfo -children -id "$frame" | awk '/Parent window id:/ {print $4}')
        [ -n "$parent" ] || return 1
        [ "$parent" = "$root_id" ] && break
        frame=$parent
    done
    [ "$frame" != "$(printf '0x%x' "$win")" ]
}
wait_until 30 framed || { echo "screenshot.sh: the window manager did not frame the dialog within 30 s" >&2; exit 1; }
wait_until 30 take_focus "$win" x || { echo "screenshot.sh: the dialog did not take the keyboard focus within 30 s" >&2; exit 1; }
x xdotool key Down Down
sleep 0.3  # the moved highlight is painted; nothing outside the program tells when
geometry() { x xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x, y, w, h}'; }
read -r fx fy fw fh < <(geometry "$frame")
x import -window root -crop "$((fw + 16))x$((fh + 16))+$((fx - 8))+$((fy - 8))" +repage "$root/docs/screenshot.png"
x xdotool key --window "$win" alt+a
echo "docs/screenshot.png written"
