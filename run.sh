#!/usr/bin/env bash
# Installs what is missing, builds, and runs Lumora. Works from any folder.
#
# As root where network namespaces can be made, Lumora runs in a demo lab of its own: a virtual
# LAN with three KPS stations on two segments and one station of another brand, which is removed
# again when Lumora ends. Anywhere else it runs on the machine's own networks.
#
# Lumora shows its window where a display is available (DISPLAY or WAYLAND_DISPLAY), and the same
# dialog in the terminal where none is. Its result is build/bin/Lumora.sel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root"
source scripts/deps.sh
source scripts/wait_for.sh
lumora_install_deps

# Only the three programs are built here; the test suites and benchmarks build with ./test.sh.
jobs=${LUMORA_JOBS:-2}
echo "Building lumora, lumora-scan and lumora-station in build/ ..."
cmake --preset linux >/dev/null
cmake --build build -j"$jobs" --target lumora lumora-scan lumora-station

app="$root/build/bin"
lab="$root/tests/e2e/lab.sh"

can_make_lab() {
    [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null 2>&1 || return 1
    local probe="lmrun-probe-$$"
    ip netns add "$probe" 2>/dev/null || return 1
    ip netns del "$probe" 2>/dev/null
}

if ! can_make_lab; then
    echo "Lumora searches the networks of this machine."
    exec "$app/lumora"
fi

export LUMORA_LAB="lmrun$$"
stations=()
teardown() {
    local pid
    for pid in "${stations[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${stations[@]}"; do wait "$pid" 2>/dev/null || true; done
    "$lab" down >/dev/null 2>&1 || echo "run.sh: lab $LUMORA_LAB was not removed cleanly" >&2
}
trap teardown EXIT
trap 'exit 130' INT TERM

echo "Demo lab $LUMORA_LAB: making the network namespaces ..."
"$lab" up >/dev/null
"$lab" host alfa a 10.201.1.10
"$lab" host delta a 10.201.1.12
"$lab" host beta b 172.22.3.20
"$lab" host mps a 10.201.1.11

# station HOST ARGS...: starts lumora-station in the lab and waits until it answers.
station() {
    local where="$1" rc=0
    shift
    echo "Demo lab $LUMORA_LAB: starting the station on $where ($*) ..."
    start_ready /dev/null /dev/null "$lab" exec "$where" "$app/lumora-station" "$@" || rc=$?
    stations+=("$ready_pid")
    [ "$rc" -eq 0 ] || { echo "run.sh: the station on $where did not start" >&2; exit 1; }
}
station alfa --name ALFA --products "QUINTA;SESTA"
station delta --name DELTA
station beta --name BETA
station mps --brand MPS --udp-port 3600 --name MARLOW

echo "Demo lab $LUMORA_LAB: KPS stations ALFA and DELTA on 10.201.1.0/24, BETA on 172.22.0.0/16,"
echo "and MARLOW of another brand, which Lumora does not list."
rc=0
"$lab" exec client "$app/lumora" || rc=$?
if [ -e "$app/Lumora.sel" ]; then
    echo "Lumora.sel holds: \"$(cat "$app/Lumora.sel")\""
fi
exit "$rc"
