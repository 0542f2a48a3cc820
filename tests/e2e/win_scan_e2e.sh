#!/usr/bin/env bash
# lumora-scan.exe and lumora-station.exe under Wine in a lab of network namespaces (lab.sh), each
# held against its Linux counterpart run in the same place: the same entries, output bytes and exit
# status, the same request bytes on each segment, and the local probe's encrypted query understood
# across the two cipher engines, both ways. Each scenario builds its own lab and removes it (and its
# Wine sessions) on every way out.
#
#   win_scan_e2e.sh SCENARIO WINDOWS_FOLDER LINUX_FOLDER TOOL_FOLDER
#
#   scan     lumora-scan.exe and lumora-scan in the client namespace: Linux stations on both
#            segments, then only a station on the client's own loopback, then none
#   station  lumora-scan against lumora-station.exe and against lumora-station in one station
#            namespace, on its segment and on its own loopback
#   reach    lumora-scan.exe and lumora-scan with one wait and with a station behind the router
#            asked by address and by a name of the lab's hosts file
#   console  lumora-scan.exe on a terminal in an Italian session (console code page 850), then
#            redirected to a file
#
# WINDOWS_FOLDER holds lumora-scan.exe, lumora-station.exe and Lumora.keys. LINUX_FOLDER and
# TOOL_FOLDER are the bin and tests/bin folders of a Linux build made before (LUMORA_LINUX_BUILD of
# this build's configuration): lumora-scan, lumora-station and Lumora.keys; udp_listener.
# Exit status: 0 passed, 1 failed, 77 skipped (no namespaces or no Wine here).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scenario="${1:?scenario}"
winprograms="$(cd "${2:?Windows program folder}" && pwd)"
programs="${3:?Linux program folder}"
tools="${4:?tool folder}"
LAB="$here/lab.sh"
export LUMORA_LAB="${LUMORA_LAB_PREFIX:-lms}$$"

source "$here/scenario_support.sh"
source "$here/wine_support.sh"

need_linux "$programs" lumora-scan lumora-station Lumora.keys
need_linux "$tools" udp_listener
# Private copies of both program folders, so that no settings file of another run is read.
mkdir -p "$work/linux" "$work/win"
cp "$programs/lumora-scan" "$programs/lumora-station" "$programs/Lumora.keys" "$work/linux/" || exit 1
cp "$winprograms/lumora-scan.exe" "$winprograms/lumora-station.exe" "$winprograms/Lumora.keys" "$work/win/" ||
    { echo "lumora-scan.exe, lumora-station.exe or Lumora.keys missing in $winprograms" >&2; exit 1; }

lab_up

# scan_both HOST ARGS...: lumora-scan, then lumora-scan.exe, with the same arguments in HOST's
# namespace. Their outputs must be the same bytes but for the line ends, which are CR LF on
# Windows as its text streams write them, and their exit statuses the same. Sets scan_rc and
# scan_out from the Linux run, and scan_n to the run's number (files scanN.linux.*, scanN.win.*).
scan_both() {
    local where="$1" description
    shift
    scan_n=$(( ${scan_n:-0} + 1 ))
    description="$*"
    local linux_rc=0 win_rc=0 base="$work/scan$scan_n"
    "$LAB" exec "$where" timeout 120 "$work/linux/lumora-scan" "$@" >"$base.linux.out" 2>"$base.linux.err" || linux_rc=$?
    wine_in "$where" timeout 120 "$WINE" "$work/win/lumora-scan.exe" "$@" >"$base.win.out" 2>"$base.win.err" || win_rc=$?
    check_eq "lumora-scan.exe ${description:-with no options} exits as lumora-scan" "$win_rc" "$linux_rc"
    sed 's/$/\r/' "$base.linux.out" >"$base.linux.crlf"
    if cmp -s "$base.win.out" "$base.linux.crlf"; then
        echo "ok: lumora-scan.exe ${description:-with no options} prints what lumora-scan prints"
    else
        fail "lumora-scan.exe ${description:-with no options} prints otherwise than lumora-scan:"$'\n'"$(diff <(od -c "$base.linux.crlf") <(od -c "$base.win.out") | head -20)"
    fi
    scan_rc=$linux_rc
    scan_out=$(cat "$base.linux.out")
}

