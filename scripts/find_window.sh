# lumora's windows on a virtual X server (sourced, not run), for the scripts that drive or take
# pictures of them: the window scenarios (tests/e2e/app_e2e.sh), the screenshot (docs/screenshot.sh)
# and the memory harness (bench/memory/run.sh). Both windows bear the title "Ricerca Server": the
# progress window first, the list dialog once the search is over; their heights tell them apart.
#
#   find_window small|large SCREEN...   prints the id of the shown progress window (small) or list
#                                       dialog (large); status 1 when there is none
#   take_focus WINDOW SCREEN...         gives WINDOW the keyboard focus; status 0 once it holds it
#
# SCREEN... is the command that runs another on that screen, for instance
# "lab.sh exec client env DISPLAY=:1".

find_window() {
    local size="$1" w h
    shift
    for w in $("$@" xdotool search --onlyvisible --name '^Ricerca Server$' 2>/dev/null); do
        h=$("$@" xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
        [ -n "$h" ] || continue
        if { [ "$size" = small ] && [ "$h" -lt 200 ]; } || { [ "$size" = large ] && [ "$h" -ge 200 ]; }; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

# Keys sent with xdotool go to the window that holds the focus, so they wait for it.
take_focus() {
    local win="$1"
    shift
    "$@" timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null &&
        [ "$("$@" xdotool getwindowfocus 2>/dev/null)" = "$win" ]
}
