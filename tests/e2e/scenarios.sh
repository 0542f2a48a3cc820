#!/usr/bin/env bash
# End-to-end scenarios: the real lumora-scan against real lumora-station processes in a lab of
# network namespaces (lab.sh). Each scenario builds its own lab, named after this process, and
# tears it down on every way out.
#
#   scenarios.sh SCENARIO PROGRAM_FOLDER TOOL_FOLDER
#
# PROGRAM_FOLDER holds lumora-scan, lumora-station and Lumora.keys; TOOL_FOLDER holds udp_listener.
# Exit status: 0 passed, 1 failed, 77 skipped (no namespaces here).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scenario="${1:?scenario}"
programs="$(cd "${2:?program folder}" && pwd)"
tools="$(cd "${3:?tool folder}" && pwd)"
LAB="$here/lab.sh"
export LUMORA_LAB="${LUMORA_LAB_PREFIX:-lme}$$"

source "$here/scenario_support.sh"

# The programs run from a private copy of their folder, with a trace settings file of the run.
mkdir -p "$work/app" "$work/trace"
cp "$programs/lumora-scan" "$programs/Lumora.keys" "$work/app/" 2>/dev/null ||
    { echo "lumora-scan or Lumora.keys missing in $programs" >&2; exit 1; }
cat > "$work/app/lumora-scan.inix" <<INI
[TRACE]
LEVEL=6
COPIES=0
FOLDER=$work/trace
FILE=scan
INI

lab_up

# scan ARGS...: runs lumora-scan in the client namespace; sets scan_out, scan_err and scan_rc.
scan() {
    local n=$(( ${scan_runs:-0} + 1 ))
    scan_runs=$n
    scan_rc=0
    "$LAB" exec client timeout 120 "$work/app/lumora-scan" "$@" >"$work/scan$n.out" 2>"$work/scan$n.err" || scan_rc=$?
    scan_out=$(cat "$work/scan$n.out")
    scan_err=$(cat "$work/scan$n.err")
}

summary_of() { grep -E '^lumora-station: answered' "$work/$1.err"; }

trace_text() { cat "$work/trace/"*.logx 2>/dev/null; }

case "$scenario" in
segments)
    # KPS stations on the /24 and on the /16, a station of another brand listening on the same port,
    # and a local station that must not be asked because the segments answered.
    host alpha a 10.201.1.10
    host bravo b 172.22.3.20
    host marlow a 10.201.1.11
    station alpha alpha --name ALPHA --products "QUINTA;SESTA"
    station bravo bravo --name BRAVO
    station marlow marlow --brand MPS --udp-port 3600 --name MARLOW
    station local client --bind 127.0.0.1 --no-udp --name LOCAL

    scan
    check_eq "extended scan exits 0" "$scan_rc" 0
    check_eq "extended scan lists both segments, sorted" "$scan_out" \
"KPS|EXTSERVER|ALPHA:3500;10.201.1.10:3500|KORVAN|ALPHA|QUINTA|QUINTA;SESTA
KPS|EXTSERVER|BRAVO:3500;172.22.3.20:3500|KORVAN|BRAVO||"

    scan --no-ext
    check_eq "plain scan exits 0" "$scan_rc" 0
    check_eq "plain scan lists both segments, sorted" "$scan_out" \
"KPS|SERVER|10.201.1.10:3500|KORVAN|ALPHA|QUINTA|QUINTA;SESTA
KPS|SERVER|172.22.3.20:3500|KORVAN|BRAVO||"

    # One host asked directly: only that station answers.
    scan --host 172.22.3.20 --port 3600 --wait 1
    check_eq "direct scan exits 0" "$scan_rc" 0
    check_eq "direct scan lists the one station asked" "$scan_out" \
        "KPS|EXTSERVER|BRAVO:3500;172.22.3.20:3500|KORVAN|BRAVO||"

    for s in alpha bravo marlow local; do stop "$s"; done
    check_match "the KPS station on the /24 was asked twice" "$(summary_of alpha)" "answered 2 requests"
    check_match "the KPS station on the /16 was asked three times" "$(summary_of bravo)" "answered 3 requests"
    check_match "the other brand heard both requests and answered none" "$(summary_of marlow)" \
        "answered 0 requests .* ignored 2 datagrams"
    check_match "the local station was not probed" "$(summary_of local)" "served 0 queries"
    ;;
