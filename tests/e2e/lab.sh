#!/usr/bin/env bash
# A virtual LAN of network namespaces for the end-to-end tests. Nothing in it is connected to the
# host's own network: every interface lives inside a namespace created here.
#
#   lab.sh up                         creates a lab, prints its id (use it as LUMORA_LAB)
#   lab.sh routed                     adds the router and segment c behind it
#   lab.sh adapters                   gives the client two more adapters, on segments d and e
#   lab.sh host NAME SEGMENT ADDRESS  adds a host namespace on segment a, b, c, d or e
#   lab.sh name HOSTNAME ADDRESS      adds a line to the client's hosts file
#   lab.sh exec NAME CMD...           runs CMD in the namespace of host NAME ("client", "sw", ...)
#   lab.sh down                       stops what runs in the lab and removes every namespace of it
#   lab.sh ns NAME                    prints the namespace name of host NAME
#
# The lab id comes from LUMORA_LAB, or from --lab ID before the command. `up` makes a new one
# from LUMORA_LAB_PREFIX (default "lm") and its caller's process id unless one is given. A lab
# whose id is a prefix followed by the process id of the caller of its `up` has that caller for
# owner: once the owner is gone the lab counts as left over, and the next `up` of the same prefix
# removes it. Labs of other prefixes, and labs whose owner still runs, are left alone.
#
# Layout: namespace "sw" holds two bridges, segment a (10.201.1.0/24) and segment b
# (172.22.0.0/16). The client namespace has one adapter on each: eth-a 10.201.1.1/24 first,
# eth-b 172.22.0.1/16 second. Every namespace has its loopback up.
#
# `routed` adds namespace "rt", a router with eth-a 10.201.1.254/24 on segment a and eth-c
# 10.203.0.1/24 on segment c (10.203.0.0/24), a bridge of its own that no broadcast of the client
# reaches; the client routes 10.203.0.0/24 through it, and hosts on c route everything back
# through it. `adapters` adds segments d (10.204.0.0/24) and e (10.205.0.0/24), with the client's
# eth-d 10.204.0.1/24 and eth-e 10.205.0.1/24: four adapters in all.
#
# The client's name lookups read a hosts file of the lab's own, the machine's one and what `name`
# adds to it. A name it does not hold goes to the machine's name servers, which no route of the
# lab reaches: the lookup fails at once, and nothing leaves the lab.
#
# Exit status 77 (skipped) when namespaces cannot be made here, for instance without root.
set -u

SKIP=77
SEG_A_PREFIX=24
SEG_B_PREFIX=16
CLIENT_A=10.201.1.1
CLIENT_B=172.22.0.1
ROUTER_A=10.201.1.254
ROUTER_C=10.203.0.1
SEG_C=10.203.0.0/24
CLIENT_D=10.204.0.1
CLIENT_E=10.205.0.1

die() { echo "lab.sh: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit "$SKIP"; }

lab_id="${LUMORA_LAB:-}"
if [ "${1:-}" = "--lab" ]; then
    lab_id="${2:-}"
    shift 2 || die "--lab needs an id"
fi
cmd="${1:-}"
shift || true

ns_of() { echo "${lab_id}-$1"; }
need_id() { [ -n "$lab_id" ] || die "no lab id: set LUMORA_LAB or pass --lab ID"; }

# Only names made of letters, digits and "-" (kept short: they become interface names too).
check_name() {
    [[ "$1" =~ ^[A-Za-z0-9-]{1,10}$ ]] || die "host name must be 1 to 10 letters, digits or -: '$1'"
}

can_make_namespaces() {
    [ "$(id -u)" -eq 0 ] || return 1
    command -v ip >/dev/null 2>&1 || return 1
    local probe="${lab_id}-probe"
    ip netns add "$probe" 2>/dev/null || return 1
    ip netns del "$probe" 2>/dev/null
    return 0
}

add_namespace() {
    local ns; ns=$(ns_of "$1")
    ip netns add "$ns" || return 1
    ip -n "$ns" link set lo up
}

# Connects host NAME to a segment bridge: one veth pair made inside the switch namespace, one
# end moved into the host namespace under the name IFNAME.
wire() {
    local name="$1" segment="$2" ifname="$3" address="$4"
    local sw; sw=$(ns_of sw)
    local ns; ns=$(ns_of "$name")
    local port="v${segment}-${name}"
    ip -n "$sw" link add "$port" type veth peer name "$ifname" netns "$ns" || return 1
    ip -n "$sw" link set "$port" master "br-$segment" up || return 1
    ip -n "$ns" addr add "$address" dev "$ifname" || return 1
    ip -n "$ns" link set "$ifname" up
}

segment_prefix() {
    case "$1" in
        a) echo "$SEG_A_PREFIX" ;;
        b) echo "$SEG_B_PREFIX" ;;
        c|d|e) echo 24 ;;
        *) die "segment must be a, b, c, d or e: '$1'" ;;
    esac
}

add_bridge() {
    ip -n "$(ns_of sw)" link add "br-$1" type bridge && ip -n "$(ns_of sw)" link set "br-$1" up
}

# /etc/netns/NS/ is laid over /etc by `ip netns exec`: the client's own hosts file and resolver.
client_etc() { echo "/etc/netns/$(ns_of client)"; }

lab_namespaces() {  # [ID]
    local id="${1:-$lab_id}"
    ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^${id}-" || true
}

# Who owns each lab is written down when it is made, since its id alone does not say where the
# prefix ends and the owner's pid begins once the prefix holds digits ("q7" + 1234 and "q" + 71234).
# The marks live beside the namespaces' own mount points, in memory: both go at a restart.
MARKS=/run/lumora-labs
mark_of() { echo "$MARKS/$1"; }

