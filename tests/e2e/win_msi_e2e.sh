#!/usr/bin/env bash
# The MSI's life under Wine, msiexec only (no program of the package is started): a KEYFILE that
# names no file refused; an installation over a site's Lumora.keys put there before; the same
# package again; a rebuild of the same version (a new product code); KEYFILE on a reinstallation;
# a package of a higher version; the removal, and what it leaves; the test keys' own cycle. After
# each step it counts the entries in the installed programs and looks at the folder.
#
#   win_msi_e2e.sh BUILD_FOLDER VERSION
# The packages are made with BUILD_FOLDER's CPack configuration into this run's folder: the
# version's, a rebuild of it, and one of version 99.0.0.
# Exit status: 0 passed, 1 failed, 77 skipped (no Wine).
set -u
export LC_ALL=C
build="$(cd "${1:?Windows build folder}" && pwd)"
version="${2:?version}"
WINE="${LUMORA_WINE:-/usr/lib/wine/wine64}"
WINESERVER="${LUMORA_WINESERVER:-/usr/lib/wine/wineserver}"
[ -x "$WINE" ] && [ -x "$WINESERVER" ] || { echo "SKIP: Wine is needed ($WINE)" >&2; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-msi.XXXXXX")
failures=0
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
finish() {
    "$WINESERVER" -k >/dev/null 2>&1
    if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "--- kept $work" >&2; fi
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # description actual expected
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"$'\n'"  expected: $(printf '%q' "$3")"$'\n'"  actual:   $(printf '%q' "$2")"; fi
}
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The packages, as the build makes them, with only the version changed for the newer one.
pack() {  # folder version
    cpack --config "$build/CPackConfig.cmake" -B "$1" -G External -D CPACK_PACKAGE_VERSION="$2" \
        -D CPACK_PACKAGE_FILE_NAME="Lumora-$2-win64" >"$1.log" 2>&1 ||
        { fail "the package $2 could not be made in $1: $(tail -3 "$1.log")"; exit 1; }
    echo "$1/Lumora-$2-win64.msi"
}
first=$(pack "$work/first" "$version")
rebuild=$(pack "$work/rebuild" "$version")
newer=$(pack "$work/newer" 99.0.0)
code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }
[ "$(code "$first")" != "$(code "$rebuild")" ] ||
    fail "the rebuild has the first package's product code: the rebuild step proves nothing"

mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
timeout 300 "$WINE" wineboot -i >"$work/wineboot.log" 2>&1 || { fail "no Wine prefix: $(tail -3 "$work/wineboot.log")"; exit 1; }
user_folder=$(ls -d "$work"/wine/drive_c/users/*/ | grep -v '/Public/$' | head -1)
programs="${user_folder}AppData/Local/Programs"
installed="$programs/Lumora"
shortcut="${user_folder}AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Lumora.lnk"

msiexec() {  # msiexec-arguments...: the exit status; the log in $work/msiexec.log, kept in all.log
    local rc=0
    timeout 300 "$WINE" msiexec "$@" /l*v "$(winpath "$work/msiexec.log")" >/dev/null 2>&1 || rc=$?
    cat "$work/msiexec.log" >> "$work/all.log"
    echo "$rc"
}
# The installed programs' entries named Lumora, as "product-code=version" (the user's and the
# machine's uninstall keys: Wine keeps a per-user product's entry among the machine's).
entries() {
    local root
    for root in 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'; do
        "$WINE" reg query "$root" /s 2>/dev/null | tr -d '\r'
    done | awk '/^HKEY_/ { key = $0; sub(/.*\\/, "", key); name = ""; next }
                $1 == "DisplayName" { name = $3 }
                $1 == "DisplayVersion" { shown[key] = $3 }
                name == "Lumora" { lumora[key] = 1 }
                END { for (k in lumora) print k "=" shown[k] }' | sort | tr '\n' ' '
}
listing() { (cd "$1" 2>/dev/null && ls | LC_ALL=C sort | tr '\n' ' '); }
everything="LEGGIMI.txt Lumora.keys README.txt lumora-scan.exe lumora-station.exe lumora.exe "

# A KEYFILE that names no file: the installation fails before it begins, and says which file.
check_eq "KEYFILE naming no file: msiexec /i /qn fails" \
    "$(msiexec /i "$(winpath "$first")" /qn "KEYFILE=$(winpath "$work/no such.keys")")" 67
check_eq "and the log names the file" \
    "$(grep -c -F "KEYFILE $(winpath "$work/no such.keys"): not a file that can be read" "$work/msiexec.log")" 1
check_eq "nothing installed, no entry" "$(listing "$programs")|$(entries)" "|"
mkdir -p "$work/a folder.keys"
check_eq "KEYFILE naming a folder fails too" "$(msiexec /i "$(winpath "$first")" /qn "KEYFILE=$(winpath "$work/a folder.keys")")" 67

# The site's Lumora.keys, copied into the folder before the first installation with its older
# date kept: it looks untouched since its creation, which alone would not keep it.
mkdir -p "$installed"
printf '[CIPHER]\r\n; the site\r\n' > "$work/site.keys"
touch -d '2020-01-01' "$work/site.keys"
cp -p "$work/site.keys" "$installed/Lumora.keys"
check_eq "the first installation over the site's Lumora.keys" "$(msiexec /i "$(winpath "$first")" /qn)" 0
check_eq "installs everything, one entry" "$(listing "$installed")|$(entries)" "$everything|$(code "$first")=$version "
check_eq "and keeps the site's Lumora.keys" "$(cmp -s "$installed/Lumora.keys" "$work/site.keys" && echo kept)" kept
check_eq "the same package again" "$(msiexec /i "$(winpath "$first")" /qn)" 0
check_eq "still one entry" "$(entries)" "$(code "$first")=$version "
check_eq "a rebuild of the same version" "$(msiexec /i "$(winpath "$rebuild")" /qn)" 0
check_eq "replaces the first: one entry, the rebuild's" "$(listing "$installed")|$(entries)" "$everything|$(code "$rebuild")=$version "
check_eq "and keeps the site's Lumora.keys" "$(cmp -s "$installed/Lumora.keys" "$work/site.keys" && echo kept)" kept

# KEYFILE on a reinstallation replaces the installed keys with the named file.
printf '[CIPHER]\r\n; the new keys\r\n' > "$work/new.keys"
check_eq "the same package again with KEYFILE" "$(msiexec /i "$(winpath "$rebuild")" /qn "KEYFILE=$(winpath "$work/new.keys")")" 0
check_eq "replaces the installed Lumora.keys with it" "$(cmp -s "$installed/Lumora.keys" "$work/new.keys" && echo replaced)" replaced

check_eq "a package of a higher version" "$(msiexec /i "$(winpath "$newer")" /qn)" 0
check_eq "replaces it: one entry, the newer one" "$(listing "$installed")|$(entries)" "$everything|$(code "$newer")=99.0.0 "
check_eq "and keeps the installed Lumora.keys" "$(cmp -s "$installed/Lumora.keys" "$work/new.keys" && echo kept)" kept
check_eq "the older package is refused over it" "$(msiexec /i "$(winpath "$first")" /qn)" 67
check_eq "which stays" "$(entries)" "$(code "$newer")=99.0.0 "

# What the programs write beside themselves, then the removal.
printf 'ALFA' > "$installed/Lumora.sel"
printf '[TRACE]\r\n' > "$installed/lumora.inix"
check_eq "msiexec /x /qn removes it" "$(msiexec /x "$(winpath "$newer")" /qn)" 0
check_eq "no entry; left: the keys, the selection and the settings" "$(entries)|$(listing "$installed")" \
    "|Lumora.keys Lumora.sel lumora.inix "
check_eq "and the Start menu entry is gone" "$([ -e "$shortcut" ] && echo there || echo gone)" gone

# Without a site's file the test keys are installed; removal leaves them, and once the folder is
# deleted by hand the next installation puts them back.
rm -rf "$installed"
check_eq "an installation without a Lumora.keys" "$(msiexec /i "$(winpath "$first")" /qn)" 0
check_eq "installs the test keys" "$(cmp -s "$installed/Lumora.keys" "$build/package/Lumora.keys" && echo test)" test
check_eq "its removal" "$(msiexec /x "$(winpath "$first")" /qn)" 0
check_eq "leaves the test keys, and the folders that hold them" "$(entries)|$(listing "$installed")|$(listing "$programs")" \
    "|Lumora.keys |Lumora "
check_eq "and the value that stood for them in the registry" \
    "$("$WINE" reg query 'HKCU\Software\Lumora' 2>/dev/null | tr -d '\r' | awk 'NF == 3 { print $1 "=" $3 }' | tr '\n' ' ')" "TestKeys=0x1 "
rm -rf "$installed"
check_eq "with the folder deleted, an installation" "$(msiexec /i "$(winpath "$first")" /qn)" 0
check_eq "puts the test keys back" "$(listing "$installed")" "$everything"
check_eq "removed with the test keys gone too" "$(rm "$installed/Lumora.keys"; msiexec /x "$(winpath "$first")" /qn)" 0
# (Wine leaves the emptied Programs folder above it: its folder removal does not climb.)
check_eq "leaves nothing: the emptied folder is removed" "$(entries)|$([ -d "$installed" ] && echo there)" "|"

[ "$failures" -eq 0 ] || exit 1
exit 0
