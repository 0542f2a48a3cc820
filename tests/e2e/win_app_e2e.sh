#!/usr/bin/env bash
# lumora.exe under Wine against real Linux lumora-station processes in a lab of network namespaces
# (lab.sh): the progress window while the search runs and its "Annulla", the native dialog driven
# by keys on a virtual X server, the message box when nobody answers, the dialog without key
# material, the packaged programs run from a freshly unzipped folder, the MSI beside the zip
# installed, upgraded and removed (msi), folders named outside Latin-1 and outside the code page
# under an Italian locale (folders), the texts under ANSI code page 1250 (codepage), and a
# Lumora.sel that cannot be changed (locked). The client namespace has a Wine session of its own
# (wine_support.sh). Each scenario builds its own lab and removes it (and its Wine session) on
# every way out.
#
#   win_app_e2e.sh SCENARIO WINDOWS_FOLDER LINUX_FOLDER [PACKAGE_ZIP]
#
# The msi scenario finds the MSI beside PACKAGE_ZIP and the build's CPack configuration in the
# folder above it, with which it makes a package of a higher version.
# WINDOWS_FOLDER holds lumora.exe, Lumora.keys and win_inspect.exe; LINUX_FOLDER, the bin folder of
# a Linux build made before (LUMORA_LINUX_BUILD of this build's configuration), holds lumora-station. lumora.exe runs from a private copy so that its Lumora.sel is this run's own.
# LUMORA_E2E_SHOT=FILE keeps the window scenario's screenshot of the dialog there, and one of the
# progress window beside it (FILE less .png, then -progress.png).
# Exit status: 0 passed, 1 failed, 77 skipped (no namespaces, Wine or virtual X server here).
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scenario="${1:?scenario}"
winprograms="$(cd "${2:?Windows program folder}" && pwd)"
programs="${3:?Linux program folder}"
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
inspect() {  # list|message|progress [utf8]
    wexec timeout 120 "$WINE" "$winprograms/win_inspect.exe" "$@" 2>>"$work/inspect.err"
}
# The X window of the dialog or box titled "Ricerca Server" (Wine draws its frame inside it): a
# visible one, since a finished progress window stays, hidden, under a message box it owns.
window_id() {
    local win=""
    shown() { win=$(wexec xdotool search --onlyvisible --name '^Ricerca Server$' 2>/dev/null | head -1); [ -n "$win" ]; }
    wait_until 10 shown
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

need_linux "$programs" lumora-station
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
second)
    # Two copies of one folder: the second, started while the first shows its list (minimised, so
    # that bringing it forward shows), ends at once with status 0, leaves Lumora.sel alone and puts
    # the first one's list in front; the first one's choice is then written.
    stations
    wine_up client screen
    app="$work/app"
    app_copy "$app"
    start_app "$app"
    check_eq "the first copy lists the stations" "$(inspect list)" $'ALFA\nBETA'
    expect_sel "the first copy emptied the older selection" "$app" ""
    check_eq "the first copy's list is minimised" "$(inspect minimize)" minimized
    before=$(stat -c '%i %y' "$app/Lumora.sel")
    second_rc=0
    wexec timeout 120 "$WINE" "$app/lumora.exe" >"$work/second.out" 2>"$work/second.err" || second_rc=$?
    check_eq "the second copy exits 0" "$second_rc" 0
    check_eq "the second copy left Lumora.sel alone (same file, same time)" "$(stat -c '%i %y' "$app/Lumora.sel")" "$before"
    check_eq "the first copy's list is brought to the front" "$(inspect front)" "in front"
    check_eq "one window on the screen: the first copy's" \
        "$(wexec xdotool search --onlyvisible --name '^Ricerca Server$' 2>/dev/null | wc -l)" 1
    keys b Return
    finish_app 0
    expect_sel "the first copy's choice is written" "$app" "BETA"
    ;;
