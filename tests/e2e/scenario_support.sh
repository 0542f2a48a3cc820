# Shared by the end-to-end scripts: the run's work folder, the lab, the programs started in it and
# the checks, among them those of the selection file that lumora and lumora.exe write alike, so
# that the Linux and the Windows scenarios compare its bytes one way. The caller sets LAB (lab.sh)
# and exports LUMORA_LAB first; this sets work, failures and started, and removes the lab and every
# program it started on every way out.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wait_for.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-e2e.XXXXXX")
failures=0
declare -A started=()
declare -A readers=()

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

# start NAME HOST PROGRAM ARGS...: starts a program in the lab and waits for its "ready" line; what
# it prints after goes to $work/NAME.out, its errors to NAME.err.
start() {
    local name="$1" where="$2"
    shift 2
    start_ready "$work/$name.out" "$work/$name.err" "$LAB" exec "$where" "$@"
    local rc=$?
    started[$name]=$ready_pid
    readers[$name]=$ready_reader
    if [ "$rc" -ne 0 ]; then
        fail "$name did not become ready within ${LUMORA_READY_SECONDS:-30} s (first line: '$ready_line'): $(cat "$work/$name.err")"
        exit 1
    fi
}
station() { local name="$1" where="$2"; shift 2; start "$name" "$where" "$programs/lumora-station" "$@"; }

# stop NAME: ends a started program and waits for it, so that its last words are in NAME.err, and
# for the copy of its output, so that NAME.out is whole.
stop() {
    local pid="${started[$1]}"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    unset "started[$1]"
    wait_gone 10 "${readers[$1]}" || echo "warning: the output of $1 was still open 10 s after it ended" >&2
    unset "readers[$1]"
}

# The selection file's bytes in FOLDER, shown so that a missing file and an empty one differ.
sel_bytes() {  # folder
    if [ -e "$1/Lumora.sel" ]; then od -An -c "$1/Lumora.sel" | tr -s ' ' | sed 's/^ //'; echo "[$(stat -c %s "$1/Lumora.sel") bytes]"
    else echo "[no file]"; fi
}
expect_sel() {  # description folder expected-bytes
    local want
    want=$(printf '%s' "$3" > "$work/want" && if [ -s "$work/want" ]; then od -An -c "$work/want" | tr -s ' ' | sed 's/^ //'; fi; echo "[$(stat -c %s "$work/want") bytes]")
    check_eq "$1" "$(sel_bytes "$2")" "$want"
}
