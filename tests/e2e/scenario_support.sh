# Shared by the end-to-end scripts: the run's work folder, the lab, the programs started in it and
# the checks. The caller sets LAB (lab.sh) and exports LUMORA_LAB first; this sets work, failures
# and started, and removes the lab and every program it started on every way out.
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-e2e.XXXXXX")
failures=0
declare -A started=()

cleanup() {
    local name
    for name in "${!started[@]}"; do kill -TERM "${started[$name]}" 2>/dev/null; done
    for name in "${!started[@]}"; do wait "${started[$name]}" 2>/dev/null; done
    "$LAB" down >/dev/null 2>&1 || echo "warning: lab $LUMORA_LAB was not removed cleanly" >&2
    if [ "$failures" -ne 0 ] || [ -n "${LUMORA_E2E_KEEP:-}" ]; then
        echo "--- files of the run kept in $work" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # description actual expected
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"$'\n'"  expected: $(printf '%q' "$3")"$'\n'"  actual:   $(printf '%q' "$2")"; fi
}
check_match() {  # description text pattern (extended regex)
    if grep -Eq -- "$3" <<<"$2"; then echo "ok: $1"; else fail "$1: no match for /$3/ in"$'\n'"$2"; fi
}

# lab_up: builds the lab; exit 77 (skipped) where namespaces cannot be made.
lab_up() {
    local rc=0
    "$LAB" up >/dev/null || rc=$?
    [ "$rc" -eq 77 ] && exit 77
    [ "$rc" -eq 0 ] || { echo "the lab could not be built" >&2; exit 1; }
}

host() { "$LAB" host "$@" || { fail "host $1 could not be added"; exit 1; }; }

# start NAME HOST PROGRAM ARGS...: starts a program in the lab and waits for its "ready" line.
start() {
    local name="$1" where="$2"
    shift 2
    local fifo="$work/$name.fifo" fd line=""
    mkfifo "$fifo"
    "$LAB" exec "$where" "$@" >"$fifo" 2>"$work/$name.err" &
    started[$name]=$!
    exec {fd}<"$fifo"
    # A Windows program under Wine ends its line with CR LF.
    if ! IFS= read -r -t 15 -u "$fd" line || [ "${line%$'\r'}" != "ready" ]; then
        fail "$name did not become ready: $(cat "$work/$name.err")"
        exit 1
    fi
    cat <&"$fd" >"$work/$name.out" &
    exec {fd}<&-
}
station() { local name="$1" where="$2"; shift 2; start "$name" "$where" "$programs/lumora-station" "$@"; }

# stop NAME: ends a started program and waits for it, so that its last words are in NAME.err.
stop() {
    local pid="${started[$1]}"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset "started[$1]"
}
