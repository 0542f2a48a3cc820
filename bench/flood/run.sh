#!/usr/bin/env bash
# Flood: on each of the client's two segments a faulty station answers the discovery request with
# distinct answers of the largest datagram size, as fast as it can, for longer than the wait, and
# an honest station answers once, a little later. Measured with /usr/bin/time in the same run, each
# next to the same program with the honest stations alone:
#  - lumora-scan: peak memory, exit status, the honest stations listed, the drops it reports, and
#    how far each wait (one per segment) ran past its deadline, from its level-3 trace items;
#  - lumora in its terminal form (no display), closed by typing the number of the first line:
#    peak memory and the honest stations listed.
#
#   bench/flood/run.sh [--runs R] [--seconds S] [--rules linux|windows]
#
# --rules windows runs every program with the Linux stand-ins following the socket rules Windows
# documents where they differ from Linux's (LUMORA_STANDIN_RULES=windows).
#
# Uses the end-to-end lab (tests/e2e/lab.sh: segments a and b, the client on both); needs root and,
# in build/bin or LUMORA_BIN: lumora-scan, lumora, lumora-station, Lumora.keys, flood_station.
# Prints medians over R runs. Aims: under 64 MiB, both honest stations listed, exit status 0.
# Exit status 1 when an aim is missed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../netlab.sh"
lab="$bench_repo/tests/e2e/lab.sh"

runs=3
seconds=3
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --rules) rules="$2"; shift 2 ;;
        *) echo "usage: $0 [--runs R] [--seconds S] [--rules linux|windows]" >&2; exit 2 ;;
    esac
done
case "${rules:=linux}" in
    linux) unset LUMORA_STANDIN_RULES ;;
    windows) export LUMORA_STANDIN_RULES=windows ;;
    *) echo "--rules: linux or windows" >&2; exit 2 ;;
esac

[ -x /usr/bin/time ] || bench_die "/usr/bin/time is needed (Debian package time)"
bench_require lumora-scan lumora lumora-station Lumora.keys flood_station
bench_work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-bench.XXXXXX")
export LUMORA_LAB="lfl$$"
# netlab's helpers name namespaces prefix-host, as the lab does.
bench_ns_prefix="$LUMORA_LAB"
trap 'bench_cleanup; "$lab" down >/dev/null 2>&1' EXIT
trap 'exit 130' INT TERM
"$lab" up >/dev/null
case $? in
    0) ;;
    77) bench_skip "network namespaces cannot be made here" ;;
    *) bench_die "the lab could not be built" ;;
esac
"$lab" host flood-a a 10.201.1.66 && "$lab" host honest-a a 10.201.1.10 &&
"$lab" host flood-b b 172.22.0.66 && "$lab" host honest-b b 172.22.0.10 || bench_die "the lab's hosts could not be added"

app="$bench_work/app"
mkdir -p "$app"
cp "$BIN/lumora-scan" "$BIN/lumora" "$BIN/Lumora.keys" "$app/"
mkdir -p "$bench_work/trace"
printf '[TRACE]\nLEVEL=3\nCOPIES=0\nFOLDER=%s\nFILE=scan\n' "$bench_work/trace" >"$app/lumora-scan.inix"
bench_start honest-a honest-a "$BIN/lumora-station" --name HONEST-A --no-tcp --keys "$BIN/Lumora.keys" --delay-ms 300
bench_start honest-b honest-b "$BIN/lumora-station" --name HONEST-B --no-tcp --keys "$BIN/Lumora.keys" --delay-ms 300

