#!/usr/bin/env bash
# The real lumora against real lumora-station processes in a lab of network namespaces (lab.sh):
# the terminal form with typed answers, the message when nobody answers, and the window under a
# virtual X server. Each scenario builds its own lab, named after this process, and removes it on
# every way out.
#
#   app_e2e.sh SCENARIO PROGRAM_FOLDER [TOOL_FOLDER]
#
# PROGRAM_FOLDER holds lumora, lumora-station and Lumora.keys; TOOL_FOLDER holds udp_listener. lumora runs from a private copy of
# that folder so that its Lumora.sel is this run's own.
# Exit status: 0 passed, 1 failed, 77 skipped (no namespaces, or no virtual X server, here).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scenario="${1:?scenario}"
programs="$(cd "${2:?program folder}" && pwd)"
tools="${3:-}"
LAB="$here/lab.sh"
export LUMORA_LAB="${LUMORA_LAB_PREFIX:-lma}$$"

source "$here/scenario_support.sh"
source "$here/../../scripts/find_window.sh"

mkdir -p "$work/app"
cp "$programs/lumora" "$programs/Lumora.keys" "$work/app/" 2>/dev/null ||
    { echo "lumora or Lumora.keys missing in $programs" >&2; exit 1; }
[ -x "$programs/lumora-station" ] || { echo "lumora-station missing in $programs" >&2; exit 1; }
# An older selection with content, which the start must empty.
printf 'OLD SELECTION' > "$work/app/Lumora.sel"

if [ "$scenario" = window ] || [ "$scenario" = window_cancel ]; then
    command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 ||
        { echo "SKIP: Xvfb and xdotool are needed for the window scenario" >&2; exit 77; }
fi

lab_up

# Two KPS stations on the two segments and one of another brand on the same port.
stations() {
    host alfa a 10.201.1.10
    host beta b 172.22.3.20
    host other a 10.201.1.11
    station alfa alfa --name ALFA
    station beta beta --name BETA
    station other other --brand MPS --udp-port 3600 --name OTHER
}

# lumora in the client namespace with no display at all: the terminal form. Input from $1 (a file),
# the program's arguments after it.
run_terminal() {
    local input="$1"
    shift
    app_rc=0
    "$LAB" exec client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 120 "$work/app/lumora" "$@" <"$input" >"$work/lumora.out" 2>"$work/lumora.err" || app_rc=$?
    app_out=$(cat "$work/lumora.out")
    app_err=$(cat "$work/lumora.err")
}

case "$scenario" in
locked)
    # A Lumora.sel that cannot be changed. Holding an older name at the start: the program says
    # so, naming the file, and ends with status 1 before any search; the file keeps its bytes.
    stations
    chattr +i "$work/app/Lumora.sel" 2>/dev/null || { echo "SKIP: chattr +i does not work here" >&2; exit 77; }
    run_terminal /dev/null
    chattr -i "$work/app/Lumora.sel"
    check_eq "lumora exits 1" "$app_rc" 1
    check_eq "the message names the file, and no list is shown" "$app_out" \
        "Ricerca Server: Impossibile svuotare il file della scelta:
$work/app/Lumora.sel

Il programma termina: il file potrebbe indicare ancora una scelta precedente."
    expect_sel "Lumora.sel keeps the older name" "$work/app" "OLD SELECTION"
    # Emptied at the start, then unchangeable when the user confirms: said, status 1, still empty.
    mkfifo "$work/answers"
    "$LAB" exec client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 120 "$work/app/lumora" <"$work/answers" >"$work/lumora.out" 2>"$work/lumora.err" &
    pid=$!
    exec {answers}>"$work/answers"
    wait_until 60 grep -q "Numero della postazione" "$work/lumora.out" ||
        fail "no list within 60 s: $(cat "$work/lumora.out" "$work/lumora.err")"
    expect_sel "the start emptied it" "$work/app" ""
    chattr +i "$work/app/Lumora.sel"
    printf '2\n' >&"$answers"
    exec {answers}>&-
    app_rc=0
    wait "$pid" || app_rc=$?
    chattr -i "$work/app/Lumora.sel"
    check_eq "lumora exits 1" "$app_rc" 1
    check_eq "after the list, the message names the file" "$(awk '/Ricerca Server: Impossibile/ { sub(/.*Ricerca Server: /, "Ricerca Server: "); on = 1 } on' "$work/lumora.out")" \
        "Ricerca Server: Impossibile scrivere la postazione scelta nel file:
$work/app/Lumora.sel

La scelta non è stata registrata."
    expect_sel "Lumora.sel stays empty" "$work/app" ""
    ;;
confirm)
    stations
    printf '2\n' > "$work/input"
    run_terminal "$work/input"
    check_eq "lumora exits 0" "$app_rc" 0
    check_eq "the title, then the names numbered from 1, sorted" "$(head -3 <<<"$app_out")" \
        $'Ricerca Server\n  1  ALFA\n  2  BETA'
    check_eq "nothing on stderr" "$app_err" ""
    expect_sel "the second name is written, its bytes only" "$work/app" "BETA"
    ;;
retry)
    # Anything but a number of a line asks again; the other brand's station is not listed.
    stations
    printf 'x\n3\n1\n' > "$work/input"
    run_terminal "$work/input"
    check_eq "lumora exits 0" "$app_rc" 0
    check_eq "asked three times" "$(grep -o 'Invio per annullare' <<<"$app_out" | wc -l)" 3
    check_eq "the other brand is not listed" "$(grep -c OTHER <<<"$app_out")" 0
    expect_sel "the first name is written" "$work/app" "ALFA"
    ;;
cancel)
    # The input stays open while discovery runs: the old selection is already gone by then.
    stations
    mkfifo "$work/input"
    "$LAB" exec client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 120 "$work/app/lumora" <"$work/input" >"$work/lumora.out" 2>"$work/lumora.err" &
    app_pid=$!
    exec {feed}>"$work/input"
    # Watched, with a deadline, until it is empty; the list must not come first.
    sel_state() {
        if [ "$(sel_bytes "$work/app")" = "[0 bytes]" ]; then echo emptied
        elif grep -q "  1  " "$work/lumora.out"; then echo "listed before it was emptied"
        else echo "not emptied within 30 s"; return 1; fi
    }
    wait_until 30 sel_state >/dev/null
    check_eq "the old selection is emptied before discovery ends" "$(sel_state)" emptied
    printf '\n' >&"$feed"
    exec {feed}>&-
    app_rc=0
    wait "$app_pid" || app_rc=$?
    check_eq "lumora exits 0" "$app_rc" 0
    check_eq "both names were listed" "$(sed -n 2,3p "$work/lumora.out")" $'  1  ALFA\n  2  BETA'
    expect_sel "an empty line writes nothing" "$work/app" ""
    ;;
farther)
    # The settings file's one wait and a station behind the router, asked by a name of the lab's
    # hosts file: listed with the segments' stations, and chosen like them.
    "$LAB" routed >/dev/null || { fail "the routed segment could not be made"; exit 1; }
    "$LAB" name far-station.lab 10.203.0.10 || fail "the hosts file could not be written"
    stations
    host far c 10.203.0.10
    station far far --name FAR
    printf '[DISCOVERY]\nONE_WAIT=1\nHOSTS=far-station.lab\n' > "$work/app/lumora.inix"
    printf '3\n' > "$work/input"
    run_terminal "$work/input"
    check_eq "lumora exits 0" "$app_rc" 0
    check_eq "the routed station is listed with the segments' ones" "$(head -4 <<<"$app_out")" \
        $'Ricerca Server\n  1  ALFA\n  2  BETA\n  3  FAR'
    expect_sel "the routed station's name is written" "$work/app" "FAR"
    ;;
eof)
    stations
    : > "$work/input"
    run_terminal "$work/input"
    check_eq "lumora exits 0" "$app_rc" 0
    expect_sel "end of input writes nothing" "$work/app" ""
    ;;
