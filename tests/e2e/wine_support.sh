# Wine sessions in the lab, shared by the Windows end-to-end scripts (sourced after
# scenario_support.sh). Each namespace that runs Windows programs has a Wine prefix of its own,
# $work/wine-HOST, with its wineserver started inside that namespace, so that the programs there
# see only that namespace's adapters; a session may have a virtual X server in the namespace too.
# Every session is ended on every way out.
#
#   wine_up HOST [screen]   makes HOST's prefix (wineboot) and starts its server (and its screen)
#   wine_in HOST CMD...     runs CMD in HOST's namespace, in its Wine session and on its screen
#   wine_start NAME HOST PROGRAM.exe ARGS...   starts a Windows program there as start() does
#   wine_stop NAME          ends it as stop() does
#   need_linux FOLDER FILE...   fails clearly when the Linux build's programs are missing
#
# Exit status 77 (skipped) where Wine is missing.
WINE="${LUMORA_WINE:-/usr/lib/wine/wine64}"
WINESERVER="${LUMORA_WINESERVER:-/usr/lib/wine/wineserver}"
[ -x "$WINE" ] && [ -x "$WINESERVER" ] || { echo "SKIP: Wine is needed ($WINE)" >&2; exit 77; }

# need_linux FOLDER FILE...: the programs of the Linux build that a scenario runs beside the Windows
# ones. Missing, they are an error, not a skip: the scenario would prove nothing without them.
need_linux() {
    local folder="$1" f
    shift
    for f in "$@"; do
        [ -e "$folder/$f" ] && continue
        echo "$folder/$f is missing: the Wine scenarios run the Linux programs of a Linux build beside" \
             "the Windows ones. Build it first (cmake --preset linux && cmake --build build), or configure" \
             "this build with -DLUMORA_LINUX_BUILD=<folder of another Linux build>." >&2
        exit 1
    done
}

declare -A wine_display=()
wine_sessions=()

# wine_env: set to the environment of HOST's session, as a command prefix. WINE_LANG, set before
# wine_up, gives the session another locale, and with it another ANSI code page (it_IT: 1252,
# pl_PL: 1250). Wine takes the code page from LC_ALL's name, and the character set of Unix paths and
# command lines from the C library's locale, which wine_up generates into the run's own folder
# (LOCPATH) so that a path such as ".../Listino €/lumora.exe" reaches the program unchanged.
wine_session_env() {
    wine_env=(env WINEPREFIX="$work/wine-$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG="${WINE_LANG:-C.UTF-8}"
              DISPLAY="${wine_display[$1]:-}")
    if [ -n "${WINE_LANG:-}" ]; then wine_env+=(LC_ALL="$WINE_LANG" LOCPATH="$work/locale"); fi
}
wine_in() {
    local where="$1"
    shift
    wine_session_env "$where"
    "$LAB" exec "$where" "${wine_env[@]}" "$@"
}
# wine_start NAME HOST PROGRAM.exe ARGS...: start (scenario_support.sh) for a Windows program.
wine_start() {
    local name="$1" where="$2"
    shift 2
    wine_session_env "$where"
    start "$name" "$where" "${wine_env[@]}" "$WINE" "$@"
}

wine_down_all() {
    local where
    for where in "${wine_sessions[@]}"; do
        "$LAB" exec "$where" env WINEPREFIX="$work/wine-$where" "$WINESERVER" -k >/dev/null 2>&1
    done
    wine_sessions=()
}
trap 'wine_down_all; cleanup' EXIT

# Wine draws the window frames itself (not the X window manager's business), so that screenshots
# show the title bar and the icon.
wine_up() {
    local where="$1" screen="${2:-}"
    if [ -n "${WINE_LANG:-}" ] && [ ! -d "$work/locale/$WINE_LANG" ]; then
        mkdir -p "$work/locale"
        localedef -i "${WINE_LANG%%.*}" -f UTF-8 "$work/locale/$WINE_LANG" >"$work/localedef.log" 2>&1 ||
            { fail "the locale $WINE_LANG could not be made: $(tail -3 "$work/localedef.log")"; exit 1; }
    fi
    if [ "$screen" = screen ]; then
        "$LAB" exec "$where" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
            3>"$work/display-$where" >"$work/xvfb-$where.log" 2>&1 &
        started[xvfb-$where]=$!
        wait_until 30 test -s "$work/display-$where" ||
            { fail "Xvfb gave no display in $where within 30 s: $(cat "$work/xvfb-$where.log")"; exit 1; }
        wine_display[$where]=":$(cat "$work/display-$where")"
    fi
    mkdir -p "$work/wine-$where"
    "$LAB" exec "$where" env WINEPREFIX="$work/wine-$where" "$WINESERVER" -p ||
        { fail "wineserver did not start in $where"; exit 1; }
    wine_sessions+=("$where")
    wine_in "$where" timeout 300 "$WINE" wineboot -i >"$work/wineboot-$where.log" 2>&1 ||
        { fail "the Wine prefix of $where could not be made: $(tail -5 "$work/wineboot-$where.log")"; exit 1; }
    # The session's own processes (services, the desktop) start with its first program and stop
    # after its last, which made every program here start up to 10 s late; a program that waits
    # for the session's whole life keeps them.
    local keep
    mkfifo "$work/keep-$where"
    exec {keep}<>"$work/keep-$where"
    wine_in "$where" "$WINE" cmd.exe <&"$keep" >"$work/keep-$where.log" 2>&1 &
    started[wine-$where]=$!
    exec {keep}>&-
    if [ "$screen" = screen ]; then
        wine_in "$where" "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        # Wine's own fonts (fonts-wine), where this Wine looks for them: in the prefix's Fonts folder
        # (it does not read them from its data folder). Without Marlett the frame's close button
        # shows the letter "r", without Tahoma the dialog font is a bitmap one.
        cp /usr/share/wine/fonts/*.ttf "$work/wine-$where/drive_c/windows/Fonts/" 2>/dev/null
    fi
}

# wine_stop NAME: ends a Windows program started by wine_start as stop() does, with Ctrl+C: Wine
# hands SIGINT to the program's console handler, where SIGTERM would end it on the spot, before it
# could say its last words.
wine_stop() {
    local pid="${started[$1]}"
    kill -INT "$pid" 2>/dev/null
    wait_gone 10 "$pid"
    stop "$1"
}
