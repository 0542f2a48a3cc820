#!/usr/bin/env bash
# The MSI's tables against the rules Windows Installer's validation checks (its ICE numbers named
# where one covers the rule), read with msiinfo from a built package: per-user components keyed to
# HKCU, the profile's folders removed again, one language and code page, upper-case GUIDs,
# versioned programs, the installed-programs entry's location and icon, the properties a managed
# installation keeps, the check of KEYFILE and the upgrade rows. Runs no program.
#
#   win_msi_rules.sh MSI VERSION ICON
# Exit status: 0 passed, 1 failed.
set -u
export LC_ALL=C
msi="$(cd "$(dirname "${1:?MSI}")" && pwd)/$(basename "$1")"
version="${2:?version}"
icon="${3:?icon file}"
work=$(mktemp -d "${TMPDIR:-/tmp}/lumora-msi-rules.XXXXXX")
failures=0
trap 'if [ "$failures" -eq 0 ]; then rm -rf "$work"; else echo "--- kept $work" >&2; fi' EXIT
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # description actual expected
    if [ "$2" == "$3" ]; then echo "ok: $1"; else fail "$1"$'\n'"  expected: $(printf '%q' "$3")"$'\n'"  actual:   $(printf '%q' "$2")"; fi
}
[ -f "$msi" ] || { echo "no package at $msi" >&2; exit 1; }

mkdir -p "$work/export"
table() { (cd "$work/export" && msiinfo export "$msi" "$1") | tail -n +4 | tr -d '\r'; }  # (streams land in the folder it runs in)
for name in Property Component Registry Directory RemoveFile File Upgrade CustomAction InstallExecuteSequence \
            InstallUISequence Icon LaunchCondition; do
    table "$name" > "$work/$name" || fail "msiinfo cannot export $name"
done
property() { awk -F'\t' -v p="$1" '$1 == p { print $2 }' "$work/Property"; }

# The folders in the user's profile: the profile's own system folders and every folder below them.
profile_roots='^(LocalAppDataFolder|AppDataFolder|ProgramMenuFolder|StartMenuFolder|DesktopFolder|PersonalFolder|StartupFolder)$'
awk -F'\t' -v roots="$profile_roots" '
    { parent[$1] = $2 }
    END { for (d in parent) { p = d; while (p != "" && p !~ roots) p = parent[p]; if (p != "") print d } }' \
    "$work/Directory" | sort > "$work/profile_dirs"
[ -s "$work/profile_dirs" ] || fail "no folder of the package in the user's profile: the Directory table changed?"

# ICE38: a component installed into the profile has a registry value under HKCU as key path
# (attribute 0x4, Registry root 1), never a file.
# (Tab-separated with empty fields: split by awk, which keeps them.)
while read -r component dir attributes keypath; do
    grep -qx "$dir" "$work/profile_dirs" || continue
    root=$(awk -F'\t' -v k="$keypath" '$1 == k { print $2 }' "$work/Registry")
    check_eq "ICE38: component $component in the profile has an HKCU value as key path" \
        "$(( attributes & 4 ))|$root" "4|1"
done < <(awk -F'\t' '{ print $1, $3, $4, $6 }' "$work/Component")

# ICE64: every folder the package makes in the profile (not the profile's own folders) is removed
# on uninstallation: a RemoveFile row for the folder itself, with no file name.
while read -r dir; do
    [[ "$dir" =~ $profile_roots ]] && continue
    check_eq "ICE64: the profile folder $dir is removed again" \
        "$(awk -F'\t' -v d="$dir" '$4 == d && $3 == "" && ($5 == 2 || $5 == 3) { print "removed" }' "$work/RemoveFile" | head -1)" removed
done < "$work/profile_dirs"
check_eq "ICE64 includes the Programs folder under the local application data" \
    "$(awk -F'\t' '$1 == "UserPrograms" { print $2 ">" $3 }' "$work/Directory")" "LocalAppDataFolder>Programs"

# ICE03: GUIDs are written in upper case (the product code, the components, the upgrade rows), and
# the UpgradeCode property is the same GUID as the Upgrade table's, letter for letter.
guids=$( { property ProductCode; property UpgradeCode; cut -f2 "$work/Component"; cut -f1 "$work/Upgrade"; } | grep -v '^$')
check_eq "ICE03: every GUID in upper case" "$(grep -c '[a-f]' <<<"$guids")" 0
check_eq "the Upgrade rows carry the UpgradeCode property's GUID" \
    "$(cut -f1 "$work/Upgrade" | sort -u)" "$(property UpgradeCode)"

# One language and code page: ProductLanguage (ICE24 wants a valid one) is the summary's, and the
# database's code page is 1252, as the summary's, which the texts with à, è, ù need.
check_eq "ICE24: ProductLanguage is Italian, as the summary's template says" \
    "$(property ProductLanguage)|$(msiinfo suminfo "$msi" | sed -n 's/^Template: .*;\([0-9]*\)$/\1/p')" "1040|1040"