# scan HOST ARGS...: the Linux lumora-scan alone in HOST's namespace; sets scan_rc and scan_out.
scan() {
    local where="$1"
    shift
    scan_n=$(( ${scan_n:-0} + 1 ))
    scan_rc=0
    "$LAB" exec "$where" timeout 120 "$work/linux/lumora-scan" "$@" >"$work/scan$scan_n.linux.out" \
        2>"$work/scan$scan_n.linux.err" || scan_rc=$?
    scan_out=$(cat "$work/scan$scan_n.linux.out")
}

# has_lines FILE N: FILE has N lines or more.
has_lines() { [ "$(wc -l <"$1" 2>/dev/null || echo 0)" -ge "$2" ]; }

# Listeners bound to each segment's broadcast address hear every request of a scan there.
listeners() {
    host lsta a 10.201.1.40
    host lstb b 172.22.9.40
    start lsta lsta "$tools/udp_listener" --bind 10.201.1.255 --port 3600
    start lstb lstb "$tools/udp_listener" --bind 172.22.255.255 --port 3600
    heard=0
}
# same_wire: the last scan pair sent one request on each segment, the Windows program the same
# bytes from the same address as the Linux one.
same_wire() {
    local seg line_linux line_win
    heard=$((heard + 2))
    for seg in lsta lstb; do
        if ! wait_until 10 has_lines "$work/$seg.out" "$heard"; then
            fail "$seg did not hear one request of each program in scan $scan_n:"$'\n'"$(cat "$work/$seg.out")"
            continue
        fi
        # Lines: sender address, sender port, length, payload hex, milliseconds.
        line_linux=$(sed -n "$((heard - 1))p" "$work/$seg.out" | awk '{print $1, $3, $4}')
        line_win=$(sed -n "${heard}p" "$work/$seg.out" | awk '{print $1, $3, $4}')
        check_eq "scan $scan_n: lumora-scan.exe's request on $seg is lumora-scan's, byte for byte" "$line_win" "$line_linux"
    done
}

# The computer name, as Windows makes it of the host name: its first label, at most 15
# characters, upper case.
computer=$(uname -n | cut -d. -f1 | cut -c1-15 | tr '[:lower:]' '[:upper:]')

summary_of() { grep -E '^lumora-station: answered' "$work/$1.err"; }

case "$scenario" in
scan)
    # KPS stations on the /24 and the /16, another brand on the same port, and a station on the
    # client's loopback that only the local probe asks.
    host alpha a 10.201.1.10
    host bravo b 172.22.3.20
    host marlow a 10.201.1.11
    listeners
    station alpha alpha --name ALPHA --products "QUINTA;SESTA"
    station bravo bravo --name BRAVO
    station marlow marlow --brand MPS --udp-port 3600 --name MARLOW
    station local client --bind 127.0.0.1 --no-udp --name LOCAL --products "QUINTA;SESTA;NONA"
    wine_up client

    scan_both client
    check_eq "the extended scan finds both segments" "$scan_out" \
"KPS|EXTSERVER|ALPHA:3500;10.201.1.10:3500|KORVAN|ALPHA|QUINTA|QUINTA;SESTA
KPS|EXTSERVER|BRAVO:3500;172.22.3.20:3500|KORVAN|BRAVO||"
    same_wire
    scan_both client --no-ext
    check_eq "the plain scan finds both segments" "$scan_out" \
"KPS|SERVER|10.201.1.10:3500|KORVAN|ALPHA|QUINTA|QUINTA;SESTA
KPS|SERVER|172.22.3.20:3500|KORVAN|BRAVO||"
    same_wire
    scan_both client --no-ext --json
    check_match "JSON Lines name each station's own address and its segment's broadcast address" "$scan_out" \
        '"from":"10\.201\.1\.10","broadcast":"10\.201\.1\.255"\}'
    same_wire
    scan_both client --list-interfaces --skip-interface 172.22.0.0/16
    check_eq "the adapter list" "$scan_out" \
