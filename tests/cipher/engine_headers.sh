#!/usr/bin/env bash
# The cipher engine's library stays behind src/cipher: only the engine's own folder includes its
# headers (OpenSSL in src/cipher/openssl/, CNG in src/cipher/cng/). Anything else, such as a key
# wipe through the library, goes through the cipher's portable part.
set -euo pipefail
root=${1:?usage: engine_headers.sh SOURCE_ROOT}
cd "$root"
found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](openssl/|bcrypt\.h)' \
            src tools tests bench --include='*.cpp' --include='*.h' --include='*.cc' |
        grep -vE '^src/cipher/(openssl|cng)/' || true)
if [[ -n $found ]]; then
    echo "cipher engine headers included outside src/cipher/openssl and src/cipher/cng:" >&2
    echo "$found" >&2
    exit 1
fi
# The check must see the engines themselves, or a moved folder would make it pass vacuously.
grep -qE '#include <openssl/' src/cipher/openssl/CipherEngine.cpp
grep -qE '#include <bcrypt\.h>' src/cipher/cng/CipherEngine.cpp
echo "engine headers only in their engines"