check_eq "the database's code page is 1252" \
    "$(msiinfo export "$msi" _ForceCodepage | tr -d '\r\0' | awk -F'\t' '$2 == "_ForceCodepage" { print $1 }')" 1252
mkdir -p "$work/streams"
(cd "$work/streams" && msidump -s -d . "$msi" >/dev/null 2>&1)
check_eq "the summary's code page is 1252" "$(python3 - "$work/streams/_Streams/"$'\005'"SummaryInformation" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
section = struct.unpack_from('<I', data, 44)[0]
count = struct.unpack_from('<I', data, section + 4)[0]
for i in range(count):
    pid, offset = struct.unpack_from('<II', data, section + 8 + 8 * i)
    if pid == 1:
        print(struct.unpack_from('<h', data, section + offset + 4)[0])
PY
)" 1252
check_eq "the downgrade message survives in that code page" \
    "$(cut -f2 "$work/LaunchCondition")" \
    "Una versione più recente di Lumora è già installata."

# ICE60: the three programs carry their version (four parts, as their version resources) and a
# language, so that the installer compares versions, not dates.
check_eq "ICE60: the programs' versions and language in the File table" \
    "$(awk -F'\t' '$3 ~ /\.exe$/ { print $3 "=" $5 "/" $6 }' "$work/File" | sort | tr '\n' ' ')" \
    "lumora-scan.exe=$version.0/1040 lumora-station.exe=$version.0/1040 lumora.exe=$version.0/1040 "

# The installed-programs entry: its location set from INSTALLDIR once costing has fixed it, and
# its icon, the program's own.
ca_ok=$(awk -F'\t' '$1 == "SetInstallLocation" { print $2 "|" $3 "|" $4 }' "$work/CustomAction")
check_eq "ARPINSTALLLOCATION is set to the installation folder" "$ca_ok" "51|ARPINSTALLLOCATION|[INSTALLDIR]"
seq_of() { awk -F'\t' -v a="$2" '$1 == a { print $3 }' "$work/$1"; }
check_eq "and set after CostFinalize, before the product is registered" \
    "$(( $(seq_of InstallExecuteSequence SetInstallLocation) > $(seq_of InstallExecuteSequence CostFinalize) &&
         $(seq_of InstallExecuteSequence SetInstallLocation) < $(seq_of InstallExecuteSequence RegisterProduct) ))" 1
check_eq "ARPPRODUCTICON names an Icon row" "$(cut -f1 "$work/Icon" | grep -cx "$(property ARPPRODUCTICON)")" 1
check_eq "which holds the program's icon" \
    "$(cmp -s "$work/streams/_Streams/Icon.$(property ARPPRODUCTICON)" "$icon" && echo same)" same

# KEYFILE reaches the installation proper also when it runs managed or elevated.
check_eq "KEYFILE and the upgrade rows' properties are secure custom properties" \
    "$(property SecureCustomProperties | tr ';' '\n' | sort | tr '\n' ' ')" \
    "KEYFILE WIX_DOWNGRADE_DETECTED WIX_UPGRADE_DETECTED "
# KEYFILE naming no readable file stops the installation, in both sequences, before it begins, with
# a message that names the file.
for sequence in InstallUISequence InstallExecuteSequence; do
    check_eq "$sequence: the check of KEYFILE, then the error action without KeyFileReadable, before costing" \
        "$(awk -F'\t' '$1 == "CheckKeyFile" || $1 == "KeyFileMissing" || $1 == "CostInitialize" { print $3 "\t" $1 "|" $2 }' \
            "$work/$sequence" | sort -n | cut -f2 | tr '\n' ' ')" \
        "CheckKeyFile|KEYFILE AND NOT REMOVE KeyFileMissing|KEYFILE AND NOT KeyFileReadable AND NOT REMOVE CostInitialize| "
done
check_eq "the error action (type 19) names the file" \
    "$(awk -F'\t' '$1 == "KeyFileMissing" { print $2 "|" ($4 ~ /\[KEYFILE\]/) }' "$work/CustomAction")" "19|1"

# A package of the same version replaces the installed one (ICE61 warns of it: deliberate, since a
# rebuild gets a new product code); a higher one is only detected, and refused.
check_eq "the Upgrade rows: up to this version included removes, above it detects" \
    "$(awk -F'\t' '{ print $2 "-" $3 "|" $5 "|" $7 }' "$work/Upgrade" | sort | tr '\n' ' ')" \
    "-$version|513|WIX_UPGRADE_DETECTED $version-|2|WIX_DOWNGRADE_DETECTED "

[ "$failures" -eq 0 ] || exit 1
exit 0