"$(printf 'eth-a\t10.201.1.1\t255.255.255.0\t10.201.1.255\tasked\neth-b\t172.22.0.1\t255.255.0.0\t172.22.255.255\tleft out by --skip-interface')"
    scan_both client --host 172.22.3.20 --port 3600 --wait 1
    check_eq "the one station asked directly" "$scan_out" "KPS|EXTSERVER|BRAVO:3500;172.22.3.20:3500|KORVAN|BRAVO||"
    for s in alpha bravo marlow; do stop "$s"; done
    check_match "ALPHA answered three requests of each program" "$(summary_of alpha)" "answered 6 requests"

    # Nobody on the segments: the local probe's query, encrypted by CNG on one side and by OpenSSL
    # on the other, is answered by the Linux station, and the entry bears the computer name.
    scan_both client --wait 1 --product QUINTA
    check_eq "the local station's entry, under the client's computer name" "$scan_out" \
        "KPS|EXTSERVER|$computer:3500;127.0.0.1:3500|KORVAN|$computer|QUINTA|QUINTA;SESTA;NONA"
    same_wire
    stop local
    check_match "the local station decrypted both queries and answered them" "$(summary_of local)" \
        "served 2 queries, dropped 0 connections"

    # Nobody at all.
    scan_both client --wait 1
    check_eq "nothing found exits 1" "$scan_rc" 1
    check_eq "and prints nothing" "$scan_out" ""
    same_wire
    stop lsta
    stop lstb
    check_eq "the segments heard no other request: the adapter list and the direct scans sent none there" \
        "$(wc -l <"$work/lsta.out") $(wc -l <"$work/lstb.out")" "$heard $heard"
    ;;
station)
    # The same station, the Linux one and then the Windows one, in one namespace on segment a and
    # named after the computer; then bound to that namespace's loopback only, for the local probe of
    # a lumora-scan run there, whose query OpenSSL encrypts and CNG decrypts, and the answer back.
    host st a 10.201.1.10
    wine_up st

    station linux st --products "QUINTA;SESTA"
    scan client
    check_eq "lumora-station answers the extended request, under the computer name" "$scan_out" \
        "KPS|EXTSERVER|$computer:3500;10.201.1.10:3500|KORVAN|$computer|QUINTA|QUINTA;SESTA"
    linux_ext="$scan_out"
    scan client --no-ext
    check_eq "lumora-station answers the plain request" "$scan_out" "KPS|SERVER|10.201.1.10:3500|KORVAN|$computer|QUINTA|QUINTA;SESTA"
    linux_plain="$scan_out"
    stop linux

    wine_start win st "$work/win/lumora-station.exe" --products "QUINTA;SESTA"
    scan client
    check_eq "lumora-station.exe's extended answer is lumora-station's" "$scan_out" "$linux_ext"
    check_eq "and lumora-scan exits 0" "$scan_rc" 0
    scan client --no-ext
    check_eq "lumora-station.exe's plain answer is lumora-station's" "$scan_out" "$linux_plain"
    wine_stop win
    check_match "lumora-station.exe answered both requests" "$(summary_of win)" \
        "answered 2 requests with 2 datagrams, ignored 0 datagrams"

    station linuxlo st --bind 127.0.0.1 --no-udp --products "QUINTA;SESTA;NONA"
    scan st --wait 1 --product QUINTA
    check_eq "the local probe finds lumora-station on the loopback" "$scan_out" \
        "KPS|EXTSERVER|$computer:3500;127.0.0.1:3500|KORVAN|$computer|QUINTA|QUINTA;SESTA;NONA"
    linux_local="$scan_out"
    stop linuxlo
    wine_start winlo st "$work/win/lumora-station.exe" --bind 127.0.0.1 --no-udp --products "QUINTA;SESTA;NONA"
    scan st --wait 1 --product QUINTA
    check_eq "the local probe finds lumora-station.exe the same" "$scan_out" "$linux_local"
    wine_stop winlo
    check_match "lumora-station.exe decrypted the query and answered it" "$(summary_of winlo)" \
        "served 1 queries, dropped 0 connections"
    ;;