# A lab whose owner was killed outright (a time-out) cannot tear itself down: the next `up` of the
# same prefix removes those whose owner is gone, and only those.
reap_stale() {  # PREFIX
    local mark id prefix owner ns pid
    for mark in "$MARKS"/*; do
        [ -f "$mark" ] || continue
        id="${mark##*/}"
        [ "$id" = "$lab_id" ] && continue
        read -r prefix owner < "$mark" || continue
        [ "$prefix" = "$1" ] || continue
        [[ "$owner" =~ ^[0-9]+$ ]] || continue
        kill -0 "$owner" 2>/dev/null && continue
        for ns in $(lab_namespaces "$id"); do
            for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
            ip netns del "$ns" 2>/dev/null && echo "lab.sh: removed $ns, left by a lab whose owner is gone" >&2
            rm -rf "/etc/netns/$ns"
        done
        rm -f "$mark"
    done
}

case "$cmd" in
up)
    [ -n "$lab_id" ] || lab_id="${LUMORA_LAB_PREFIX:-lm}$PPID"
    [[ "$lab_id" =~ ^[A-Za-z0-9]{1,24}$ ]] || die "a lab id is 1 to 24 letters and digits: '$lab_id'"
    can_make_namespaces || skip "network namespaces cannot be created here (root and iproute2 are needed)"
    [ -z "$(lab_namespaces)" ] || die "lab $lab_id exists already"
    # An id that is not PREFIX + the caller's pid has no owner to watch: it is neither reaped nor
    # reaps others.
    if [ "$lab_id" != "$PPID" ] && [ "${lab_id%"$PPID"}$PPID" = "$lab_id" ]; then
        reap_stale "${lab_id%"$PPID"}"
        mkdir -p "$MARKS" && echo "${lab_id%"$PPID"} $PPID" > "$(mark_of "$lab_id")" ||
            die "the owner of lab $lab_id could not be written down in $MARKS"
    fi
    {
        add_namespace sw &&
        ip -n "$(ns_of sw)" link add br-a type bridge &&
        ip -n "$(ns_of sw)" link add br-b type bridge &&
        ip -n "$(ns_of sw)" link set br-a up &&
        ip -n "$(ns_of sw)" link set br-b up &&
        add_namespace client &&
        wire client a eth-a "$CLIENT_A/$SEG_A_PREFIX" &&
        wire client b eth-b "$CLIENT_B/$SEG_B_PREFIX" &&
        mkdir -p "$(client_etc)" &&
        cp /etc/hosts "$(client_etc)/hosts"
    } || { LUMORA_LAB="$lab_id" "$0" down; die "lab $lab_id could not be built"; }
    echo "$lab_id"
    ;;
routed)
    need_id
    {
        add_bridge c &&
        add_namespace rt &&
        wire rt a eth-a "$ROUTER_A/$SEG_A_PREFIX" &&
        wire rt c eth-c "$ROUTER_C/24" &&
        ip netns exec "$(ns_of rt)" sysctl -qw net.ipv4.ip_forward=1 &&
        ip -n "$(ns_of client)" route add "$SEG_C" via "$ROUTER_A"
    } || die "the routed segment could not be added"
    ;;
adapters)
    need_id
    {
        add_bridge d && add_bridge e &&
        wire client d eth-d "$CLIENT_D/24" &&
        wire client e eth-e "$CLIENT_E/24"
    } || die "the client's third and fourth adapters could not be added"
    ;;
name)
    need_id
    [ $# -eq 2 ] || die "usage: lab.sh name HOSTNAME ADDRESS"
    [[ "$1" =~ ^[A-Za-z0-9.-]{1,63}$ ]] || die "not a host name: '$1'"
    printf '%s\t%s\n' "$2" "$1" >> "$(client_etc)/hosts" || die "the hosts file could not be written"
    ;;
host)
    need_id
    [ $# -eq 3 ] || die "usage: lab.sh host NAME SEGMENT ADDRESS"
    check_name "$1"
    prefix=$(segment_prefix "$2")
    if ! { add_namespace "$1" && wire "$1" "$2" eth0 "$3/$prefix"; }; then die "host $1 could not be added"; fi
    # Behind the router, everything else is reached through it.
    if [ "$2" = c ]; then ip -n "$(ns_of "$1")" route add default via "$ROUTER_C" || die "host $1 has no route"; fi
    ;;
exec)
    need_id
    [ $# -ge 2 ] || die "usage: lab.sh exec NAME CMD..."
    ns=$(ns_of "$1")
    shift
    exec ip netns exec "$ns" "$@"
    ;;
ns)
    need_id
    ns_of "$1"
    ;;
down)
    need_id
    for ns in $(lab_namespaces); do
        # Everything still running in the lab was started by the lab's user; stop it by pid.
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            kill -TERM "$pid" 2>/dev/null
        done
    done
    for ns in $(lab_namespaces); do
        for pid in $(ip netns pids "$ns" 2>/dev/null); do
            for _ in 1 2 3 4 5 6 7 8 9 10; do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            kill -KILL "$pid" 2>/dev/null
        done
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$(client_etc)"
    rm -f "$(mark_of "$lab_id")"
    [ -z "$(lab_namespaces)" ] || die "some namespaces of lab $lab_id are left: $(lab_namespaces | tr '\n' ' ')"
    ;;
*)
    sed -n '2,34p' "$0" | sed 's/^# \{0,1\}//'
    [ -z "$cmd" ] && exit 1
    [ "$cmd" = "help" ] || [ "$cmd" = "--help" ] || exit 1
    ;;
esac
