#!/usr/bin/env bash
# Signs Windows programs and packages in place (Authenticode, SHA-256) with osslsigncode, when a
# certificate is given; leaves them unsigned otherwise.
#
#   LUMORA_SIGN_PKCS12         the PKCS#12 file holding the publisher's certificate and key
#   LUMORA_SIGN_PASSWORD_FILE  a file whose first line is that file's password
#   LUMORA_SIGN_TIMESTAMP_URL  optional: a time-stamp server (RFC 3161); without it no time stamp is
#                              asked for, so signing works offline (the signature then counts only
#                              while the certificate is valid)
#
# usage: sign-windows.sh FILE...   Exit status 0 signed or nothing to do, 1 a signing failed,
# 2 only one of the two variables set (a half-given certificate is a mistake, never a silent skip).
set -euo pipefail

pkcs12=${LUMORA_SIGN_PKCS12:-}
password_file=${LUMORA_SIGN_PASSWORD_FILE:-}
if [ -z "$pkcs12" ] && [ -z "$password_file" ]; then
    echo "sign-windows.sh: no certificate given (LUMORA_SIGN_PKCS12, LUMORA_SIGN_PASSWORD_FILE): left unsigned"
    exit 0
fi
if [ -z "$pkcs12" ] || [ -z "$password_file" ]; then
    echo "sign-windows.sh: LUMORA_SIGN_PKCS12 and LUMORA_SIGN_PASSWORD_FILE go together; only one is set" >&2
    exit 2
fi
for f in "$pkcs12" "$password_file"; do
    [ -r "$f" ] || { echo "sign-windows.sh: cannot read $f" >&2; exit 2; }
done

timestamp=()
[ -n "${LUMORA_SIGN_TIMESTAMP_URL:-}" ] && timestamp=(-ts "$LUMORA_SIGN_TIMESTAMP_URL")

status=0
for file in "$@"; do
    signed="$file.signing"
    if osslsigncode sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n Lumora \
        "${timestamp[@]}" -in "$file" -out "$signed" >/dev/null; then
        mv -f "$signed" "$file"
        echo "sign-windows.sh: signed $(basename "$file")"
    else
        rm -f "$signed"
        echo "sign-windows.sh: signing $file failed" >&2
        status=1
    fi
done
exit $status
