#!/usr/bin/env bash
# The lab script's clean-up of left-over labs: a new lab removes only the labs of its own exact
# prefix whose owner is gone, also when the prefix ends in a digit, so that two labs whose ids
# share their first letters never remove each other while their owners run.
# Exit status 77 (skipped) where namespaces cannot be made.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
LAB="$here/lab.sh"
source "$here/../../scripts/wait_for.sh"

# Prefixes of this run only: a letter pair of its own from the pid, then the cases' digits.
letters=abcdefghijklmnopqrstuvwxyz
tag="${letters:$(($$ % 26)):1}${letters:$(($$ / 26 % 26)):1}"
P="x${tag}7"   # the prefix of the lab that reaps, ending in a digit
SHORT="x${tag}"  # a shorter prefix that the first one begins with

declare -a labs=() owners=()
failures=0
cleanup() {
    local pid id
    for pid in "${owners[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for id in "${labs[@]}"; do "$LAB" --lab "$id" down >/dev/null 2>&1; done
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

probe=0
"$LAB" --lab "x${tag}probe" up >/dev/null 2>&1 || probe=$?
"$LAB" --lab "x${tag}probe" down >/dev/null 2>&1
[ "$probe" -eq 77 ] && { echo "SKIP: network namespaces cannot be created here" >&2; exit 77; }
[ "$probe" -eq 0 ] || { echo "a lab could not be built" >&2; exit 1; }

# live PREFIX: a lab whose owner keeps running; sets made to its id and owner to the owner's pid.
live() {
    local out
    out=$(mktemp)
    bash -c 'export LUMORA_LAB="$1$$"; "$0" up > "$2" && exec sleep 600' "$LAB" "$1" "$out" >/dev/null &
    owner=$!
    made="$1$owner"
    owners+=("$owner")
    labs+=("$made")
    wait_until 30 test -s "$out" || fail "the lab of prefix $1 was not built"
    rm -f "$out"
}
# gone PREFIX: a lab whose owner has ended since; sets made to its id.
gone() {
    # The command after `up` keeps the shell, the lab's owner, from being replaced by lab.sh.
    made=$(bash -c 'export LUMORA_LAB="$1$$"; "$0" up; status=$?; exit $status' "$LAB" "$1") ||
        fail "the lab of prefix $1 was not built"
    labs+=("$made")
}
present() { ip netns list | awk '{print $1}' | grep -qx "$1-client"; }

live "$P"; live_same=$made owner_same=$owner
live "$SHORT"; live_short=$made
gone "$P"; gone_same=$made
gone "$SHORT"; gone_short=$made
gone "${P}1"; gone_longer=$made

# The new lab of prefix P, owned by this script.
export LUMORA_LAB="$P$$"
labs+=("$LUMORA_LAB")
"$LAB" up >/dev/null || fail "the reaping lab was not built"

# case: lab, whether it must still be there
while read -r what id want; do
    if present "$id"; then got=yes; else got=no; fi
    if [ "$got" = "$want" ]; then echo "ok: $what ($id) there: $got"; else fail "$what ($id): there $got, expected $want"; fi
done <<CASES
same-prefix,owner-running $live_same yes
shorter-prefix,owner-running $live_short yes
same-prefix,owner-gone $gone_same no
shorter-prefix,owner-gone $gone_short yes
longer-prefix,owner-gone $gone_longer yes
CASES

# Once its owner ends, the lab that was spared goes with the next lab of its prefix.
kill -TERM "$owner_same"
wait "$owner_same" 2>/dev/null
"$LAB" down >/dev/null || fail "the reaping lab was not removed"
"$LAB" up >/dev/null || fail "the reaping lab was not built again"
if present "$live_same"; then fail "$live_same outlived its owner and the next lab of its prefix"; else echo "ok: $live_same removed once its owner was gone"; fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "all checks passed"