answers)
    # Answers are kept as sent up to a NUL byte, and texts equal but for letter case count once
    # (the first to arrive wins).
    host nul a 10.201.1.21
    host upper a 10.201.1.22
    host lower a 10.201.1.23
    station nul nul --answer 'KPS|SERVER|10.201.1.21:3500|KORVAN|NULLED\0TAIL|X|Y'
    station upper upper --answer 'KPS|SERVER|10.201.1.22:3500|KORVAN|Mixed||'
    station lower lower --delay-ms 600 --answer 'kps|server|10.201.1.22:3500|korvan|MIXED||'

    scan
    check_eq "scan exits 0" "$scan_rc" 0
    check_eq "NUL cuts the entry, letter case does not make a second one" "$scan_out" \
"KPS|SERVER|10.201.1.21:3500|KORVAN|NULLED
KPS|SERVER|10.201.1.22:3500|KORVAN|Mixed||"
    for s in nul upper lower; do stop "$s"; done
    check_match "the later, lower-case twin did answer" "$(summary_of lower)" "answered 1 requests"
    ;;
order)
    # Answers arriving as C, A, B come out as A, B, C, lower and upper case sorted together.
    host charlie b 172.22.5.3
    host alpha b 172.22.5.1
    host bravo b 172.22.5.2
    station charlie charlie --delay-ms 100 --answer 'KPS|SERVER|c-host:3500|KORVAN|charlie||'
    station alpha alpha --delay-ms 500 --answer 'KPS|SERVER|a-host:3500|KORVAN|alpha||'
    station bravo bravo --delay-ms 900 --answer 'KPS|SERVER|B-host:3500|KORVAN|Bravo||'

    scan
    check_eq "scan exits 0" "$scan_rc" 0
    check_eq "entries sorted without regard to case" "$scan_out" \
"KPS|SERVER|a-host:3500|KORVAN|alpha||
KPS|SERVER|B-host:3500|KORVAN|Bravo||
KPS|SERVER|c-host:3500|KORVAN|charlie||"
    ;;
local_probe)
    # Nobody on the segments: the local station on 127.0.0.1:3500 is asked for its products.
    station local client --bind 127.0.0.1 --no-udp --name IGNORED --products "QUINTA;SESTA;NONA"
    # The computer name: the host name's first label, at most 15 characters, upper case.
    name=$("$LAB" exec client uname -n | cut -d. -f1 | cut -c1-15 | tr '[:lower:]' '[:upper:]')

    scan --product QUINTA
    check_eq "scan exits 0" "$scan_rc" 0
    check_eq "one made-up entry for the local station" "$scan_out" \
        "KPS|EXTSERVER|$name:3500;127.0.0.1:3500|KORVAN|$name|QUINTA|QUINTA;SESTA;NONA"

    scan --product QUINTA --no-ext
    check_eq "plain scan exits 0" "$scan_rc" 0
    check_eq "plain made-up entry" "$scan_out" "KPS|SERVER|127.0.0.1:3500|KORVAN|$name|QUINTA|QUINTA;SESTA;NONA"
    stop local
    check_match "the station served both queries" "$(summary_of local)" "served 2 queries"
    ;;
nothing)
    # No station anywhere: nothing is listed, the probe makes its three attempts.
    scan
    check_eq "scan exits 1" "$scan_rc" 1
    check_eq "nothing on stdout" "$scan_out" ""
    check_eq "each adapter's broadcast address was asked, in order" \
        "$(trace_text | grep -o 'RemoteHost = \[[0-9.]*\]' | tr -d '[]' | awk '{print $3}')" "10.201.1.255
172.22.255.255"
    check_match "the probe tried three times" "$(trace_text)" "ReturnCode=-201 after 3 retry"
    ;;
wire)
    # The request bytes, as listeners bound to each directed broadcast address see them.
    host lsta a 10.201.1.40
    host lstb b 172.22.9.40
    start lsta lsta "$tools/udp_listener" --bind 10.201.1.255 --port 3600
    start lstb lstb "$tools/udp_listener" --bind 172.22.255.255 --port 3600

    scan
    check_eq "extended scan with no answer exits 1" "$scan_rc" 1
    scan --no-ext
    check_eq "plain scan with no answer exits 1" "$scan_rc" 1
    stop lsta
    stop lstb

    ext=$(printf 'KPS|CLIENT|EXTFIND' | od -An -tx1 | tr -d ' \n')
    plain=$(printf 'KPS|CLIENT|FIND' | od -An -tx1 | tr -d ' \n')
    # Lines: sender address, sender port, length, payload hex, milliseconds.
    check_eq "segment a got one EXTFIND then one FIND from the client" \
        "$(awk '{print $1, $3, $4}' "$work/lsta.out")" "10.201.1.1 18 $ext
