#!/usr/bin/env bash
# The three programs' resources as Windows reads them (win_resources.exe under Wine): one version
# everywhere, the one lumora-scan.exe --version prints and the package takes, in four parts with the
# last 0; and an embedded manifest that lists the supported systems, declares the program aware of
# the system's dots per inch and leaves the common controls to the start. Runs no discovery:
# lumora-scan.exe is asked for its version only.
#
#   win_program_resources.sh WINE_RUN PREFIX BIN_FOLDER TOOL.exe VERSION
# Exit status: 0 passed, 1 failed.
set -u
wine_run="$1" prefix="$2" bin="$3" tool="$4" version="$5"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # description actual expected
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"$'\n'"  expected: $(printf '%q' "$3")"$'\n'"  actual:   $(printf '%q' "$2")"; fi
}
check_has() {  # description text part
    if [[ "$2" == *"$3"* ]]; then echo "ok: $1"; else fail "$1: no $(printf '%q' "$3") in $(printf '%q' "$2")"; fi
}
field() { awk -v k="$1" '$1 == k { sub("^[^ ]* ", ""); print }' <<<"$2"; }

said=$("$wine_run" "$prefix" "$bin/lumora-scan.exe" --version | tr -d '\r')
check_eq "lumora-scan.exe --version prints the project's version" "$said" "lumora-scan $version"
four="${said#lumora-scan }.0"

for program in lumora lumora-scan lumora-station; do
    read_out=$("$wine_run" "$prefix" "$tool" "$bin/$program.exe" | tr -d '\r') || fail "$program.exe: resources not read"
    check_eq "$program.exe: numeric file and product version" "$(field fixed "$read_out")" "$four $four"
    check_eq "$program.exe: version texts" "$(field FileVersion "$read_out")|$(field ProductVersion "$read_out")" \
        "$four|$four"
    manifest=$(field manifest "$read_out")
    check_has "$program.exe: the manifest lists Windows 10 and 11" "$manifest" \
        'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'
    check_has "$program.exe: the manifest lists Windows 7" "$manifest" \
        'supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"'
    check_has "$program.exe: system-aware of the dots per inch" "$manifest" '>true</dpiAware>'
    check_eq "$program.exe: no dependency in the manifest (the start chooses the look)" \
        "$(grep -c '<dependency' <<<"$manifest")" 0
done
exit $((failures > 0))
