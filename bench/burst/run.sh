#!/usr/bin/env bash
# Burst of answers: one station answers a single discovery request with N datagrams at once, and
# two receivers take them in turn in the same lab: lumora-scan, then a plain recvfrom loop
# (raw_receiver). udp_counters times both from outside, by the namespace's UDP counters.
#
#   bench/burst/run.sh [--runs R] [--sizes "100 1000 5000 20000"] [--wait SECONDS]
#
# Needs root (network namespaces) and, in build/bin or LUMORA_BIN: lumora-scan, lumora-station,
# Lumora.keys, raw_receiver, udp_counters.
# Prints, per N, the medians over R runs: the share of distinct answers lumora-scan listed, the
# datagrams thrown away at its full receive buffer, the drain rates (datagrams per second while
# reading) of both receivers and their ratio. Aims: every answer up to N = 5,000; ratio >= 0.3.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../netlab.sh"

runs=5
sizes="100 1000 5000 20000"
wait_s=2
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        --sizes) sizes="$2"; shift 2 ;;
        --wait) wait_s="$2"; shift 2 ;;
        *) echo "usage: $0 [--runs R] [--sizes \"N...\"] [--wait SECONDS]" >&2; exit 2 ;;
    esac
done

bench_require lumora-scan lumora-station Lumora.keys raw_receiver udp_counters
bench_begin lbu
mkdir -p "$bench_work/app"
cp "$BIN/lumora-scan" "$BIN/Lumora.keys" "$bench_work/app/"

# One receiver run under the watcher: sets got (distinct answers) and watch (the watcher's line).
run_client() {
    bench_start watch c "$BIN/udp_counters"
    inns c timeout 120 "$bench_work/app/lumora-scan" --no-ext --wait "$wait_s" >"$bench_work/scan.out" 2>"$bench_work/scan.err"
    bench_stop watch
    got=$(grep -c '|BURST-' "$bench_work/scan.out")
    watch=$(cat "$bench_work/watch.out")
}
run_raw() {
    bench_start watch c "$BIN/udp_counters"
    raw=$(inns c "$BIN/raw_receiver" --host "$BROADCAST_ADDR" --port 3600 --quiet-ms 500)
    bench_stop watch
    watch=$(cat "$bench_work/watch.out")
}

printf '%-7s %-10s %-8s %-9s %-13s %-13s %-6s\n' N collected share dropped "client/s" "raw/s" ratio
all_ok=1
for n in $sizes; do
    bench_start station s "$BIN/lumora-station" --name BURST --answers "$n" --no-tcp
    c_got=(); c_drop=(); c_rate=(); r_rate=(); r_got=()
    for ((i = 0; i < runs; i++)); do
        run_client
        c_got+=("$got")
        c_drop+=("$(field dropped "$watch")")
        c_rate+=("$(field rate "$watch")")
        run_raw
        r_got+=("$(field distinct "$raw")")
        r_rate+=("$(field rate "$watch")")
        [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  N=$n run $i: scan ${got} [$watch]; raw [$raw]" >&2
    done
    bench_stop station
    got_m=$(median "${c_got[@]}")
    share=$(awk -v g="$got_m" -v n="$n" 'BEGIN {printf "%.3f", g / n}')
    cr=$(median "${c_rate[@]}")
    rr=$(median "${r_rate[@]}")
    ratio=$(awk -v c="$cr" -v r="$rr" 'BEGIN {if (r > 0) printf "%.2f", c / r; else print "-"}')
    printf '%-7s %-10s %-8s %-9s %-13.0f %-13.0f %-6s\n' "$n" "$got_m" "$share" "$(median "${c_drop[@]}")" "$cr" "$rr" "$ratio"
    [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  raw receiver distinct answers: ${r_got[*]}" >&2
    if [ "$n" -le 5000 ] && [ "$got_m" != "$n" ]; then all_ok=0; fi
done
echo "runs per size: $runs; drain rates are datagrams per second while reading, timed by udp_counters"
[ "$all_ok" -eq 1 ] || { echo "answers were lost at N <= 5000" >&2; exit 1; }