options)
    # lumora.exe is a program without a console: --help and --version end it at once with status 0,
    # their line on a standard output given to it, with no window and no search.
    wine_up client
    app="$work/app"
    app_copy "$app"
    before=$(stat -c '%i %y' "$app/Lumora.sel")
    for option in --help --version; do
        rc=0
        wexec timeout 120 "$WINE" "$app/lumora.exe" "$option" >"$work/option.out" 2>/dev/null || rc=$?
        check_eq "lumora.exe $option exits 0" "$rc" 0
        check_match "lumora.exe $option says that there are no options" "$(tr -d '\r' <"$work/option.out")" \
            "^lumora( [0-9]+\.[0-9]+\.[0-9]+)?: il programma non accetta opzioni"
    done
    check_eq "Lumora.sel is left alone" "$(stat -c '%i %y' "$app/Lumora.sel")" "$before"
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
msi)
    # The MSI beside the zip: a silent per-user installation, lumora.exe from the installed folder,
    # a package of a higher version over it that keeps a site's changed key file, a silent removal,
    # and the site's key file named at installation.
    msi="${package%.zip}.msi"
    [ -f "$msi" ] || { echo "package MSI missing: '$msi'" >&2; exit 1; }
    stations
    wine_up client screen
    winpath() { printf 'Z:%s' "${1//\//\\}"; }
    run_msiexec() {  # description msiexec-arguments...
        local description="$1" rc=0
        shift
        wexec timeout 300 "$WINE" msiexec "$@" >>"$work/msiexec.log" 2>&1 || rc=$?
        check_eq "$description" "$rc" 0
    }
    user_folder=$(ls -d "$work"/wine-client/drive_c/users/*/ | grep -v '/Public/$' | head -1)
    installed="${user_folder}AppData/Local/Programs/Lumora"
    shortcut="${user_folder}AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumora.lnk"
    run_msiexec "msiexec /i /qn installs" /i "$(winpath "$msi")" /qn
    check_eq "into the user's programs folder: the programs, the notes and the keys" \
        "$(cd "$installed" 2>/dev/null && ls | LC_ALL=C sort | tr '\n' ' ')" \
        "LEGGIMI.txt Lumora.keys README.txt lumora-scan.exe lumora-station.exe lumora.exe "
    check_eq "with the Start menu entry Lumora" "$([ -f "$shortcut" ] && echo there)" there
    start_app "$installed"
    check_eq "lumora.exe from the installed folder lists the stations" "$(inspect list)" $'ALFA\nBETA'
    keys b Return
    finish_app 0
    expect_sel "and writes Lumora.sel there" "$installed" "BETA"

    # The site's own keys, then a package of a higher version, made as the build makes the
    # package (its CPack configuration, beside the package's folder) with only the version raised.
    printf '; the site\r\n' >> "$installed/Lumora.keys"
    cp "$installed/Lumora.keys" "$work/site.keys"
    cpack --config "$(dirname "$package")/../CPackConfig.cmake" -B "$work/newer" -G External \
        -D CPACK_PACKAGE_VERSION=99.0.0 -D CPACK_PACKAGE_FILE_NAME=Lumora-99.0.0-win64 >"$work/newer.log" 2>&1 ||
        fail "the newer package could not be made: $(tail -3 "$work/newer.log")"
    newer="$work/newer/Lumora-99.0.0-win64.msi"
    run_msiexec "the newer package installs over it" /i "$(winpath "$newer")" /qn
    check_eq "and keeps the site's changed Lumora.keys" "$(cmp -s "$installed/Lumora.keys" "$work/site.keys" && echo kept)" kept
    check_eq "and the programs are there" "$(cd "$installed" && ls lumora*.exe | LC_ALL=C sort | tr '\n' ' ')" \
        "lumora-scan.exe lumora-station.exe lumora.exe "
    run_msiexec "msiexec /x /qn removes it" /x "$(winpath "$newer")" /qn
    check_eq "the programs and the notes are gone, the site's Lumora.keys stays" \
        "$(cd "$installed" 2>/dev/null && ls | grep -v '^Lumora.sel$' | tr '\n' ' ')" "Lumora.keys "
    check_eq "unchanged" "$(cmp -s "$installed/Lumora.keys" "$work/site.keys" && echo kept)" kept
    check_eq "and the Start menu entry is gone" "$([ -e "$shortcut" ] && echo there || echo gone)" gone

    # The site's key file named at installation is copied in as Lumora.keys.
    rm -rf "$installed"
    printf '[CIPHER]\r\n; given at installation\r\n' > "$work/given.keys"
    run_msiexec "msiexec /i /qn KEYFILE=... installs" /i "$(winpath "$msi")" /qn "KEYFILE=$(winpath "$work/given.keys")"
    check_eq "the file KEYFILE names is the installed Lumora.keys" \
        "$(cmp -s "$installed/Lumora.keys" "$work/given.keys" && echo given)" given
    run_msiexec "and removed again" /x "$(winpath "$msi")" /qn
    [ "$failures" -eq 0 ] || echo "msiexec: $(tail -20 "$work/msiexec.log")" >&2
    ;;
folders)
    # An Italian PC (ANSI code page 1252), the programs in folders whose names hold letters of the
    # code page outside Latin-1 ("\u20ac", "\u0152"), an accented one and one outside the code page
    # ("\u03a9"): each finds its files there. A station on the client's own loopback answers only the
    # local probe, whose query needs the keys; a read-only Lumora.sel with an older name is cleared
    # and written; the trace goes to the configured folder, keeping three older copies; the
    # ".nothemes" marker beside the program switches the visual styles off.
    WINE_LANG=it_IT.UTF-8
    station local client --bind 127.0.0.1 --no-udp --name LOCAL --products "QUINTA;SESTA;NONA"
    wine_up client screen
    winpath() { printf 'Z:%s' "${1//\//\\}"; }
    for name in "Listino €" "Œconomia" "Contabilità" "Ωmega"; do
        app="$work/$name"
        # The trace folder is named in the settings file, a text of the code page: beside the
        # program where the code page can name the program's folder.
        if [ "$name" = "Ωmega" ]; then traces="$work/tracce € omega"; else traces="$app/tracce"; fi
        mkdir -p "$traces"
        app_copy "$app"
        cp "$winprograms/lumora-scan.exe" "$app/"
        chmod a-w "$app/Lumora.sel"
        : > "$app/lumora.nothemes"
        for program in lumora lumora-scan; do
            printf '[TRACE]\r\nLEVEL=3\r\nCOPIES=3\r\nFOLDER=%s\r\nFILE=lumora\r\n' "$(winpath "$traces")" |
                iconv -f UTF-8 -t CP1252 > "$app/$program.inix" || fail "$name: the settings file cannot be written"
        done
        for run in 1 2 3 4; do
            rc=0
            (cd "$app" && wexec timeout 120 "$WINE" "$app/lumora-scan.exe" --wait 0 >"$work/scan.out" 2>"$work/scan.err") || rc=$?
        done
        check_eq "$name: lumora-scan.exe reads the keys there (the local station answers its query)" \
            "$rc $(tr -d '\r' <"$work/scan.out" | cut -d'|' -f1,2 | head -1)" "0 KPS|EXTSERVER"
        cd "$app" && start_app "$app" && cd "$work" || fail "$name: cannot start lumora.exe there"
        lines=$(inspect list)
        check_eq "$name: lumora.exe lists the local station" "$(wc -l <<<"$lines")" 1
        keys Down Return
        finish_app 0
        expect_sel "$name: the read-only Lumora.sel is cleared and gets the choice" "$app" "$lines"
        check_eq "$name: and is an ordinary file afterwards" "$([ -w "$app/Lumora.sel" ] && echo writable)" writable
        check_eq "$name: five runs leave the trace and three older copies in the configured folder" \
            "$(cd "$traces" && ls | LC_ALL=C sort | tr '\n' '|')" \
            "lumora - Copy (1).logx|lumora - Copy (2).logx|lumora - Copy (3).logx|lumora.logx|"
        check_match "$name: the marker beside the program switched the visual styles off" \
            "$(cat "$traces/lumora.logx")" "Stili visuali disattivati: lumora.nothemes"
    done
    ;;
codepage)
    # A central European PC (ANSI code page 1250, where the byte of "\u00e8" in windows-1252 is
    # "\u010d"): the program's own texts still read right, since they reach the windows in UTF-16.
    WINE_LANG=pl_PL.UTF-8
    wine_up client screen
    check_eq "the session's ANSI code page is 1250" "$(wexec "$WINE" cmd.exe /c 'reg query HKLM\System\CurrentControlSet\Control\Nls\CodePage /v ACP' 2>/dev/null | tr -d '\r' | awk '/ACP/ { print $3 }')" 1250
    app="$work/app"
    app_copy "$app"
    start_app "$app"
    check_eq "the message box's title and text, as the window holds them" "$(inspect message utf8)" \
        $'Ricerca Server\nNon \u00e8 stata rilevata nessuna postazione Server in rete.'
    keys Return
    finish_app 0
    expect_sel "closing the box leaves Lumora.sel empty" "$app" ""
    ;;
locked)
    # A Lumora.sel that cannot be changed (immutable, holding an older name): the program says so,
    # naming the file, and ends with status 1 before the search; the file keeps its bytes.
    stations
    wine_up client screen
    app="$work/app"
    app_copy "$app"
    chattr +i "$app/Lumora.sel" 2>/dev/null || { echo "SKIP: chattr +i does not work here" >&2; exit 77; }
    start_app "$app"
    message=$(inspect message)
    check_match "the box says the file cannot be emptied" "$message" "^Impossibile svuotare il file della scelta:"
    check_match "and names it" "$message" "^Z:.*\\\\app\\\\Lumora\.sel$"
    keys Return
    finish_app 1
    chattr -i "$app/Lumora.sel"
    expect_sel "Lumora.sel keeps the older name" "$app" "OLD SELECTION"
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