reach)
    # One wait for both segments and a named station behind the router, whose name the client's
    # hosts file holds, beside one that nobody knows: the same output and request bytes.
    "$LAB" routed >/dev/null || { fail "the routed segment could not be made"; exit 1; }
    "$LAB" name far-station.lab 10.203.0.10 || fail "the hosts file could not be written"
    host alpha a 10.201.1.10
    host bravo b 172.22.3.20
    host far c 10.203.0.10
    listeners
    station alpha alpha --name ALPHA
    station bravo bravo --name BRAVO
    station far far --name FAR
    wine_up client

    scan_both client --one-wait --wait 1 --also-host nowhere-station.invalid --also-host far-station.lab
    check_eq "one wait lists both segments and the routed station" "$scan_out" \
"KPS|EXTSERVER|ALPHA:3500;10.201.1.10:3500|KORVAN|ALPHA||
KPS|EXTSERVER|BRAVO:3500;172.22.3.20:3500|KORVAN|BRAVO||
KPS|EXTSERVER|FAR:3500;10.203.0.10:3500|KORVAN|FAR||"
    same_wire
    scan_both client --no-ext --json --wait 1 --also-host 10.203.0.10:3600
    check_match "the routed station's answer names the address asked" "$scan_out" \
        '"from":"10\.203\.0\.10","broadcast":"10\.203\.0\.10"\}'
    same_wire
    for s in alpha bravo far; do stop "$s"; done
    check_match "the routed station answered the named requests of both programs" "$(summary_of far)" \
        "answered 4 requests"
    ;;
console)
    # An Italian PC (console code page 850) with lumora-scan.exe on a terminal: a station's name in
    # windows-1252 reads right, since the console gets characters through its wide calls, not the
    # program's bytes; redirected to a file, the same run writes the entry's bytes as they came.
    WINE_LANG=it_IT.UTF-8
    host alpha a 10.201.1.10
    station alpha alpha --answer 'KPS|SERVER|10.201.1.10:3500|KORVAN|Citt\xE0 \x80uro-Ni\xF1o|'
    wine_up client
    wine_in client script -qefc "timeout 120 $WINE $work/win/lumora-scan.exe --wait 1" /dev/null \
        >"$work/console.out" 2>"$work/console.err" < /dev/null
    check_eq "the session's console code page is 850" \
        "$(wine_in client "$WINE" cmd.exe /c 'reg query HKLM\System\CurrentControlSet\Control\Nls\CodePage /v OEMCP' 2>/dev/null | tr -d '\r' | awk '/OEMCP/ { print $3 }')" 850
    check_match "on the console the name reads as the station sent it" "$(tr -d '\r' <"$work/console.out")" \
        "KPS\|SERVER\|10\.201\.1\.10:3500\|KORVAN\|Città €uro-Niño\|"
    check_eq "and nothing of UTF-8 read in the console's code page" "$(grep -c 'Ã\|â' "$work/console.out")" 0
    rc=0
    wine_in client timeout 120 "$WINE" "$work/win/lumora-scan.exe" --wait 1 >"$work/file.out" 2>"$work/file.err" || rc=$?
    check_eq "redirected to a file: the entry's own bytes, as before" "$rc $(od -An -tx1 "$work/file.out" | tr -d ' \n')" \
        "0 $(printf 'KPS|SERVER|10.201.1.10:3500|KORVAN|Citt\xe0 \x80uro-Ni\xf1o|\r\n' | od -An -tx1 | tr -d ' \n')"
    stop alpha
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "stderr of the last scans: $(cat "$work/scan${scan_n:-0}".*.err 2>/dev/null)" >&2
    exit 1
fi
exit 0