10.201.1.1 15 $plain"
    check_eq "segment b got one EXTFIND then one FIND from the client" \
        "$(awk '{print $1, $3, $4}' "$work/lstb.out")" "172.22.0.1 18 $ext
172.22.0.1 15 $plain"
    ports=$(cat "$work/lsta.out" "$work/lstb.out" | awk '{print $2}' | sort -u | wc -l)
    check_eq "every exchange used a fresh local port" "$ports" 4
    # The first adapter is asked first, and its wait runs out before the second is asked.
    read -r a_ms < <(awk 'NR==1 {print $5}' "$work/lsta.out")
    read -r b_ms < <(awk 'NR==1 {print $5}' "$work/lstb.out")
    if [ -n "$a_ms" ] && [ -n "$b_ms" ] && [ $((b_ms - a_ms)) -ge 1900 ]; then
        echo "ok: adapters asked in order, one wait apart"
    else
        fail "adapters not asked in order one wait apart (a at ${a_ms:-?} ms, b at ${b_ms:-?} ms)"
    fi
    ;;
adapters)
    # The adapter list of the client: up, not loopback, IPv4, first address only, index order.
    "$LAB" exec client ip addr add 10.201.1.99/24 dev eth-a || fail "second address not added"
    "$LAB" exec client ip link add vx0 type veth peer name vx1 || fail "spare veth not added"
    "$LAB" exec client ip addr add 192.168.77.1/24 dev vx0 || fail "address of the down adapter not added"
    "$LAB" exec client ip link set vx1 up
    "$LAB" exec client ip link add vx2 type veth peer name vx3 || fail "third veth not added"
    "$LAB" exec client ip addr add 10.9.8.7/8 dev vx3
    "$LAB" exec client ip link set vx2 up
    "$LAB" exec client ip link set vx3 up
    out=$(LUMORA_EXPECTED_ADAPTERS="10.201.1.1 255.255.255.0 eth-a,172.22.0.1 255.255.0.0 eth-b,10.9.8.7 255.0.0.0 vx3" \
          "$LAB" exec client "$tools/adapters_tests" --gtest_filter='NetworkAdaptersSource.*' 2>&1)
    rc=$?
    check_eq "adapter source in the lab passes" "$rc" 0
    check_match "the lab's adapter list was compared, not skipped" "$out" "OK \] NetworkAdaptersSource.MatchesTheAdaptersOfTheLab"
    [ "$rc" -eq 0 ] || echo "$out" >&2
    ;;
burst)
    # A station that answers every request with many entries: all of them are listed.
    host many a 10.201.1.50
    station many many --name BURST --answers 100
    scan --no-ext
    check_eq "scan exits 0" "$scan_rc" 0
    check_eq "every distinct entry is listed" "$(wc -l <<<"$scan_out")" 100
    check_eq "first and last entries" "$(sed -n '1p;$p' <<<"$scan_out")" \
"KPS|SERVER|10.201.1.50:3500|KORVAN|BURST-001||
KPS|SERVER|10.201.1.50:3500|KORVAN|BURST-100||"
    ;;
choice)
    # Adapter choice: a left-out segment gets no request on the wire, from the options or from the
    # settings file, and listing the adapters sends nothing at all.
    host lsta a 10.201.1.40
    host lstb b 172.22.9.40
    start lsta lsta "$tools/udp_listener" --bind 10.201.1.255 --port 3600
    start lstb lstb "$tools/udp_listener" --bind 172.22.255.255 --port 3600

    scan --list-interfaces --skip-interface 172.22.0.0/16
    check_eq "listing exits 0" "$scan_rc" 0
    check_eq "listing shows both adapters and the choice" "$scan_out" \
