#!/usr/bin/env bash
# Starts or ends the Wine session of a build folder's prefix for its test run:
#   wine-session.sh start PREFIX | stop PREFIX
# start makes the prefix if needed, then leaves a server running with its services up, so that the
# suites all find a warm session. Without it, the test program that happens to start a session
# hands its output to the server and the services Wine starts with it, and the test runner, which
# waits for that output to end, waits as long as the session lives: two minutes, then a time-out.
# The session's own output goes to PREFIX.session.log. stop ends the session.
set -euo pipefail
action=$1
prefix=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
server=${LUMORA_WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX=$prefix WINEDEBUG=-all
case "$action" in
start)
    exec >"$prefix.session.log" 2>&1
    # The first program in a new prefix makes it (under the runner's lock) and ends its session.
    "$here/wine-run.sh" "$prefix" cmd /c exit
    "$server" -w
    "$server" -p
    # One program alone brings the session's services up.
    "$here/wine-run.sh" "$prefix" cmd /c exit
    ;;
stop)
    "$server" -k 2>/dev/null || true
    ;;
*)
    echo "usage: $0 start|stop PREFIX" >&2
    exit 2
    ;;
esac
