#!/usr/bin/env bash
# The system's headers stay on their side of the platform line:
# - the cipher engine's library only in the engine's own folder (OpenSSL in src/cipher/openssl/,
#   CNG in src/cipher/cng/); anything else, such as a key wipe, goes through the cipher's portable part;
# - the Windows headers only in src/platform/win, src/app/win, src/cipher/cng and the Windows-only
#   test helpers named below;
# - the POSIX socket headers only in src/platform/posix and the test helpers named below;
# - no translation unit includes both a Windows header and one of our platform contracts, directly
#   or through our own headers: <windows.h> turns the contracts' names (MessageBox, PostMessage,
#   FD_READ, ...) into macros. src/platform/Backend.h is no contract: it is the seam in plain types
#   that the native files implement, and holds none of the system's names (a clash would show as a
#   link error between the native files and the portable ones).
# Every rule must also see what it guards, or a moved folder would make it pass on nothing.
set -euo pipefail
root=${1:?usage: system_headers.sh SOURCE_ROOT}
cd "$root"

# Header names, as extended regular expressions over what stands between < and >.
cipher_engine='openssl/.*|bcrypt\.h'
windows='(windows|winsock|winsock2|ws2tcpip|ws2def|ws2ipdef|mswsock|iphlpapi|iptypes|ipifcons|commctrl|commdlg|shlobj|shellapi|shlwapi|objbase|ole2|oleauto|unknwn|wbemidl|comdef|comutil|bcrypt|ncrypt|wincrypt|winbase|winuser|wingdi|winnt|winerror|windef|winsvc|winreg|winternl|winioctl|ntstatus|ntdef|uxtheme|dwmapi|versionhelpers|sddl|aclapi|lmcons|io|direct)\.h'
posix_sockets='(sys/socket|sys/un|sys/select|sys/epoll|sys/poll|poll|netdb|ifaddrs|netinet/[a-z0-9_]+|arpa/[a-z0-9_]+|net/[a-z0-9_]+|netpacket/[a-z0-9_]+|linux/netlink|linux/rtnetlink|linux/if_[a-z0-9_]+)\.h'

# Where each kind may be included: folders (a trailing /) and single files, each with its reason.
cipher_allowed=(
    src/cipher/openssl/
    src/cipher/cng/
)
windows_allowed=(
    src/platform/win/
    src/app/win/
    src/cipher/cng/
    tests/app/NativeDialogDriver.cpp           # drives the native dialog through its controls
    tests/app/NativeWindowReading.h            # reads the native windows' texts and styles
    tests/app/frmSearchProgressNative_test.cpp # reads the progress window's bar
    tests/e2e/win_inspect.cpp                  # the lab's reader of the program's windows under Wine
    tests/e2e/win_resources.cpp                # reads the programs' version resources and manifests
    tests/platform/RedirectedOutput.cpp        # makes standard output a file or a pipe, as a redirection does
)
posix_allowed=(
    src/platform/posix/
    tests/e2e/StationProcess.cpp   # waits on the station's output pipe with poll()
    tests/platform/Winsock_test.cpp # the resolver's EAI_* codes the stand-in maps to Winsock numbers
)