"$(printf 'eth-a\t10.201.1.1\t255.255.255.0\t10.201.1.255\tasked\neth-b\t172.22.0.1\t255.255.0.0\t172.22.255.255\tleft out by --skip-interface')"

    scan --interface eth-a --wait 1
    check_eq "--interface scan with no answer exits 1" "$scan_rc" 1
    scan --skip-interface 10.201.1.0/24 --wait 1 --no-ext
    check_eq "--skip-interface scan with no answer exits 1" "$scan_rc" 1
    cp "$work/app/lumora-scan.inix" "$work/trace.inix"
    printf '[DISCOVERY]\nADAPTERS=eth-b, eth-nowhere\n' >> "$work/app/lumora-scan.inix"
    scan --wait 1
    check_eq "scan with ADAPTERS in the settings exits 1" "$scan_rc" 1
    check_match "the entry that names nothing is traced" "$(trace_text)" "ADAPTERS: \[eth-nowhere\] matches no adapter"
    cp "$work/trace.inix" "$work/app/lumora-scan.inix"
    stop lsta
    stop lstb

    ext=$(printf 'KPS|CLIENT|EXTFIND' | od -An -tx1 | tr -d ' \n')
    plain=$(printf 'KPS|CLIENT|FIND' | od -An -tx1 | tr -d ' \n')
    check_eq "segment a heard only the --interface scan" "$(awk '{print $1, $3, $4}' "$work/lsta.out")" \
        "10.201.1.1 18 $ext"
    check_eq "segment b heard the --skip-interface scan and the ADAPTERS one" \
        "$(awk '{print $1, $3, $4}' "$work/lstb.out")" "172.22.0.1 15 $plain
172.22.0.1 18 $ext"
    ;;
json)
    # --json: one object per entry in the order of the plain output, read back by a strict JSON
    # reader (no lone surrogate, no invalid UTF-8): the names as the letters of windows-1252, the
    # exact bytes in "hex"; each station's own address as "from", its segment's broadcast address
    # as "broadcast".
    host alpha a 10.201.1.10
    host bravo b 172.22.3.20
    host odd a 10.201.1.30
    station alpha alpha --name ALPHA
    station bravo bravo --name BRAVO
    station odd odd --answer 'KPS|SERVER|10.201.1.30:3500|KORVAN|Citt\xE0 \x80 "q" \\ \x01 x||'

    scan --no-ext
    check_eq "plain scan exits 0" "$scan_rc" 0
    plain_file="$work/scan$scan_runs.out"
    scan --no-ext --json
    check_eq "json scan exits 0" "$scan_rc" 0
    json_file="$work/scan$scan_runs.out"
    report=$(PYTHONIOENCODING=utf-8 python3 - "$plain_file" "$json_file" <<'PY'
import json, re, sys
def strict(text):
    return json.loads(text.decode('utf-8', 'strict'),
                      parse_constant=lambda c: (_ for _ in ()).throw(ValueError(c)))
# The plain form writes control bytes as \xNN and a backslash as \\; undone, it is the entry.
def undo(line):
    return re.sub(rb'\\(\\|x([0-9A-F]{2}))', lambda m: b'\\' if m.group(2) is None else bytes([int(m.group(2), 16)]), line)
plain = [undo(line) for line in open(sys.argv[1], 'rb').read().split(b'\n')[:-1]]
lines = open(sys.argv[2], 'rb').read().split(b'\n')[:-1]
assert len(lines) == len(plain), (len(lines), len(plain))
for raw, line in zip(plain, lines):
    o = strict(line)
    o['entry'].encode('utf-8', 'strict')  # a lone surrogate fails here
    assert bytes.fromhex(o['hex']) == raw, (o['hex'], raw)
    assert o['entry'] == raw.decode('cp1252'), (o['entry'], raw)
    assert o['fields'] == raw.decode('cp1252').split('|'), o['fields']
    print(o['fields'][4][:7], o['from'], o['broadcast'])
PY
)
    check_eq "json read back equals the plain output, with each sender" "$report" "ALPHA 10.201.1.10 10.201.1.255
Città € 10.201.1.30 10.201.1.255
BRAVO 172.22.3.20 172.22.255.255"
    ;;
