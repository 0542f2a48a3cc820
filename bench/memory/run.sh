#!/usr/bin/env bash
# Peak memory (maximum resident set size) with many entries: N answers (20,000 by default) from
# stations that answer 5,000 each, a third of a second apart, so that every answer fits in the
# receive buffer and all N are collected (a single burst of 20,000 is the burst harness's case).
# The programs that collect and show them are measured by /usr/bin/time, next to the same program
# with a single answer in the same run:
#  - lumora-scan collecting them;
#  - lumora in its terminal form (no display), closed by typing the number of the first line;
#  - lumora's window on a virtual X server in the client namespace, closed by Down and Enter (Conferma),
#    when Xvfb and xdotool are there.
#
#   bench/memory/run.sh [--runs R] [--answers N]
#
# Needs root (network namespaces), /usr/bin/time and, in build/bin or LUMORA_BIN: lumora-scan,
# lumora, lumora-station, Lumora.keys. Prints the median max RSS in MiB over R runs and how many
# entries each run listed. Aim: lumora-scan with 20,000 answers under 32 MiB.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../netlab.sh"
source "$bench_repo/scripts/find_window.sh"

runs=3
answers=20000
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --answers) answers="$2"; shift 2 ;;
        *) echo "usage: $0 [--runs R] [--answers N]" >&2; exit 2 ;;
    esac
done

[ -x /usr/bin/time ] || bench_die "/usr/bin/time is needed (Debian package time)"
bench_require lumora-scan lumora lumora-station Lumora.keys
bench_begin lme
app="$bench_work/app"
mkdir -p "$app"
cp "$BIN/lumora-scan" "$BIN/lumora" "$BIN/Lumora.keys" "$app/"
window=0
command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 && window=1

# Each measure sets rss (KiB) and listed (entries shown).
scan_rss() {
    inns c /usr/bin/time -f '%M' -o "$bench_work/rss" timeout 120 "$app/lumora-scan" --no-ext >"$bench_work/scan.out" 2>/dev/null
    rss=$(tail -1 "$bench_work/rss")
    listed=$(grep -c '|BURST' "$bench_work/scan.out")
}
terminal_rss() {
    printf '1\n' >"$bench_work/input"
    inns c env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/time -f '%M' -o "$bench_work/rss" \
        timeout 120 "$app/lumora" <"$bench_work/input" >"$bench_work/lumora.out" 2>/dev/null
    rss=$(tail -1 "$bench_work/rss")
    listed=$(grep -cE '^ +[0-9]+  BURST' "$bench_work/lumora.out")
}
window_rss() {
    local display win pid
    rm -f "$app/Lumora.sel"
    display=":$(cat "$bench_work/display")"
    inns c env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" /usr/bin/time -f '%M' -o "$bench_work/rss" \
        timeout 120 "$app/lumora" </dev/null >/dev/null 2>"$bench_work/lumora.err" &
    pid=$!
    win=""
    # The list dialog, not the progress window before it, with the keyboard focus for the keys.
    shown() { win=$(find_window large inns c env DISPLAY="$display"); }
    if wait_until 60 shown && wait_until 30 take_focus "$win" inns c env DISPLAY="$display"; then
        inns c env DISPLAY="$display" xdotool key Down Return
    else
        echo "no list dialog with the keyboard focus within 60 s: $(cat "$bench_work/lumora.err")" >&2
        kill -TERM "$pid" 2>/dev/null
        win=""
    fi
    wait "$pid" 2>/dev/null
    rss=$(tail -1 "$bench_work/rss")
    listed=$([ -n "$win" ] && cat "$app/Lumora.sel" 2>/dev/null | grep -c BURST)
}

if [ "$window" -eq 1 ]; then
    inns c Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$bench_work/display" >/dev/null 2>&1 &
    bench_started[xvfb]=$!
    wait_until 30 test -s "$bench_work/display" || { echo "Xvfb gave no display within 30 s; the window is left out" >&2; window=0; }
fi

declare -A result=()
for n in 1 "$answers"; do
    # Stations share the port (they bind it for reuse) and each gets the one broadcast request.
    stations=()
    left=$n
    for ((k = 0; left > 0; k++)); do
        part=$((left < 5000 ? left : 5000))
        bench_start "station$k" s "$BIN/lumora-station" --name "BURST$k" --answers "$part" --no-tcp --delay-ms $((k * 330))
        stations+=("station$k")
        left=$((left - part))
    done
    measures="scan terminal"
    [ "$window" -eq 1 ] && measures="$measures window"
    for m in $measures; do
        values=(); counts=()
        for ((i = 0; i < runs; i++)); do
            "${m}_rss"
            values+=("$rss"); counts+=("$listed")
        done
        result[$m,$n]="$(median "${values[@]}") $(printf '%s\n' "${counts[@]}" | sort -u | tr '\n' '/' | sed 's:/$::')"
    done
    for k in "${stations[@]}"; do bench_stop "$k"; done
done

printf '%-34s %-14s %-10s %-14s %s\n' "program (median of $runs runs)" "1 answer MiB" "listed" "$answers MiB" listed
for m in scan terminal window; do
    [ -n "${result[$m,1]:-}" ] || continue
    read -r one one_listed <<<"${result[$m,1]}"
    read -r many many_listed <<<"${result[$m,$answers]}"
    case "$m" in
        scan) label="lumora-scan" ;;
        terminal) label="lumora, terminal form" ;;
        window) label="lumora, window (Xvfb)" ;;
    esac
    printf '%-34s %-14s %-10s %-14s %s\n' "$label" "$(awk -v k="$one" 'BEGIN {printf "%.1f", k / 1024}')" "$one_listed" \
        "$(awk -v k="$many" 'BEGIN {printf "%.1f", k / 1024}')" "$many_listed"
done
echo "listed: entries the run listed (lumora, window: 1 when a chosen name was written on Enter)"
