# Waiting for events with a deadline (sourced, not run), shared by every script that starts
# programs and watches what they do: the demo (run.sh), the screenshot (docs/screenshot.sh), the
# end-to-end scenarios (tests/e2e/scenario_support.sh), the virtual screen of the window tests
# (tests/support/with_xvfb.sh) and the benchmark harnesses (bench/netlab.sh). It lives with the
# project's scripts because all of these use it, the demo included. Nothing waits for a fixed time
# and hopes; every wait ends at its deadline.
#
#   start_ready OUT ERR CMD...   starts CMD in the background and waits for its "ready" line
#   wait_until SECONDS CMD...    runs CMD until it succeeds, or until SECONDS have passed
#   wait_gone SECONDS PID        waits until process PID has ended
#
# LUMORA_READY_SECONDS sets how long start_ready waits (default 30).

# start_ready OUT ERR CMD...: starts CMD in the background, its errors going to ERR, and waits for
# its first line, which must be "ready" (a Windows program under Wine ends it with CR LF); what it
# prints after that goes to OUT. Sets ready_pid to CMD's process, which the caller stops, even when
# the line did not come; ready_reader to the process that copies to OUT, which ends once every
# writer has closed the output; and ready_line to the first line. Status 1 when that line was not
# "ready" or did not come in time.
start_ready() {
    local out="$1" err="$2" fifo fd
    shift 2
    fifo=$(mktemp -u "${TMPDIR:-/tmp}/lumora-ready.XXXXXX")
    mkfifo "$fifo" || return 1
    # A simple command in the background, so that ready_pid is CMD itself ("ip netns exec" and
    # "lab.sh exec" replace themselves with the program), not a shell around it.
    "$@" >"$fifo" 2>"$err" &
    ready_pid=$!
    exec {fd}<"$fifo"
    rm -f "$fifo"
    ready_line=""
    IFS= read -r -t "${LUMORA_READY_SECONDS:-30}" -u "$fd" ready_line || true
    ready_line="${ready_line%$'\r'}"
    cat <&"$fd" >"$out" &
    ready_reader=$!
    exec {fd}<&-
    [ "$ready_line" = ready ]
}

# wait_until SECONDS CMD...: runs CMD every tenth of a second until it succeeds (status 0) or
# SECONDS (whole seconds) have passed since the call (status 1).
wait_until() {
    local end
    end=$(( ${EPOCHREALTIME//[!0-9]/} + $1 * 1000000 ))
    shift
    until "$@"; do
        [ "${EPOCHREALTIME//[!0-9]/}" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# wait_gone SECONDS PID: status 0 once process PID has ended, 1 if it still runs after SECONDS.
wait_gone() { wait_until "$1" wait_gone_now "$2"; }
wait_gone_now() { ! kill -0 "$1" 2>/dev/null; }