mapfile -t sources < <(find src tools tests bench -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' -o -name '*.c' -o -name '*.hpp' \) | sort)
if (( ${#sources[@]} < 100 )); then
    echo "only ${#sources[@]} source files found under $root: not the project's tree" >&2
    exit 1
fi

# "file<TAB>name" for every #include <name> of the sources.
system_includes=$(grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' "${sources[@]}" |
                  sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/\1\t\2/')

failed=0

# Files that include a header of the kind (a case-blind match: the Windows file system is).
including() { KIND="^($1)\$" awk -F'\t' 'tolower($2) ~ ENVIRON["KIND"] { print $1 }' <<<"$system_includes" | sort -u; }

allowed() {
    local file=$1; shift
    local entry
    for entry in "$@"; do
        if [[ $entry == */ ]]; then [[ $file == "$entry"* ]] && return 0
        else [[ $file == "$entry" ]] && return 0
        fi
    done
    return 1
}

# One rule: the kind's headers only where allowed, and every allowed place still uses them (a
# folder: some file in it; a named file: the file itself), so the list stays exact.
check_kind() {
    local label=$1 kind=$2; shift 2
    local allowed_list=("$@") users file entry
    users=$(including "$kind")
    local outside=()
    while IFS= read -r file; do
        [[ -z $file ]] && continue
        allowed "$file" "${allowed_list[@]}" || outside+=("$file")
    done <<<"$users"
    if (( ${#outside[@]} )); then
        echo "$label headers included outside their side:" >&2
        printf '  %s\n' "${outside[@]}" >&2
        failed=1
    fi
    for entry in "${allowed_list[@]}"; do
        local used=0
        while IFS= read -r file; do
            [[ -n $file ]] && allowed "$file" "$entry" && used=1
        done <<<"$users"
        if (( ! used )); then
            echo "$label headers: $entry is allowed them but includes none (moved? then update the list)" >&2
            failed=1
        fi
    done
}

check_kind "cipher engine" "$cipher_engine" "${cipher_allowed[@]}"
check_kind "Windows" "$windows" "${windows_allowed[@]}"
check_kind "POSIX socket" "$posix_sockets" "${posix_allowed[@]}"

# The mix: for each translation unit, everything it reaches through our own quoted includes
# (resolved beside the file, then from src/ and tests/, as the build's include paths do).
mix=$(
    {
        printf '%s\n' "${sources[@]}" | sed 's/^/F\t/'
        grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "${sources[@]}" |
            sed -E 's/^([^:]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/Q\t\1\t\2/'
        including "$windows" | sed 's/^/W\t/'
    } | awk -F'\t' '
        $1 == "F" { exists[$2] = 1; next }
        $1 == "Q" { n = ++count[$2]; inc[$2, n] = $3; next }
        $1 == "W" { win[$2] = 1; next }
        function dir(path) { return sub(/\/[^\/]*$/, "", path) ? path : "." }
        function resolve(from, name,    p) {
            p = dir(from) "/" name
            while (sub(/\/[^\/]+\/\.\.\//, "/", p)) {}
            if (p in exists) return p
            if (("src/" name) in exists) return "src/" name
            if (("tests/" name) in exists) return "tests/" name
            return ""
        }
        function walk(file,    i, next_file) {
            if (file in seen) return
            seen[file] = 1
            if (file in win) hasWindows = file
            if (file ~ /^src\/platform\/[^\/]+\.h$/ && file != "src/platform/Backend.h") hasPlatform = file
            for (i = 1; i <= count[file]; i++) {
                next_file = resolve(file, inc[file, i])
                if (next_file != "") walk(next_file)
            }
        }
        function unit(file) {
            split("", seen); hasWindows = ""; hasPlatform = ""
            walk(file)
        }
        END {
            for (file in exists) {
                if (file !~ /\.(cpp|cc|c)$/) continue
                unit(file)
                units++
                if (hasWindows != "" && hasPlatform != "")
                    print "MIX\t" file "\t" hasWindows "\t" hasPlatform
            }
            # The walk must reach through our headers: a unit of the program that ends at a
            # platform contract, and a native dialog file that reaches the Windows headers.
            unit("src/app/modMain.cpp"); if (hasPlatform == "") print "BLIND\tsrc/app/modMain.cpp reaches no platform contract"
            unit("src/app/win/modWinForm.cpp"); if (hasWindows == "") print "BLIND\tsrc/app/win/modWinForm.cpp reaches no Windows header"
            if (units < 50) print "BLIND\tonly " units " translation units walked"
        }'
)
if grep -q '^MIX' <<<"$mix"; then
    echo "translation units with a Windows header and a platform contract:" >&2
    awk -F'\t' '$1 == "MIX" { print "  " $2 ": Windows through " $3 ", platform through " $4 }' <<<"$mix" >&2
    failed=1
fi
if grep -q '^BLIND' <<<"$mix"; then
    awk -F'\t' '$1 == "BLIND" { print "the include walk sees nothing: " $2 }' <<<"$mix" >&2
    failed=1
fi

if (( failed )); then exit 1; fi
echo "system headers only on their side"
