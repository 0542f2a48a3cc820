#!/usr/bin/env bash
# CPU during discovery: lumora-scan on a client with one adapter and nobody answering, so that the
# run is the 2-second wait after the request plus the local probe's attempts. Each run is made
# twice, with --wait 2 and --wait 0; the difference is the wait alone.
#
#   bench/cpu/run.sh [--runs R]
#
# Needs root (network namespaces) and, in build/bin or LUMORA_BIN: lumora-scan, Lumora.keys.
# Prints the medians over R runs of: the whole process's CPU time over its wall time; the CPU the
# 2-second wait itself used over its 2 seconds (a spinning wait would be 100%); and how late the
# wait ended past its deadline, from the level-3 trace items written just before the request and
# just after the wait (millisecond stamps). Aims: CPU share at most 2%, lateness under 20 ms.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../netlab.sh"

runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        *) echo "usage: $0 [--runs R]" >&2; exit 2 ;;
    esac
done

bench_require lumora-scan Lumora.keys
bench_begin lcp
app="$bench_work/app"
mkdir -p "$app" "$bench_work/trace"
cp "$BIN/lumora-scan" "$BIN/Lumora.keys" "$app/"
printf '[TRACE]\nLEVEL=3\nCOPIES=0\nFOLDER=%s\nFILE=scan\n' "$bench_work/trace" >"$app/lumora-scan.inix"

# timed WAIT: runs the scan, sets wall, cpu (seconds) and late (ms, from the trace).
timed() {
    rm -f "$bench_work/trace/"*
    local TIMEFORMAT='%3R %3U %3S' t rc=0
    t=$( { time inns c timeout 60 "$app/lumora-scan" --wait "$1" >/dev/null 2>"$bench_work/scan.err"; } 2>&1 ) || rc=$?
    read -r wall user sys <<<"$t"
    [ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || bench_die "lumora-scan ended with $rc: $(cat "$bench_work/scan.err")"
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}')
    # The two items of the exchange: before the request, after the wait and the close.
    late=$(grep -h -o 'time="[0-9:,]*"[^>]*source="ProtectionManager.Broadcast()"' "$bench_work/trace/"*.logx |
        sed 's/time="\([0-9]*\):\([0-9]*\):\([0-9]*\),\([0-9]*\)".*/\1 \2 \3 \4/' |
        awk -v w="$1" '{t = (($1 * 60 + $2) * 60 + $3) * 1000 + $4; s[NR] = t}
            END {if (NR != 2) {print "-"; exit} d = s[2] - s[1]; if (d < 0) d += 86400000; print d - w * 1000}')
}

walls=(); cpus=(); shares=(); lates=()
for ((i = 0; i < runs; i++)); do
    timed 2; wall2=$wall; cpu2=$cpu; late2=$late
    timed 0; wall0=$wall; cpu0=$cpu
    walls+=("$wall2")
    cpus+=("$(awk -v c="$cpu2" -v w="$wall2" 'BEGIN {printf "%.2f", 100 * c / w}')")
    shares+=("$(awk -v a="$cpu2" -v b="$cpu0" -v x="$wall2" -v y="$wall0" 'BEGIN {d = x - y; if (d <= 0) print "nan"; else {s = 100 * (a - b) / d; if (s < 0) s = 0; printf "%.2f", s}}')")
    lates+=("$late2")
    [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  run $i: wait 2: ${wall2}s wall ${cpu2}s cpu, ${late2} ms late; wait 0: ${wall0}s wall ${cpu0}s cpu" >&2
done

printf '%-44s %s\n' "measure (median of $runs runs)" value
printf '%-44s %s\n' "scan wall time, wait 2 (s)" "$(median "${walls[@]}")"
printf '%-44s %s\n' "whole process CPU / wall (%)" "$(median "${cpus[@]}")"
printf '%-44s %s\n' "the wait's CPU / its 2 s (%)" "$(median "${shares[@]}")"
printf '%-44s %s\n' "wait end past its deadline (ms)" "$(median "${lates[@]}")"