nothing)
    # No station anywhere, not even on the client itself.
    printf '1\n' > "$work/input"
    run_terminal "$work/input"
    check_eq "lumora exits 0" "$app_rc" 0
    check_eq "the message, and nothing else" "$app_out" \
        "Ricerca Server: Non è stata rilevata nessuna postazione Server in rete."
    expect_sel "the older selection file is left empty" "$work/app" ""
    ;;
request)
    # What lumora sends: one extended request per segment, to its directed broadcast address.
    [ -x "$tools/udp_listener" ] || { echo "udp_listener missing in '$tools'" >&2; exit 1; }
    host lsta a 10.201.1.40
    host lstb b 172.22.9.40
    start lsta lsta "$tools/udp_listener" --bind 10.201.1.255 --port 3600
    start lstb lstb "$tools/udp_listener" --bind 172.22.255.255 --port 3600
    : > "$work/input"
    run_terminal "$work/input"
    check_eq "lumora exits 0" "$app_rc" 0
    check_eq "nobody answered: the message" "$app_out" \
        "Ricerca Server: Non è stata rilevata nessuna postazione Server in rete."
    ext=$(printf 'KPS|CLIENT|EXTFIND' | od -An -tx1 | tr -d ' \n')
    stop lsta
    stop lstb
    check_eq "segment a got one EXTFIND request from the client" "$(awk '{print $1, $4}' "$work/lsta.out")" "10.201.1.1 $ext"
    check_eq "segment b got one EXTFIND request from the client" "$(awk '{print $1, $4}' "$work/lstb.out")" "172.22.0.1 $ext"
    expect_sel "the older selection file is left empty" "$work/app" ""
    ;;
second)
    # Two copies of one folder: the second, started while the first waits for the choice, ends at
    # once (status 0, saying why) and leaves Lumora.sel as the first one made it; the first one's
    # choice is then written. Started twice, the copy that ended last used to write over the other.
    stations
    mkfifo "$work/input"
    "$LAB" exec client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 120 "$work/app/lumora" <"$work/input" >"$work/lumora.out" 2>"$work/lumora.err" &
    app_pid=$!
    exec {feed}>"$work/input"
    wait_until 60 grep -q "Numero della postazione" "$work/lumora.out" ||
        fail "the first copy showed no list within 60 s: $(cat "$work/lumora.out" "$work/lumora.err")"
    expect_sel "the first copy emptied the older selection" "$work/app" ""
    before=$(stat -c '%i %y' "$work/app/Lumora.sel")
    second_rc=0
    "$LAB" exec client env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        timeout 60 "$work/app/lumora" </dev/null >"$work/second.out" 2>"$work/second.err" || second_rc=$?
    check_eq "the second copy exits 0" "$second_rc" 0
    check_eq "the second copy says why it ends, naming the folder" "$(cat "$work/second.err")" \
        "Ricerca Server: Il programma è già in esecuzione da questa cartella: la scelta si fa nella sua finestra.
$work/app"
    check_eq "the second copy shows no list" "$(cat "$work/second.out")" ""
    check_eq "the second copy left Lumora.sel alone (same file, same time)" "$(stat -c '%i %y' "$work/app/Lumora.sel")" "$before"
    printf '2\n' >&"$feed"
    exec {feed}>&-
    app_rc=0
    wait "$app_pid" || app_rc=$?
    check_eq "the first copy exits 0" "$app_rc" 0
    expect_sel "the first copy's choice is written" "$work/app" "BETA"
    # The guard went with the first copy: a start now searches and lists as usual.
    printf '1\n' > "$work/input2"
    run_terminal "$work/input2"
    check_eq "a later start exits 0" "$app_rc" 0
    expect_sel "a later start chooses as usual" "$work/app" "ALFA"
    ;;
