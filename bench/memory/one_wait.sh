#!/usr/bin/env bash
# One wait at scale. lumora-scan --one-wait with N stations asked by name (1,000 by default), all at
# the lab's station, which answers every request with one datagram of the largest size (65,507
# bytes), under an address-space limit of 1 GiB (ulimit -v): it must end with status 0 and a peak
# resident size under 64 MiB, whatever the count. Then 61 named stations at addresses of their own
# under a limit of 64 open descriptors (ulimit -n): each station that could not be asked must be
# named on standard error, and every other one asked.
#
#   bench/memory/one_wait.sh [--stations N]
#
# Needs root (network namespaces), /usr/bin/time and, in build/bin or LUMORA_BIN: lumora-scan,
# lumora-station, Lumora.keys. Prints status, seconds and peak RSS of the first run and what the
# second said; exits 1 when either misses its aim.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../netlab.sh"

stations=1000
while [ $# -gt 0 ]; do
    case "$1" in
        --stations) stations="$2"; shift 2 ;;
        *) echo "usage: $0 [--stations N]" >&2; exit 2 ;;
    esac
done

[ -x /usr/bin/time ] || bench_die "/usr/bin/time is needed (Debian package time)"
bench_require lumora-scan lumora-station Lumora.keys
bench_begin low
# Links that carry the largest datagram whole: fragments of a thousand of them at once would
# overrun the reassembly memory, and most answers would never arrive.
for h in c s; do ip -n "$(ns "$h")" link set eth0 mtu 65535 || bench_die "the link's MTU could not be raised"; done
app="$bench_work/app"
mkdir -p "$app"
cp "$BIN/lumora-scan" "$BIN/Lumora.keys" "$app/"

# One answer of the largest size a UDP datagram carries over IPv4.
filler=$(head -c 65507 /dev/zero | tr '\0' 'x')
answer="KPS|SERVER|big:3500;$STATION_ADDR:3500|KORVAN|BIG||$filler"
answer=${answer:0:65507}
bench_start station s "$BIN/lumora-station" --answer "$answer" --no-tcp

failed=0

# 1. N named requests under 1 GiB of address space.
hosts=()
for ((i = 0; i < stations; i++)); do hosts+=(--also-host "$STATION_ADDR"); done
start=$(date +%s.%N)
inns c bash -c 'ulimit -v 1048576 && exec "$@"' limited /usr/bin/time -f '%M' -o "$bench_work/rss" \
    timeout 120 "$app/lumora-scan" --no-ext --one-wait --wait 2 "${hosts[@]}" \
    >"$bench_work/scale.out" 2>"$bench_work/scale.err"
status=$?
took=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {printf "%.1f", e - s}')
rss=$(grep -E '^[0-9]+$' "$bench_work/rss" | tail -1)
listed=$(grep -c '|BIG|' "$bench_work/scale.out")
printf '%s named requests, one wait, ulimit -v 1 GiB: status %s, %s s, peak RSS %s MiB, %s listed\n' \
    "$stations" "$status" "$took" "$(awk -v k="${rss:-0}" 'BEGIN {printf "%.1f", k / 1024}')" "$listed"
if [ "$status" -ne 0 ] || [ -z "$rss" ] || [ "$rss" -ge $((64 * 1024)) ] || [ "$listed" -ne 1 ]; then
    echo "  missed: status 0, under 64 MiB, the station listed; stderr: $(head -c 400 "$bench_work/scale.err")" >&2
    failed=1
fi

# 2. 61 named stations at addresses of their own under 64 open descriptors.
named=()
for ((i = 10; i < 71; i++)); do
    ip -n "$(ns s)" addr add "10.250.0.$i/24" dev eth0 || bench_die "address 10.250.0.$i not added"
    named+=(--also-host "10.250.0.$i")
done
bench_stop station
bench_start named s "$BIN/lumora-station" --answer "$answer" --no-tcp
inns c bash -c 'ulimit -n 64 && exec "$@"' limited timeout 60 "$app/lumora-scan" --no-ext --one-wait --wait 1 \
    "${named[@]}" >"$bench_work/fd.out" 2>"$bench_work/fd.err"
status=$?
unasked=$(grep -cE '^lumora-scan: station 10\.250\.0\.[0-9]+ was not asked: its request could not be sent \(10024 - ' \
    "$bench_work/fd.err")
bench_stop named
asked=$(sed -n 's/^lumora-station: answered \([0-9]*\) requests.*/\1/p' "$bench_work/named.err" | tail -1)
printf '61 named stations, one wait, ulimit -n 64: status %s, %s named on stderr as not asked, %s requests answered in all\n' \
    "$status" "$unasked" "${asked:-?}"
# Every request that went out was answered: the broadcast and the 61, less the ones said not asked.
expected=$((62 - unasked))
if [ "$unasked" -lt 1 ] || [ "${asked:-0}" -ne "$expected" ]; then
    echo "  missed: stations not asked named on stderr (got $unasked), $expected requests answered (got ${asked:-?})" >&2
    sed -n '1,5p' "$bench_work/fd.err" >&2
    failed=1
fi
exit "$failed"
