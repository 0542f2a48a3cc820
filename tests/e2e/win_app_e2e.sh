#!/usr/bin/env bash
# lumora.exe under Wine against real Linux lumora-station processes in a lab of network namespaces
# (lab.sh): the progress window while the search runs and its "Annulla", the native dialog driven
# by keys on a virtual X server, the message box when nobody answers, the dialog without key
# material, and the packaged programs run from a freshly unzipped folder. The client namespace has
# a Wine session of its own (wine_support.sh). Each scenario builds its own lab and removes it (and
# its Wine session) on every way out.
#
#   win_app_e2e.sh SCENARIO WINDOWS_FOLDER LINUX_FOLDER [PACKAGE_ZIP]
#
# WINDOWS_FOLDER holds lumora.exe, Lumora.keys and win_inspect.exe; LINUX_FOLDER holds
# lumora-station. lumora.exe runs from a private copy so that its Lumora.sel is this run's own.
# LUMORA_E2E_SHOT=FILE keeps the window scenario's screenshot of the dialog there, and one of the
# progress window beside it (FILE less .png, then -progress.png).
# Exit status: 0 passed, 1 failed, 77 skipped (no namespaces, Wine or virtual X server here).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scenario="${1:?scenario}"
winprograms="$(cd "${2:?Windows program folder}" && pwd)"
programs="$(cd "${3:?Linux program folder}" && pwd)"
package="${4:-}"
LAB="$here/lab.sh"
export LUMORA_LAB="${LUMORA_LAB_PREFIX:-lmw}$$"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is needed" >&2; exit 77; }
done

source "$here/scenario_support.sh"
source "$here/wine_support.sh"

# A command in the client namespace, in its Wine session and on its screen.
wexec() { wine_in client "$@"; }

# The selection file's bytes, shown so that a missing file and an empty one differ.
sel_bytes() {  # folder
    if [ -e "$1/Lumora.sel" ]; then od -An -c "$1/Lumora.sel" | tr -s ' ' | sed 's/^ //'; echo "[$(stat -c %s "$1/Lumora.sel") bytes]"
    else echo "[no file]"; fi
}
expect_sel() {  # description folder expected-bytes
    local want
    want=$(printf '%s' "$3" > "$work/want" && if [ -s "$work/want" ]; then od -An -c "$work/want" | tr -s ' ' | sed 's/^ //'; fi; echo "[$(stat -c %s "$work/want") bytes]")
    check_eq "$1" "$(sel_bytes "$2")" "$want"
}

# A private copy of the Windows program folder, with an older selection that the start must empty.
app_copy() {  # folder
    mkdir -p "$1"
    cp "$winprograms/lumora.exe" "$winprograms/Lumora.keys" "$1/" || { fail "lumora.exe or Lumora.keys missing in $winprograms"; exit 1; }
    printf 'OLD SELECTION' > "$1/Lumora.sel"
}

# lumora.exe from FOLDER in the background; app_pid set.
start_app() {  # folder
    wexec timeout 180 "$WINE" "$1/lumora.exe" >"$work/lumora.out" 2>"$work/lumora.err" &
    app_pid=$!
}
finish_app() {  # expected exit status
    app_rc=0
    wait "$app_pid" || app_rc=$?
    check_eq "lumora.exe exits $1" "$app_rc" "$1"
}
inspect() {  # list|message|progress
    wexec timeout 120 "$WINE" "$winprograms/win_inspect.exe" "$1" 2>>"$work/inspect.err"
}
# The X window of the dialog or box titled "Ricerca Server" (Wine draws its frame inside it).
window_id() {
    local win=""
    for _ in $(seq 100); do
        win=$(wexec xdotool search --name '^Ricerca Server$' 2>/dev/null | head -1)
        [ -n "$win" ] && break
        sleep 0.1
    done
    echo "$win"
}
keys() {
    local win
    win=$(window_id)
    [ -n "$win" ] || { fail "no window titled Ricerca Server on the screen"; return; }
    wexec xdotool windowfocus --sync "$win" >/dev/null 2>&1
    wexec xdotool key --delay 150 "$@"
}

# Two KPS stations on the two segments and one of another brand on the same port.
stations() {
    host alfa a 10.201.1.10
    host beta b 172.22.3.20
    host other a 10.201.1.11
    station alfa alfa --name ALFA
    station beta beta --name BETA
    station other other --brand MPS --udp-port 3600 --name OTHER
}

# One run of the dialog: its lines, then KEYS; the selection file must hold EXPECTED.
dialog_run() {  # description expected keys...
    local description="$1" expected="$2"
    shift 2
    local app="$work/app"
    rm -rf "$app"
    app_copy "$app"
    start_app "$app"
    check_eq "$description: the dialog lists the KPS stations in order" "$(inspect list)" $'ALFA\nBETA'
    keys "$@"
    finish_app 0
    expect_sel "$description: Lumora.sel" "$app" "$expected"
}

