#!/bin/sh
# Signs the Windows program or installer FILE in place, with the certificate
# and key of the PKCS#12 file DUMP2OBJ_SIGN_PKCS12, whose password is
# DUMP2OBJ_SIGN_PASSWORD. No time-stamp server is asked (a build has no
# network). The signing time written is SOURCE_DATE_EPOCH where it is set, so
# that the same commit signed with the same certificate gives the same bytes.
#
# Usage: sign.sh FILE
set -eu
file=$1
signed=$file.signed
rm -f "$signed"
set --
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    set -- -time "$SOURCE_DATE_EPOCH"
fi
# The password goes in on standard input, not among the arguments, which
# other users of the machine can see.
printf '%s' "$DUMP2OBJ_SIGN_PASSWORD" |
    osslsigncode sign "$@" -pkcs12 "$DUMP2OBJ_SIGN_PKCS12" -readpass /dev/stdin -h sha256 \
        -n dump2obj \
        -in "$file" -out "$signed" >/dev/null
mv -f "$signed" "$file"
