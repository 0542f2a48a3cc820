#!/usr/bin/env bash
# Burst of answers: one station answers a single discovery request with N datagrams at once, and
# two receivers take them in turn in the same lab: lumora-scan, then a plain recvfrom loop
# (raw_receiver). Both are timed the same two ways:
#  - drain rate: datagrams per second while reading, from the namespace's UDP counters sampled by
#    udp_counters (wall clock; it shares the 2 cores with the station and anything else running);
#  - CPU per datagram: the receiver's CPU time with N answers less its CPU time with one answer,
#    divided by the datagrams it read (does not depend on what else runs).
#
#   bench/burst/run.sh [--runs R] [--sizes "100 1000 5000 20000"] [--wait SECONDS] [--rules linux|windows]
#
# --rules windows runs every program with the Linux stand-ins following the socket rules Windows
# documents where they differ from Linux's (LUMORA_STANDIN_RULES=windows): the waiting count of a
# datagram socket is then the bytes of every datagram waiting, and FD_READ comes after each receive.
#
# Needs root (network namespaces) and, in build/bin or LUMORA_BIN: lumora-scan, lumora-station,
# Lumora.keys, raw_receiver, udp_counters.
# Prints, per N, medians over R runs: the distinct answers lumora-scan listed and their share of N,
# the datagrams thrown away at its full receive buffer, both drain rates and their ratio, both CPU
# costs and their ratio (raw over client: the client's drain capacity relative to the raw one).
# Aims: every answer up to N = 5,000; client at least 0.3 of the raw receiver.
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
        --rules) rules="$2"; shift 2 ;;
        *) echo "usage: $0 [--runs R] [--sizes \"N...\"] [--wait SECONDS] [--rules linux|windows]" >&2; exit 2 ;;
    esac
done
case "${rules:=linux}" in
    linux) unset LUMORA_STANDIN_RULES ;;
    windows) export LUMORA_STANDIN_RULES=windows ;;
    *) echo "--rules: linux or windows" >&2; exit 2 ;;
esac

bench_require lumora-scan lumora-station Lumora.keys raw_receiver udp_counters
bench_begin lbu
mkdir -p "$bench_work/app"
cp "$BIN/lumora-scan" "$BIN/Lumora.keys" "$bench_work/app/"

# One receiver run under the watcher: sets got (distinct answers), watch (the watcher's line) and
# cpu (seconds of CPU time of the receiver).
cpu_of() { awk '{print $1 + $2}' <<<"$1"; }
run_client() {
    local TIMEFORMAT='%3U %3S' t
    bench_start watch c "$BIN/udp_counters"
    t=$( { time inns c timeout 120 "$bench_work/app/lumora-scan" --no-ext --wait "$wait_s" >"$bench_work/scan.out" 2>"$bench_work/scan.err"; } 2>&1 )
    bench_stop watch
    cpu=$(cpu_of "$t")
    got=$(grep -c '|BURST' "$bench_work/scan.out")
    watch=$(cat "$bench_work/watch.out")
}
run_raw() {
    local TIMEFORMAT='%3U %3S' t
    bench_start watch c "$BIN/udp_counters"
    t=$( { time inns c "$BIN/raw_receiver" --host "$BROADCAST_ADDR" --port 3600 --quiet-ms 500 >"$bench_work/raw.out"; } 2>&1 )
    bench_stop watch
    cpu=$(cpu_of "$t")
    raw=$(cat "$bench_work/raw.out")
    got=$(field distinct "$raw")
    watch=$(cat "$bench_work/watch.out")
}
# µs of CPU per datagram above the one-answer run; "-" when the difference is within noise.
per_datagram() {
    awk -v c="$1" -v b="$2" -v n="$3" 'BEGIN {d = c - b; if (d < 0.005 || n < 1) print "-"; else printf "%.1f", 1e6 * d / n}'
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b + 0 <= 0) print "-"; else printf "%.2f", a / b}'; }

# CPU of each receiver with a single answer: start-up, the wait, the output.
bench_start station s "$BIN/lumora-station" --name BURST --answers 1 --no-tcp
c_base=(); r_base=()
for ((i = 0; i < runs; i++)); do
    run_client; c_base+=("$cpu")
    run_raw; r_base+=("$cpu")
done
bench_stop station
c_base=$(median "${c_base[@]}")
r_base=$(median "${r_base[@]}")

echo "rules: $rules"
printf '%-6s %-7s %-6s %-8s %-9s %-9s %-6s %-11s %-11s %-6s\n' N listed share dropped "client/s" "raw/s" ratio \
    "client us" "raw us" ratio
all_ok=1
for n in $sizes; do
    bench_start station s "$BIN/lumora-station" --name BURST --answers "$n" --no-tcp
    c_got=(); c_drop=(); c_rate=(); r_rate=(); c_cpu=(); r_cpu=(); r_got=()
    for ((i = 0; i < runs; i++)); do
        run_client
        c_got+=("$got"); c_cpu+=("$cpu")
        c_drop+=("$(field dropped "$watch")")
        c_rate+=("$(field rate "$watch")")
        [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  N=$n run $i: scan listed $got, cpu $cpu s [$watch]" >&2
        run_raw
        r_got+=("$got"); r_cpu+=("$cpu")
        r_rate+=("$(field rate "$watch")")
        [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  N=$n run $i: raw [$raw], cpu $cpu s [$watch]" >&2
    done
    bench_stop station
    got_m=$(median "${c_got[@]}")
    share=$(awk -v g="$got_m" -v n="$n" 'BEGIN {printf "%.3f", g / n}')
    cr=$(median "${c_rate[@]}")
    rr=$(median "${r_rate[@]}")
    cu=$(per_datagram "$(median "${c_cpu[@]}")" "$c_base" "$got_m")
    ru=$(per_datagram "$(median "${r_cpu[@]}")" "$r_base" "$(median "${r_got[@]}")")
    printf '%-6s %-7s %-6s %-8s %-9.0f %-9.0f %-6s %-11s %-11s %-6s\n' "$n" "$got_m" "$share" "$(median "${c_drop[@]}")" \
        "$cr" "$rr" "$(ratio_of "$cr" "$rr")" "$cu" "$ru" "$(ratio_of "$ru" "$cu")"
    if [ "$n" -le 5000 ] && [ "$got_m" != "$n" ]; then all_ok=0; fi
done
echo "runs per size: $runs; client/s, raw/s: drain rates (datagrams per second while reading);"
echo "client us, raw us: CPU microseconds per datagram above a one-answer run; ratios: client relative to raw"
[ "$all_ok" -eq 1 ] || { echo "answers were lost at N <= 5000" >&2; exit 1; }
