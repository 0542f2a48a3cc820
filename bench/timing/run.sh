#!/usr/bin/env bash
# Time to the list: from the program's start until it has printed the stations found, for
# lumora-scan and for lumora in its terminal form (no display, end of input at once, so it ends
# as soon as the list is out). Each with the default discovery (one wait per adapter) and with
# ONE_WAIT=1 (every request first, then one wait), on a client with one adapter and with four, a
# station answering on each segment. Both forms are measured in the same run, one after the
# other, and given as a ratio.
#
#   bench/timing/run.sh [--runs R]
#
# Uses the end-to-end lab (tests/e2e/lab.sh with its four-adapter client); needs root and, in
# build/bin or LUMORA_BIN: lumora-scan, lumora, lumora-station, Lumora.keys. Prints medians over R
# runs. Aim: with four adapters the one wait at least 3 times faster; with one adapter no slower
# (ratio at least 0.9). Exit status 1 when an aim is missed or a run did not list all stations.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../netlab.sh"
lab="$bench_repo/tests/e2e/lab.sh"

runs=3
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs="$2"; shift 2 ;;
        *) echo "usage: $0 [--runs R]" >&2; exit 2 ;;
    esac
done

bench_require lumora-scan lumora lumora-station Lumora.keys
bench_work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-bench.XXXXXX")
export LUMORA_LAB="ltm$$"
bench_ns_prefix="$LUMORA_LAB"
trap 'bench_cleanup; "$lab" down >/dev/null 2>&1' EXIT
trap 'exit 130' INT TERM
"$lab" up >/dev/null
case $? in
    0) ;;
    77) bench_skip "network namespaces cannot be made here" ;;
    *) bench_die "the lab could not be built" ;;
esac
"$lab" adapters && "$lab" host st-a a 10.201.1.10 && "$lab" host st-b b 172.22.0.10 &&
"$lab" host st-d d 10.204.0.10 && "$lab" host st-e e 10.205.0.10 || bench_die "the lab's hosts could not be added"
for seg in a b d e; do
    bench_start "st-$seg" "st-$seg" "$BIN/lumora-station" --name "ST-$(tr a-z A-Z <<<"$seg")" --no-tcp --keys "$BIN/Lumora.keys"
done

app="$bench_work/app"
mkdir -p "$app"
cp "$BIN/lumora-scan" "$BIN/lumora" "$BIN/Lumora.keys" "$app/"

# settings ADAPTERS ONE_WAIT: the [DISCOVERY] section both programs read.
settings() {
    local f
    for f in lumora-scan lumora; do
        printf '[DISCOVERY]\nADAPTERS=%s\nONE_WAIT=%s\n' "$1" "$2" >"$app/$f.inix"
    done
}

# timed PROGRAM: runs it once in the client; sets wall (seconds) and listed (stations listed).
timed() {
    local TIMEFORMAT='%3R' t rc=0
    if [ "$1" = scan ]; then
        t=$( { time inns client timeout 120 "$app/lumora-scan" --no-ext >"$bench_work/out" 2>"$bench_work/err"; } 2>&1 ) || rc=$?
        listed=$(grep -c '|ST-[ABDE]|' "$bench_work/out")
    else
        t=$( { time inns client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
                 timeout 120 "$app/lumora" </dev/null >"$bench_work/out" 2>"$bench_work/err"; } 2>&1 ) || rc=$?
        listed=$(grep -cE '^ +[0-9]+  ST-[ABDE]' "$bench_work/out")
    fi
    [ "$rc" -eq 0 ] || bench_die "$1 ended with $rc: $(cat "$bench_work/err")"
    wall=$t
}

all_ok=1
printf '%-9s %-9s %-14s %-14s %-8s %s\n' program adapters "default (s)" "one wait (s)" ratio listed
for program in scan terminal; do
    for adapters in 1 4; do
        choice=$([ "$adapters" -eq 1 ] && echo eth-a || echo "")
        defaults=(); ones=(); ratios=(); counts=()
        for ((i = 0; i < runs; i++)); do
            settings "$choice" 0; timed "$program"; d=$wall; counts+=("$listed")
            settings "$choice" 1; timed "$program"; o=$wall; counts+=("$listed")
            defaults+=("$d"); ones+=("$o")
            ratios+=("$(awk -v d="$d" -v o="$o" 'BEGIN {printf "%.2f", d / o}')")
            [ -n "${LUMORA_BENCH_VERBOSE:-}" ] && echo "  $program, $adapters adapter(s), run $i: default ${d}s, one wait ${o}s" >&2
            for c in "${counts[@]: -2}"; do [ "$c" -eq "$adapters" ] || all_ok=0; done
        done
        ratio=$(median "${ratios[@]}")
        printf '%-9s %-9s %-14s %-14s %-8s %s\n' "$program" "$adapters" "$(median "${defaults[@]}")" \
            "$(median "${ones[@]}")" "$ratio" "$(median "${counts[@]}")/$adapters"
        if [ "$adapters" -eq 4 ]; then awk -v r="$ratio" 'BEGIN {exit !(r >= 3)}' || all_ok=0
        else awk -v r="$ratio" 'BEGIN {exit !(r >= 0.9)}' || all_ok=0; fi
    done
done
echo "runs: $runs; wall time from start to exit with the list out (lumora: end of input right after it);"
echo "ratio: default over one wait, each run's pair measured one after the other; wait 2 s"
[ "$all_ok" -eq 1 ] || { echo "an aim was missed, or a run did not list every station" >&2; exit 1; }