# Milliseconds each wait of the last scan ran past its deadline (2 s after its request), from the
# level-3 items of the exchange: before the request and after the wait; one per exchange.
late_waits() {
    grep -h -o 'time="[0-9:,]*" date="[^"]*" type="3" source="ProtectionManager.Broadcast()"' "$bench_work/trace/"*.logx |
        sed 's/time="\([0-9]*\):\([0-9]*\):\([0-9]*\),\([0-9]*\)".*/\1 \2 \3 \4/' |
        awk '{t = (($1 * 60 + $2) * 60 + $3) * 1000 + $4
              if (NR % 2) s = t; else {d = t - s; if (d < 0) d += 86400000; printf "%s%d", (NR > 2 ? " " : ""), d - 2000}}'
}
# Each measure sets rss (KiB), status, honest (honest stations listed) and dropped (as reported);
# the scan also late (ms past the deadline of each wait).
scan_rss() {
    rm -f "$bench_work/trace/"*
    inns client /usr/bin/time -f '%M' -o "$bench_work/rss" timeout 120 "$app/lumora-scan" --no-ext \
        >"$bench_work/scan.out" 2>"$bench_work/scan.err"
    status=$?
    rss=$(tail -1 "$bench_work/rss")
    honest=$(grep -cE '\|HONEST-[AB]\|' "$bench_work/scan.out")
    dropped=$(sed -n 's/^lumora-scan: \([0-9]*\) answers\{0,1\} .*dropped.*/\1/p' "$bench_work/scan.err")
    dropped=${dropped:-0}
    late=$(late_waits)
}
terminal_rss() {
    printf '1\n' >"$bench_work/input"
    inns client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/time -f '%M' -o "$bench_work/rss" \
        timeout 120 "$app/lumora" <"$bench_work/input" >"$bench_work/lumora.out" 2>/dev/null
    status=$?
    rss=$(tail -1 "$bench_work/rss")
    honest=$(grep -cE '^ +[0-9]+  HONEST-[AB]' "$bench_work/lumora.out")
    dropped=-
    late=-
}
flood_on() {
    bench_start flood-a flood-a "$BIN/flood_station" --seconds "$seconds"
    bench_start flood-b flood-b "$BIN/flood_station" --seconds "$seconds"
}
flood_off() {
    bench_stop flood-a
    bench_stop flood-b
}
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

all_ok=1
echo "rules: $rules"
printf '%-13s %-8s %-12s %-11s %-7s %-7s %-9s %s\n' program flood "peak MiB" "alone MiB" honest status dropped "late ms (each wait)"
for program in scan terminal; do
    alone=(); flooded=(); listed=(); statuses=(); drops=(); lates_a=(); lates_b=(); worst=0
    for ((i = 0; i < runs; i++)); do
        "${program}_rss"
        alone+=("$rss")
        [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  $program alone run $i: rss $rss KiB, honest $honest, status $status" >&2
        flood_on
        "${program}_rss"
        flood_off
        flooded+=("$rss"); listed+=("$honest"); statuses+=("$status"); drops+=("$dropped")
        if [ "$late" != "-" ]; then
            read -r la lb <<<"$late"
            lates_a+=("${la:-0}"); lates_b+=("${lb:-0}")
            for l in ${la:-0} ${lb:-0}; do [ "$l" -gt "$worst" ] && worst=$l; done
        fi
        [ -n "${LUMORA_BENCH_VERBOSE:-}" ] &&
            echo "  $program flooded run $i: rss $rss KiB, honest $honest, status $status, dropped $dropped, late $late;" \
                 "$(cat "$bench_work/flood-a.out" "$bench_work/flood-b.out" | tr '\n' ' ')" >&2
        if [ "$honest" -ne 2 ] || [ "$status" -ne 0 ] || [ "$rss" -ge $((64 * 1024)) ]; then all_ok=0; fi
    done
    peak=$(median "${flooded[@]}")
    late_text=-
    [ "$program" = scan ] && late_text="$(median "${lates_a[@]}") and $(median "${lates_b[@]}") (worst $worst)"
    printf '%-13s %-8s %-12s %-11s %-7s %-7s %-9s %s\n' "$program" "2 x ${seconds}s" "$(mib "$peak")" \
        "$(mib "$(median "${alone[@]}")")" "$(median "${listed[@]}")/2" "$(median "${statuses[@]}")" \
        "$([ "$program" = scan ] && median "${drops[@]}" || echo -)" "$late_text"
done
echo "runs: $runs; peak MiB: median maximum resident size under the flood; alone MiB: the same program with"
echo "the honest stations only; honest: honest stations listed under the flood; dropped: as lumora-scan reports;"
echo "late ms: how far the wait on each segment ran past its deadline (median; worst of all runs)"
[ "$all_ok" -eq 1 ] || { echo "an aim was missed in some run: peak 64 MiB or more, an honest station missing, or a failed exit" >&2; exit 1; }