one_wait)
    # A client with four adapters, a station and a listener on each segment: one wait for all of
    # them lists what the default lists, with the same request on every segment, each adapter's
    # request sent before any wait could have ended.
    "$LAB" adapters >/dev/null || { fail "the client's four adapters could not be made"; exit 1; }
    host alpha a 10.201.1.10
    host bravo b 172.22.3.20
    host delta d 10.204.0.10
    host echo e 10.205.0.10
    station alpha alpha --name ALPHA
    station bravo bravo --name BRAVO --delay-ms 1500
    station delta delta --name DELTA
    station echo echo --name ECHO
    declare -A broadcast=([a]=10.201.1.255 [b]=172.22.255.255 [d]=10.204.0.255 [e]=10.205.0.255)
    declare -A client=([a]=10.201.1.1 [b]=172.22.0.1 [d]=10.204.0.1 [e]=10.205.0.1)
    for seg in a b d e; do
        host "lst$seg" "$seg" "$(sed 's/\.[0-9]*$/.40/' <<<"${client[$seg]}")"
        start "lst$seg" "lst$seg" "$tools/udp_listener" --bind "${broadcast[$seg]}" --port 3600
    done

    scan
    check_eq "default scan exits 0" "$scan_rc" 0
    default_out=$scan_out
    check_eq "default scan lists the four segments" "$(cut -d'|' -f5 <<<"$default_out" | tr '\n' ' ')" \
        "ALPHA BRAVO DELTA ECHO "
    cp "$work/app/lumora-scan.inix" "$work/trace.inix"
    rm -f "$work/trace/"*.logx
    scan --one-wait
    check_eq "--one-wait scan exits 0" "$scan_rc" 0
    check_eq "--one-wait lists what the default lists" "$scan_out" "$default_out"
    check_eq "one item per request, then one count after the one wait" \
        "$(trace_text | grep -oE 'RemoteHost = \[[0-9.]*\]|Address Count=[0-9]+' | tr -d '[]' | sed 's/RemoteHost = //')" \
        "10.201.1.255
172.22.255.255
10.204.0.255
10.205.0.255
Address Count=4"
    printf '[DISCOVERY]\nONE_WAIT=1\n' >> "$work/app/lumora-scan.inix"
    scan --json
    check_eq "ONE_WAIT=1 of the settings scan exits 0" "$scan_rc" 0
    check_eq "each entry keeps the adapter's request it answers" \
        "$(python3 -c 'import json,sys; [print(json.loads(l)["from"], json.loads(l)["broadcast"]) for l in sys.stdin]' <<<"$scan_out")" \
        "10.201.1.10 10.201.1.255
172.22.3.20 172.22.255.255
10.204.0.10 10.204.0.255
10.205.0.10 10.205.0.255"
    cp "$work/trace.inix" "$work/app/lumora-scan.inix"
    for seg in a b d e; do stop "lst$seg"; done

    ext=$(printf 'KPS|CLIENT|EXTFIND' | od -An -tx1 | tr -d ' \n')
    for seg in a b d e; do
        check_eq "segment $seg heard the same request from its adapter in all three runs" \
            "$(awk '{print $1, $3, $4}' "$work/lst$seg.out")" \
            "$(printf '%s 18 %s\n%s 18 %s\n%s 18 %s' "${client[$seg]}" "$ext" "${client[$seg]}" "$ext" "${client[$seg]}" "$ext")"
    done
    # Arrival times (ms) of each run's request on the four segments: one wait apart at least in
    # the default run; all four before the first wait could end in the one-wait runs.
    for run in 1 2 3; do
        spread=$(for seg in a b d e; do awk -v n="$run" 'NR==n {print $5}' "$work/lst$seg.out"; done |
                 sort -n | awk 'NR==1 {first=$1} {last=$1} END {print last - first}')
        if [ "$run" -eq 1 ]; then
            if [ "${spread:-0}" -ge 5700 ]; then echo "ok: default run asked the four adapters three waits apart"
            else fail "default run: the four requests only ${spread:-?} ms apart"; fi
        elif [ -n "$spread" ] && [ "$spread" -lt 2000 ]; then
            echo "ok: one-wait run $run sent all four requests within one wait ($spread ms)"
        else
            fail "one-wait run $run: the four requests ${spread:-?} ms apart, more than one wait"
        fi
    done
    for s in alpha bravo delta echo; do stop "$s"; done
    check_match "the late station answered every run" "$(summary_of bravo)" "answered 3 requests"
    ;;
