# Shared by the whole-program harnesses (sourced, not run). A two-host network of its own: the
# client namespace has one adapter, eth0 10.250.0.1/24, wired straight to eth0 10.250.0.2/24 of
# the station namespace. Nothing in it reaches the host's own network; the namespaces carry the
# harness's name and process id, and bench_cleanup (on every way out) removes them.
#
# Programs come from LUMORA_BIN, default <repository>/build/bin: lumora-scan, lumora-station,
# lumora, Lumora.keys and the bench tools. The harnesses build nothing.

bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$bench_repo/scripts/wait_for.sh"
BIN=$(cd "${LUMORA_BIN:-$bench_repo/build/bin}" 2>/dev/null && pwd) || BIN=""
CLIENT_ADDR=10.250.0.1
STATION_ADDR=10.250.0.2
BROADCAST_ADDR=10.250.0.255

declare -A bench_started=()
declare -A bench_readers=()
bench_ns_prefix=""
bench_work=""

bench_die() { echo "$0: $*" >&2; exit 1; }
bench_skip() { echo "SKIP: $*" >&2; exit 77; }

# bench_require FILE...: the programs the harness needs, in $BIN.
bench_require() {
    [ -n "$BIN" ] || bench_die "no program folder: build first (cmake --build build) or set LUMORA_BIN"
    local f
    for f in "$@"; do
        [ -e "$BIN/$f" ] || bench_die "$BIN/$f is missing: build it first (cmake --build build --target $f) or set LUMORA_BIN"
    done
}

ns() { echo "${bench_ns_prefix}-$1"; }

# bench_lab_up TAG: namespaces TAG<pid>-c and TAG<pid>-s, wired, loopback up in both.
bench_lab_up() {
    [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null 2>&1 || bench_skip "network namespaces need root and iproute2"
    bench_ns_prefix="$1$$"
    ip netns add "$(ns c)" 2>/dev/null || bench_skip "network namespaces cannot be created here"
    ip netns add "$(ns s)" || bench_die "namespace $(ns s) not created"
    ip -n "$(ns c)" link set lo up &&
    ip -n "$(ns s)" link set lo up &&
    ip -n "$(ns c)" link add eth0 type veth peer name eth0 netns "$(ns s)" &&
    ip -n "$(ns c)" addr add "$CLIENT_ADDR/24" dev eth0 &&
    ip -n "$(ns s)" addr add "$STATION_ADDR/24" dev eth0 &&
    ip -n "$(ns c)" link set eth0 up &&
    ip -n "$(ns s)" link set eth0 up || bench_die "the lab could not be wired"
}

# inns HOST CMD...: runs CMD in the namespace of host c or s.
inns() { local host="$1"; shift; ip netns exec "$(ns "$host")" "$@"; }

bench_ns_empty() { [ -z "$(ip netns pids "$(ns "$1")" 2>/dev/null)" ]; }

bench_cleanup() {
    local name pid n
    for name in "${!bench_started[@]}"; do kill -TERM "${bench_started[$name]}" 2>/dev/null; done
    for name in "${!bench_started[@]}"; do wait "${bench_started[$name]}" 2>/dev/null; done
    if [ -n "$bench_ns_prefix" ]; then
        for n in c s; do
            ip netns list 2>/dev/null | grep -q "^$(ns $n)\b" || continue
            # Only what this harness started runs there; stop it by process id, and what has not
            # ended two seconds later for good.
            for pid in $(ip netns pids "$(ns $n)" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null; done
            wait_until 2 bench_ns_empty "$n" ||
                for pid in $(ip netns pids "$(ns $n)" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
            ip netns del "$(ns $n)" 2>/dev/null || echo "warning: namespace $(ns $n) left behind" >&2
        done
    fi
    [ -n "$bench_work" ] && [ -z "${LUMORA_BENCH_KEEP:-}" ] && rm -rf "$bench_work"
}

# bench_begin TAG: work folder, cleanup trap, the lab.
bench_begin() {
    bench_work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-bench.XXXXXX")
    trap bench_cleanup EXIT
    trap 'exit 130' INT TERM
    bench_lab_up "$1"
}

# bench_start NAME HOST CMD...: starts CMD in the lab and waits for its "ready" line; its further
# output goes to $bench_work/NAME.out, its errors to NAME.err.
bench_start() {
    local name="$1" host="$2"
    shift 2
    local rc=0
    start_ready "$bench_work/$name.out" "$bench_work/$name.err" ip netns exec "$(ns "$host")" "$@" || rc=$?
    bench_started[$name]=$ready_pid
    bench_readers[$name]=$ready_reader
    [ "$rc" -eq 0 ] || bench_die "$name did not become ready (first line: '$ready_line'): $(cat "$bench_work/$name.err")"
}

# bench_stop NAME: ends a started program and waits for its last words, and for the copy of its
# output, so that NAME.out is whole.
bench_stop() {
    local pid="${bench_started[$1]:-}"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset "bench_started[$1]"
    wait_gone 10 "${bench_readers[$1]}" || echo "warning: the output of $1 was still open 10 s after it ended" >&2
    unset "bench_readers[$1]"
}

# field KEY LINE: the value of key=value in a line of a tool's report.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<<"$2"; }

# median N...: the median of numbers (the mean of the middle two for an even count).
median() {
    printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {if (NR==0) print "nan"; else if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'
}