[ -x "$programs/lumora-station" ] || { echo "lumora-station missing in $programs" >&2; exit 1; }
[ -e "$winprograms/win_inspect.exe" ] || { echo "win_inspect.exe missing in $winprograms" >&2; exit 1; }
lab_up

case "$scenario" in
window)
    stations
    wine_up client screen
    # The progress window first, then the dialog: the first letter and Return, with a look at
    # both windows on the way.
    app="$work/app"
    app_copy "$app"
    start_app "$app"
    progress=$(inspect progress)
    check_eq "the progress window shows its text and Annulla, and its bar advances" "$(head -3 <<<"$progress")" \
        $'Ricerca delle postazioni in corso...\n&Annulla\nadvances'
    # A look only: the window may close under the camera once the search ends.
    wexec import -window "$(window_id)" "$work/progress.png" 2>/dev/null &&
        [ -n "${LUMORA_E2E_SHOT:-}" ] && cp "$work/progress.png" "${LUMORA_E2E_SHOT%.png}-progress.png"
    check_eq "the dialog lists the KPS stations in order" "$(inspect list)" $'ALFA\nBETA'
    keys b
    sleep 0.5
    wexec import -window "$(window_id)" "$work/window.png"
    [ -n "${LUMORA_E2E_SHOT:-}" ] && cp "$work/window.png" "$LUMORA_E2E_SHOT"
    keys Return
    finish_app 0
    expect_sel "a first letter and Return write that station's name, its bytes only" "$app" "BETA"
    # The keys of the Linux window scenario give the same file.
    dialog_run "Down Down Return, as in the Linux window" "BETA" Down Down Return
    dialog_run "Alt+A after a selection" "" Down alt+a
    dialog_run "Alt+C after a selection" "ALFA" Down alt+c
    # A click on Annulla while the search runs ends the program as the dialog's Annulla does. The
    # click lands inside the list box should the dialog have come already, which ends nothing.
    rm -rf "$app"
    app_copy "$app"
    start_app "$app"
    button=$(inspect progress | sed -n 's/^button at //p')
    if [ -n "$button" ]; then
        # shellcheck disable=SC2086  # X and Y
        wexec xdotool mousemove $button click 1
    else
        fail "no progress window to cancel"
    fi
    finish_app 0
    expect_sel "Annulla in the progress window leaves Lumora.sel empty" "$app" ""
    ;;
nothing)
    # No station anywhere, not even on the client itself.
    wine_up client screen
    app="$work/app"
    app_copy "$app"
    start_app "$app"
    check_eq "the message box shows its text (windows-1252)" "$(inspect message | od -An -c | tr -s ' ')" \
        "$(printf 'Non \xe8 stata rilevata nessuna postazione Server in rete.\n' | od -An -c | tr -s ' ')"
    keys Return
    finish_app 0
    expect_sel "closing the box leaves the older selection file empty" "$app" ""
    ;;
nokeys)
    # Without the key material the discovery still runs: only the local probe's request needs it.
    stations
    wine_up client screen
    app="$work/app"
    app_copy "$app"
    rm "$app/Lumora.keys"
    start_app "$app"
    check_eq "without Lumora.keys the dialog still lists the stations" "$(inspect list)" $'ALFA\nBETA'
    keys b Return
    finish_app 0
    expect_sel "and the choice is written" "$app" "BETA"
    ;;
package)
    [ -f "$package" ] || { echo "package zip missing: '$package'" >&2; exit 1; }
    mkdir -p "$work/unzipped"
    (cd "$work/unzipped" && unzip -q "$package") || { fail "the package does not unzip"; exit 1; }
    top="$work/unzipped/$(basename "$package" .zip)"
    check_eq "the package holds the three programs, the keys and the notes" \
        "$(cd "$top" && ls | sort | tr '\n' ' ')" "LEGGIMI.txt Lumora.keys README.txt lumora-scan.exe lumora-station.exe lumora.exe "
    stations
    wine_up client screen
    printf 'OLD SELECTION' > "$top/Lumora.sel"
    scan_rc=0
    wexec timeout 120 "$WINE" "$top/lumora-scan.exe" >"$work/scan.out" 2>"$work/scan.err" || scan_rc=$?
    check_eq "lumora-scan.exe from the package exits 0" "$scan_rc" 0
    check_eq "lumora-scan.exe from the package finds both KPS stations" \
        "$(tr -d '\r' <"$work/scan.out" | cut -d'|' -f5 | tr '\n' ' ')" "ALFA BETA "
    start_app "$top"
    check_eq "lumora.exe from the package lists the stations" "$(inspect list)" $'ALFA\nBETA'
    keys b Return
    finish_app 0
    expect_sel "lumora.exe from the package writes Lumora.sel beside itself" "$top" "BETA"
    ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "lumora.exe stdout: $(cat "$work/lumora.out" 2>/dev/null)" >&2
    echo "lumora.exe stderr: $(tail -20 "$work/lumora.err" 2>/dev/null)" >&2
    echo "win_inspect stderr: $(cat "$work/inspect.err" 2>/dev/null)" >&2
    exit 1
fi
exit 0
