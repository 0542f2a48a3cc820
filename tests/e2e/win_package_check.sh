#!/usr/bin/env bash
# The Windows packages as an administrator receives them, made by CPack from the Windows build: a
# throwaway certificate signs the three programs and the MSI, which osslsigncode then verifies;
# without a certificate nothing is signed, and half a certificate stops the packaging. The MSI's
# tables say what an installation does: per user, into the user's programs folder, the Start menu
# entry, the uninstall entry's name, version and publisher, the fixed upgrade code, and the rules
# that keep a site's Lumora.keys. (Installing it under Wine: win_app_e2e.sh msi.) Runs no program.
#
#   win_package_check.sh BUILD_FOLDER VERSION
# Exit status: 0 passed, 1 failed.
set -u
export LC_ALL=C
build="$(cd "${1:?Windows build folder}" && pwd)"
version="${2:?version}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sign="$here/../../scripts/sign-windows.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-pack.XXXXXX")
failures=0
trap 'if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "--- kept $work" >&2; fi' EXIT

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # description actual expected
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"$'\n'"  expected: $(printf '%q' "$3")"$'\n'"  actual:   $(printf '%q' "$2")"; fi
}
# The package's files: the zip unpacked and the MSI, in FOLDER/files.
pack() {  # folder
    cpack --config "$build/CPackConfig.cmake" -B "$1" >"$1.log" 2>&1 || { fail "cpack failed: $(tail -5 "$1.log")"; return 1; }
    mkdir -p "$1/files"
    (cd "$1/files" && unzip -q "$1/Lumora-$version-win64.zip") || fail "the zip does not unpack"
    cp "$1/Lumora-$version-win64.msi" "$1/files/" || fail "no MSI beside the zip"
}
signed_files() {  # folder: the programs and the MSI
    echo "$1/files/Lumora-$version-win64/lumora.exe" "$1/files/Lumora-$version-win64/lumora-scan.exe" \
        "$1/files/Lumora-$version-win64/lumora-station.exe" "$1/files/Lumora-$version-win64.msi"
}

# A throwaway publisher: a self-signed code-signing certificate in a PKCS#12 file with a password.
printf 'throwaway-%s\n' "$$" > "$work/password"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Lumora test publisher" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1 &&
    openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/publisher.p12" \
        -passout "file:$work/password" || { fail "openssl could not make the certificate"; exit 1; }

LUMORA_SIGN_PKCS12="$work/publisher.p12" LUMORA_SIGN_PASSWORD_FILE="$work/password" pack "$work/signed"
for file in $(signed_files "$work/signed"); do
    out=$(osslsigncode verify -CAfile "$work/cert.pem" -in "$file" 2>&1)
    check_eq "$(basename "$file") is signed and the signature verifies" \
        "$(grep -c -e '^Signature verification: ok' <<<"$out") $(grep -m1 -o 'Subject: /CN=Lumora test publisher' <<<"$out")" \
        "1 Subject: /CN=Lumora test publisher"
    check_eq "$(basename "$file") carries no time stamp (signed offline)" "$(grep -c 'Timestamp Server Signature\|Authenticode Timestamp' <<<"$out")" 0
done

# The MSI's own custom action, a DLL in its Binary table, is signed like the programs.
mkdir -p "$work/binary"
(cd "$work/binary" && msiinfo export "$work/signed/files/Lumora-$version-win64.msi" Binary >/dev/null)
check_eq "the MSI's custom action (Binary InstallChecks) is signed and the signature verifies" \
    "$(osslsigncode verify -CAfile "$work/cert.pem" -in "$work/binary/Binary/Binary.InstallChecks" 2>&1 |
       grep -c -e '^Signature verification: ok')" 1

pack "$work/plain"
for file in $(signed_files "$work/plain"); do
    check_eq "$(basename "$file") without a certificate is left unsigned" \
        "$(osslsigncode verify -in "$file" 2>&1 | grep -c 'Unable to extract existing signature')" 1
