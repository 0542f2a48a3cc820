#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PREFIX PROGRAM.exe [ARGS...]. The prefix belongs
# to one build folder and is made on first use (about ten seconds), never the user's own. Nothing
# here may run discovery on the host: Wine uses this machine's network like any other process.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEDEBUG=-all
# Neither the .NET nor the HTML engine is wanted, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
loader=${LUMORA_WINE_LOADER:-/usr/lib/wine/wine64}
if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    # Several tests may start at once: one makes the prefix, the others wait for it.
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        "$loader" wineboot -i >/dev/null 2>&1
        /usr/lib/wine/wineserver -w
    fi
    exec 9>&-
fi
exec "$loader" "$@"