options)
    # --help and --version: one line, status 0, and nothing else: no request on either segment, no
    # file touched. Any other argument is ignored: the search runs as without it.
    [ -x "$tools/udp_listener" ] || { echo "udp_listener missing in '$tools'" >&2; exit 1; }
    host lsta a 10.201.1.40
    start lsta lsta "$tools/udp_listener" --bind 10.201.1.255 --port 3600
    before=$(stat -c '%i %y' "$work/app/Lumora.sel")
    for option in --help --version; do
        run_terminal /dev/null "$option"
        check_eq "lumora $option exits 0" "$app_rc" 0
        check_match "lumora $option says that there are no options" "$app_out" \
            "^lumora( [0-9]+\.[0-9]+\.[0-9]+)?: il programma non accetta opzioni"
        check_eq "lumora $option says it in one line" "$(grep -c '' <<<"$app_out")" 1
        check_eq "lumora $option writes nothing on stderr" "$app_err" ""
    done
    check_match "--version names the version" "$app_out" "^lumora [0-9]+\.[0-9]+\.[0-9]+: "
    check_eq "Lumora.sel is left alone" "$(stat -c '%i %y' "$work/app/Lumora.sel")" "$before"
    check_eq "not even the folder's guard was taken" "$(test -e "$work/app/Lumora.lock" && echo made)" ""
    run_terminal /dev/null --unknown
    check_eq "another argument is ignored: the search runs, nobody answers" "$app_out" \
        "Ricerca Server: Non è stata rilevata nessuna postazione Server in rete."
    stop lsta
    check_eq "only the search with the other argument sent a request" "$(grep -c . "$work/lsta.out")" 1
    ;;
window|window_cancel)
    # The window on a virtual X server inside the client namespace, driven by keys. The progress
    # window comes first (the small "Ricerca Server" window), the list dialog after the waits.
    stations
    "$LAB" exec client Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    started[xvfb]=$!
    wait_until 30 test -s "$work/display" || { fail "Xvfb gave no display within 30 s: $(cat "$work/xvfb.log")"; exit 1; }
    display=":$(cat "$work/display")"
    x() { "$LAB" exec client env DISPLAY="$display" "$@"; }
    started_ms=$(date +%s%3N)
    "$LAB" exec client env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
        timeout 120 "$work/app/lumora" </dev/null >"$work/lumora.out" 2>"$work/lumora.err" &
    app_pid=$!
    # The progress window, or the list should it come first (which fails below).
    any_window() { progress=$(find_window small x) || find_window large x >/dev/null; }
    wait_until 30 any_window
    if [ -n "$progress" ]; then
        echo "ok: the progress window came first, $(( $(date +%s%3N) - started_ms )) ms after the start"
    else
        fail "no progress window appeared before the list: $(cat "$work/lumora.err")"
    fi
    if [ "$scenario" = window_cancel ]; then
        # Escape in the progress window: the program ends at once, with nothing selected and no list.
        [ -n "$progress" ] && x xdotool windowfocus --sync "$progress" key Escape
        app_rc=0
        wait "$app_pid" || app_rc=$?
        check_eq "lumora exits 0 when the search is cancelled" "$app_rc" 0
        check_eq "the list never appeared" "$(grep -c . "$work/lumora.out")" 0
        expect_sel "cancelling the search writes nothing" "$work/app" ""
    else
        list_window() { list=$(find_window large x); }
        wait_until 30 list_window || fail "no list dialog within 30 s: $(cat "$work/lumora.err")"
        check_eq "the progress window has closed when the list is shown" "$(find_window small x)" ""
        if [ -n "$list" ]; then
            if wait_until 30 take_focus "$list" x; then
                x xdotool key Down Down Return
                wait_gone 30 "$app_pid" || { fail "lumora did not end within 30 s of Down Down Return"; kill -TERM "$app_pid"; }
            else
                fail "the list dialog did not take the keyboard focus within 30 s"
            fi
        fi
        app_rc=0
        wait "$app_pid" || app_rc=$?
        check_eq "lumora exits 0 when the dialog closes" "$app_rc" 0
        expect_sel "Down Down Enter writes the second name" "$work/app" "BETA"
    fi
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "lumora stdout: $(cat "$work/lumora.out" 2>/dev/null)" >&2
    echo "lumora stderr: $(cat "$work/lumora.err" 2>/dev/null)" >&2
    exit 1
fi
exit 0