done
cp "$work/plain/files/Lumora-$version-win64/lumora.exe" "$work/half.exe"
rc=0
LUMORA_SIGN_PKCS12="$work/publisher.p12" "$sign" "$work/half.exe" >/dev/null 2>&1 || rc=$?
check_eq "half a certificate (no password file) is refused, not skipped" "$rc" 2
check_eq "and leaves the program as it was" "$(cmp -s "$work/half.exe" "$work/plain/files/Lumora-$version-win64/lumora.exe" && echo same)" same

# What an installation of the MSI does, read from its tables.
msi="$work/plain/files/Lumora-$version-win64.msi"
table() { msiinfo export "$msi" "$1" | tail -n +4 | tr -d '\r' | sort; }
property() { table Property | awk -F'\t' -v p="$1" '$1 == p { print $2 }'; }
check_eq "uninstall entry: name, version, publisher" "$(property ProductName)|$(property ProductVersion)|$(property Manufacturer)" \
    "Lumora|$version|Lumora"
check_eq "the upgrade code is the fixed one" "$(property UpgradeCode)" "{26C8AEF2-6850-481B-8AAE-F505D011E05A}"
check_eq "a newer package finds and removes the older one before it copies the site's keys and installs" \
    "$(table InstallExecuteSequence | sort -t$'\t' -k3,3n |
       awk -F'\t' '$1 ~ /^(FindRelatedProducts|RemoveExistingProducts|MoveFiles|InstallFiles)$/ { print $1 }' | tr '\n' ' ')" \
    "FindRelatedProducts RemoveExistingProducts MoveFiles InstallFiles "
check_eq "per user: no administrator rights asked (word count bit 8)" \
    "$(( $(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p') & 8 ))" 8
check_eq "installed into the user's programs folder" \
    "$(table Directory | awk -F'\t' '{ print $1 ">" $2 ">" $3 }' | grep -E '^(INSTALLDIR|UserPrograms|LocalAppDataFolder)>' | tr '\n' ' ')" \
    "INSTALLDIR>UserPrograms>Lumora LocalAppDataFolder>TARGETDIR>. UserPrograms>LocalAppDataFolder>Programs "
check_eq "the programs, the notes and the keys are installed there" \
    "$(table File | cut -f3 | sort | tr '\n' ' ')" "LEGGIMI.txt Lumora.keys README.txt lumora-scan.exe lumora-station.exe lumora.exe "
check_eq "the Start menu entry Lumora starts lumora.exe in its folder" \
    "$(table Shortcut | awk -F'\t' '{ print $2 "|" $3 "|" $5 "|" $12 }')" "ProgramMenuFolder|Lumora|[INSTALLDIR]lumora.exe|INSTALLDIR"
check_eq "the shipped keys: 64-bit, never removed, left out with KEYFILE or where a Lumora.keys is found" \
    "$(table Component | awk -F'\t' '$1 == "TestKeys" { print $4 "|" $5 }')" "276|NOT KEYFILE AND NOT SITEKEYS"
check_eq "a Lumora.keys is looked for in the installation folder, the package's or the one given" \
    "$(table AppSearch | awk -F'\t' '$1 == "SITEKEYS" { print $2 }' | tr '\n' ' ')|$(table DrLocator | cut -f1,3 | tr '\t\n' '= ')" \
    "SiteKeysDefault SiteKeysGiven |SiteKeysDefault=[LocalAppDataFolder]Programs\\Lumora SiteKeysGiven=[INSTALLDIR] "
check_eq "KEYFILE names the site's key file, copied in as Lumora.keys" \
    "$(table MoveFile | tr '\t' '|')" "SiteKeys|Programs||Lumora.keys|KEYFILE|INSTALLDIR|0"

[ "$failures" -eq 0 ] || exit 1
exit 0