routed)
    # A station behind the router: no broadcast reaches it, a named request does, by address and
    # by a name of the lab's hosts file; a name nobody knows is traced and skipped.
    "$LAB" routed >/dev/null || { fail "the routed segment could not be made"; exit 1; }
    "$LAB" name far-station.lab 10.203.0.10 || fail "the hosts file could not be written"
    host alpha a 10.201.1.10
    host far c 10.203.0.10
    station alpha alpha --name ALPHA
    station far far --name FAR
    alpha_entry="KPS|EXTSERVER|ALPHA:3500;10.201.1.10:3500|KORVAN|ALPHA||"
    far_entry="KPS|EXTSERVER|FAR:3500;10.203.0.10:3500|KORVAN|FAR||"

    scan --wait 1
    check_eq "without a named station only the client's segments answer" "$scan_out" "$alpha_entry"
    scan --wait 1 --also-host 10.203.0.10
    check_eq "--also-host by address lists the routed station" "$scan_out" "$alpha_entry
$far_entry"
    scan --wait 1 --one-wait --also-host far-station.lab:3600
    check_eq "--also-host by name in the one wait lists the routed station" "$scan_out" "$alpha_entry
$far_entry"
    scan --wait 1 --interface 192.0.2.0/24 --also-host far-station.lab
    check_eq "with no adapter chosen only the named station is asked" "$scan_out" "$far_entry"
    cp "$work/app/lumora-scan.inix" "$work/trace.inix"
    rm -f "$work/trace/"*.logx
    printf '[DISCOVERY]\nHOSTS=nowhere-station.invalid, far-station.lab\n' >> "$work/app/lumora-scan.inix"
    scan --wait 1
    check_eq "HOSTS of the settings: an unknown name is skipped, the others listed" "$scan_rc $scan_out" "0 $alpha_entry
$far_entry"
    check_match "the unknown name is traced at level 2" "$(trace_text | tr -d '\r\n\t')" \
        'type="2" source="ProtectionManager.NamedHostAddress\(\)" ><!\[CDATA\[HOSTS: \[nowhere-station.invalid\] does not resolve'
    check_match "and named on standard error" "$scan_err" \
        '^lumora-scan: station "nowhere-station.invalid" was not asked: the name does not resolve \(1100[1-4] - '
    cp "$work/trace.inix" "$work/app/lumora-scan.inix"
    # Neither of these reaches a station: the counts below stay.
    scan --wait 1 --interface 192.0.2.0/24 --also-host 10.203.0.010
    check_eq "nothing answers at the address it became" "$scan_rc" 1
    check_match "an address with a part that starts with 0 is said with the address it became" "$scan_err" \
        '^lumora-scan: station "10.203.0.010" is read as 10.203.0.8 \(a part that starts with 0 is octal\) and asked there$'
    scan --wait 1 --host nowhere-station.invalid
    check_match "--host with an unknown name says so in plain words" "$scan_rc $scan_err" \
        '^2 lumora-scan: --host nowhere-station.invalid: no such host: the name does not resolve to an IPv4 address'

    for s in alpha far; do stop "$s"; done
    check_match "the segment's station heard every broadcast but the one with no adapter" "$(summary_of alpha)" \
        "answered 4 requests"
    check_match "the routed station heard only the named requests" "$(summary_of far)" "answered 4 requests"
    ;;
flood)
    # On each segment a faulty station floods the request with distinct answers of the largest size
    # for longer than the whole scan, and an honest one answers a little later: both honest ones are
    # listed, and each wait ends at its deadline while the floods go on (a flood station says when
    # its flood is over; neither has by the time the scan has ended).
    [ -x "$programs/flood_station" ] || { echo "flood_station is not built here (benchmarks off)" >&2; exit 77; }
    host flood-a a 10.201.1.66
    host honest-a a 10.201.1.10
    host flood-b b 172.22.0.66
    host honest-b b 172.22.0.10
    station honest-a honest-a --name HONEST-A --no-tcp --delay-ms 300
    station honest-b honest-b --name HONEST-B --no-tcp --delay-ms 300
    start flood-a flood-a "$programs/flood_station" --seconds 30
    start flood-b flood-b "$programs/flood_station" --seconds 30
    scan --no-ext --wait 2
    check_eq "scan exits 0" "$scan_rc" 0
    check_eq "both honest stations are listed" "$(grep -cE '\|HONEST-[AB]\|' <<<"$scan_out")" 2
    check_eq "the scan ended with both floods still going" "$(cat "$work/flood-a.out" "$work/flood-b.out")" ""
    check_match "answers were dropped, and said so" "$scan_err" "answers? from [0-9]+ (distinct )?senders? (was|were) dropped"
    stop flood-a
    stop flood-b
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "scan stderr of the last run: ${scan_err:-}" >&2
    exit 1
fi
exit 0
